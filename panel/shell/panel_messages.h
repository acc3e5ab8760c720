// Message ids the panel sends to and receives from the daemon over the
// message link (the ids the link itself acts on are in msg_header.h), and
// the fixed sizes of their payloads.
#pragma once

#include <cstdint>

constexpr int32_t MSG_STATUS_UPDATE = 2;
constexpr int32_t MSG_STATUS_UPDATE_DONE = 3;
constexpr int32_t MSG_TRACE_SVR_ENABLE = 22;
constexpr int32_t MSG_TRACE_SVR_DISABLE = 23;
constexpr int32_t MSG_SERVER_LOG = 25;
constexpr int32_t MSG_SERVICE_STATUS = 40;
constexpr int32_t MSG_FILE = 62;
constexpr int32_t MSG_FILE_NOT_AVAILABLE = 64;
constexpr int32_t MSG_CONFIG_SELECT = 65;
constexpr int32_t MSG_IMAGES_GET = 72;
constexpr int32_t MSG_IMAGES_DONE = 73;
constexpr int32_t MSG_CONFIG_NAME_GET = 104;
constexpr int32_t MSG_CONFIG_NAME = 105;
constexpr int32_t MSG_VERSION_GET = 106;
constexpr int32_t MSG_VERSION = 107;
constexpr int32_t MSG_PASSWORD = 108;
constexpr int32_t MSG_PASSWORD_OK = 109;
constexpr int32_t MSG_PASSWORD_REQUIRED = 110;
constexpr int32_t MSG_PAGE_COUNT = 113;
constexpr int32_t MSG_DISK_SPACE = 300;
constexpr int32_t MSG_SYNC = 502;
constexpr int32_t MSG_RELOAD = 503;
constexpr int32_t MSG_KEEP_ALIVE = 1000;

// Payload sizes the main window requires.
constexpr uint32_t PASSWORD_PAYLOAD_SIZE = 64;
constexpr uint32_t VERSION_PAYLOAD_SIZE = 128;
constexpr uint32_t VERSION_FIELD_SIZE = 32;
constexpr uint32_t PAGE_COUNT_PAYLOAD_SIZE = 4;
constexpr uint32_t DISK_SPACE_PAYLOAD_SIZE = 16;

// The panel's own version text.
constexpr const char* kPanelVersion = "4.251";
