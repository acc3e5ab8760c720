/*
 * Builds telegrams on behalf of a block and passes them on through logic_send_telegram(), the
 * single way out to the block's send_own_telegram(). The builders fill in command, destination,
 * EIS type and data, and leave the source to the sending side.
 */
#include "logic_send.h"

#include <cmath>
#include <cstdint>

#include "eis_codec.h"
#include "log.h"
#include "logic_gui_control.h"

void logic_send_telegram(const CLogic_GUI_Control& block, _eib_telegram tel) {
  block.send_own_telegram(tel);
}

void logic_send_value(const CLogic_GUI_Control& block, uint8_t cmd, const uint8_t group[3],
                      uint8_t eis, double value) {
  static const uint8_t no_source[3] = {0, 0, 0};  // set when the block sends it
  // Only a WRITE is checked, since other commands do not set a value. The caller gets no result
  // back; the log line is the only sign that nothing was sent.
  if (cmd == CMD_WRITE && !EisValueIsNumber(value)) {
    // No data point takes it; encoded it would read 0 or a limit.
    write_log("CLogic_GUI_Control - block %d: value %s to %u/%u/%u holds no number, not sent\n",
              static_cast<int>(block.record().ID), std::isnan(value) ? "nan" : "inf", group[0],
              group[1], group[2]);
    return;
  }
  _eib_telegram tel;
  tel.init(cmd, group, no_source, eis, value);
  logic_send_telegram(block, tel);
}

void logic_send_read_request(const CLogic_GUI_Control& block, const _eib_unit& unit) {
  // Lets callers loop over slots without checking first which ones have a data point.
  if (unit.Eis_Typ == EIS_NONE) return;
  _eib_telegram tel(CMD_READ);
  tel.set_dest_addr(unit.Addr_Write);
  tel.eis = unit.Eis_Typ;
  tel.len = 1;
  logic_send_telegram(block, tel);
}

void logic_send_switch(const CLogic_GUI_Control& block, uint8_t main, uint8_t middle, uint8_t sub,
                       bool on) {
  _eib_telegram tel(CMD_WRITE);
  tel.set_group_addr(main, middle, sub);
  tel.eis = EIS_SWITCH;
  tel.len = 1;
  tel.data[0] = on ? 1 : 0;
  logic_send_telegram(block, tel);
}
