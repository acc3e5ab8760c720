// What the settings container and its pages need from the main window
// beyond the services of shell/base/main_services.h,
// controls/control_services.h and the link port (shell/base/link_port.h,
// included here), as one small interface: the main window
// implements it and registers itself when it is built; tests register a
// fake. Also the pages' common end of a save.
//
// GUI thread only.
#pragma once

#include "shell/base/link_port.h"

class QString;

class CSettings_Main_Services {
 public:
  virtual ~CSettings_Main_Services() = default;
  // Restarts the main window's countdown to the automatic user switch.
  virtual void set_user_switch_countdown(int seconds) = 0;
  // Whether the link to the daemon is connected.
  virtual bool link_connected() = 0;
  // Points the link at IpAdressServer and ServerPort as CConfig holds them
  // now and drops the connection; the link connects again there.
  virtual void relink() = 0;
  // Takes the server password as CConfig holds it now for the link's next
  // logons, as a network file that arrives does: a panel that saved a new
  // password logs on with it.
  virtual void update_link_password() = 0;
};

// The registered main window; null before one is registered.
CSettings_Main_Services* SettingsMainServices();
// Registers the main window (nullptr unregisters it). Not owned.
void SetSettingsMainServices(CSettings_Main_Services* services);

// The end of a page's save: when the page's file was written, sends it to
// the daemon (TransferFile) and returns 1, also when the daemon cannot take
// it now (the link port tells the installer and sends it once the link is
// back); when it was not written, reports "Fehler beim Speichern der
// Datei:\n<file>" (60 s), sends nothing and returns 0.
int SettingsTransferWritten(bool written, const char* file);

// A port as a page takes it: a number from 1 to 65535; anything else gives 0.
int SettingsPortNumber(long long port);
int SettingsPortNumber(const QString& text);
// Tells the installer that a save was refused for a port:
// "Ungültige Portnummer (1-65535): <what>" (60 s).
void SettingsRefusePort(const QString& what);
// Whether text is an IPv4 address as the daemon takes one: four numbers
// 0..255 joined by dots, never a short form ("192.168.1").
bool SettingsIpv4Address(const QString& text);
// Whether text is a device address where the daemon looks names up: such an
// address or a host name.
bool SettingsHostAddress(const QString& text);
// Tells the installer that a save was refused for an address:
// "Ungültige IP Adresse in <where>: <text>" (60 s).
void SettingsRefuseAddress(const QString& where, const QString& text);
