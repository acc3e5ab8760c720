/*
 * Holds the registered main window services, which it does not own, and the screensaver countdown;
 * without services MainWidget gives null and PauseScreensaver just zeroes the countdown.
 */
#include "main_services.h"

#include "shell_globals.h"

namespace {
CMainWindow_Services* s_services = nullptr;
}

CMainWindow_Services* MainServices() { return s_services; }

void SetMainServices(CMainWindow_Services* services) { s_services = services; }

QWidget* MainWidget() { return s_services ? s_services->main_widget() : nullptr; }

void PauseScreensaver() {
  g_screensaver_countdown = 0;
  if (s_services) s_services->hide_screensaver();
}

void RestartScreensaverCountdown() { g_screensaver_countdown = g_config.ScreensaverSeconds; }
