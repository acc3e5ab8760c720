// Settings of the device links on the network: the Kostal, SMA and Fronius
// inverters (quarzel_wr_kostal.ini, quarzel_wr_sma.ini,
// quarzel_wr_fronius.ini, four devices each), the TA controller
// (quarzel_ta.ini), the BACnet client (quarzel_bacnet.ini), the FIAS hotel
// link (quarzel_fias.ini) and the UPnP entries (quarzel_upnp.ini). All lie
// in the configuration directory.
//
// Readers clear the records first (the UPnP reader keeps each entry's
// run-time last value), never write the file and never report a missing
// one; a data-point key is looked up only when it is not empty. Writers open
// the existing file, so keys they do not know stay, and return whether the
// file could be written.
#pragma once

#include <cstdint>
#include <string>

#include "eib_unit.h"
#include "ini_table.h"

constexpr int WR_DEVICE_COUNT = 4;  // inverters per make
constexpr int NET_DEVICE_IP_SIZE = 64;
constexpr int WR_KOSTAL_UNIT_COUNT = 32;
constexpr int WR_SMA_UNIT_COUNT = 32;
constexpr int WR_FRONIUS_UNIT_COUNT = 16;
constexpr int TA_UNIT_COUNT = 16;
constexpr int BACNET_ENTRY_COUNT = 128;
constexpr int BACNET_NAME_SIZE = 64;
constexpr int FIAS_ROOM_COUNT = 64;
constexpr int FIAS_TEXT_SIZE = 64;
constexpr int FIAS_ROOM_NR_SIZE = 32;
constexpr int UPNP_ENTRY_COUNT = 32;
constexpr int UPNP_TEXT_SIZE = 64;
constexpr int UPNP_CONTENT_SIZE = 2048;

// One inverter ([WR_%d]) or the TA controller ([Global]); N value slots.
template <int N>
struct _net_device_config {
  int32_t UseIt = 0;
  char m_ip_addr[NET_DEVICE_IP_SIZE] = {};
  int32_t m_port = 0;       // TCP port
  int32_t m_id = 0;         // device address
  int32_t m_intervall = 0;  // poll interval, seconds
  _eib_unit Unit[N];        // data point of value slot i
};
using _wr_kostal_config = _net_device_config<WR_KOSTAL_UNIT_COUNT>;
using _wr_sma_config = _net_device_config<WR_SMA_UNIT_COUNT>;
using _wr_fronius_config = _net_device_config<WR_FRONIUS_UNIT_COUNT>;
using _ta_config = _net_device_config<TA_UNIT_COUNT>;

// The numbers a BACnet request carries: instances and property
// identifiers have 22 bits, object types 10. Instance BACNET_MAX_INSTANCE
// also stands for "the device that receives this", so a device asked is
// at most one below it (0: the entry is not used).
constexpr int32_t BACNET_MAX_INSTANCE = 4194303;
constexpr int32_t BACNET_MAX_DEVICE = BACNET_MAX_INSTANCE - 1;
constexpr int32_t BACNET_MAX_OBJECT_TYPE = 1023;
constexpr int32_t BACNET_MAX_READ_WRITE = 2;

// quarzel_bacnet.ini [Global]: per object entry i.
struct _bacnet_config {
  int32_t UseIt = 0;
  int32_t Debug = 0;
  int32_t Protocol = 0;
  int32_t Port = 0;  // UDP port of BACnet/IP
  char Name[BACNET_ENTRY_COUNT][BACNET_NAME_SIZE] = {};
  _eib_unit Unit[BACNET_ENTRY_COUNT];
  int32_t Device_Address[BACNET_ENTRY_COUNT] = {};  // device instance
  int32_t Read_Write[BACNET_ENTRY_COUNT] = {};      // 0 read, 1 write, 2 both
  int32_t Object_Type[BACNET_ENTRY_COUNT] = {};
  int32_t Object_Property[BACNET_ENTRY_COUNT] = {};
  int32_t Object_Index[BACNET_ENTRY_COUNT] = {};
  int32_t Zyklisch[BACNET_ENTRY_COUNT] = {};   // period of cyclic reading, seconds
  int32_t countdown[BACNET_ENTRY_COUNT] = {};  // run time; set to Zyklisch on reading
};

// quarzel_fias.ini: [Global] and [Room_0] .. [Room_63].
struct _fias_config {
  int32_t m_enable = 0;
  int32_t m_port = 0;
  char m_str_ip_addr[FIAS_TEXT_SIZE] = {};
  int32_t m_protokol = 0;
  char Name[FIAS_ROOM_COUNT][FIAS_TEXT_SIZE] = {};
  char RoomNr[FIAS_ROOM_COUNT][FIAS_ROOM_NR_SIZE] = {};
  _eib_unit EIB_Unit[FIAS_ROOM_COUNT];
};

// quarzel_upnp.ini [UPNP_%d]: sends Content to the device when EIB_Unit changes.
struct _upnp_config {
  int32_t UseIt = 0;
  char Caption[UPNP_TEXT_SIZE] = {};
  char IPAddr[UPNP_TEXT_SIZE] = {};
  int32_t Port = 0;
  int32_t Protokoll = 0;
  int32_t Edge = 0;
  int32_t AsCmd = 0;
  char Content[UPNP_CONTENT_SIZE] = {};
  _eib_unit EIB_Unit;
  double LastValue = 0;  // run time of the UPnP part; survives a reload
};

void ReadWrKostal(const std::string& base, const std::string& cfgdir,
                  _wr_kostal_config (&cfg)[WR_DEVICE_COUNT], const EibUnitLookup& lookup);
bool WriteWrKostal(const std::string& base, const std::string& cfgdir,
                   const _wr_kostal_config (&cfg)[WR_DEVICE_COUNT]);

void ReadWrSma(const std::string& base, const std::string& cfgdir,
               _wr_sma_config (&cfg)[WR_DEVICE_COUNT], const EibUnitLookup& lookup);
bool WriteWrSma(const std::string& base, const std::string& cfgdir,
                const _wr_sma_config (&cfg)[WR_DEVICE_COUNT]);

void ReadWrFronius(const std::string& base, const std::string& cfgdir,
                   _wr_fronius_config (&cfg)[WR_DEVICE_COUNT], const EibUnitLookup& lookup);
bool WriteWrFronius(const std::string& base, const std::string& cfgdir,
                    const _wr_fronius_config (&cfg)[WR_DEVICE_COUNT]);

void ReadTa(const std::string& base, const std::string& cfgdir, _ta_config& cfg,
            const EibUnitLookup& lookup);
bool WriteTa(const std::string& base, const std::string& cfgdir, const _ta_config& cfg);

void ReadBacnet(const std::string& base, const std::string& cfgdir, _bacnet_config& cfg,
                const EibUnitLookup& lookup);
bool WriteBacnet(const std::string& base, const std::string& cfgdir, const _bacnet_config& cfg);

void ReadFias(const std::string& base, const std::string& cfgdir, _fias_config& cfg,
              const EibUnitLookup& lookup);
bool WriteFias(const std::string& base, const std::string& cfgdir, const _fias_config& cfg);

void ReadUpnp(const std::string& base, const std::string& cfgdir,
              _upnp_config (&cfg)[UPNP_ENTRY_COUNT], const EibUnitLookup& lookup);
bool WriteUpnp(const std::string& base, const std::string& cfgdir,
               const _upnp_config (&cfg)[UPNP_ENTRY_COUNT]);
