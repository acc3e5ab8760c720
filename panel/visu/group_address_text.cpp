#include "group_address_text.h"

#include <QStringList>

namespace {

// Only this many characters of a typed address are read.
constexpr int kAddressTextLimit = 64;
// The largest number of any form (the second of the two-level form).
constexpr unsigned kLargestNumber = 65535;

bool IsAddressSeparator(QChar ch) { return QStringLiteral("/-.,; ").contains(ch); }

}  // namespace

QString eib_addr_to_string(const uint8_t addr[3]) {
  return QStringLiteral("%1/%2/%3").arg(addr[0], 3).arg(addr[1], 3).arg(addr[2], 3);
}

namespace {

// Reads text as eib_addr_from_string describes; a text that gives no address
// leaves addr unchanged and tells why.
GroupAddressFault ParseAddress(const QString& text, uint8_t addr[3]) {
  QString work = text;
  if (work.count(QLatin1Char('/')) == 2) work.remove(QLatin1Char(' '));
  work.truncate(kAddressTextLimit);
  QStringList parts;
  QString part;
  for (const QChar ch : work) {
    if (!IsAddressSeparator(ch)) {
      part += ch;
      continue;
    }
    if (!part.isEmpty()) parts << part;
    part.clear();
  }
  if (!part.isEmpty()) parts << part;
  if (parts.isEmpty()) {
    addr[0] = addr[1] = addr[2] = 0;
    return GroupAddressFault::None;
  }
  // A leading "-" is the sign of a negative number ("-1/2/3"), never a
  // separator dropped to give another address.
  if (work.trimmed().startsWith(QLatin1Char('-'))) return GroupAddressFault::NotAnAddress;
  if (parts.size() < 2) {
    for (const QChar ch : parts[0]) {
      if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return GroupAddressFault::NotAnAddress;
    }
    return GroupAddressFault::Unfinished;
  }
  // Two numbers followed by a separator ("20/3/" on the way to "20/3/7"), or
  // with two "/" ("20//3"), are a three-level address still missing a part,
  // not the two-level 20/3.
  const QString trimmed = work.trimmed();
  if (parts.size() == 2 &&
      (IsAddressSeparator(trimmed.back()) || work.count(QLatin1Char('/')) > 1)) {
    return GroupAddressFault::Unfinished;
  }
  const int used = parts.size() == 2 ? 2 : 3;
  unsigned value[3] = {0, 0, 0};
  bool too_large = false;
  for (int i = 0; i < used; ++i) {
    for (const QChar ch : parts[i]) {
      if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return GroupAddressFault::NotAnAddress;
      if (value[i] > kLargestNumber) continue;
      value[i] = value[i] * 10 + static_cast<unsigned>(ch.unicode() - '0');
    }
    too_large = too_large || value[i] > kLargestNumber;
  }
  if (too_large || value[0] > 255) return GroupAddressFault::OutOfRange;
  if (used == 2) {
    addr[0] = static_cast<uint8_t>(value[0]);
    addr[1] = static_cast<uint8_t>(value[1] >> 8);
    addr[2] = static_cast<uint8_t>(value[1] & 0xff);
    return GroupAddressFault::None;
  }
  if (value[1] > 255 || value[2] > 255) return GroupAddressFault::OutOfRange;
  for (int i = 0; i < 3; ++i) addr[i] = static_cast<uint8_t>(value[i]);
  return GroupAddressFault::None;
}

}  // namespace

int eib_addr_from_string(const QString& text, uint8_t addr[3]) {
  return ParseAddress(text, addr) == GroupAddressFault::None ? 1 : 0;
}

GroupAddressFault eib_addr_fault(const QString& text) {
  uint8_t addr[3];
  return ParseAddress(text, addr);
}
