// The two ways a device settings page reaches the daemon beyond its file:
// a message on the panel's link, and the end of a save (the written file
// sent, or the failure to write it reported).
//
// GUI thread only.
#pragma once

#include <cstdint>

// Sends one message on the panel's link (nothing without a main window or
// an unconnected link); 1 when it went out.
int DevicePageSendMsg(int id, uint32_t size = 0, const void* payload = nullptr);

// When file was written, sends it to the daemon (TransferFile) and returns
// 1; when it was not, reports "Fehler beim Speichern der Datei:\n<file>"
// (closing after 60 s), sends nothing and returns 0.
int DevicePageSaved(bool written, const char* file);
