// Telegrams that a block builds itself instead of writing an output: READ
// requests for data points and switching telegrams for a block of group
// addresses. They leave through the manager's telegram sink like every
// output telegram, with the daemon's sender address as source.
#pragma once

#include "eib_telegram.h"
#include "eib_unit.h"

class CLogic_GUI_Control;

// Hands tel to the block's manager: source = the sender address, origin =
// the logic. An inactive block, or one that no manager loaded, sends nothing.
void logic_send_telegram(const CLogic_GUI_Control& block, _eib_telegram tel);

// A READ request for the data point of a slot: command READ, destination =
// its write group address, its EIS type, one zero data byte. Slots without
// an EIS type (unconnected, constants, wires) send nothing.
void logic_send_read_request(const CLogic_GUI_Control& block, const _eib_unit& unit);

// A telegram of command cmd to group with value encoded as eis
// (_eib_telegram::init), sent like logic_send_telegram.
void logic_send_value(const CLogic_GUI_Control& block, uint8_t cmd, const uint8_t group[3],
                      uint8_t eis, double value);

// A one-byte switching WRITE (EIS 1) of on/off to main/middle/sub.
void logic_send_switch(const CLogic_GUI_Control& block, uint8_t main, uint8_t middle, uint8_t sub,
                       bool on);
