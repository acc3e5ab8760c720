/*
 * Maps four settings files to plain records through constant field tables that pair a key with a
 * record member. A walk function, or a single table where one section holds the file, runs over an
 * IniIo for reading and writing alike, so both directions keep one layout. The walks are templates
 * because writers pass a const record and readers a writable one. The records belong to the
 * caller, and nothing is kept here between calls.
 */
#include "settings_services.h"

#include "settings_files.h"

namespace {

// ---- quarzel_logging.ini ----------------------------------------------------

constexpr IniField kLoggingGlobal[] = {
    IniInt("MaxTabs", INI_AT(_logging_config, MaxTabs), 12).Clamp(1, LOG_WINDOW_COUNT),
    IniInt("History", INI_AT(_logging_config, History), 10),
    IniInt("MaxInternalLog", INI_AT(_logging_config, MaxInternalLog), 1),
    IniInt("MaxInternalLogSuffix", INI_AT(_logging_config, MaxInternalLogSuffix), 1)
        .ClampUnsigned(2),
    IniInt("ChangesOnly", INI_AT(_logging_config, ChangesOnly), 1),
    IniInt("DrawLinesToActDate", INI_AT(_logging_config, DrawLinesToActDate), 0),
};
static_assert(IniTableValid(kLoggingGlobal), "logging globals");

// Indexed by the window number.
constexpr IniField kLoggingWindow[] = {
    IniText("NameView", INI_EACH(_logging_config, NameView), "Name"),
};
static_assert(IniTableValid(kLoggingWindow), "logging window");

// One channel; the key number is the channel number, which also picks the
// default colour.
constexpr double kChannelColors[LOG_CHANNEL_COUNT] = {255,   65280,   16711680, 16762900,
                                                      65535, 6602944, 10526884, 0};
// The channel number replaces %d in the key, so channel 2 of window 5 has Caption_2 in
// [LogWindow_5]. For the colour, the list above takes the place of the plain default 0: a file
// without Color_2 gives 16711680, which is 0xFF0000 and so blue in the record's 0xBBGGRR order.
constexpr IniField kLoggingChannel[] = {
    IniText("Caption_%d", INI_AT(_log_channel, Caption)),
    IniText("EibUnitName_%d", INI_AT(_log_channel, EibUnitName)),
    IniInt("Invert_%d", INI_AT(_log_channel, Invert), 0),
    IniInt("Rect_%d", INI_AT(_log_channel, Rect), 0),
    IniInt("Activ_%d", INI_AT(_log_channel, Activ), 1),
    IniDouble("Factor_%d", INI_AT(_log_channel, Factor), 1).ZeroIsDefault(),
    IniDouble("Offset_%d", INI_AT(_log_channel, Offset), 0),
    IniInt("Filter_%d", INI_AT(_log_channel, Filter), 0),
    IniDouble("Max_%d", INI_AT(_log_channel, Max), 999999),
    IniDouble("Min_%d", INI_AT(_log_channel, Min), -999999),
    IniULong("Color_%d", INI_AT(_log_channel, Color), 0).Defaults(kChannelColors),
};
static_assert(IniTableValid(kLoggingChannel), "logging channel");

template <class Cfg>
void WalkLogging(IniIo& io, Cfg& cfg) {
  io.Fields("Global", &cfg, kLoggingGlobal);
  // MaxTabs does not shorten this loop: with MaxTabs 12 the windows 12 to 31 are still read and
  // written, so lowering it loses none of their settings.
  for (int w = 0; w < LOG_WINDOW_COUNT; ++w) {
    const std::string section = IniName("LogWindow_%d", w);
    io.Fields(section, &cfg, kLoggingWindow, IniAt::Key(w));
    for (int c = 0; c < LOG_CHANNEL_COUNT; ++c)
      io.Fields(section, &cfg.channels[w][c], kLoggingChannel, IniAt::Key(c));
  }
}

// ---- quarzel_mail.ini ---------------------------------------------------------

constexpr IniField kMailGlobal[] = {
    IniText("root", INI_AT(_mail_config, root), "alarm@example.net"),
    IniText("mailhub", INI_AT(_mail_config, mailhub), "smtp.example.net:587"),
    IniText("hostname", INI_AT(_mail_config, hostname), "example.net"),
    IniText("AuthUser", INI_AT(_mail_config, AuthUser), "alarm@example.net"),
    IniText("AuthPass", INI_AT(_mail_config, AuthPass), "tolvabrik"),
    IniText("rewriteDomain", INI_AT(_mail_config, rewriteDomain), ""),
    IniText("UseSTARTTLS", INI_AT(_mail_config, UseSTARTTLS), "YES"),
    IniText("FromLineOverride", INI_AT(_mail_config, FromLineOverride), "YES"),
};
static_assert(IniTableValid(kMailGlobal), "mail globals");

// Only the data point's name has a key. EibUnit and LastValue have none, so the walk neither fills
// nor stores them; ReadMail resolves the one and carries over the other.
constexpr IniField kMailEntry[] = {
    IniInt("Typ", INI_AT(_mail_entry, Typ), 0),
    IniText("EIBUnit", INI_AT(_mail_entry, EIBUnit)),
    IniText("AddrFrom", INI_AT(_mail_entry, AddrFrom)),
    IniText("AddrTo", INI_AT(_mail_entry, AddrTo)),
    IniText("Subject", INI_AT(_mail_entry, Subject)),
    IniText("Body", INI_AT(_mail_entry, Body)),
};
static_assert(IniTableValid(kMailEntry), "mail entry");

template <class Cfg, class Entries>
void WalkMail(IniIo& io, Cfg& cfg, Entries& entries) {
  io.Fields("Global", &cfg, kMailGlobal);
  for (int i = 0; i < MAIL_ENTRY_COUNT; ++i)
    io.Fields(IniName("Mail_%d", i), &entries[i], kMailEntry);
}

// ---- quarzel_logic_remote.ini -------------------------------------------------

constexpr IniField kRemoteReceiver[] = {
    IniText("IP", INI_AT(_logic_remote_config, IP)),
};
static_assert(IniTableValid(kRemoteReceiver), "remote receiver");

constexpr IniField kRemoteKey[] = {
    IniInt("Active", INI_AT(_logic_remote_key, Active), 0),
    IniInt("Typ", INI_AT(_logic_remote_key, Typ), 0),
    IniText("Name", INI_AT(_logic_remote_key, Name)),
};
static_assert(IniTableValid(kRemoteKey), "remote key");

// One slot; the key number is the slot number.
constexpr IniField kRemoteSlot[] = {
    IniDataPoint("EIB_Unit_%d", INI_EACH(_logic_remote_key, EibUnit)),
    IniText("Keycode_%d", INI_EACH(_logic_remote_key, Keycode)),
    IniDouble("Value_%d", INI_EACH(_logic_remote_key, Value), 0),
};
static_assert(IniTableValid(kRemoteSlot), "remote slot");

// A key row's section names the row first, then the receiver: row 3 of
// receiver 1 is [Remote_3_1].
template <class Remotes>
void WalkLogicRemote(IniIo& io, Remotes& remotes) {
  for (int i = 0; i < REMOTE_COUNT; ++i) {
    io.Fields(IniName("Remote_%d", i), &remotes[i], kRemoteReceiver);
    for (int j = 0; j < REMOTE_KEY_COUNT; ++j) {
      const std::string section = IniName("Remote_%d_%d", j, i);
      io.Fields(section, &remotes[i].Key[j], kRemoteKey);
      // The record stays the key row, and the slot number both completes the key and picks the
      // array element: Keycode_2 in [Remote_3_1] is remotes[1].Key[3].Keycode[2].
      for (int k = 0; k < REMOTE_SLOT_COUNT; ++k)
        io.Fields(section, &remotes[i].Key[j], kRemoteSlot, IniAt::Key(k));
    }
  }
}

// ---- quarzel_aw_sim.ini -----------------------------------------------------

constexpr IniField kAwSim[] = {
    IniInt("m_enable", INI_AT(_aw_sim_config, m_enable), 0),
    IniInt("m_record_days", INI_AT(_aw_sim_config, m_record_days), 1),
    IniInt("m_record_test", INI_AT(_aw_sim_config, m_record_test), 0),
    IniDataPoint("Unit_%d", INI_EACH(_aw_sim_config, EibUnit)).Repeat(AW_SIM_UNIT_COUNT),
};
static_assert(IniTableValid(kAwSim), "presence simulation");

}  // namespace

// No lookup is passed, since the logging tables hold a channel's data point as text only; an
// IniDataPoint row added there would need one.
void ReadLogging(const std::string& base, const std::string& cfgdir, _logging_config& cfg) {
  IniClearRecord(cfg);
  IniReadFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_LOGGING), nullptr,
              [&](IniIo& io) { WalkLogging(io, cfg); });
}

// Values go out as they stand: a MaxTabs of 40 is stored as 40 and is limited to 1..32 only when
// read again.
bool WriteLogging(const std::string& base, const std::string& cfgdir, const _logging_config& cfg) {
  return IniWriteFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_LOGGING),
                      [&](IniIo& io) { WalkLogging(io, cfg); });
}

void ReadMail(const std::string& base, const std::string& cfgdir, _mail_config& cfg,
              _mail_entry (&entries)[MAIL_ENTRY_COUNT], const EibUnitLookup& lookup) {
  IniClearRecord(cfg);
  for (_mail_entry& e : entries) {
    // Clearing the entry resets LastValue and no key restores it, so it is saved first. The value
    // stays with the slot number, not with the data-point name.
    const double last = e.LastValue;  // run-time value survives a reload
    IniClearRecord(e);
    e.LastValue = last;
  }
  IniReadFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_MAIL), lookup, [&](IniIo& io) {
    WalkMail(io, cfg, entries);
    // Must follow the walk, which fills the names in EIBUnit, and lies inside the callback because
    // the resolving goes through io.
    for (_mail_entry& e : entries) io.ResolveDataPoint(e.EIBUnit, e.EibUnit);
  });
}

void MailDefaults(_mail_config& cfg) {
  IniClearRecord(cfg);
  CIniFile none;  // no file: every key takes its default
  // Going through the table keeps kMailGlobal the one source of the defaults. It holds text fields
  // only, so no lookup is needed.
  IniIo::Reader(none, nullptr).Fields("Global", &cfg, kMailGlobal);
}

// Stores the name in EIBUnit, not the resolved EibUnit: a caller that changes only EibUnit loses
// the change at the next read, which resolves the name anew.
bool WriteMail(const std::string& base, const std::string& cfgdir, const _mail_config& cfg,
               const _mail_entry (&entries)[MAIL_ENTRY_COUNT]) {
  return IniWriteFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_MAIL),
                      [&](IniIo& io) { WalkMail(io, cfg, entries); });
}

// The array's size is part of the parameter type, so an array of another length does not compile
// and the walk's bound REMOTE_COUNT holds.
void ReadLogicRemote(const std::string& base, const std::string& cfgdir,
                     _logic_remote_config (&remotes)[REMOTE_COUNT], const EibUnitLookup& lookup) {
  for (_logic_remote_config& r : remotes) IniClearRecord(r);
  IniReadFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_LOGIC_REMOTE), lookup,
              [&](IniIo& io) { WalkLogicRemote(io, remotes); });
}

bool WriteLogicRemote(const std::string& base, const std::string& cfgdir,
                      const _logic_remote_config (&remotes)[REMOTE_COUNT]) {
  return IniWriteFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_LOGIC_REMOTE),
                      [&](IniIo& io) { WalkLogicRemote(io, remotes); });
}

// One section holds the whole file, and Repeat in the table takes the place of an index loop, so a
// single Fields call covers all 66 data points.
void ReadAwSim(const std::string& base, const std::string& cfgdir, _aw_sim_config& cfg,
               const EibUnitLookup& lookup) {
  IniClearRecord(cfg);
  IniReadFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_AW_SIM), lookup,
              [&](IniIo& io) { io.Fields("Global", &cfg, kAwSim); });
}

bool WriteAwSim(const std::string& base, const std::string& cfgdir, const _aw_sim_config& cfg) {
  return IniWriteFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_AW_SIM),
                      [&](IniIo& io) { io.Fields("Global", &cfg, kAwSim); });
}
