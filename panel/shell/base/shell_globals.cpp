/*
 * Defines the shell's shared state; pointers, counters and flags start null, zero or false.
 */
#include "shell_globals.h"

CConfig g_config;
QDlg_Progress* g_dlg_progress = nullptr;
QMessageBox* g_msgbox = nullptr;
int g_msgbox_seconds = 0;
int g_screensaver_countdown = 0;
bool g_keyboard_open = false;
bool g_cmdline_override = false;
StoredSettings g_stored_settings;
