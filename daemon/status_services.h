// Small services of the daemon core: the host's network files written from
// the daemon's network settings, the saved values of the data points, the
// status replay of every known value, the start telegram of a (re)started
// daemon and the M-Bus frames shown on panels.
#pragma once

#include <cstdint>
#include <functional>

#include "eib_telegram.h"
#include "msg_ids.h"
#include "settings_files.h"

class CConfig;
class CEibUnitTable;
class CNetwork_Svr;
struct _eib_unit;
struct _network_config;

// The M-Bus frame record, sent unchanged.
constexpr uint32_t MBUS_FRAME_SIZE = 520;

// File of the saved values in the configuration directory.
constexpr const char* DEBIT_VALUES_FILE = SettingsFileName(SETTINGS_FILE_DEBIT_VALUES);

// Rewrites <system root>/etc/resolv.conf (when DNS1 is set) and
// <system root>/etc/network/interfaces (when address and mask are set) from
// net; each file is replaced atomically. The system root is the one of the
// system-command layer (GetSystemCommand().SystemPath). Every value that is
// set must be an IPv4 address, else nothing is written. The network itself
// is not restarted. False when a file could not be written or a value was
// refused.
bool ReinitNetwork(const _network_config& net);

// Stores the current value of every data point that has a write address, a
// name that is neither empty nor a constant ("#...") and an EIS type, as
// section [Value] of quarzel_debit_values.ini of the configuration
// directory (the old content goes; the file is replaced atomically). The
// caller then sets the sync countdown to 10. False when the file could not
// be written.
bool SaveDebitValues(CConfig& config);

// Where UpdateStatus offers its telegrams inside the daemon: the logic
// services part and the script part (their OnNetvar). Empty functions are
// skipped.
struct StatusReceivers {
  std::function<void(const _eib_telegram&)> logic;
  std::function<void(const _eib_telegram&)> script;
};

// The response telegram of one data point as the status replay sends it:
// CMD_RESPONSE from own_address to the write address, the data point's EIS
// type, origin FROM_UPDATE_INTERN, GetEisLength bytes of its value.
_eib_telegram MakeStatusTelegram(const _eib_unit& unit, const uint8_t own_address[3]);

// Replays every data point with a write address whose value is known (Valid)
// or whose address is internal: with internal to receivers.logic then
// receivers.script; with panels as message 1 to conn (0: all panels). Then
// message 3 to conn. Nothing at all while the re-initialisation flag is set.
// Bypasses the router: no other part, no UDP, no table update.
void UpdateStatus(const CEibUnitTable& units, const uint8_t own_address[3], CNetwork_Svr& server,
                  const StatusReceivers& receivers, bool internal, bool panels, int conn);

// Where the start telegram goes: the CSYS part (its OnNetvar) and, when the
// UDP send test passes, the UDP telegram broadcast.
struct StartTelegramTargets {
  std::function<void(const _eib_telegram&)> csys;
  std::function<bool(const _eib_telegram&)> udp_allowed;
  std::function<void(const _eib_telegram&)> udp_send;
};

// The start telegram: CMD_WRITE from own_address to 255/255/255, EIS 14,
// origin 0, length byte 0, data 10, 0.
_eib_telegram MakeStartTelegram(const uint8_t own_address[3]);
// Offers the start telegram to the CSYS part, then to the UDP link when the
// send test passes. It reaches no panel and no other part.
void SendStartTelegram(const uint8_t own_address[3], const StartTelegramTargets& targets);

// The server the M-Bus frames go to (the daemon sets it while it lives;
// nullptr: frames are dropped).
void SetMbusFrameServer(CNetwork_Svr* server);
// A frame the M-Bus protocol wrote (202) or read (201): the 520-byte record
// to all panels. Callable from the M-Bus part's thread.
void SendMbusFrameWrite(const char* frame);
void SendMbusFrameRead(const char* frame);
