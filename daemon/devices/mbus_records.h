// M-Bus data records: picking values out of a meter's answer with the data
// definitions of quarzel_mbus.ini, and the telegrams that carry the values
// table to the router. The user data is not interpreted by the application
// layer's DIF/VIF rules: a definition either searches for its code bytes and
// takes the value right behind them, or takes the value at a fixed offset.
// Units and scaling are not applied.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>

#include "device_reading.h"
#include "mbus_frame.h"
#include "eib_telegram.h"
#include "settings_meters.h"

// One value per meter and data definition: a number, or the date of a date
// record.
using MbusValueTable = DeviceValue[MBUS_METER_COUNT][MBUS_DEF_COUNT];

// What one frame did to an entry of the values table.
enum class MbusRead : uint8_t {
  Kept,     // nothing: another meter's entry, or a code the frame does not hold
  Read,     // the frame set it
  Missing,  // the frame holds the entry's place but not its value bytes
};
using MbusReadSet = MbusRead[MBUS_METER_COUNT][MBUS_DEF_COUNT];

// The units a frame may fill: the meter or meters just polled.
using MbusUnits = std::bitset<MBUS_METER_COUNT>;

// The longest value field a data definition may name.
constexpr int MBUS_MAX_FIELD = 32;

// Statics of the M-Bus master (CMBus_Comm derives from this).
struct CMBus_Records {
  // Reverses a field of 2, 4, 6 or 8 bytes in place; other lengths stay.
  static void swap_bytes(uint8_t* field, int length);

  // One value of a field of length bytes (0 or less: 0; above
  // MBUS_MAX_FIELD: 0). The field is reversed when BCD and swap are both 0
  // or both set; BCD fields of 1 to 8 bytes are read as decimal digits (an
  // F as the first digit is the minus sign; any other nibble above 9 gives
  // NaN, no number); binary fields of 1 to 4, 6 and 8 bytes as
  // unsigned (1, 3 bytes), signed 16 bits, signed 32 bits or IEEE
  // single precision (data type not 0), signed 48 and 64 bits, least
  // significant byte first. A field of another length holds no number the
  // decoder knows: NaN, which the gate of the readings refuses.
  static double decode_value(const uint8_t* field, int length, int data_type, int swap, int bcd);

  // What a search code names, read from its DIF (data field 2: 16 bits, 4:
  // 32 bits; extension bytes after it skipped) and VIF (extension bit
  // aside): a date of 2 bytes (VIF 6C), a date and time of 4 bytes (VIF 6D),
  // or anything else, which is read as a number. code: the k code bytes.
  enum class DateForm : uint8_t { None, Date16, DateTime32 };
  static DateForm date_form(const uint8_t* code, int k);
  // The date of a date record's field of length bytes (the byte order as
  // for binary numbers: reversed when swap is 0): a 2-byte date (day in
  // bits 0-4, month in bits 8-11, year of the century in bits 5-7 and
  // 12-15) or a 4-byte date and time (minute, hour, then the date as the
  // 2-byte one; the invalid bit 7 of the minute gives day 0, no date).
  static DeviceValue decode_date(const uint8_t* field, DateForm form, int swap);

  // The table part of OnMessageRead: every unit of polled whose Id equals
  // the frame's A-field gets each of its 16 definitions applied to the user
  // data (a unit not polled keeps its entries, whatever its Id); a
  // search code that names a date record of the definition's length gives
  // its date (date_form, decode_date).
  // False (and nothing changed) for an A-field of 0. Invalid fixed-offset
  // definitions are logged and leave their entry. Only the frame's user
  // data (m_len bytes) is looked at: a definition whose value bytes lie
  // past it, at a fixed offset or behind a code found at the end, leaves
  // its entry and is Missing in read. read, when given, gets what the frame
  // did to each entry (a search code it does not hold leaves it Kept).
  static bool decode_frame(const _mbus_config& cfg, const _mbus_frame& frame,
                           const MbusUnits& polled, MbusValueTable& values,
                           MbusReadSet* read = nullptr);

  // Calls send for one RESPONSE telegram per entry that read has as Read
  // whose data point has a write address and whose value passes the gate
  // (a date only on a date or text point, a number only on a point that
  // carries it), as the gate made it: from own_address to that address, the data
  // point's EIS type, the value encoded for it. An entry Missing in read publishes nothing and is
  // told to the gate. The gate knows an entry as meter * MBUS_DEF_COUNT + definition.
  static void value_telegrams(const _mbus_config& cfg, const uint8_t own_address[3],
                              const MbusValueTable& values, const MbusReadSet& read,
                              CReadingGate& gate,
                              const std::function<void(const CGatedTelegram&)>& send);
};
