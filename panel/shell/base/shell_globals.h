// Process-wide objects and flags of the panel shell. All of them belong to
// the GUI thread; none is locked.
#pragma once

#include "config.h"

class QDlg_Progress;
class QMessageBox;

// The panel's configuration object (settings, users, data points).
extern CConfig g_config;

// The one global progress dialog; created by the main window, null before.
extern QDlg_Progress* g_dlg_progress;

// Box of the last ShowInfoBox (null when none) and the seconds left before
// InfoBoxTick closes it (0 = no automatic close).
extern QMessageBox* g_msgbox;
extern int g_msgbox_seconds;

// Seconds of inactivity left before the screensaver shows; 0 pauses it.
extern int g_screensaver_countdown;

// True exactly while an on-screen keyboard runs.
extern bool g_keyboard_open;

// Set by the program entry when a command-line option overrode the main
// settings; then neither the start dialog's caller nor a logon rewrites
// quarzel.ini.
extern bool g_cmdline_override;

// The settings this run took from its command line instead of its files,
// with the values the files hold: the visualisation page shows and saves
// what is stored, while the run keeps the options. Set by the program
// entry; the page keeps it up to date when it saves.
struct StoredSettings {
  bool main_overridden = false;   // a main setting of quarzel.ini
  _main_settings main;            // quarzel.ini as the file holds it
  bool login_overridden = false;  // ShowLoginScreen of quarzel_system.ini
  int32_t login = 0;              // as the file holds it
};
extern StoredSettings g_stored_settings;
