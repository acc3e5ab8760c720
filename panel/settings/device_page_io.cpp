/*
 * Hands a settings page's messages to the main window and, at the end of a save, either starts the
 * transfer of the file or tells the user that writing it failed.
 */
#include "device_page_io.h"

#include <QObject>
#include <QString>

#include "controls/control_common.h"
#include "datapoints/datapoints_services.h"
#include "shell/base/msgbox.h"

int DevicePageSendMsg(int id, uint32_t size, const void* payload) {
  CDatapoints_Main_Services* main = DatapointsMainServices();
  return main != nullptr ? main->send_link_msg(id, size, payload) : 0;
}

int DevicePageSaved(bool written, const char* file) {
  if (!written) {
    ShowInfoBox(QObject::tr("Fehler beim Speichern der Datei:\n%1").arg(QString::fromLatin1(file)),
                60);
    return 0;
  }
  ControlTransferFile(file);
  return 1;
}
