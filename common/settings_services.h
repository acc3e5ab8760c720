// Settings of the daemon's services that the panel edits: the data logger's
// windows (quarzel_logging.ini), the mail relay and alarm mails
// (quarzel_mail.ini), infrared remote-control keys
// (quarzel_logic_remote.ini) and the presence simulation
// (quarzel_aw_sim.ini). All lie in the configuration directory.
//
// Readers never write their file and never report a missing one (every key
// then takes its default); clamps apply only when reading. Writers open the
// existing file, so keys they do not know stay, and return whether the file
// could be written. Data-point names are resolved with the lookup (usually
// CConfig::FindEibUnit); every data point is cleared before it is filled.
#pragma once

#include <cstdint>
#include <string>

#include "eib_unit.h"
#include "ini_table.h"

constexpr int LOG_WINDOW_COUNT = 32;
constexpr int LOG_CHANNEL_COUNT = 8;
constexpr int LOG_TEXT_SIZE = 255;
constexpr int MAIL_TEXT_SIZE = 64;
constexpr int MAIL_ENTRY_COUNT = 32;
constexpr int REMOTE_COUNT = 8;
constexpr int REMOTE_KEY_COUNT = 16;
constexpr int REMOTE_SLOT_COUNT = 4;
constexpr int REMOTE_TEXT_SIZE = 255;
constexpr int REMOTE_IP_SIZE = 256;
constexpr int AW_SIM_UNIT_COUNT = 66;

// One channel of a log window.
struct _log_channel {
  char Caption[LOG_TEXT_SIZE] = {};
  char EibUnitName[LOG_TEXT_SIZE] = {};  // data point of the channel, by name
  int32_t Activ = 0;
  int32_t Rect = 0;
  int32_t Invert = 0;
  double Factor = 0;
  double Offset = 0;
  double Min = 0;
  double Max = 0;
  int32_t Filter = 0;
  uint32_t Color = 0;  // colour value 0xBBGGRR
};

// quarzel_logging.ini: [Global] and [LogWindow_0] .. [LogWindow_31].
struct _logging_config {
  int32_t MaxTabs = 0;               // log windows shown by the panel, 1..32
  int32_t History = 0;               // older log buffer files kept
  int32_t MaxInternalLog = 0;        // span of the data log, unit below
  int32_t MaxInternalLogSuffix = 0;  // 0 hours, 1 days, 2 weeks
  int32_t ChangesOnly = 0;
  int32_t DrawLinesToActDate = 0;
  char NameView[LOG_WINDOW_COUNT][LOG_TEXT_SIZE] = {};
  _log_channel channels[LOG_WINDOW_COUNT][LOG_CHANNEL_COUNT];
};

// quarzel_mail.ini [Global]: settings of the mail relay program.
struct _mail_config {
  char root[MAIL_TEXT_SIZE] = {};
  char mailhub[MAIL_TEXT_SIZE] = {};
  char hostname[MAIL_TEXT_SIZE] = {};
  char AuthUser[MAIL_TEXT_SIZE] = {};
  char AuthPass[MAIL_TEXT_SIZE] = {};
  char rewriteDomain[MAIL_TEXT_SIZE] = {};
  char UseSTARTTLS[MAIL_TEXT_SIZE] = {};
  char FromLineOverride[MAIL_TEXT_SIZE] = {};
};

// quarzel_mail.ini [Mail_0] .. [Mail_31]: one alarm mail.
struct _mail_entry {
  char EIBUnit[MAIL_TEXT_SIZE] = {};  // data-point name
  int32_t Typ = 0;                    // trigger kind
  char AddrFrom[MAIL_TEXT_SIZE] = {};
  char AddrTo[MAIL_TEXT_SIZE] = {};
  char Subject[MAIL_TEXT_SIZE] = {};
  char Body[MAIL_TEXT_SIZE] = {};
  _eib_unit EibUnit;     // resolved from EIBUnit
  double LastValue = 0;  // run time only, not stored
};

// One key of a remote control: slot k sends Value[k] to EibUnit[k] when the
// code Keycode[k] is received.
struct _logic_remote_key {
  int32_t Active = 0;
  int32_t Typ = 0;  // key kind 0, 1 or 2
  char Name[REMOTE_TEXT_SIZE] = {};
  _eib_unit EibUnit[REMOTE_SLOT_COUNT];
  char Keycode[REMOTE_SLOT_COUNT][REMOTE_TEXT_SIZE] = {};
  double Value[REMOTE_SLOT_COUNT] = {};
};

// One remote-control receiver, [Remote_<receiver>] and its key rows
// [Remote_<row>_<receiver>].
struct _logic_remote_config {
  char IP[REMOTE_IP_SIZE] = {};  // receiver whose codes count; empty = any
  _logic_remote_key Key[REMOTE_KEY_COUNT];
};

// quarzel_aw_sim.ini [Global].
struct _aw_sim_config {
  int32_t m_enable = 0;
  int32_t m_record_days = 0;
  int32_t m_record_test = 0;
  _eib_unit EibUnit[AW_SIM_UNIT_COUNT];  // data points recorded and replayed
};

// base and cfgdir end in "/" (base directory and PathConfig).
void ReadLogging(const std::string& base, const std::string& cfgdir, _logging_config& cfg);
bool WriteLogging(const std::string& base, const std::string& cfgdir, const _logging_config& cfg);

// The mail file holds the relay password: it is written with mode 0600
// (HoldsSecrets, atomic_file.h).
void ReadMail(const std::string& base, const std::string& cfgdir, _mail_config& cfg,
              _mail_entry (&entries)[MAIL_ENTRY_COUNT], const EibUnitLookup& lookup);
// The relay settings a missing quarzel_mail.ini gives.
void MailDefaults(_mail_config& cfg);
bool WriteMail(const std::string& base, const std::string& cfgdir, const _mail_config& cfg,
               const _mail_entry (&entries)[MAIL_ENTRY_COUNT]);

void ReadLogicRemote(const std::string& base, const std::string& cfgdir,
                     _logic_remote_config (&remotes)[REMOTE_COUNT], const EibUnitLookup& lookup);
bool WriteLogicRemote(const std::string& base, const std::string& cfgdir,
                      const _logic_remote_config (&remotes)[REMOTE_COUNT]);

void ReadAwSim(const std::string& base, const std::string& cfgdir, _aw_sim_config& cfg,
               const EibUnitLookup& lookup);
bool WriteAwSim(const std::string& base, const std::string& cfgdir, const _aw_sim_config& cfg);
