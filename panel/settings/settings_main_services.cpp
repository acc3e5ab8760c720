#include "settings_main_services.h"

#include <QObject>
#include <QString>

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
