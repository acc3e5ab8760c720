/*
 * Turns what a device gave (number, text or date) into a bus telegram, or refuses it with one log
 * line per outage. The telegram method picks the encoding by the kind of value and the point's EIS
 * type, and command builds on it for writes a device asks for. Two tables under one mutex hold the
 * state: points in an outage, and the last telegram passed per point, which repeat reads back. A
 * refusal drops the point from the second table, and a telegram that passes takes it out of the
 * first. The outlet at the end hands the finished telegrams to the router.
 */
#include "device_reading.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "daemon.h"
#include "eis_codec.h"
#include "log.h"
#include "number_text.h"

namespace {

// At most this many characters of the device's text go into a log line.
constexpr size_t kShownChars = 32;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the caller's buffer, so it must not outlive that text. A text of
// blanks only comes back empty.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as a device writes one: a sign, digits with at most one
// decimal point, an exponent. No hexadecimal ("0x20"), no "inf" or "nan".
bool is_decimal(std::string_view text) {
  // One index runs over sign, digits and exponent in turn, and each stage leaves it on the first
  // character it did not take.
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (is_digit(text[i])) {
      ++digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // At least one digit is required on either side of the point: "5." and ".5" go on, while "-" and
  // "." end here.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size() || !is_digit(text[i])) return false;
    while (i < text.size() && is_digit(text[i])) ++i;
  }
  // Anything left over refuses the text: in "1.2.3" the second point stops the digit loop at index
  // 3 of 5.
  return i == text.size();
}

// A number for a log line: its shortest form of up to 15 digits.
std::string number_shown(double value) {
  // The longest result has a sign, 15 digits, a point and an exponent such as e-308, 22 characters
  // in all, so 32 bytes hold it.
  char text[32];
  snprintf_c(text, sizeof(text), "%.15g", value);
  return text;
}

// The device's text for a log line: printable characters, bounded.
std::string shown_text(std::string_view text, double value) {
  text = trimmed(text);
  // With no text to show, the number stands in for it; NaN and infinity take the other formatter.
  if (text.empty()) return std::isfinite(value) ? number_shown(value) : format_fixed(value, 3);
  std::string out;
  for (size_t i = 0; i < text.size() && i < kShownChars; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Control characters inside the text, a line break among them, become '?', so the entry stays
    // on one log line.
    out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  if (text.size() > kShownChars) out += "...";
  return out;
}

}  // namespace

DeviceValue DeviceValue::Number(double value) {
  DeviceValue v;
  v.number = value;
  return v;
}

DeviceValue DeviceValue::Text(std::string_view text) {
  DeviceValue v;
  v.kind = Kind::Text;
  v.text = std::string(text);
  return v;
}

// Nothing is checked against the calendar here: a day 0 is stored as it is and refused later by
// telegram. The parts must fit a byte, since the cast keeps only the low eight bits.
DeviceValue DeviceValue::Date(int day, int month, int year_of_century) {
  DeviceValue v;
  v.kind = Kind::Date;
  v.date[0] = static_cast<uint8_t>(day);
  v.date[1] = static_cast<uint8_t>(month);
  v.date[2] = static_cast<uint8_t>(year_of_century);
  return v;
}

bool ParseDate(std::string_view text, uint8_t out[3]) {
  text = trimmed(text);
  int parts[3] = {};
  size_t digits[3] = {};
  int n = 0;
  for (char c : text) {
    if (c == '.') {
      // Leaving at the third point keeps n within 0..2, the valid indexes of both arrays.
      if (++n > 2) return false;
    } else if (c >= '0' && c <= '9' && digits[n] < 4) {
      parts[n] = parts[n] * 10 + (c - '0');
      ++digits[n];
    } else {
      return false;
    }
  }
  if (n != 2 || digits[0] == 0 || digits[0] > 2 || digits[1] == 0 || digits[1] > 2) return false;
  if (digits[2] != 2 && digits[2] != 4) return false;
  // A year of four digits names its century: only that of the date's years.
  const int year = digits[2] == 4 ? parts[2] - kEisFirstYear : parts[2];
  // A four-digit year before the first EIS year is negative by now, and this check turns it down.
  // Since out is written only afterwards, a refused text leaves it untouched.
  if (!EisIsDate(parts[0], parts[1], year)) return false;
  out[0] = static_cast<uint8_t>(parts[0]);
  out[1] = static_cast<uint8_t>(parts[1]);
  out[2] = static_cast<uint8_t>(year);
  return true;
}

bool ParseReading(std::string_view text, double* value) {
  text = trimmed(text);
  // The form is checked before the conversion, so what counts as a number does not depend on which
  // spellings the converter accepts.
  if (!is_decimal(text)) return false;
  size_t used = 0;
  const double v = text_to_double(text, &used);
  // A text can have the right form and still be too large for a double, as "1e999" is; value is
  // then left alone.
  if (used != text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

CReadingGate::CReadingGate(std::string who) : m_who(std::move(who)) {}

// Passing ends the outage but keeps nothing for repeat; only telegram does that.
bool CReadingGate::pass(int point, const _eib_unit& unit, double value, std::string_view shown) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (EisCarries(unit.Eis_Typ, value)) {
    m_refusing.erase(point);
    return true;
  }
  refuse_locked(point, unit, DeviceValue::Number(value), shown);
  return false;
}

void CReadingGate::missing(int point, const char* name, std::string_view why) {
  std::lock_guard<std::mutex> lock(m_lock);
  // The kept telegram goes before the outage test, so repeat stops offering the old value even
  // when no line is logged.
  m_passed.erase(point);
  if (!begin_outage(point)) return;
  write_log("%s - value %d (%s) not sent by the device: %.*s\n", m_who.c_str(), point,
            name != nullptr ? name : "", static_cast<int>(why.size()), why.data());
}

bool CReadingGate::begin_outage(int point) {
  // The insert reports true only for a point not yet in the set, which limits the log to one line
  // per outage. With the set full nothing is inserted and the result is false.
  return m_refusing.size() < kMaxPoints && m_refusing.insert(point).second;
}

bool CReadingGate::pass_text(int point, const _eib_unit& unit, std::string_view text,
                             double* value) {
  // A text that does not parse goes to pass as NaN, so it is refused and logged the same way as a
  // bad number.
  double v = std::numeric_limits<double>::quiet_NaN();
  if (!ParseReading(text, &v)) {
    v = std::numeric_limits<double>::quiet_NaN();
    // An empty shown text would make the log line fall back to the NaN.
    if (trimmed(text).empty()) text = "(empty)";
  }
  if (!pass(point, unit, v, text)) return false;
  *value = v;
  return true;
}

namespace {

// What a refused reading is shown as in the log line.
std::string reading_shown(const DeviceValue& value, std::string_view shown) {
  if (!shown.empty()) return std::string(shown);
  if (value.kind == DeviceValue::Kind::Text) return value.text.empty() ? "(empty)" : value.text;
  if (value.kind == DeviceValue::Kind::Date) {
    char text[16];
    snprintf_c(text, sizeof(text), "%d.%d.%02d", value.date[0], value.date[1], value.date[2]);
    return text;
  }
  return {};
}

}  // namespace

// Expects m_lock to be held by the caller; the mutex is not recursive, so taking it again here
// would deadlock.
void CReadingGate::refuse_locked(int point, const _eib_unit& unit, const DeviceValue& value,
                                 std::string_view shown) {
  m_passed.erase(point);
  if (!begin_outage(point)) return;
  const std::string text = reading_shown(value, shown);
  // A text or date counts as NaN here, which leads to the "is no number" line below: a valid date
  // 17.12.26 refused by a number point is logged that way.
  const double number = value.kind == DeviceValue::Kind::Number
                            ? value.number
                            : std::numeric_limits<double>::quiet_NaN();
  const bool no_date = value.kind == DeviceValue::Kind::Date &&
                       !EisIsDate(value.date[0], value.date[1], value.date[2]);
  // The order of the tests matters: date points come first whatever the kind of value, then values
  // without a finite number, so that the range line at the end prints only for finite numbers.
  if (unit.Eis_Typ == EIS_DATE || no_date) {
    write_log("%s - value %d (%s) is no date: %s\n", m_who.c_str(), point, unit.Name,
              shown_text(text, number).c_str());
  } else if (!std::isfinite(number)) {
    write_log("%s - value %d (%s) is no number: %s\n", m_who.c_str(), point, unit.Name,
              shown_text(text, number).c_str());
  } else if (unit.Eis_Typ == EIS_TIME) {
    write_log("%s - value %d (%s) is no time: %s\n", m_who.c_str(), point, unit.Name,
              shown_text(text, number).c_str());
  } else {
    const EisRange range = GetEisRange(unit.Eis_Typ);
    write_log("%s - value %d (%s) does not fit EIS type %d (%s to %s): %s\n", m_who.c_str(), point,
              unit.Name, unit.Eis_Typ, number_shown(range.lo).c_str(),
              number_shown(range.hi).c_str(), shown_text(text, number).c_str());
  }
}

bool CReadingGate::telegram(int point, const _eib_unit& unit, const DeviceValue& value, uint8_t cmd,
                            const uint8_t source[3], CGatedTelegram* out, std::string_view shown) {
  _eib_telegram t;
  t.init(cmd, unit.Addr_Write, source, unit.Eis_Typ, 0.0);
  t.from = FROM_DEVICE_READING;
  // Zeroed so that a text shorter than the field is followed by zeros.
  memset(t.data, 0, sizeof(t.data));
  bool fits = false;
  // What the log line judges; it differs from value only for a text that is a number out of range,
  // which then gets the line with the type's range.
  DeviceValue refused = value;
  switch (value.kind) {
    case DeviceValue::Kind::Number:
      fits = EisCarries(unit.Eis_Typ, value.number);
      if (fits) EncodeEisValue(value.number, unit.Eis_Typ, t.data);
      break;
    case DeviceValue::Kind::Text:
      // An empty text passes too, as a field of zeros.
      if (unit.Eis_Typ == EIS_TEXT) {
        // A text point shows the first 14 characters, as every device of
        // the bus cuts a longer text.
        memcpy(t.data, value.text.data(), std::min<size_t>(value.text.size(), EIS_DATA_SIZE));
        fits = true;
      } else if (unit.Eis_Typ == EIS_DATE) {
        fits = ParseDate(value.text, t.data);
      } else {
        double number = 0;
        fits = ParseReading(value.text, &number) && EisCarries(unit.Eis_Typ, number);
        if (fits) EncodeEisValue(number, unit.Eis_Typ, t.data);
        // A number out of the type's range is told as a number.
        if (!fits && ParseReading(value.text, &number)) refused = DeviceValue::Number(number);
      }
      break;
    case DeviceValue::Kind::Date:
      // A date the device marks invalid, or one of no calendar, is no value
      // on any point.
      if (!EisIsDate(value.date[0], value.date[1], value.date[2])) break;
      if (unit.Eis_Typ == EIS_DATE) {
        memcpy(t.data, value.date, sizeof(value.date));
        fits = true;
      } else if (unit.Eis_Typ == EIS_TEXT) {
        char text[16];
        snprintf_c(text, sizeof(text), "%d.%d.%02d", value.date[0], value.date[1], value.date[2]);
        // Copied without its terminator; day 5, month 3, year 7 gives the six characters "5.3.07".
        memcpy(t.data, text, strnlen(text, EIS_DATA_SIZE));
        fits = true;
      }
      break;
  }
  // Taken only now, because the encoding above works on locals and needs no shared state.
  std::lock_guard<std::mutex> lock(m_lock);
  if (!fits) {
    refuse_locked(point, unit, refused,
                  shown.empty() && value.kind == DeviceValue::Kind::Text
                      ? std::string_view(value.text)
                      : shown);
    return false;
  }
  m_refusing.erase(point);
  // The counter is shared by all points, so the orders of two points tell which passed later.
  m_passed[point] = Passed{t, ++m_passed_count};
  out->m_tel = t;
  return true;
}

bool CReadingGate::command(int point, const _eib_unit& unit, double value, const uint8_t source[3],
                           CGatedTelegram* out) {
  if (!telegram(point, unit, DeviceValue::Number(value), CMD_WRITE, source, out)) return false;
  // telegram has released the lock by the time it returns, so it can be taken again.
  std::lock_guard<std::mutex> lock(m_lock);
  // Drops what telegram has just stored. An earlier reading of the point was overwritten by it, so
  // repeat has nothing for the point until the next reading passes.
  m_passed.erase(point);
  out->m_tel.from = FROM_DAEMON;
  return true;
}

bool CReadingGate::repeat(int point, CGatedTelegram* out) const {
  uint64_t order = 0;
  return repeat(point, out, &order);
}

// On false neither out nor order is written.
bool CReadingGate::repeat(int point, CGatedTelegram* out, uint64_t* order) const {
  std::lock_guard<std::mutex> lock(m_lock);
  const auto it = m_passed.find(point);
  if (it == m_passed.end()) return false;
  out->m_tel = it->second.tel;
  *order = it->second.order;
  return true;
}

// Outages stay noted, so a point still failing is not logged a second time, and the counter runs
// on, so later orders remain larger than earlier ones.
void CReadingGate::forget_passed() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_passed.clear();
}

CReadingOutlet::CReadingOutlet(Send send, int channel)
    : m_send(std::move(send)), m_channel(channel) {
  // Tests the member, since the parameter has been moved from.
  if (!m_send) m_send = [](const _eib_telegram& t, int ch) { SendNetvar(t, ch); };
}

void CReadingOutlet::send(const CGatedTelegram& gated) const {
  // A default-made outlet has no function, and sending through it does nothing; calling an empty
  // std::function would throw.
  if (m_send) m_send(gated.telegram(), m_channel);
}
