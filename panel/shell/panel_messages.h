// Fixed payload sizes of the messages the panel's main window handles (the
// message ids are in msg_ids.h).
#pragma once

#include <cstdint>

#include "msg_ids.h"

// Payload sizes the main window requires.
constexpr uint32_t PASSWORD_PAYLOAD_SIZE = 64;
constexpr uint32_t VERSION_PAYLOAD_SIZE = 128;
constexpr uint32_t VERSION_FIELD_SIZE = 32;
constexpr uint32_t PAGE_COUNT_PAYLOAD_SIZE = 4;
constexpr uint32_t DISK_SPACE_PAYLOAD_SIZE = 16;

// The panel's own version text.
constexpr const char* kPanelVersion = "4.251";
