// Settings of the device links on serial lines: M-Bus meters
// (quarzel_mbus.ini), the wood boiler (quarzel_herz.ini), the VBus solar
// controller (quarzel_vbus.ini), the weather station (quarzel_serial.ini),
// Modbus devices (quarzel_modbus.ini) and DMX devices (quarzel_dmx.ini).
// All lie in the configuration directory.
//
// Every reader clears its whole record first, never writes the file and
// never reports a missing one; a data-point key is looked up only when it is
// not empty. Writers open the existing file, so keys they do not know stay,
// and return whether the file could be written. Device paths are only
// stored here; the parts that open them check them.
#pragma once

#include <cstdint>
#include <string>

#include "eib_unit.h"
#include "ini_table.h"

constexpr int MBUS_METER_COUNT = 32;
constexpr int MBUS_DEF_COUNT = 16;  // data definitions per meter
constexpr int MBUS_CODE_COUNT = 8;  // code bytes per data definition
constexpr int MBUS_PORT_SIZE = 256;
constexpr int MBUS_IP_SIZE = 64;
constexpr int MBUS_NAME_SIZE = 32;
// The highest primary address a meter can have (0 is the row unused).
constexpr int MBUS_LAST_PRIMARY_ADDRESS = 250;
// The address a meter read with an address outside 0..250 gets: never
// polled, and no frame's address matches it.
constexpr int32_t MBUS_NO_ADDRESS = -1;
constexpr int SERIAL_DEVICE_PORT_SIZE = 256;
constexpr int HERZ_UNIT_COUNT = 64;
constexpr int VBUS_UNIT_COUNT = 24;
constexpr int SERIAL_UNIT_COUNT = 16;
// Speed index a file without m_baudrate reads: the rate the settings page's
// caption names ("Baudrate (9600)", "Baudrate (19200)"); the boiler's
// caption names none.
constexpr int HERZ_BAUD_DEFAULT = 1;      // 300
constexpr int VBUS_BAUD_DEFAULT = 6;      // 9600
constexpr int SERIAL_BAUD_DEFAULT = 8;    // 19200
constexpr int FIELDBUS_UNIT_COUNT = 128;  // Modbus and DMX entries
constexpr int FIELDBUS_TEXT_SIZE = 64;

// quarzel_mbus.ini. Per meter m and data definition d.
struct _mbus_config {
  char m_comm_port[MBUS_PORT_SIZE] = {};
  int32_t m_fuse_it = 0;
  int32_t m_intervall = 3600;  // poll interval, seconds
  int32_t m_baudrate = 0;      // index: 0 300, 1 600, 2 1200, 3 2400, 4 4800, 5 9600
  int32_t m_databit = 0;
  int32_t m_parity = 0;
  int32_t stopbit = 0;
  char IPAddress[MBUS_METER_COUNT][MBUS_IP_SIZE] = {};  // TCP gateway "host:port"
  char Name[MBUS_METER_COUNT][MBUS_NAME_SIZE] = {};
  int32_t Id[MBUS_METER_COUNT] = {};   // M-Bus address
  int32_t Typ[MBUS_METER_COUNT] = {};  // meter type
  _eib_unit Mbus_Eib_Unit[MBUS_METER_COUNT][MBUS_DEF_COUNT];
  int32_t Mbus_ID_Offs[MBUS_METER_COUNT][MBUS_DEF_COUNT] = {};
  int32_t Mbus_ID_Len[MBUS_METER_COUNT][MBUS_DEF_COUNT] = {};
  int32_t Mbus_ID_DataTyp[MBUS_METER_COUNT][MBUS_DEF_COUNT] = {};
  int32_t Mbus_ID_Swap[MBUS_METER_COUNT][MBUS_DEF_COUNT] = {};
  int32_t Mbus_ID_Code[MBUS_METER_COUNT][MBUS_DEF_COUNT][MBUS_CODE_COUNT] = {};  // one byte each
  int32_t Mbus_BCD_Code[MBUS_METER_COUNT][MBUS_DEF_COUNT] = {};
};

// The boiler, VBus and weather-station files share one layout and differ in
// the number of value slots.
template <int N>
struct _serial_device_config {
  int32_t m_fuse_it = 0;
  int32_t m_protokoll = 0;
  char m_comm_port[SERIAL_DEVICE_PORT_SIZE] = {};
  int32_t reserved = 0;  // named by no key; 0 after every read
  int32_t m_baudrate = 0;
  int32_t m_databit = 0;
  int32_t m_parity = 0;
  int32_t stopbit = 0;
  _eib_unit Unit[N];  // data point of value slot i
};
using _herz_config = _serial_device_config<HERZ_UNIT_COUNT>;
using _vbus_config = _serial_device_config<VBUS_UNIT_COUNT>;
using _serial_config = _serial_device_config<SERIAL_UNIT_COUNT>;

// Slave addresses an entry may name: 0 is the broadcast every slave on the
// line obeys, 248 and above are reserved.
constexpr int MODBUS_MIN_SLAVE = 1;
constexpr int MODBUS_MAX_SLAVE = 247;
// The highest coil, input or register address a request can carry.
constexpr int MODBUS_MAX_REGISTER = 0xFFFF;

// One Modbus entry, [Unit_%d].
struct _modbus_unit {
  char m_name[FIELDBUS_TEXT_SIZE] = {};
  _eib_unit eib_name;
  int32_t modbus_addr = 0;
  int32_t register_addr = 0;
  int32_t write = 0;  // 1: the entry writes to the device
  int32_t function_code = 0;
  int32_t interval = 0;
  int32_t interval_counter = 0;
};

// One DMX entry, [Unit_%d]; as the Modbus entry with dmx_addr.
struct _dmx_unit {
  char m_name[FIELDBUS_TEXT_SIZE] = {};
  _eib_unit eib_name;
  int32_t dmx_addr = 0;
  int32_t register_addr = 0;
  int32_t write = 0;
  int32_t function_code = 0;
  int32_t interval = 0;
  int32_t interval_counter = 0;
};

// quarzel_modbus.ini and quarzel_dmx.ini.
template <class UnitT>
struct _fieldbus_config {
  int32_t m_use_it = 0;
  int32_t m_mode = 0;
  int32_t m_protokoll = 0;
  char m_comm_port[FIELDBUS_TEXT_SIZE] = {};
  int32_t m_baudrate = 0;  // index: 0 110, 1 300, ... 6 9600, ... 14 256000
  int32_t m_databit = 0;   // index: 0 7 bits, 1 8 bits
  int32_t m_parity = 0;
  int32_t stopbit = 0;  // index: 0 one stop bit, 1 two
  UnitT Unit[FIELDBUS_UNIT_COUNT];
};
using _modbus_config = _fieldbus_config<_modbus_unit>;
using _dmx_config = _fieldbus_config<_dmx_unit>;

// M-Bus code bytes are read in either form: with UseLongLong not 0 the eight
// keys Mbus_ID_Code_<d>_<b>; without it the one key Mbus_ID_Code_<d>, an
// unsigned number whose four bytes (most significant first) become code
// bytes 4..7. The writer always writes UseLongLong=1 and the eight keys.
// A meter whose Id is no primary address (0..250) reads as MBUS_NO_ADDRESS
// with one log line: its low byte would address another meter.
void ReadMbus(const std::string& base, const std::string& cfgdir, _mbus_config& cfg,
              const EibUnitLookup& lookup);
bool WriteMbus(const std::string& base, const std::string& cfgdir, const _mbus_config& cfg);

void ReadHerz(const std::string& base, const std::string& cfgdir, _herz_config& cfg,
              const EibUnitLookup& lookup);
bool WriteHerz(const std::string& base, const std::string& cfgdir, const _herz_config& cfg);

void ReadVbus(const std::string& base, const std::string& cfgdir, _vbus_config& cfg,
              const EibUnitLookup& lookup);
bool WriteVbus(const std::string& base, const std::string& cfgdir, const _vbus_config& cfg);

void ReadSerial(const std::string& base, const std::string& cfgdir, _serial_config& cfg,
                const EibUnitLookup& lookup);
bool WriteSerial(const std::string& base, const std::string& cfgdir, const _serial_config& cfg);

void ReadModbus(const std::string& base, const std::string& cfgdir, _modbus_config& cfg,
                const EibUnitLookup& lookup);
bool WriteModbus(const std::string& base, const std::string& cfgdir, const _modbus_config& cfg);

void ReadDmx(const std::string& base, const std::string& cfgdir, _dmx_config& cfg,
             const EibUnitLookup& lookup);
bool WriteDmx(const std::string& base, const std::string& cfgdir, const _dmx_config& cfg);
