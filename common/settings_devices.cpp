/*
 * Loads and saves the settings of networked devices through tables that tie ini keys to record
 * fields. Each reader clears its records and then has IniReadFile run a walk over the sections;
 * the matching writer goes through the same sections and tables on a const record with
 * IniWriteFile and returns its result. The inverters and the TA controller share one table
 * template and differ in the number of value slots and in their sections. Two run-time values stay
 * outside the tables: the BACnet countdown, set after reading, and the UPnP last value, carried
 * across the clearing.
 */
#include "settings_devices.h"

#include "settings_files.h"

namespace {

// ---- inverters and TA -------------------------------------------------------

template <int N>
constexpr IniField kNetDevice[] = {
    IniText("m_ip_addr", INI_AT(_net_device_config<N>, m_ip_addr)),
    IniInt("UseIt", INI_AT(_net_device_config<N>, UseIt), 0),
    IniInt("m_port", INI_AT(_net_device_config<N>, m_port), 0),
    IniInt("m_intervall", INI_AT(_net_device_config<N>, m_intervall), 10),
    IniInt("m_id", INI_AT(_net_device_config<N>, m_id), 255),
    IniDataPoint("Unit_%d", INI_EACH(_net_device_config<N>, Unit)).Repeat(N),
};
// These two checks cover all four users of the template: 32 slots for Kostal and SMA, 16 for
// Fronius and TA. A device with another slot count needs a check of its own.
static_assert(IniTableValid(kNetDevice<WR_KOSTAL_UNIT_COUNT>), "32 slots");
static_assert(IniTableValid(kNetDevice<WR_FRONIUS_UNIT_COUNT>), "16 slots");

// N is deduced from the array passed in, which selects the record layout and the table together.
// The array reference also fixes the length at WR_DEVICE_COUNT, so no count has to be passed.
template <int N>
void ReadInverters(const std::string& base, const std::string& cfgdir, const char* file,
                   _net_device_config<N> (&cfg)[WR_DEVICE_COUNT], const EibUnitLookup& lookup) {
  // All four devices are cleared before the file is read, so one whose section has gone from the
  // file does not keep its earlier settings.
  for (auto& device : cfg) IniClearRecord(device);
  IniReadFile(base, cfgdir, file, lookup, [&](IniIo& io) {
    for (int i = 0; i < WR_DEVICE_COUNT; ++i)
      io.Fields(IniName("WR_%d", i), &cfg[i], kNetDevice<N>);
  });
}

template <int N>
bool WriteInverters(const std::string& base, const std::string& cfgdir, const char* file,
                    const _net_device_config<N> (&cfg)[WR_DEVICE_COUNT]) {
  // Goes through WR_0 to WR_3 with the same table as ReadInverters. The loop is written out in
  // both functions, so a change to the section names or the table has to be made in both.
  return IniWriteFile(base, cfgdir, file, [&](IniIo& io) {
    for (int i = 0; i < WR_DEVICE_COUNT; ++i)
      io.Fields(IniName("WR_%d", i), &cfg[i], kNetDevice<N>);
  });
}

// ---- quarzel_bacnet.ini -----------------------------------------------------

constexpr IniField kBacnetGlobal[] = {
    IniInt("UseIt", INI_AT(_bacnet_config, UseIt), 0),
    IniInt("Debug", INI_AT(_bacnet_config, Debug), 0),
    IniInt("Protocol", INI_AT(_bacnet_config, Protocol), 0),
    IniLong("Port", INI_AT(_bacnet_config, Port), 47808),
};
static_assert(IniTableValid(kBacnetGlobal), "bacnet globals");

// One object entry; key number = entry number.
constexpr IniField kBacnetEntry[] = {
    IniText("Name_%d", INI_EACH(_bacnet_config, Name)),
    IniDataPoint("Unit_%d", INI_EACH(_bacnet_config, Unit)),
    IniLong("Device_Address_%d", INI_EACH(_bacnet_config, Device_Address), 0),
    IniLong("Read_Write_%d", INI_EACH(_bacnet_config, Read_Write), 0),
    IniLong("Object_Type_%d", INI_EACH(_bacnet_config, Object_Type), 0),
    IniLong("Object_Property_%d", INI_EACH(_bacnet_config, Object_Property), 0),
    IniLong("Object_Index_%d", INI_EACH(_bacnet_config, Object_Index), 0),
    IniLong("Zyklisch_%d", INI_EACH(_bacnet_config, Zyklisch), 0),
};
static_assert(IniTableValid(kBacnetEntry), "bacnet entry");

// All 128 entries lie in [Global] and are told apart by the number in the key: i = 5 pairs Name[5]
// with Name_5 and Unit[5] with Unit_5. The countdown array is in neither table, so it is not
// stored.
template <class Cfg>
void WalkBacnet(IniIo& io, Cfg& cfg) {
  io.Fields("Global", &cfg, kBacnetGlobal);
  for (int i = 0; i < BACNET_ENTRY_COUNT; ++i)
    io.Fields("Global", &cfg, kBacnetEntry, IniAt::Key(i));
}

// ---- quarzel_fias.ini -------------------------------------------------------

constexpr IniField kFiasGlobal[] = {
    IniInt("m_enable", INI_AT(_fias_config, m_enable), 0),
    IniInt("m_port", INI_AT(_fias_config, m_port), 5000),
    IniInt("m_protokol", INI_AT(_fias_config, m_protokol), 0),
    IniText("m_str_ip_addr", INI_AT(_fias_config, m_str_ip_addr), "127.0.0.1"),
};
static_assert(IniTableValid(kFiasGlobal), "fias globals");

// One room, indexed by the section number.
constexpr IniField kFiasRoom[] = {
    IniText("Name", INI_ROW(_fias_config, Name)),
    IniText("RoomNr", INI_ROW(_fias_config, RoomNr)),
    IniDataPoint("EIB_Unit", INI_ROW(_fias_config, EIB_Unit)),
};
static_assert(IniTableValid(kFiasRoom), "fias room");
// A new file lists the data point first in each room.
constexpr const char* kFiasRoomWriteOrder[] = {"EIB_Unit", "Name", "RoomNr"};

// The record holds one array per room property, not an array of rooms. Keys in a room section
// carry no number, so Outer(r) chooses the element: r = 5 pairs Name in [Room_5] with cfg.Name[5].
template <class Cfg>
void WalkFias(IniIo& io, Cfg& cfg) {
  io.Fields("Global", &cfg, kFiasGlobal);
  for (int r = 0; r < FIAS_ROOM_COUNT; ++r)
    io.Fields(IniName("Room_%d", r), &cfg, IniTable(kFiasRoom, kFiasRoomWriteOrder),
              IniAt().Outer(r));
}

// ---- quarzel_upnp.ini -------------------------------------------------------

constexpr IniField kUpnpEntry[] = {
    IniInt("UseIt", INI_AT(_upnp_config, UseIt), 0),
    IniInt("Port", INI_AT(_upnp_config, Port), 1400),
    IniInt("Protokoll", INI_AT(_upnp_config, Protokoll), 0),
    IniInt("Edge", INI_AT(_upnp_config, Edge), 0),
    IniInt("AsCmd", INI_AT(_upnp_config, AsCmd), 0),
    IniText("Caption", INI_AT(_upnp_config, Caption), "Name"),
    IniText("IPAddr", INI_AT(_upnp_config, IPAddr)),
    IniDataPoint("EIB_Unit", INI_AT(_upnp_config, EIB_Unit)),
    IniText("Content", INI_AT(_upnp_config, Content)),
};
static_assert(IniTableValid(kUpnpEntry), "upnp entry");

// Entries is deduced as the whole array type, const when writing, so one walk serves both
// directions. Each entry has its own section, UPNP_0 to UPNP_31, and its keys therefore need no
// number.
template <class Entries>
void WalkUpnp(IniIo& io, Entries& entries) {
  for (int i = 0; i < UPNP_ENTRY_COUNT; ++i)
    io.Fields(IniName("UPNP_%d", i), &entries[i], kUpnpEntry);
}

}  // namespace

void ReadWrKostal(const std::string& base, const std::string& cfgdir,
                  _wr_kostal_config (&cfg)[WR_DEVICE_COUNT], const EibUnitLookup& lookup) {
  ReadInverters(base, cfgdir, SettingsFileName(SETTINGS_FILE_WR_KOSTAL), cfg, lookup);
}
bool WriteWrKostal(const std::string& base, const std::string& cfgdir,
                   const _wr_kostal_config (&cfg)[WR_DEVICE_COUNT]) {
  return WriteInverters(base, cfgdir, SettingsFileName(SETTINGS_FILE_WR_KOSTAL), cfg);
}

// _wr_sma_config and _wr_kostal_config are the same type, as both have 32 slots. The compiler
// therefore accepts the array of one make in the functions of the other; only the file name
// separates them.
void ReadWrSma(const std::string& base, const std::string& cfgdir,
               _wr_sma_config (&cfg)[WR_DEVICE_COUNT], const EibUnitLookup& lookup) {
  ReadInverters(base, cfgdir, SettingsFileName(SETTINGS_FILE_WR_SMA), cfg, lookup);
}
bool WriteWrSma(const std::string& base, const std::string& cfgdir,
                const _wr_sma_config (&cfg)[WR_DEVICE_COUNT]) {
  return WriteInverters(base, cfgdir, SettingsFileName(SETTINGS_FILE_WR_SMA), cfg);
}

void ReadWrFronius(const std::string& base, const std::string& cfgdir,
                   _wr_fronius_config (&cfg)[WR_DEVICE_COUNT], const EibUnitLookup& lookup) {
  ReadInverters(base, cfgdir, SettingsFileName(SETTINGS_FILE_WR_FRONIUS), cfg, lookup);
}
bool WriteWrFronius(const std::string& base, const std::string& cfgdir,
                    const _wr_fronius_config (&cfg)[WR_DEVICE_COUNT]) {
  return WriteInverters(base, cfgdir, SettingsFileName(SETTINGS_FILE_WR_FRONIUS), cfg);
}

// A single record in [Global] takes the place of the WR_ sections, but keys and defaults are those
// of the inverters: a missing m_intervall gives 10 seconds, a missing m_id gives 255.
void ReadTa(const std::string& base, const std::string& cfgdir, _ta_config& cfg,
            const EibUnitLookup& lookup) {
  IniClearRecord(cfg);
  IniReadFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_TA), lookup,
              [&](IniIo& io) { io.Fields("Global", &cfg, kNetDevice<TA_UNIT_COUNT>); });
}
bool WriteTa(const std::string& base, const std::string& cfgdir, const _ta_config& cfg) {
  return IniWriteFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_TA),
                      [&](IniIo& io) { io.Fields("Global", &cfg, kNetDevice<TA_UNIT_COUNT>); });
}

void ReadBacnet(const std::string& base, const std::string& cfgdir, _bacnet_config& cfg,
                const EibUnitLookup& lookup) {
  IniClearRecord(cfg);
  IniReadFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_BACNET), lookup,
              [&](IniIo& io) { WalkBacnet(io, cfg); });
  // This has to follow IniReadFile, because before it Zyklisch holds only cleared values. An entry
  // with Zyklisch 30 starts with countdown 30, and each reload starts the period afresh.
  for (int i = 0; i < BACNET_ENTRY_COUNT; ++i) cfg.countdown[i] = cfg.Zyklisch[i];
}
bool WriteBacnet(const std::string& base, const std::string& cfgdir, const _bacnet_config& cfg) {
  return IniWriteFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_BACNET),
                      [&](IniIo& io) { WalkBacnet(io, cfg); });
}

void ReadFias(const std::string& base, const std::string& cfgdir, _fias_config& cfg,
              const EibUnitLookup& lookup) {
  IniClearRecord(cfg);
  IniReadFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_FIAS), lookup,
              [&](IniIo& io) { WalkFias(io, cfg); });
}
bool WriteFias(const std::string& base, const std::string& cfgdir, const _fias_config& cfg) {
  return IniWriteFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_FIAS),
                      [&](IniIo& io) { WalkFias(io, cfg); });
}

void ReadUpnp(const std::string& base, const std::string& cfgdir,
              _upnp_config (&cfg)[UPNP_ENTRY_COUNT], const EibUnitLookup& lookup) {
  // The last value belongs to the slot, not to the data point: entry 3 keeps its value even if the
  // file now names another EIB_Unit there. Clearing resets the whole record, hence the copy taken
  // before it and put back after it.
  for (_upnp_config& e : cfg) {
    const double last = e.LastValue;  // run-time value survives a reload
    IniClearRecord(e);
    e.LastValue = last;
  }
  // kUpnpEntry has no key for LastValue, so the walk leaves the restored value alone.
  IniReadFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_UPNP), lookup,
              [&](IniIo& io) { WalkUpnp(io, cfg); });
}
// LastValue is not written, so it outlives a reload only in memory.
bool WriteUpnp(const std::string& base, const std::string& cfgdir,
               const _upnp_config (&cfg)[UPNP_ENTRY_COUNT]) {
  return IniWriteFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_UPNP),
                      [&](IniIo& io) { WalkUpnp(io, cfg); });
}
