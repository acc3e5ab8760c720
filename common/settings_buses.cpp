/*
 * Loads and saves the settings records of the bus links by walking tables that pair ini keys with
 * record fields and defaults. The reader and the writer of a file go through the same sections and
 * tables, so a key added to a table is both read and written. Readers hand that walk to
 * IniReadFile, all but the CAN reader after clearing the record first. Writers hand it to
 * IniWriteFile with a const record and return its result. Nothing is remembered between calls; the
 * caller owns the records.
 */
#include "settings_buses.h"

#include <type_traits>

#include "settings_files.h"

namespace {

// ---- quarzel_eibd.ini -------------------------------------------------------

constexpr IniField kEibdGlobal[] = {
    IniInt("UseEibd", INI_AT(_eibd_config, UseEibd), 1),
    IniInt("UartMode", INI_AT(_eibd_config, UartMode), 2),
    IniInt("TpUartSleeptime", INI_AT(_eibd_config, TpUartSleeptime), 0),
    IniInt("TpUartReadTime", INI_AT(_eibd_config, TpUartReadTime), 0),
    IniInt("TpUartRoutingType", INI_AT(_eibd_config, TpUartRoutingType), 0),
    IniInt("UseLoopBackTest", INI_AT(_eibd_config, UseLoopBackTest), 0),
    IniInt("TestLinkedAddress", INI_AT(_eibd_config, TestLinkedAddress), 1),
    IniText("IPAddrLocal", INI_AT(_eibd_config, IPAddrLocal), "0.0.0.0"),
    IniInt("IPGatwayIgnoreErrors", INI_AT(_eibd_config, IPGatwayIgnoreErrors), 0),
};
// The check runs while compiling, so a table that IniTableValid rejects stops the build instead of
// showing up when a file is loaded.
static_assert(IniTableValid(kEibdGlobal), "eibd globals");

constexpr IniField kEibdSerial[] = {
    IniText("CommPort", INI_AT(_eibd_config, CommPort), "/dev/ttyS0"),
};
static_assert(IniTableValid(kEibdSerial), "eibd serial");

// One tunnel: index 0..7, key number 1..8. Only tunnel 1 is on by default.
constexpr double kTunnelUseDefaults[] = {1};
constexpr IniField kEibdTunnel[] = {
    IniText("KnxNetIp_Remote_Ip_%d", INI_EACH(_eibd_config, KnxNetIp_Remote_Ip)),
    IniInt("KnxNetIp_Use_It_%d", INI_EACH(_eibd_config, KnxNetIp_Use_It), 0)
        .Defaults(kTunnelUseDefaults),
    IniInt("KnxNetIp_Port_%d", INI_EACH(_eibd_config, KnxNetIp_Port), 3671),
};
static_assert(IniTableValid(kEibdTunnel), "eibd tunnel");

// The three bytes of Addr_Sender share one key pattern, so the Repeat count has to match the array
// length in _eibd_config.
constexpr IniField kEibdAddr[] = {
    IniByte("Addr_Sender_%d", INI_EACH(_eibd_config, Addr_Sender), 0).Repeat(3),
    IniDataPoint("TimeserverAddress", INI_AT(_eibd_config, TimeserverAddress)),
    IniDataPoint("DateserverAddress", INI_AT(_eibd_config, DateserverAddress)),
    IniDataPoint("SceneAddress", INI_AT(_eibd_config, SceneAddress)),
};
static_assert(IniTableValid(kEibdAddr), "eibd addresses");

// Cfg is _eibd_config when reading and const _eibd_config when writing, so one walk serves both
// directions and the writer cannot change the record.
template <class Cfg>
void WalkEibd(IniIo& io, Cfg& cfg) {
  io.Fields("Global", &cfg, kEibdGlobal);
  io.Fields("Serial", &cfg, kEibdSerial);
  // The tunnel keys share [Serial] with CommPort. Key(t) picks the array element and Number(t + 1)
  // the number in the key, so t = 7 pairs KnxNetIp_Port[7] with KnxNetIp_Port_8. Without Number
  // the keys would no longer match those of existing files.
  for (int t = 0; t < EIBD_TUNNEL_COUNT; ++t)
    io.Fields("Serial", &cfg, kEibdTunnel, IniAt::Key(t).Number(t + 1));
  io.Fields("EIBAddr", &cfg, kEibdAddr);
}

// ---- quarzel_can_units.ini --------------------------------------------------

constexpr IniField kCanGlobal[] = {
    IniInt("m_fuse_it", INI_AT(_can_bus_settings, m_fuse_it), 0),
    IniInt("Can_Typ", INI_AT(_can_bus_settings, Can_Typ), 1),
    IniInt("Can_Baudrate", INI_AT(_can_bus_settings, Can_Baudrate), 0),
    IniText("Can_Serial", INI_AT(_can_bus_settings, Can_Serial)),
};
static_assert(IniTableValid(kCanGlobal), "can globals");

constexpr IniField kCanNode[] = {
    IniByte("Typ", INI_AT(_can_node, Typ), 0),
    IniByte("Node_Id", INI_AT(_can_node, Node_Id), 0),
    IniLong("Serial", INI_AT(_can_node, Serial), 0),
};
static_assert(IniTableValid(kCanNode), "can node");

// A run of data points, walked with the array itself as the record.
constexpr IniMember kPointArray{0, sizeof(_eib_unit), sizeof(_eib_unit), 0};
// Each Repeat count must equal the length of the array that WalkCanUnits passes with the table, as
// a larger one would reach past its end. AnalogIn has 8 points in _can_master but 4 in _hhio56,
// hence two tables with the same key pattern.
constexpr IniField kAnalogIn8[] = {IniDataPoint("AnalogIn_%d", kPointArray).Repeat(8)};
constexpr IniField kAnalogIn4[] = {IniDataPoint("AnalogIn_%d", kPointArray).Repeat(4)};
constexpr IniField kDigOut9[] = {IniDataPoint("DigOut_%d", kPointArray).Repeat(9)};
constexpr IniField kDigIn2[] = {IniDataPoint("DigIn_%d", kPointArray).Repeat(2)};
constexpr IniField kSdo8[] = {IniDataPoint("SDO_%d", kPointArray).Repeat(8)};
constexpr IniField kDigIo56[] = {IniDataPoint("DigIo_%d", kPointArray).Repeat(56)};
constexpr IniField kDigIo8[] = {IniDataPoint("DigIo_%d", kPointArray).Repeat(8)};

// The module's _can_node header, const when the module is.
template <class Module>
auto* NodeOf(Module& m) {
  using Node = std::conditional_t<std::is_const<Module>::value, const _can_node, _can_node>;
  // kCanNode describes members of _can_node, so the module pointer is converted to that base
  // before the walk. Node repeats the constness of the module, which lets the same call compile
  // for the reader and the writer.
  return static_cast<Node*>(&m);
}

// Each module has its own section, in which the header and then the point arrays are walked. State
// members such as DigOutState, InputBytes and SdoIndex are in no table, so they are neither loaded
// nor saved. A new setting reaches the file only through a table walked here.
template <class Cfg>
void WalkCanUnits(IniIo& io, Cfg& cfg) {
  using Bus =
      std::conditional_t<std::is_const<Cfg>::value, const _can_bus_settings, _can_bus_settings>;
  // kCanGlobal is built on the base class _can_bus_settings, so the record is passed as that base.
  io.Fields("Global", static_cast<Bus*>(&cfg), kCanGlobal);
  // Numbering starts at 0 for each module kind: Ostavo_0 to Ostavo_23 here, then HHIO56_0 to
  // HHIO56_5 and HHIO8_0 to HHIO8_7.
  for (int i = 0; i < CAN_MASTER_COUNT; ++i) {
    const std::string section = IniName("Ostavo_%d", i);
    auto& m = cfg.Ostavo[i];
    io.Fields(section, NodeOf(m), kCanNode);
    io.Fields(section, m.AnalogIn, kAnalogIn8);
    io.Fields(section, m.DigOut, kDigOut9);
    io.Fields(section, m.DigIn, kDigIn2);
    io.Fields(section, m.SDO, kSdo8);
  }
  for (int i = 0; i < CAN_HHIO56_COUNT; ++i) {
    const std::string section = IniName("HHIO56_%d", i);
    auto& m = cfg.HHIO56[i];
    io.Fields(section, NodeOf(m), kCanNode);
    io.Fields(section, m.AnalogIn, kAnalogIn4);
    io.Fields(section, m.DigIo, kDigIo56);
  }
  for (int i = 0; i < CAN_HHIO8_COUNT; ++i) {
    const std::string section = IniName("HHIO8_%d", i);
    auto& m = cfg.HHIO8[i];
    io.Fields(section, NodeOf(m), kCanNode);
    io.Fields(section, m.DigIo, kDigIo8);
  }
}

// ---- quarzel_csysd.ini ------------------------------------------------------

constexpr IniField kCsysdGlobal[] = {
    IniInt("m_fuse_it", INI_AT(_csysd_config, m_fuse_it), 0),
    IniInt("PortCodeSys", INI_AT(_csysd_config, PortCodeSys), 17001),
    IniInt("UseAck", INI_AT(_csysd_config, UseAck), 1),
};
static_assert(IniTableValid(kCsysdGlobal), "csysd globals");

// Filter 0 forwards main group 145 to the broadcast address by default.
constexpr double kFilterGroupDefaults[] = {145};

// The filter table is built on each call instead of being constexpr, because the default target of
// filter 0 is known only at run time. The keys count from 0, HG_0 to HG_15, unlike the tunnel keys
// of quarzel_eibd.ini.
template <class Cfg>
void WalkCsysd(IniIo& io, Cfg& cfg, const char* broadcast_ip) {
  // A null address becomes empty text. If the file has no filter keys, filter 0 then gets main
  // group 145 with an empty target, which leaves it off by the rule stated at _csysd_config.
  const char* const target_defaults[] = {broadcast_ip != nullptr ? broadcast_ip : ""};
  const IniField filter[] = {
      IniInt("HG_%d", INI_EACH(_csysd_config, HG), 0).Defaults(kFilterGroupDefaults),
      IniText("HG_IP_%d", INI_EACH(_csysd_config, HG_IP)).TextDefaults(target_defaults),
  };
  io.Fields("Global", &cfg, kCsysdGlobal);
  for (int i = 0; i < CSYSD_FILTER_COUNT; ++i) io.Fields("Filter", &cfg, filter, IniAt::Key(i));
}

// ---- quarzel_abi.ini --------------------------------------------------------

constexpr IniField kAbi[] = {
    IniInt("m_fuse_it", INI_AT(_abi_config, m_fuse_it), 0),
    IniInt("m_baudrate", INI_AT(_abi_config, m_baudrate), 2400),
    IniInt("m_typ", INI_AT(_abi_config, m_typ), 0),
    IniText("CommPort", INI_AT(_abi_config, CommPort)),
};
static_assert(IniTableValid(kAbi), "abi");
// A new file lists CommPort before m_typ.
constexpr const char* kAbiWriteOrder[] = {"m_fuse_it", "m_baudrate", "CommPort", "m_typ"};

}  // namespace

void ReadEibd(const std::string& base, const std::string& cfgdir, _eibd_config& cfg,
              const EibUnitLookup& lookup) {
  // Clearing comes before reading, so that a field the walk does not set cannot keep a value from
  // an earlier load.
  IniClearRecord(cfg);
  IniReadFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_EIBD), lookup,
              [&](IniIo& io) { WalkEibd(io, cfg); });
}

bool WriteEibd(const std::string& base, const std::string& cfgdir, const _eibd_config& cfg) {
  return IniWriteFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_EIBD),
                      [&](IniIo& io) { WalkEibd(io, cfg); });
}

// The tables have to cover every setting here: without IniClearRecord, a setting missing from them
// would keep its old value across a reload.
void ReadCanUnits(const std::string& base, const std::string& cfgdir, _can_units_config& cfg,
                  const EibUnitLookup& lookup) {
  // Every configuration field is read (each data point is cleared before it
  // is filled); the run-time fields of the modules stay untouched.
  IniReadFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_CAN_UNITS), lookup,
              [&](IniIo& io) { WalkCanUnits(io, cfg); });
}

bool WriteCanUnits(const std::string& base, const std::string& cfgdir,
                   const _can_units_config& cfg) {
  return IniWriteFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_CAN_UNITS),
                      [&](IniIo& io) { WalkCanUnits(io, cfg); });
}

void ReadCsysd(const std::string& base, const std::string& cfgdir, _csysd_config& cfg,
               const char* broadcast_ip) {
  IniClearRecord(cfg);
  // No lookup is passed, as this record holds no data points.
  IniReadFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_CSYSD), nullptr,
              [&](IniIo& io) { WalkCsysd(io, cfg, broadcast_ip); });
}

bool WriteCsysd(const std::string& base, const std::string& cfgdir, const _csysd_config& cfg) {
  // The writer has no broadcast address to offer; nullptr turns the default target into empty
  // text.
  return IniWriteFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_CSYSD),
                      [&](IniIo& io) { WalkCsysd(io, cfg, nullptr); });
}

void ReadAbi(const std::string& base, const std::string& cfgdir, _abi_config& cfg) {
  IniClearRecord(cfg);
  // kAbiWriteOrder names the same four keys as kAbi, so a key added or renamed in one has to
  // follow in the other.
  IniReadFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_ABI), nullptr,
              [&](IniIo& io) { io.Fields("Global", &cfg, IniTable(kAbi, kAbiWriteOrder)); });
}

bool WriteAbi(const std::string& base, const std::string& cfgdir, const _abi_config& cfg) {
  return IniWriteFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_ABI), [&](IniIo& io) {
    io.Fields("Global", &cfg, IniTable(kAbi, kAbiWriteOrder));
  });
}
