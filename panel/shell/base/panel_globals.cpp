#include "panel_globals.h"

#include "language.h"

CNetwork_Client g_client;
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

namespace {
CNetwork_Client* s_link = nullptr;
}  // namespace

CNetwork_Client& PanelLink() { return s_link ? *s_link : g_client; }
void SetPanelLink(CNetwork_Client* client) { s_link = client; }
