// The panel's telegram paths: every value the panel writes leaves through
// SendEibWrite (controls/control_common.h) as message 1; every telegram the
// daemon sends updates the panel's copy of the data-point table before the
// pages see it.
#pragma once

#include <cstdint>

#include "eib_telegram.h"

class CEibUnitTable;

// Stores the 14 data bytes of a received telegram in every data point whose
// write address, or else one of whose set listen addresses, equals its group
// address. Read requests change nothing. Returns the number of data points
// changed.
size_t StoreTelegramValues(CEibUnitTable& table, const _eib_telegram& telegram);

// Reads the file name of the configuration directory whole and sends it to
// the daemon as message 60 (directory and name in two 64-byte fields, then
// the content); logs "transver: <name>" and returns 1 (the link drops the
// message quietly while it is down). 0, after a notice of 60 s and with
// nothing sent, when a name does not fit its field, when the file cannot
// be opened or read whole, or when it does not fit one message.
int TransferFile(const char* name);
