#include "group_address_text.h"

#include <QStringList>

QString eib_addr_to_string(const uint8_t addr[3]) {
  return QStringLiteral("%1/%2/%3").arg(addr[0], 3).arg(addr[1], 3).arg(addr[2], 3);
}

int eib_addr_from_string(const QString& text, uint8_t addr[3]) {
  QStringList parts;
  QString number;
  for (const QChar ch : text) {
    if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
      number += ch;
    } else if (QStringLiteral("/-.,; ").contains(ch)) {
      if (!number.isEmpty()) parts << number;
      number.clear();
    } else {
      return 0;
    }
  }
  if (!number.isEmpty()) parts << number;
  if (parts.isEmpty()) {
    addr[0] = addr[1] = addr[2] = 0;
    return 1;
  }
  if (parts.size() < 2 || parts.size() > 3) return 0;
  unsigned value[3] = {0, 0, 0};
  for (int i = 0; i < parts.size(); ++i) {
    if (parts[i].size() > 5) return 0;
    value[i] = parts[i].toUInt();
  }
  if (value[0] > 255) return 0;
  if (parts.size() == 2) {
    if (value[1] > 65535) return 0;
    addr[0] = static_cast<uint8_t>(value[0]);
    addr[1] = static_cast<uint8_t>(value[1] >> 8);
    addr[2] = static_cast<uint8_t>(value[1] & 0xff);
    return 1;
  }
  if (value[1] > 255 || value[2] > 255) return 0;
  for (int i = 0; i < 3; ++i) addr[i] = static_cast<uint8_t>(value[i]);
  return 1;
}
