/*
 * Decides whether an address is out of the bus's reach and builds the notice about such addresses.
 * Callers make one entry per data point or address, and the text functions join the entries into
 * one box. With an empty list no notice text is made and no box opens.
 */
#include "bus_address_notice.h"

#include <QCoreApplication>

#include "eib_telegram.h"
#include "shell/base/msgbox.h"

namespace {

// Seconds before the notice closes by itself, as the book's other notices.
constexpr int kNoticeSeconds = 60;

}  // namespace

bool IsOffBusAddress(const uint8_t addr[3]) {
  // 3/9/1 is neither internal nor a bus address and is reported; 3/7/1 is a bus address and 16/0/1
  // an internal one, so both give false.
  return !IsInternalAddress(addr) && !IsBusAddress(addr);
}

QString OffBusAddressText(const uint8_t addr[3]) {
  return QStringLiteral("%1/%2/%3").arg(addr[0]).arg(addr[1]).arg(addr[2]);
}

QString OffBusEntry(const QString& name, const QStringList& addresses) {
  const QString joined = addresses.join(QStringLiteral(", "));
  return name.isEmpty() ? joined : name + QStringLiteral(": ") + joined;
}

QString OffBusNoticeText(const QStringList& entries) {
  if (entries.isEmpty()) return QString();
  return QCoreApplication::translate("CDlg_Select_Eib_Unit_Table",
                                     "Nicht über den KNX-Bus erreichbar (Mittelgruppe über 7):") +
         QStringLiteral("\n") + entries.join(QStringLiteral("\n"));
}

QString WithOffBusNotice(const QString& text, const QStringList& entries) {
  if (entries.isEmpty()) return text;
  return text + QStringLiteral("\n\n") + OffBusNoticeText(entries);
}

void ShowOffBusNotice(const QStringList& entries) {
  if (!entries.isEmpty()) ShowInfoBox(OffBusNoticeText(entries), kNoticeSeconds);
}
