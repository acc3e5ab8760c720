/*
 * Reads and writes the settings records for M-Bus meters, the boiler, VBus, the weather station,
 * Modbus and DMX, using tables that bind each INI key to a record member. A Read function clears
 * the caller's record and lets IniReadFile run the tables over it; the matching Write function
 * runs the same tables over a const record through IniWriteFile. Where reading and writing differ
 * in key order, separate name lists hold the orders. No state is kept here between calls: the
 * values live in the record the caller passes in.
 */
#include "settings_meters.h"

#include <cstring>

#include "log.h"
#include "settings_files.h"

namespace {

// ---- quarzel_mbus.ini -------------------------------------------------------

constexpr IniField kMbusGlobal[] = {
    IniText("m_comm_port", INI_AT(_mbus_config, m_comm_port)),
    IniInt("m_fuse_it", INI_AT(_mbus_config, m_fuse_it), 0),
    IniLong("m_intervall", INI_AT(_mbus_config, m_intervall), 3600),
    IniInt("m_baudrate", INI_AT(_mbus_config, m_baudrate), 1),
    IniInt("m_databit", INI_AT(_mbus_config, m_databit), 1),
    IniInt("m_parity", INI_AT(_mbus_config, m_parity), 0),
    IniInt("stopbit", INI_AT(_mbus_config, stopbit), 0),
};
static_assert(IniTableValid(kMbusGlobal), "mbus globals");
// The port is read first but written last. The list names all seven keys of kMbusGlobal, so a key
// added there needs its place here.
constexpr const char* kMbusGlobalWriteOrder[] = {
    "m_fuse_it", "m_intervall", "m_baudrate", "m_databit", "m_parity", "stopbit", "m_comm_port"};

// Per meter, indexed by the section (meter) number.
constexpr IniField kMbusMeter[] = {
    IniText("Name", INI_ROW(_mbus_config, Name)),
    IniText("IPAddress", INI_ROW(_mbus_config, IPAddress)),
    IniInt("Id", INI_ROW(_mbus_config, Id), 0),
    IniInt("Typ", INI_ROW(_mbus_config, Typ), 0),
};
static_assert(IniTableValid(kMbusMeter), "mbus meter");

// The eight code bytes of one data definition; see ReadMbus for the forms.
// The form of the file is its Global key UseLongLong.
void ReadMbusCode(CIniFile& ini, const std::string& section, const std::string& key, void* member) {
  // The member is one data definition's row of int32_t codes, already selected by meter and
  // definition through INI_ROW_EACH.
  int32_t* code = static_cast<int32_t*>(member);
  // Asked of the file itself for each definition, so the function does not depend on WalkMbus
  // having passed the form on. A file without the key counts as the packed form.
  if (ini.GetInt("Global", "UseLongLong", 0) != 0) {
    // Long form: one key per code byte, for example Mbus_ID_Code_3_0, Mbus_ID_Code_3_1 and so on
    // for definition 3.
    for (int b = 0; b < MBUS_CODE_COUNT; ++b)
      code[b] = ini.GetInt(section, key + "_" + std::to_string(b), 0);
    return;
  }
  // Packed form: a single 32-bit number holds four bytes, highest byte first. They go into the
  // last four places: 0x01020304 (16909060) gives code[4] = 1, code[5] = 2, code[6] = 3 and
  // code[7] = 4, while code[0] to code[3] are 0.
  const uint32_t packed = ini.GetULong(section, key, 0);
  for (int b = 0; b < 4; ++b) code[b] = 0;
  for (int b = 0; b < 4; ++b) code[4 + b] = static_cast<int32_t>((packed >> (24 - 8 * b)) & 0xFF);
}

void WriteMbusCode(CIniFile& ini, const std::string& section, const std::string& key,
                   const void* member) {
  // Writes the long form only, whichever form the file had when it was read. This fits the
  // UseLongLong=1 that WalkMbus puts into a written file; the two must change together, or
  // ReadMbusCode would look for the wrong keys.
  const int32_t* code = static_cast<const int32_t*>(member);
  for (int b = 0; b < MBUS_CODE_COUNT; ++b)
    ini.PutInt(section, key + "_" + std::to_string(b), code[b]);
}

// Per data definition: key number d, section index m.
constexpr IniField kMbusDef[] = {
    IniInt("Mbus_ID_Offs_%d", INI_ROW_EACH(_mbus_config, Mbus_ID_Offs), 0),
    IniInt("Mbus_ID_Len_%d", INI_ROW_EACH(_mbus_config, Mbus_ID_Len), 0),
    IniInt("Mbus_ID_DataTyp_%d", INI_ROW_EACH(_mbus_config, Mbus_ID_DataTyp), 0),
    IniInt("Mbus_ID_Swap_%d", INI_ROW_EACH(_mbus_config, Mbus_ID_Swap), 0),
    IniCustom("Mbus_ID_Code_%d", INI_ROW_EACH(_mbus_config, Mbus_ID_Code), ReadMbusCode,
              WriteMbusCode),
    IniInt("Mbus_BCD_Code_%d", INI_ROW_EACH(_mbus_config, Mbus_BCD_Code), 0),
    IniDataPoint("Mbus_Eib_Unit_%d", INI_ROW_EACH(_mbus_config, Mbus_Eib_Unit)),
};
static_assert(IniTableValid(kMbusDef), "mbus data definition");
// Writing puts the data point ahead of the two code keys, while the table reads it last. The names
// are the table's patterns including %d, not finished key names.
constexpr const char* kMbusDefWriteOrder[] = {
    "Mbus_ID_Offs_%d",  "Mbus_ID_Len_%d",  "Mbus_ID_DataTyp_%d", "Mbus_ID_Swap_%d",
    "Mbus_Eib_Unit_%d", "Mbus_ID_Code_%d", "Mbus_BCD_Code_%d"};

// Serves both directions: io decides whether values go into cfg or out of it, and WriteMbus passes
// a const record.
template <class Cfg>
void WalkMbus(IniIo& io, Cfg& cfg) {
  io.Fields("Global", &cfg, IniTable(kMbusGlobal, kMbusGlobalWriteOrder));
  // Form of the code keys; not kept in the record, always 1 in a written file.
  if (io.reading())
    io.ini().GetInt("Global", "UseLongLong", 0);
  else
    io.ini().PutInt("Global", "UseLongLong", 1);
  // One section per meter, with the definitions numbered inside it. The definition goes into the
  // key and the meter selects the row: Mbus_ID_Len_2 in [Unit_1] belongs to Mbus_ID_Len[1][2].
  for (int m = 0; m < MBUS_METER_COUNT; ++m) {
    const std::string section = IniName("Unit_%d", m);
    io.Fields(section, &cfg, kMbusMeter, IniAt().Outer(m));
    for (int d = 0; d < MBUS_DEF_COUNT; ++d)
      io.Fields(section, &cfg, IniTable(kMbusDef, kMbusDefWriteOrder), IniAt::Key(d).Outer(m));
  }
}

// ---- quarzel_herz.ini, quarzel_vbus.ini, quarzel_serial.ini ---------------

template <int N, int Baud>
constexpr IniField kSerialDevice[] = {
    IniInt("m_fuse_it", INI_AT(_serial_device_config<N>, m_fuse_it), 0),
    IniInt("m_protokoll", INI_AT(_serial_device_config<N>, m_protokoll), 0),
    IniText("m_comm_port", INI_AT(_serial_device_config<N>, m_comm_port)),
    IniInt("m_baudrate", INI_AT(_serial_device_config<N>, m_baudrate), Baud),
    IniInt("m_databit", INI_AT(_serial_device_config<N>, m_databit), 1),
    IniInt("m_parity", INI_AT(_serial_device_config<N>, m_parity), 0),
    IniInt("stopbit", INI_AT(_serial_device_config<N>, stopbit), 0),
    IniDataPoint("Unit_%d", INI_EACH(_serial_device_config<N>, Unit)).Repeat(N),
};
// kSerialDevice is a template, so each combination of unit count and default baud rate in use is
// checked separately. A further device file needs its own line here.
static_assert(IniTableValid(kSerialDevice<HERZ_UNIT_COUNT, HERZ_BAUD_DEFAULT>), "herz");
static_assert(IniTableValid(kSerialDevice<VBUS_UNIT_COUNT, VBUS_BAUD_DEFAULT>), "vbus");
static_assert(IniTableValid(kSerialDevice<SERIAL_UNIT_COUNT, SERIAL_BAUD_DEFAULT>), "serial");

// The boiler and VBus files read the port first and write it second; the
// weather-station file keeps the table's order both ways.
constexpr const char* kBoilerReadOrder[] = {"m_comm_port", "m_fuse_it"};
// Names just the two keys whose places are swapped between reading and writing.
constexpr const char* kBoilerWriteOrder[] = {"m_fuse_it", "m_comm_port"};

// Baud comes first because callers state it explicitly, while N follows from the type of cfg.
// Together they pick the table.
template <int Baud, int N>
void ReadSerialDevice(const std::string& base, const std::string& cfgdir, const char* file,
                      _serial_device_config<N>& cfg, bool boiler_order,
                      const EibUnitLookup& lookup) {
  // Cleared first, so that reading a file again does not start from the values of the previous
  // read.
  IniClearRecord(cfg);
  IniReadFile(base, cfgdir, file, lookup, [&](IniIo& io) {
    if (boiler_order)
      io.Fields("Global", &cfg,
                IniTable(kSerialDevice<N, Baud>, kBoilerReadOrder, kBoilerWriteOrder));
    else
      io.Fields("Global", &cfg, kSerialDevice<N, Baud>);
  });
}

// Must be called with the same boiler_order and Baud as the reader of the same file, so that both
// use one table and one pair of orders. Returns the result of IniWriteFile.
template <int Baud, int N>
bool WriteSerialDevice(const std::string& base, const std::string& cfgdir, const char* file,
                       const _serial_device_config<N>& cfg, bool boiler_order) {
  return IniWriteFile(base, cfgdir, file, [&](IniIo& io) {
    if (boiler_order)
      io.Fields("Global", &cfg,
                IniTable(kSerialDevice<N, Baud>, kBoilerReadOrder, kBoilerWriteOrder));
    else
      io.Fields("Global", &cfg, kSerialDevice<N, Baud>);
  });
}

// ---- quarzel_modbus.ini, quarzel_dmx.ini ------------------------------------

// Defaults of the line settings: the indexes of 9600 baud, 8 data bits and
// 1 stop bit in the lists of the settings pages and the Modbus part.
constexpr int kFieldbusBaud9600 = 6;
constexpr int kFieldbusDatabits8 = 1;
constexpr int kFieldbusStopbits1 = 0;

// A template over the entry type, because the members are bound within the concrete record. The
// Modbus and DMX files thus share their line keys and defaults.
template <class U>
constexpr IniField kFieldbusGlobal[] = {
    IniInt("m_use_it", INI_AT(_fieldbus_config<U>, m_use_it), 0),
    IniInt("m_mode", INI_AT(_fieldbus_config<U>, m_mode), 0),
    IniInt("m_protokoll", INI_AT(_fieldbus_config<U>, m_protokoll), 0),
    IniText("m_comm_port", INI_AT(_fieldbus_config<U>, m_comm_port)),
    IniInt("m_baudrate", INI_AT(_fieldbus_config<U>, m_baudrate), kFieldbusBaud9600),
    IniInt("m_databit", INI_AT(_fieldbus_config<U>, m_databit), kFieldbusDatabits8),
    IniInt("m_parity", INI_AT(_fieldbus_config<U>, m_parity), 0),
    IniInt("stopbit", INI_AT(_fieldbus_config<U>, stopbit), kFieldbusStopbits1),
};

// The entry table; only the address key differs between the two files.
template <class U>
constexpr std::array<IniField, 8> FieldbusUnit(const char* addr_key, IniMember addr) {
  // The outer braces belong to the std::array, the inner ones to the array inside it. The entry
  // count is fixed in the return type and has to grow with a new key.
  return {{
      IniText("m_name", INI_AT(U, m_name)),
      IniDataPoint("eib_name", INI_AT(U, eib_name)),
      IniInt(addr_key, addr, 0),
      IniInt("register_addr", INI_AT(U, register_addr), 0),
      IniInt("write", INI_AT(U, write), 0),
      IniInt("function_code", INI_AT(U, function_code), 0),
      IniInt("interval", INI_AT(U, interval), 500),
      IniInt("interval_counter", INI_AT(U, interval_counter), 0),
  }};
}
// The address key and its member are passed as a pair, since the member has a different name in
// each entry type. The table is built at compile time.
constexpr auto kModbusUnit =
    FieldbusUnit<_modbus_unit>("modbus_addr", INI_AT(_modbus_unit, modbus_addr));
constexpr auto kDmxUnit = FieldbusUnit<_dmx_unit>("dmx_addr", INI_AT(_dmx_unit, dmx_addr));

template <class Cfg, size_t N>
void WalkFieldbus(IniIo& io, Cfg& cfg, const std::array<IniField, N>& unit_table) {
  using U = std::remove_const_t<std::remove_reference_t<decltype(cfg.Unit[0])>>;
  // U is the entry type without const: when writing, cfg is const, but the tables are made for the
  // plain type.
  io.Fields("Global", &cfg, kFieldbusGlobal<U>);
  // The entries are an array of structs, so each call gets the address of one entry as its record
  // and needs no row index, unlike the meter arrays in WalkMbus.
  for (int i = 0; i < FIELDBUS_UNIT_COUNT; ++i)
    io.Fields(IniName("Unit_%d", i), &cfg.Unit[i], unit_table);
}

}  // namespace

// Works in three steps: clear the record, read the file, then check the meter addresses. The check
// comes last because it needs the values from the file.
void ReadMbus(const std::string& base, const std::string& cfgdir, _mbus_config& cfg,
              const EibUnitLookup& lookup) {
  IniClearRecord(cfg);
  IniReadFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_MBUS), lookup,
              [&](IniIo& io) { WalkMbus(io, cfg); });
  for (int m = 0; m < MBUS_METER_COUNT; ++m) {
    const int32_t id = cfg.Id[m];
    // Both ends of the range are valid, and negative numbers are caught as well. A meter without
    // an Id key has address 0 and passes.
    if (id >= 0 && id <= MBUS_LAST_PRIMARY_ADDRESS) continue;
    write_log("ReadMbus - meter %d: address %d is no primary address (0-%d), not polled\n", m, id,
              MBUS_LAST_PRIMARY_ADDRESS);
    // Changes the record only; the file keeps its number until the record is written with
    // WriteMbus, which then stores this replacement.
    cfg.Id[m] = MBUS_NO_ADDRESS;
  }
}

// Saving a file that was read in the packed form converts it: the codes go out as single keys
// together with UseLongLong=1.
bool WriteMbus(const std::string& base, const std::string& cfgdir, const _mbus_config& cfg) {
  return IniWriteFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_MBUS),
                      [&](IniIo& io) { WalkMbus(io, cfg); });
}

// The true selects the boiler order, in which the port is read before m_fuse_it and written after
// it.
void ReadHerz(const std::string& base, const std::string& cfgdir, _herz_config& cfg,
              const EibUnitLookup& lookup) {
  ReadSerialDevice<HERZ_BAUD_DEFAULT>(base, cfgdir, SettingsFileName(SETTINGS_FILE_HERZ), cfg, true,
                                      lookup);
}
bool WriteHerz(const std::string& base, const std::string& cfgdir, const _herz_config& cfg) {
  return WriteSerialDevice<HERZ_BAUD_DEFAULT>(base, cfgdir, SettingsFileName(SETTINGS_FILE_HERZ),
                                              cfg, true);
}

void ReadVbus(const std::string& base, const std::string& cfgdir, _vbus_config& cfg,
              const EibUnitLookup& lookup) {
  ReadSerialDevice<VBUS_BAUD_DEFAULT>(base, cfgdir, SettingsFileName(SETTINGS_FILE_VBUS), cfg, true,
                                      lookup);
}
bool WriteVbus(const std::string& base, const std::string& cfgdir, const _vbus_config& cfg) {
  return WriteSerialDevice<VBUS_BAUD_DEFAULT>(base, cfgdir, SettingsFileName(SETTINGS_FILE_VBUS),
                                              cfg, true);
}

// Passes false: this file runs in table order, with m_fuse_it and m_protokoll ahead of the port.
void ReadSerial(const std::string& base, const std::string& cfgdir, _serial_config& cfg,
                const EibUnitLookup& lookup) {
  ReadSerialDevice<SERIAL_BAUD_DEFAULT>(base, cfgdir, SettingsFileName(SETTINGS_FILE_SERIAL), cfg,
                                        false, lookup);
}
bool WriteSerial(const std::string& base, const std::string& cfgdir, const _serial_config& cfg) {
  return WriteSerialDevice<SERIAL_BAUD_DEFAULT>(base, cfgdir,
                                                SettingsFileName(SETTINGS_FILE_SERIAL), cfg, false);
}

// The lookup serves the eib_name data point of the entries. The record is cleared before the file
// is read, as in the other readers here.
void ReadModbus(const std::string& base, const std::string& cfgdir, _modbus_config& cfg,
                const EibUnitLookup& lookup) {
  IniClearRecord(cfg);
  IniReadFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_MODBUS), lookup,
              [&](IniIo& io) { WalkFieldbus(io, cfg, kModbusUnit); });
}
bool WriteModbus(const std::string& base, const std::string& cfgdir, const _modbus_config& cfg) {
  return IniWriteFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_MODBUS),
                      [&](IniIo& io) { WalkFieldbus(io, cfg, kModbusUnit); });
}

// Differs from ReadModbus in the file, the record type and the entry table, whose address key is
// dmx_addr.
void ReadDmx(const std::string& base, const std::string& cfgdir, _dmx_config& cfg,
             const EibUnitLookup& lookup) {
  IniClearRecord(cfg);
  IniReadFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_DMX), lookup,
              [&](IniIo& io) { WalkFieldbus(io, cfg, kDmxUnit); });
}
// Uses the entry table of ReadDmx, so each value goes out under the key it is read from.
bool WriteDmx(const std::string& base, const std::string& cfgdir, const _dmx_config& cfg) {
  return IniWriteFile(base, cfgdir, SettingsFileName(SETTINGS_FILE_DMX),
                      [&](IniIo& io) { WalkFieldbus(io, cfg, kDmxUnit); });
}
