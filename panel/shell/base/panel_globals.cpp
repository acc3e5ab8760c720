/*
 * Defines the panel's shared state with its start values: no translator, each flag off, no sync
 * pending.
 */
#include "panel_globals.h"

#include "language.h"

CLanguage g_language;
CQTranslator* g_translator = nullptr;
TimerTable g_timers;
TimerTable g_timers_prev;
bool g_test_mode = false;
bool g_server_is_local = false;
bool g_main_ready = false;
int g_sync_countdown = 0;
QString g_server_platform;
QString g_server_version;
QString g_server_date;
QString g_server_config;
