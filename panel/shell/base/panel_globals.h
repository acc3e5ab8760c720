// Process-wide objects and flags of the panel program beyond those of
// shell_globals.h: the translation table, the time programs, the mode
// flags set by the command line and the texts kept from the daemon's
// answers. The link client belongs to the main window's layer
// (shell/link_hooks.h). GUI thread only.
#pragma once

#include <QString>
#include <atomic>

#include "timer_program.h"

class CLanguage;
class CQTranslator;

// The translation table and the translator that asks it.
extern CLanguage g_language;
extern CQTranslator* g_translator;
// The 32 time programs and their previous channel states.
extern TimerTable g_timers;
extern TimerTable g_timers_prev;

// "--testmode": special screens are refused and quitting asks nothing.
extern bool g_test_mode;
// The server address was "127.0.0.1" or "localhost" when the main window
// was created.
extern bool g_server_is_local;

// True from the end of the first show until quitting: messages and
// telegrams are dropped outside it.
extern bool g_main_ready;
// Seconds until the delayed file-system sync after received files; 0 = none.
extern int g_sync_countdown;

// Texts of the daemon's answers: platform (lower case), version and build
// date of MSG_VERSION, configuration directory of MSG_CONFIG_NAME (lower
// case).
extern QString g_server_platform;
extern QString g_server_version;
extern QString g_server_date;
extern QString g_server_config;
