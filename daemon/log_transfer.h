// The logger's answers to the panels: saving the files on request (30/31),
// clearing the log (32) and streaming the records of a time range (33 to
// 39). CQuarzel_LOGD::Msg only notes a request and wakes the logger thread,
// which serves it in the pass that follows (CQuarzel_LOGD::ServeRequests),
// so the dispatcher never waits for the logger. Every answer goes to the
// connection that asked; transfers asked for while one runs follow it in
// the order asked.
#pragma once

#include <cstdint>

#include "logger.h"

// Payload of messages 33 and 38: from and to, 64-bit little-endian seconds.
constexpr uint32_t LOG_RANGE_SIZE = 16;
