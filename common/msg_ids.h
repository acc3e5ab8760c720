// Message ids of the message link that both programs use (the ids the
// link itself acts on are in msg_header.h).
#pragma once

#include <cstdint>

constexpr int32_t MSG_STATUS_UPDATE = 2;
constexpr int32_t MSG_STATUS_UPDATE_DONE = 3;
constexpr int32_t MSG_LOGIC_SAVED = 13;
constexpr int32_t MSG_SCRIPT_SAVED = 14;
constexpr int32_t MSG_TRACE_SVR_ENABLE = 22;
constexpr int32_t MSG_TRACE_SVR_DISABLE = 23;
constexpr int32_t MSG_SERVER_LOG = 25;
constexpr int32_t MSG_SERVICE_STATUS = 40;
constexpr int32_t MSG_FILE_PUT = 60;
constexpr int32_t MSG_FILE_PUT_ACK = 61;
constexpr int32_t MSG_FILE = 62;
constexpr int32_t MSG_FILE_NOT_AVAILABLE = 64;
constexpr int32_t MSG_CONFIG_SELECT = 65;
constexpr int32_t MSG_NETWORK_CONFIG_GET = 66;
constexpr int32_t MSG_NETWORK_CONFIG = 67;
constexpr int32_t MSG_NETWORK_CONFIG_SET = 68;
constexpr int32_t MSG_RESTART_REQUIRED = 69;
constexpr int32_t MSG_CONFIG_FILES_GET = 70;
constexpr int32_t MSG_CONFIG_FILES_DONE = 71;
constexpr int32_t MSG_IMAGES_GET = 72;
constexpr int32_t MSG_IMAGES_DONE = 73;
constexpr int32_t MSG_FILE_LIST_GET = 74;
constexpr int32_t MSG_FILE_LIST_ENTRY = 75;
constexpr int32_t MSG_FILE_REMOVE = 76;
constexpr int32_t MSG_LOG_FILES_GET = 77;
constexpr int32_t MSG_LOG_FILES_DONE = 78;
constexpr int32_t MSG_CONFIG_NAME_GET = 104;
constexpr int32_t MSG_CONFIG_NAME = 105;
constexpr int32_t MSG_VERSION_GET = 106;
constexpr int32_t MSG_VERSION = 107;
constexpr int32_t MSG_PASSWORD = 108;
constexpr int32_t MSG_PASSWORD_OK = 109;
constexpr int32_t MSG_PASSWORD_REQUIRED = 110;
constexpr int32_t MSG_PAGE_COUNT = 113;
constexpr int32_t MSG_TIME_GET = 120;
constexpr int32_t MSG_TIME = 121;
constexpr int32_t MSG_TIME_SET = 122;
constexpr int32_t MSG_TIME_SET_DONE = 123;
constexpr int32_t MSG_MBUS_FRAME_IN = 201;
constexpr int32_t MSG_MBUS_FRAME_OUT = 202;
constexpr int32_t MSG_MBUS_RELOAD = 214;
constexpr int32_t MSG_DISK_SPACE = 300;
constexpr int32_t MSG_REINIT = 500;
constexpr int32_t MSG_REBOOT = 501;
constexpr int32_t MSG_SYNC = 502;
constexpr int32_t MSG_RELOAD = 503;
constexpr int32_t MSG_TIMER_CHANNEL_SET = 612;
constexpr int32_t MSG_CONFIG_SELECT_OK = 700;
constexpr int32_t MSG_CONFIG_SELECT_ERROR = 701;
constexpr int32_t MSG_KEEP_ALIVE = 1000;
