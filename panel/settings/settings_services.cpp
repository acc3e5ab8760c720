/*
 * Keeps the registered main window and sends page commands through it; also ends a save with
 * either a file transfer or an error box.
 */
#include "settings_services.h"

#include <QObject>
#include <QString>

#include "controls/control_common.h"
#include "shell/base/msgbox.h"

namespace {
CSettings_Main_Services* s_main = nullptr;
}  // namespace

CSettings_Main_Services* SettingsMainServices() { return s_main; }
void SetSettingsMainServices(CSettings_Main_Services* services) { s_main = services; }

// Returns 0 without sending while no window is registered.
int SettingsSendCmd(int id) { return s_main ? s_main->send_link_msg(id, 0, nullptr) : 0; }

int SettingsTransferWritten(bool written, const char* file) {
  if (!written) {
    ShowInfoBox(QObject::tr("Fehler beim Speichern der Datei:\n%1").arg(QString::fromLatin1(file)),
                60);
    return 0;
  }
  ControlTransferFile(file);
  return 1;
}
