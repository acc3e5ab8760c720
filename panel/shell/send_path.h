// The panel's telegram paths: every value a control writes leaves through
// SendEibWrite as message 1; every telegram the daemon sends updates the
// panel's copy of the data-point table before the pages see it.
#pragma once

#include <cstdint>

#include "eib_telegram.h"

class CEibUnitTable;

// Builds a telegram from the panel's own source address (Addr_Sender of
// quarzel_eibd.ini) with origin FROM_QZL and sends it as message 1. Returns
// 1 when it went out whole; 0 when refused (no main window, not ready, edit
// mode) or when the link did not take it.
int SendEibMsg(int command, const uint8_t group[3], int eis, double value);
// SendEibMsg with CMD_WRITE.
int SendEibWrite(const uint8_t group[3], int eis, double value);

// Stores the 14 data bytes of a received telegram in every data point whose
// write address, or else one of whose set listen addresses, equals its group
// address. Read requests change nothing. Returns the number of data points
// changed.
size_t StoreTelegramValues(CEibUnitTable& table, const _eib_telegram& telegram);

// The RESPONSE telegram that carries a data point's stored value inside the
// panel (a constant "#n" carries n).
_eib_telegram UnitValueTelegram(const struct _eib_unit& unit);

// Reads the file name of the configuration directory whole and sends it to
// the daemon as message 60 (directory and name in two 64-byte fields, then
// the content); logs "transver: <name>" and returns 1 (the link drops the
// message quietly while it is down). 0, after a notice of 60 s and with
// nothing sent, when a name does not fit its field, when the file cannot
// be opened or read whole, or when it does not fit one message.
int TransferFile(const char* name);
