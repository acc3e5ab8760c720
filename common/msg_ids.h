// Message ids of the message link that both programs use (the ids the
// link itself acts on are in msg_header.h).
#pragma once

#include <cstdint>

constexpr int32_t MSG_STATUS_UPDATE = 2;
constexpr int32_t MSG_STATUS_UPDATE_DONE = 3;
constexpr int32_t MSG_LOGIC_SAVED = 13;
constexpr int32_t MSG_SCRIPT_SAVED = 14;
constexpr int32_t MSG_NO_ACTION_15 = 15;
constexpr int32_t MSG_SCRIPT_PRINT = 20;
constexpr int32_t MSG_NO_ACTION_21 = 21;
constexpr int32_t MSG_TRACE_SVR_ENABLE = 22;
constexpr int32_t MSG_TRACE_SVR_DISABLE = 23;
constexpr int32_t MSG_SERVER_LOG = 25;
// The logger's log transfer.
constexpr int32_t MSG_LOG_FILE_REQUEST = 30;
constexpr int32_t MSG_LOG_FILE_READY = 31;
constexpr int32_t MSG_LOG_CLEAR = 32;
constexpr int32_t MSG_LOG_TRANSVER = 33;
constexpr int32_t MSG_LOG_TRANSVER_START = 34;
constexpr int32_t MSG_LOG_TRANSVER_RECORD = 35;
constexpr int32_t MSG_LOG_TRANSVER_STOP = 36;
constexpr int32_t MSG_LOG_TRANSVER_CANCEL = 37;
constexpr int32_t MSG_LOG_TRANSVER_BLOCKS = 38;
constexpr int32_t MSG_LOG_TRANSVER_BLOCK = 39;
constexpr int32_t MSG_SERVICE_STATUS = 40;
// The answers to MSG_SERVICE_STATUS: one id per running part or service,
// and the detail states that follow them.
constexpr int32_t MSG_SERVICE_RUNNING_EIBD = 41;
constexpr int32_t MSG_EIB_STATE = 42;
constexpr int32_t MSG_SERVICE_RUNNING_LOGD = 43;
constexpr int32_t MSG_SERVICE_RUNNING_CAND = 44;
constexpr int32_t MSG_SERVICE_RUNNING_ABID = 45;
constexpr int32_t MSG_SERVICE_RUNNING_MBUS = 46;
constexpr int32_t MSG_SERVICE_RUNNING_CSYSD = 47;
constexpr int32_t MSG_SERVICE_RUNNING_LOGIC = 48;
constexpr int32_t MSG_SERVICE_RUNNING_SCRIPT = 49;
constexpr int32_t MSG_SERVICE_RUNNING_HERZ = 50;
constexpr int32_t MSG_SERVICE_RUNNING_WR_KOSTAL = 51;
constexpr int32_t MSG_WR_SMA_STATE = 53;
constexpr int32_t MSG_SERVICE_RUNNING_FIAS = 54;
constexpr int32_t MSG_SERVICE_RUNNING_MODBUS = 55;
constexpr int32_t MSG_SERVICE_RUNNING_DMX = 56;
constexpr int32_t MSG_SERVICE_RUNNING_AW_SIM = 57;
constexpr int32_t MSG_WR_KOSTAL_STATE = 58;
constexpr int32_t MSG_SERVICE_RUNNING_WR_SMA = 59;
constexpr int32_t MSG_SERVICE_RUNNING_ELSNER = 801;
// Without payload the Fronius part's running message, with 16 bytes its
// detail state.
constexpr int32_t MSG_SERVICE_RUNNING_FRONIUS = 802;
constexpr int32_t MSG_SERVICE_RUNNING_TA = 804;
constexpr int32_t MSG_SERVICE_RUNNING_VBUS = 805;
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
// The answer to message 60 in place of 61 when the daemon did not store
// the file: the file header naming it and why (FileNotStored in
// link_path.h).
constexpr int32_t MSG_FILE_NOT_STORED = 79;
constexpr int32_t MSG_IR_CODE = 80;
constexpr int32_t MSG_NO_ACTION_100 = 100;
constexpr int32_t MSG_NO_ACTION_101 = 101;
constexpr int32_t MSG_CONFIG_NAME_GET = 104;
constexpr int32_t MSG_CONFIG_NAME = 105;
constexpr int32_t MSG_VERSION_GET = 106;
constexpr int32_t MSG_VERSION = 107;
constexpr int32_t MSG_PASSWORD = 108;
constexpr int32_t MSG_PASSWORD_OK = 109;
constexpr int32_t MSG_PASSWORD_REQUIRED = 110;
// MSG_PASSWORD_REQUIRED is empty when the password was wrong. When the
// server refuses for another reason it carries that reason as one int32
// (PASSWORD_REASON_SIZE bytes, as the header's numbers are written):
constexpr uint32_t PASSWORD_REASON_SIZE = 4;
// No server password is set: only panels on the server's own machine
// (127.0.0.1) may log on, so no password typed at this panel can help.
constexpr int32_t PASSWORD_REASON_LOCAL_ONLY = 1;
constexpr int32_t MSG_PAGE_COUNT = 113;
constexpr int32_t MSG_TIME_GET = 120;
constexpr int32_t MSG_TIME = 121;
constexpr int32_t MSG_TIME_SET = 122;
constexpr int32_t MSG_TIME_SET_DONE = 123;
constexpr int32_t MSG_AW_SIM_CLEAR = 150;
constexpr int32_t MSG_AW_SIM_CLEARED = 151;
constexpr int32_t MSG_MBUS_FRAME_IN = 201;
constexpr int32_t MSG_MBUS_FRAME_OUT = 202;
// The M-Bus service commands of the M-Bus settings page.
constexpr int32_t MSG_MBUS_INIT_NODE = 205;
constexpr int32_t MSG_MBUS_REQUEST_DATA = 210;
constexpr int32_t MSG_MBUS_SET_BAUDRATE = 211;
constexpr int32_t MSG_MBUS_SET_ADDRESS = 212;
constexpr int32_t MSG_MBUS_INIT_UNIT = 213;
constexpr int32_t MSG_MBUS_RELOAD = 214;
constexpr int32_t MSG_MBUS_SERVICE_DONE = 215;
constexpr int32_t MSG_DISK_SPACE = 300;
constexpr int32_t MSG_REINIT = 500;
constexpr int32_t MSG_REBOOT = 501;
constexpr int32_t MSG_SYNC = 502;
constexpr int32_t MSG_RELOAD = 503;
constexpr int32_t MSG_ANDROID_CONFIG = 600;
constexpr int32_t MSG_ANDROID_CONFIG_START = 601;
constexpr int32_t MSG_ANDROID_CONFIG_END = 602;
constexpr int32_t MSG_NO_ACTION_611 = 611;
constexpr int32_t MSG_TIMER_CHANNEL_SET = 612;
constexpr int32_t MSG_CONFIG_SELECT_OK = 700;
constexpr int32_t MSG_CONFIG_SELECT_ERROR = 701;
// MSG_CONFIG_SELECT_ERROR carries why the server refused the configuration
// as one int32 (CONFIG_SELECT_REASON_SIZE bytes, as the header's numbers
// are written); empty from a server that gives no reason.
constexpr uint32_t CONFIG_SELECT_REASON_SIZE = 4;
enum ConfigSelectRefusal : int32_t {
  CONFIG_SELECT_REFUSED_UNKNOWN = 0,
  CONFIG_SELECT_REFUSED_NAME = 1,       // no name, or one too long
  CONFIG_SELECT_REFUSED_PLACE = 2,      // not a folder below the server's base folder
  CONFIG_SELECT_REFUSED_MISSING = 3,    // no such folder on the server
  CONFIG_SELECT_REFUSED_LINK = 4,       // a folder on its way is a link
  CONFIG_SELECT_REFUSED_NO_CONFIG = 5,  // the folder holds no configuration
  CONFIG_SELECT_REFUSED_BUSY = 6,       // a thread still read the settings; nothing changed
};
constexpr int32_t MSG_KEEP_ALIVE = 1000;
