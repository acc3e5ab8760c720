#include "device_reading.h"

#include <cmath>
#include <limits>

#include "eis_codec.h"
#include "log.h"
#include "number_text.h"

namespace {

// At most this many characters of the device's text go into a log line.
constexpr size_t kShownChars = 32;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// A number for a log line: its shortest form of up to 15 digits.
std::string number_shown(double value) {
  char text[32];
  snprintf_c(text, sizeof(text), "%.15g", value);
  return text;
}

// The device's text for a log line: printable characters, bounded.
std::string shown_text(std::string_view text, double value) {
  text = trimmed(text);
  if (text.empty()) return std::isfinite(value) ? number_shown(value) : format_fixed(value, 3);
  std::string out;
  for (size_t i = 0; i < text.size() && i < kShownChars; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  if (text.size() > kShownChars) out += "...";
  return out;
}

}  // namespace

bool ParseReading(std::string_view text, double* value) {
  text = trimmed(text);
  size_t used = 0;
  const double v = text_to_double(text, &used);
  if (text.empty() || used != text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

CReadingGate::CReadingGate(std::string who) : m_who(std::move(who)) {}

bool CReadingGate::pass(int point, const _eib_unit& unit, double value, std::string_view shown) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (EisCarries(unit.Eis_Typ, value)) {
    m_refusing.erase(point);
    return true;
  }
  if (!begin_outage(point)) return false;
  if (!std::isfinite(value)) {
    write_log("%s - value %d (%s) is no number: %s\n", m_who.c_str(), point, unit.Name,
              shown_text(shown, value).c_str());
    return false;
  }
  const EisRange range = GetEisRange(unit.Eis_Typ);
  write_log("%s - value %d (%s) does not fit EIS type %d (%s to %s): %s\n", m_who.c_str(), point,
            unit.Name, unit.Eis_Typ, number_shown(range.lo).c_str(), number_shown(range.hi).c_str(),
            shown_text(shown, value).c_str());
  return false;
}

void CReadingGate::missing(int point, const char* name, std::string_view why) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!begin_outage(point)) return;
  write_log("%s - value %d (%s) not sent by the device: %.*s\n", m_who.c_str(), point,
            name != nullptr ? name : "", static_cast<int>(why.size()), why.data());
}

bool CReadingGate::begin_outage(int point) {
  return m_refusing.size() < kMaxPoints && m_refusing.insert(point).second;
}

bool CReadingGate::pass_text(int point, const _eib_unit& unit, std::string_view text,
                             double* value) {
  double v = std::numeric_limits<double>::quiet_NaN();
  if (!ParseReading(text, &v)) {
    v = std::numeric_limits<double>::quiet_NaN();
    if (trimmed(text).empty()) text = "(empty)";
  }
  if (!pass(point, unit, v, text)) return false;
  *value = v;
  return true;
}
