#include "devices/mbus_records.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "log.h"

namespace {

// The search never starts past this offset of the user data.
constexpr int kLastSearchOffset = 249;

double le_signed16(const uint8_t* b) {
  return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
}

uint32_t le_u32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

double le_signed32(const uint8_t* b) { return static_cast<int32_t>(le_u32(b)); }

// A signed integer of 6 or 8 bytes (a 48-bit or 64-bit counter), least
// significant byte first.
double le_signed(const uint8_t* b, int length) {
  uint64_t u = 0;
  for (int i = length - 1; i >= 0; --i) u = u << 8 | b[i];
  const int unused = 64 - 8 * length;
  // The sign bit of the field moved to the top, then back (arithmetic).
  return static_cast<double>(static_cast<int64_t>(u << unused) >> unused);
}

// A field the decoder has no number for.
constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();
// The longest BCD field read (16 digits).
constexpr int kMaxBcdLength = 8;

double le_float32(const uint8_t* b) {
  const uint32_t bits = le_u32(b);
  float f;
  memcpy(&f, &bits, sizeof(f));
  return f;
}

// Decimal digits of a BCD field, high nibble first. An F as the first
// nibble is the minus sign; any other nibble above 9 (a meter's EE EE for
// "no value", a garbled field) makes the field no number: NaN.
double bcd_value(const uint8_t* b, int length) {
  constexpr uint8_t kMinus = 0xF;
  double v = 0;
  bool negative = false;
  for (int i = 0; i < 2 * length; ++i) {
    const uint8_t nibble = (i % 2 == 0) ? (b[i / 2] >> 4) : (b[i / 2] & 0x0F);
    if (i == 0 && nibble == kMinus) {
      negative = true;
      continue;
    }
    if (nibble > 9) return std::numeric_limits<double>::quiet_NaN();
    v = v * 10 + nibble;
  }
  return negative ? -v : v;
}

void log_invalid() { write_log("CMBus_Comm::OnMessageRead - invalid data definition\n"); }

// The code bytes of one definition: the last k of the eight, k being the
// number of non-zero bytes among them.
int code_bytes(const int32_t (&code)[MBUS_CODE_COUNT], uint8_t out[MBUS_CODE_COUNT]) {
  int k = 0;
  for (int32_t b : code)
    if ((b & 0xFF) != 0) ++k;
  for (int i = 0; i < k; ++i) out[i] = static_cast<uint8_t>(code[MBUS_CODE_COUNT - k + i] & 0xFF);
  return k;
}

// Fixed-offset value: b0.. from the offset, lengths 1 to 4. False when the
// length has no form (the entry stays).
bool fixed_value(const uint8_t* b, int length, int data_type, double& value) {
  switch (length) {
    case 1:
      value = b[0];
      return true;
    case 2:
      value = le_signed16(b);
      return true;
    case 3:
      value = 65536.0 * b[0] + 256.0 * b[1] + b[2];
      return true;
    case 4:
      value = data_type == 1 ? le_float32(b) : le_signed32(b);
      return true;
    default:
      return false;
  }
}

}  // namespace

void CMBus_Records::swap_bytes(uint8_t* field, int length) {
  if (length == 2 || length == 4 || length == 6 || length == 8) std::reverse(field, field + length);
}

double CMBus_Records::decode_value(const uint8_t* field, int length, int data_type, int swap,
                                   int bcd) {
  if (length <= 0 || length > MBUS_MAX_FIELD) return 0;
  uint8_t b[MBUS_MAX_FIELD];
  memcpy(b, field, static_cast<size_t>(length));
  if ((bcd == 0) == (swap == 0)) swap_bytes(b, length);
  if (bcd != 0) return length <= kMaxBcdLength ? bcd_value(b, length) : kNoNumber;
  switch (length) {
    case 1:
      return b[0];
    case 2:
      return le_signed16(b);
    case 3:
      return b[0] + 256.0 * b[1] + 65536.0 * b[2];
    case 4:
      return data_type != 0 ? le_float32(b) : le_signed32(b);
    case 6:
    case 8:
      return le_signed(b, length);
    default:
      return kNoNumber;
  }
}

CMBus_Records::DateForm CMBus_Records::date_form(const uint8_t* code, int k) {
  constexpr uint8_t kExtension = 0x80;
  constexpr uint8_t kDataField = 0x0F;
  constexpr uint8_t kField16 = 0x02;
  constexpr uint8_t kField32 = 0x04;
  constexpr uint8_t kVifDate = 0x6C;
  constexpr uint8_t kVifDateTime = 0x6D;
  if (k < 2) return DateForm::None;
  int i = 0;
  while (i < k && (code[i] & kExtension) != 0) ++i;  // the DIF and its extensions
  if (i + 1 >= k) return DateForm::None;
  const uint8_t field = code[0] & kDataField;
  const uint8_t vif = code[i + 1] & static_cast<uint8_t>(~kExtension);
  if (field == kField16 && vif == kVifDate) return DateForm::Date16;
  if (field == kField32 && vif == kVifDateTime) return DateForm::DateTime32;
  return DateForm::None;
}

DeviceValue CMBus_Records::decode_date(const uint8_t* field, DateForm form, int swap) {
  const int length = form == DateForm::DateTime32 ? 4 : 2;
  uint8_t b[4] = {};
  memcpy(b, field, static_cast<size_t>(length));
  if (swap == 0) swap_bytes(b, length);
  // The date's two bytes: the last two of a date and time.
  const uint8_t* d = b + (length - 2);
  constexpr uint8_t kInvalid = 0x80;
  if (form == DateForm::DateTime32 && (b[0] & kInvalid) != 0) return DeviceValue::Date(0, 0, 0);
  const int day = d[0] & 0x1F;
  const int month = d[1] & 0x0F;
  const int year = ((d[1] & 0xF0) >> 1) | ((d[0] & 0xE0) >> 5);
  return DeviceValue::Date(day, month, year);
}

bool CMBus_Records::decode_frame(const _mbus_config& cfg, const _mbus_frame& frame,
                                 const MbusUnits& polled, MbusValueTable& values,
                                 MbusReadSet* read) {
  if (frame.m_a == 0) return false;
  // Only the user data count: a definition reaching past them is Missing.
  const uint8_t* const data = frame.m_data;
  const int used = std::min<int>(frame.m_len, MBUS_FRAME_DATA_SIZE);
  const auto mark = [&](int m, int d, MbusRead what) {
    if (read != nullptr) (*read)[m][d] = what;
  };

  for (int m = 0; m < MBUS_METER_COUNT; ++m) {
    if (!polled.test(static_cast<size_t>(m)) || cfg.Id[m] != frame.m_a) continue;
    for (int d = 0; d < MBUS_DEF_COUNT; ++d) {
      const int offs = cfg.Mbus_ID_Offs[m][d];
      const int len = cfg.Mbus_ID_Len[m][d];
      const int type = cfg.Mbus_ID_DataTyp[m][d];
      uint8_t code[MBUS_CODE_COUNT];
      const int k = code_bytes(cfg.Mbus_ID_Code[m][d], code);
      const DateForm date = date_form(code, k);

      if (k > 0 && len != 0) {
        if (offs < 0 || len > MBUS_MAX_FIELD) {
          log_invalid();
          continue;
        }
        for (int o = offs; o <= kLastSearchOffset && o <= used - k; ++o) {
          if (memcmp(data + o, code, static_cast<size_t>(k)) != 0) continue;
          if (o + k + len > used) {
            mark(m, d, MbusRead::Missing);
            break;
          }
          const bool dated =
              (date == DateForm::Date16 && len == 2) || (date == DateForm::DateTime32 && len == 4);
          values[m][d] =
              dated
                  ? decode_date(data + o + k, date, cfg.Mbus_ID_Swap[m][d])
                  : DeviceValue::Number(decode_value(
                        data + o + k, len, type, cfg.Mbus_ID_Swap[m][d], cfg.Mbus_BCD_Code[m][d]));
          mark(m, d, MbusRead::Read);
          break;
        }
        continue;
      }

      if (offs < 0 || len < 0 || offs > MBUS_FRAME_DATA_SIZE - len || type < 0 || type > 1) {
        log_invalid();
        continue;
      }
      double v;
      if (!fixed_value(data + offs, len, type, v)) continue;
      if (offs + len > used) {
        mark(m, d, MbusRead::Missing);
        continue;
      }
      values[m][d] = DeviceValue::Number(v);
      mark(m, d, MbusRead::Read);
    }
  }
  return true;
}

void CMBus_Records::value_telegrams(const _mbus_config& cfg, const uint8_t own_address[3],
                                    const MbusValueTable& values, const MbusReadSet& read,
                                    CReadingGate& gate,
                                    const std::function<void(const CGatedTelegram&)>& send) {
  for (int m = 0; m < MBUS_METER_COUNT; ++m) {
    for (int d = 0; d < MBUS_DEF_COUNT; ++d) {
      const _eib_unit& unit = cfg.Mbus_Eib_Unit[m][d];
      if (read[m][d] == MbusRead::Kept || !unit.has_write_addr()) continue;
      const int point = m * MBUS_DEF_COUNT + d;
      if (read[m][d] == MbusRead::Missing) {
        gate.missing(point, unit.Name, "its bytes lie past the user data of the meter's answer");
        continue;
      }
      CGatedTelegram t;
      if (!gate.telegram(point, unit, values[m][d], CMD_RESPONSE, own_address, &t)) {
        continue;
      }
      send(t);
    }
  }
}
