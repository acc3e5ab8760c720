// Records of the installation-wide settings files: network
// (quarzel_network.ini), users (quarzel_users.ini), daemon trace switches
// (quarzel_daemon.ini) and panel behaviour (quarzel_system.ini). They live
// in CConfig; the readers and writers are CConfig::ReadNetwork/WriteNetwork,
// ReadUsers/WriteUsers, ReadDaemon/WriteDaemon, ReadSystem/WriteSystem.
#pragma once

#include <cstdint>

constexpr int NET_TEXT_SIZE = 64;
constexpr int USER_COUNT = 8;
constexpr int USER_PAGE_COUNT = 16;
constexpr int USER_TEXT_SIZE = 255;

// quarzel_network.ini [Network]. The values the daemon works with (UDP
// broadcast, message-link port, system network settings). Defaults are the
// [Network] values of quarzel.ini.
struct _network_config {
  char LocalIpAdress[NET_TEXT_SIZE] = {};
  char LocalIpAdress_Mask[NET_TEXT_SIZE] = {};
  char BroadcastIpAdress[NET_TEXT_SIZE] = {};
  int32_t PortBroadcast = 0;
  int32_t BroadcastSend = 0;
  int32_t BroadcastReceive = 0;
  int32_t Broadcast_Block_255_255_255 = 0;
  int32_t ServerPort = 0;
  char Gateway[NET_TEXT_SIZE] = {};
  char DNS1[NET_TEXT_SIZE] = {};
  char PasswordServer[NET_TEXT_SIZE] = {};
  // A configured PasswordServer equal to this one accepts every password.
  char PasswordServerMaster[NET_TEXT_SIZE] = {};
};

// Default of PasswordServerMaster.
constexpr const char* kDefaultPasswordServerMaster = "40713952";

// quarzel_users.ini [User_0] .. [User_7]. User 0 is always "root" with all
// rights.
struct _users_config {
  char UserName[USER_COUNT][USER_TEXT_SIZE] = {};
  char Password[USER_COUNT][USER_TEXT_SIZE] = {};
  int32_t ShowDlg[USER_COUNT][USER_PAGE_COUNT] = {};     // user may see the page
  int32_t OperateDlg[USER_COUNT][USER_PAGE_COUNT] = {};  // user may operate the page
};

// Default of ScriptMaxMemoryMB.
constexpr int32_t kDefaultScriptMaxMemoryMB = 64;

// quarzel_daemon.ini [Logging]: the daemon's trace switches.
struct _daemon_config {
  int32_t LogNetworkIn = 0;
  int32_t LogNetworkOut = 0;
  int32_t LogSerialRead = 0;
  int32_t LogSerialWrite = 0;
  int32_t LogCanRead = 0;
  int32_t LogCanWrite = 0;
  // [Link]: panel connections the daemon serves at a time.
  int32_t MaxConnections = 0;
  // [Script]: memory the script's Lua state may take, in MiB.
  int32_t ScriptMaxMemoryMB = kDefaultScriptMaxMemoryMB;
};

// quarzel_system.ini [Global]: panel behaviour.
struct _system_config {
  int32_t UseKeyboard = 0;
  int32_t UseInputDialog = 0;
  int32_t ClickSound = 0;
  char ClickSoundFilename[256] = {};
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  int32_t Hide_Close = 0;
  int32_t Hide_Min = 0;
  int32_t Hide_Max = 0;
  int32_t Hide_Navi = 0;
  int32_t ShowLoginScreen = 0;
  int32_t AutoSwitchUser = 0;
  int32_t AutoSwitchUserNum = 0;
  int32_t AutoSwitchUserTime = 0;
  int32_t ChangePage = 0;
  int32_t AutoSwitchPageTime = 0;
};
