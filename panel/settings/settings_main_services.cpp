/*
 * Holds the one registered main window for the settings pages and gives them shared checks and
 * message boxes for ports, addresses and the end of a save. The checks only return a verdict; the
 * page calls the matching refusal box itself.
 */
#include "settings_main_services.h"

#include <QObject>
#include <QString>

#include "ipv4_text.h"
#include "shell/base/msgbox.h"

namespace {
CSettings_Main_Services* s_main = nullptr;
}  // namespace

CSettings_Main_Services* SettingsMainServices() { return s_main; }
void SetSettingsMainServices(CSettings_Main_Services* services) { s_main = services; }

int SettingsTransferWritten(bool written, const char* file) {
  if (!written) {
    ShowInfoBox(QObject::tr("Fehler beim Speichern der Datei:\n%1").arg(QString::fromLatin1(file)),
                60);
    return 0;
  }
  LinkSendFile(file);
  return 1;
}

namespace {
constexpr long long kPortMax = 65535;
constexpr int kNoticeSeconds = 60;
}  // namespace

int SettingsPortNumber(long long port) {
  return port >= 1 && port <= kPortMax ? static_cast<int>(port) : 0;
}

// Surrounding blanks are dropped and the text is read as decimal: " 8080 " gives 8080, while "0",
// "65536", "-1" and "80a" give 0.
int SettingsPortNumber(const QString& text) {
  bool ok = false;
  const uint port = text.trimmed().toUInt(&ok, 10);
  return ok ? SettingsPortNumber(static_cast<long long>(port)) : 0;
}

void SettingsRefusePort(const QString& what) {
  ShowInfoBox(QObject::tr("Ungültige Portnummer (1-65535): %1").arg(what), kNoticeSeconds);
}

bool SettingsIpv4Address(const QString& text) { return IsIpv4Address(text.toLatin1().constData()); }

bool SettingsHostAddress(const QString& text) {
  return IsIpv4AddressOrHostName(text.toLatin1().constData());
}

void SettingsRefuseAddress(const QString& where, const QString& text) {
  ShowInfoBox(QObject::tr("Ungültige IP Adresse in %1: %2").arg(where, text), kNoticeSeconds);
}
