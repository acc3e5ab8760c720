// Settings of the bus links: KNX/EIB access (quarzel_eibd.ini), the CAN bus
// and its modules (quarzel_can_units.ini), the CSYS controller link
// (quarzel_csysd.ini) and the ABI alarm panel (quarzel_abi.ini). All lie in
// the configuration directory.
//
// Readers never write their file and never report a missing one; they clear
// the record first (the CAN reader clears only the data points, so the CAN
// part's run-time fields stay) and resolve data-point names with the lookup
// (usually CConfig::FindEibUnit). Writers open the existing file, so keys
// they do not know stay, put every key of every slot and return whether the
// file could be written. Device paths are only stored here; the parts that
// open them check them.
#pragma once

#include <cstdint>
#include <string>

#include "eib_unit.h"
#include "ini_table.h"

constexpr int EIBD_TUNNEL_COUNT = 8;
constexpr int EIBD_IP_SIZE = 64;
constexpr int EIBD_PORT_SIZE = 255;
constexpr int CAN_SERIAL_SIZE = 256;
constexpr int CAN_HHIO56_COUNT = 6;
constexpr int CAN_HHIO8_COUNT = 8;
constexpr int CAN_MASTER_COUNT = 24;
constexpr int CSYSD_FILTER_COUNT = 16;
constexpr int CSYSD_IP_SIZE = 32;
constexpr int ABI_PORT_SIZE = 256;

// quarzel_eibd.ini. Tunnel arrays are indexed from 0; their keys count the
// tunnels from 1 (KnxNetIp_Port_1 is KnxNetIp_Port[0]).
struct _eibd_config {
  int32_t UseEibd = 0;
  int32_t UartMode = 0;  // 0 TP-UART on CommPort, 1 reserved, 2 KNXnet/IP tunnels
  char KnxNetIp_Remote_Ip[EIBD_TUNNEL_COUNT][EIBD_IP_SIZE] = {};
  int32_t KnxNetIp_Use_It[EIBD_TUNNEL_COUNT] = {};
  int32_t KnxNetIp_Port[EIBD_TUNNEL_COUNT] = {};
  char IPAddrLocal[EIBD_IP_SIZE] = {};
  int32_t IPGatwayIgnoreErrors = 0;
  int32_t TpUartSleeptime = 0;  // minimum pause between two sent telegrams, ms
  int32_t TpUartReadTime = 0;
  int32_t TpUartRoutingType = 0;
  int32_t UseLoopBackTest = 0;
  int32_t TestLinkedAddress = 0;
  char CommPort[EIBD_PORT_SIZE] = {};
  uint8_t Addr_Sender[3] = {};  // area, line, device of the daemon's own address
  _eib_unit TimeserverAddress;
  _eib_unit DateserverAddress;
  _eib_unit SceneAddress;
};

// Header of every CAN module record.
struct _can_node {
  uint8_t Typ = 0;
  uint8_t Node_Id = 0;
  int32_t Serial = 0;
};

// CAN master node, [Ostavo_%d].
struct _can_master : _can_node {
  _eib_unit DigOut[9];
  _eib_unit DigIn[2];
  _eib_unit AnalogIn[8];
  _eib_unit SDO[8];
  // Run time of the CAN part; not in the file.
  uint8_t DigOutState[9] = {};
  uint8_t DigInState[2] = {};
  double AnalogValue[8] = {};
  double ObjectValue[8] = {};
};

// I/O module with 4 analog inputs and 56 digital points, [HHIO56_%d].
struct _hhio56 : _can_node {
  _eib_unit AnalogIn[4];
  _eib_unit DigIo[56];
  // Run time of the CAN part; not in the file.
  uint16_t AnalogRaw[4] = {};
  uint8_t InputBytes[7] = {};  // bit k of byte b: DigIo 8b+k
  uint8_t OutputBytes[7] = {};
  uint16_t SdoIndex = 0;  // object index of the last SDO answer (0 = none yet)
  uint16_t SdoSubIndex = 0;
};

// I/O module with 8 digital points, [HHIO8_%d].
struct _hhio8 : _can_node {
  _eib_unit DigIo[8];
  // Run time of the CAN part; not in the file.
  uint8_t InputState[8] = {};
  uint8_t OutputState[8] = {};
  uint16_t SdoIndex = 0;
  uint16_t SdoSubIndex = 0;
};

// quarzel_can_units.ini [Global]: the bus and its adapter.
struct _can_bus_settings {
  int32_t m_fuse_it = 0;
  char Can_Serial[CAN_SERIAL_SIZE] = {};
  int32_t Can_Typ = 0;       // adapter kind
  int32_t Can_Baudrate = 0;  // bit-rate selector
};

// quarzel_can_units.ini: the bus settings, then the module records.
struct _can_units_config : _can_bus_settings {
  _hhio56 HHIO56[CAN_HHIO56_COUNT];
  _hhio8 HHIO8[CAN_HHIO8_COUNT];
  _can_master Ostavo[CAN_MASTER_COUNT];
};

// quarzel_csysd.ini. Filter i is on when HG[i] is not 0 and HG_IP[i] not empty.
struct _csysd_config {
  int32_t m_fuse_it = 0;
  int32_t UseAck = 0;
  int32_t HG[CSYSD_FILTER_COUNT] = {};
  char HG_IP[CSYSD_FILTER_COUNT][CSYSD_IP_SIZE] = {};
  int32_t PortCodeSys = 0;
};

// quarzel_abi.ini.
struct _abi_config {
  int32_t m_fuse_it = 0;
  char CommPort[ABI_PORT_SIZE] = {};
  int32_t m_baudrate = 0;
  int32_t m_typ = 0;
};

void ReadEibd(const std::string& base, const std::string& cfgdir, _eibd_config& cfg,
              const EibUnitLookup& lookup);
bool WriteEibd(const std::string& base, const std::string& cfgdir, const _eibd_config& cfg);

void ReadCanUnits(const std::string& base, const std::string& cfgdir, _can_units_config& cfg,
                  const EibUnitLookup& lookup);
bool WriteCanUnits(const std::string& base, const std::string& cfgdir,
                   const _can_units_config& cfg);

// broadcast_ip: BroadcastIpAdress of the network settings, the default
// target of filter 0.
void ReadCsysd(const std::string& base, const std::string& cfgdir, _csysd_config& cfg,
               const char* broadcast_ip);
bool WriteCsysd(const std::string& base, const std::string& cfgdir, const _csysd_config& cfg);

void ReadAbi(const std::string& base, const std::string& cfgdir, _abi_config& cfg);
bool WriteAbi(const std::string& base, const std::string& cfgdir, const _abi_config& cfg);
