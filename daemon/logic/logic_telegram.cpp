/*
 * Watches for telegrams and asks data points for their values. Work starts from three places:
 * calc() handles input edges, on_telegram() reacts to bus traffic after the base class has
 * processed it, and the tick methods run the countdowns. The countdowns share one pattern, where 0
 * means idle and the step from 1 to 0 triggers the action. configure() clears edge memory and
 * counters so that a reloaded block starts afresh.
 */
#include "logic_telegram.h"

#include <cstring>

#include "logic_number.h"
#include "logic_send.h"

// ---------------------------------------------------------------------------
// EIBTEST, TGM_MON

void CLogic_GUI_Control_Mirror::configure(const _logic_gui_control& rec) {
  // Set ahead of the base configure(), so the flag is already in place while the record is loaded.
  read_back = true;
  CLogic_GUI_Control::configure(rec);
}

// ---------------------------------------------------------------------------
// TELEGRAMM_UEBERWACHUNG

void CLogic_GUI_Control_TELEGRAMM_UEBERWACHUNG::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  prev = 0.0;
  countdown = 0;
}

// Read from the input at every arming, so a changed time takes effect from the next restart of the
// countdown.
int32_t CLogic_GUI_Control_TELEGRAMM_UEBERWACHUNG::timeout() const {
  return logic_to_int32(ctrl.InputValue[TIMEOUT]);
}

bool CLogic_GUI_Control_TELEGRAMM_UEBERWACHUNG::on_telegram(_eib_telegram tel) {
  const bool handled = CLogic_GUI_Control::on_telegram(tel);
  if (!handled) return false;
  // Any value restarts the countdown, even an unchanged one that gives calc() no edge. The alarm
  // is not cleared here.
  if ((tel.cmd == CMD_WRITE || tel.cmd == CMD_RESPONSE) &&
      ctrl.EibUnitIn[WATCHED].is_write_addr(tel.dest)) {
    countdown = timeout();
    write_all_outputs(false);
  }
  // The WRITE itself is the reset, whatever value it carries. The countdown keeps running.
  if (tel.cmd == CMD_WRITE && ctrl.EibUnitIn[RESET].is_write_addr(tel.dest)) {
    ctrl.OutputValue[ALARM] = 0.0;
    write_all_outputs(true);
  }
  return true;
}

void CLogic_GUI_Control_TELEGRAMM_UEBERWACHUNG::calc() {
  const double watched = ctrl.InputValue[WATCHED];
  if (prev == 0.0 && watched != 0.0) {
    ctrl.OutputValue[ALARM] = 0.0;
    write_all_outputs(true);
    countdown = timeout();
  }
  prev = watched;
}

void CLogic_GUI_Control_TELEGRAMM_UEBERWACHUNG::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  // With a timeout of 3, the third tick without a telegram raises the alarm and the countdown
  // starts again at 3. A timeout of 0 at that point leaves the watchdog disarmed until the next
  // telegram or rising edge.
  if (countdown > 0 && countdown-- == 1) {
    // Nothing came in time; the alarm is repeated every timeout.
    ctrl.OutputValue[ALARM] = 1.0;
    write_all_outputs(true);
    countdown = timeout();
  }
  ctrl.OutputValue[REST] = countdown;
  write_all_outputs(false);
}

// ---------------------------------------------------------------------------
// TGM_READ_1

namespace {
enum ReadMode1 { READ1_RISING = 0, READ1_FALLING = 1, READ1_CHANGE = 2, READ1_CYCLIC = 3 };
}

void CLogic_GUI_Control_TGM_READ_1::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  prev = 0.0;
  set_counter(0);
}

// memcpy reads the counter out of the block state without demands on its alignment or type.
int32_t CLogic_GUI_Control_TGM_READ_1::counter() const {
  int32_t v;
  memcpy(&v, ctrl.BlockState, sizeof v);
  return v;
}

void CLogic_GUI_Control_TGM_READ_1::set_counter(int32_t value) {
  memcpy(ctrl.BlockState, &value, sizeof value);
}

void CLogic_GUI_Control_TGM_READ_1::calc() {
  const double e = ctrl.InputValue[TRIGGER];
  const int mode = ctrl.TypLogic;
  if (mode == READ1_RISING || mode == READ1_FALLING || mode == READ1_CHANGE) {
    // The change mode compares values, so 1 to 2 triggers a request; the rising and falling modes
    // need 0 on one side of the step.
    const bool edge = (mode == READ1_RISING && prev == 0.0 && e != 0.0) ||
                      (mode == READ1_FALLING && prev != 0.0 && e == 0.0) ||
                      (mode == READ1_CHANGE && prev != e);
    if (edge) {
      logic_send_read_request(*this, ctrl.EibUnitIn[ADDRESS]);
      ctrl.OutputValue[0] += 1.0;  // count of requests
    }
    prev = e;
  }
  write_all_outputs(false);
}

void CLogic_GUI_Control_TGM_READ_1::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  if (ctrl.TypLogic != READ1_CYCLIC) return;
  // A cycle time below one second (an input not yet known reads 0) is no
  // cycle: the block would read every second for as long as it stays so.
  const bool cycle = ctrl.InputValue[TRIGGER] >= 1.0;
  // Dropping to 0 while there is no cycle makes a later valid time start with a full period.
  int32_t n = cycle ? counter() : 0;
  if (cycle && n < INT32_MAX) ++n;
  // A time of 10 sends on the tenth tick, after which the output shows 10 again; 2.5 sends on the
  // third.
  if (cycle && n >= ctrl.InputValue[TRIGGER]) {
    logic_send_read_request(*this, ctrl.EibUnitIn[ADDRESS]);
    n = 0;
  }
  set_counter(n);
  ctrl.OutputValue[0] = ctrl.InputValue[TRIGGER] - n;  // seconds to the next request
  write_all_outputs(false);
}

// ---------------------------------------------------------------------------
// TGM_READ_16

namespace {
enum ReadMode16 {
  READ16_RISING = 0,
  READ16_FALLING = 1,
  READ16_WRITE_POSITIVE = 2,
  READ16_WRITE = 3,
  READ16_CYCLIC = 4
};
}

void CLogic_GUI_Control_TGM_READ_16::configure(const _logic_gui_control& rec) {
  read_back = true;
  CLogic_GUI_Control::configure(rec);
  prev = 0.0;
  first_countdown = read_countdown = seconds = 0;
  next_index = 0;
}

// The block input is checked per request, so setting it during a paced run silences the remaining
// slots while the index still moves on.
void CLogic_GUI_Control_TGM_READ_16::read(int slot) {
  if (ctrl.InputValue[BLOCKED] != 0.0) return;
  logic_send_read_request(*this, ctrl.EibUnitOut[slot]);
}

void CLogic_GUI_Control_TGM_READ_16::start_run() {
  // Param[1] = 5 sends the first request after 500 ms and the sixteenth after 8 s. A new start
  // during a paced run begins again at slot 0.
  if (ctrl.Param[1] > 0.0) {
    read_countdown = logic_to_int32(ctrl.Param[1]);  // paced by tick_100ms
    next_index = 0;
    return;
  }
  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) read(i);
}

void CLogic_GUI_Control_TGM_READ_16::tick_100ms() {
  if (read_countdown <= 0 || read_countdown-- != 1) return;
  read(next_index);
  if (++next_index >= LOGIC_SLOT_COUNT) {
    read_countdown = 0;
    next_index = 0;
  } else {
    read_countdown = logic_to_int32(ctrl.Param[1]);
  }
}

void CLogic_GUI_Control_TGM_READ_16::calc() {
  const double e = ctrl.InputValue[TRIGGER];
  if (ctrl.TypLogic == READ16_RISING || ctrl.TypLogic == READ16_FALLING) {
    if ((ctrl.TypLogic == READ16_RISING && prev == 0.0 && e != 0.0) ||
        (ctrl.TypLogic == READ16_FALLING && prev != 0.0 && e == 0.0)) {
      start_run();
    }
    prev = e;
  }
  write_all_outputs(false);
}

bool CLogic_GUI_Control_TGM_READ_16::on_telegram(_eib_telegram tel) {
  const bool handled = CLogic_GUI_Control::on_telegram(tel);
  // The block hears every address, so telegrams for other data points are filtered out here.
  if (!handled || tel.cmd != CMD_WRITE || !ctrl.EibUnitIn[TRIGGER].has_addr(tel.dest))
    return handled;
  // Reads the trigger after the base call above has handled the telegram, so that the test can see
  // the value just written.
  const bool go = (ctrl.TypLogic == READ16_WRITE_POSITIVE && ctrl.InputValue[TRIGGER] > 0.0) ||
                  ctrl.TypLogic == READ16_WRITE;
  if (go) {
    if (ctrl.Param[0] > 0.0) {
      // Another WRITE during the delay restarts it, so a burst of them leads to one run.
      first_countdown = logic_to_int32(ctrl.Param[0]);
    } else {
      start_run();
    }
  }
  return handled;
}

void CLogic_GUI_Control_TGM_READ_16::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  if (ctrl.TypLogic == READ16_CYCLIC) {
    // As TGM_READ_1: no cycle below one second, else 16 reads a second.
    const bool cycle = ctrl.InputValue[TRIGGER] >= 1.0;
    if (!cycle) seconds = 0;
    if (cycle && seconds < INT32_MAX) ++seconds;
    if (cycle && seconds >= ctrl.InputValue[TRIGGER]) {
      start_run();
      seconds = 0;
    }
    write_all_outputs(false);
  }
  // Outside the cyclic branch because the delayed start belongs to the two WRITE modes.
  if (first_countdown > 0 && first_countdown-- == 1) start_run();
}
