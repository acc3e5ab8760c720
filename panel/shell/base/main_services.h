// What the shell's dialogs and helpers need from the main window. The main
// window implements this interface and registers itself with
// SetMainServices when it is built; tests register a fake.
#pragma once

#include <QColor>

class QWidget;

// Special screens (page numbers that are never user pages), for set_page.
constexpr int PAGE_CLEAN_SCREEN = 245;
constexpr int PAGE_SETTINGS = 246;
constexpr int PAGE_NONE = 247;
constexpr int PAGE_SCRIPT = 248;
constexpr int PAGE_LOGIC = 249;
constexpr int PAGE_SYSTEM = 250;
constexpr int PAGE_LOGGER = 251;
constexpr int PAGE_TIMERS = 252;
constexpr int PAGE_SCENES = 253;
constexpr int PAGE_LOGON = 254;
constexpr int PAGE_QUIT = 255;

class CMainWindow_Services {
 public:
  virtual ~CMainWindow_Services() = default;

  // The main window: parent of every question, notice and keyboard.
  virtual QWidget* main_widget() = 0;
  // Hides the screensaver dialog (gives it the arrow cursor first).
  virtual void hide_screensaver() = 0;
  // Refreshes the top bar's user button and window buttons.
  virtual void update_top_bar_buttons() = 0;
  // Switches the visible page (user pages and special screens): the
  // installer's page change, which first leaves the editors shown
  // (unsaved_edits.h).
  virtual void set_page(int page) = 0;
  // The same for a switch the panel makes by itself (a telegram): no
  // question; an editor left so keeps its edits.
  virtual void switch_page(int page) { set_page(page); }
  // Style colours of section GlobalStyle of quarzel_style.ini.
  virtual QColor global_bg_color() = 0;
  virtual QColor global_font_color() = 0;
};

// The registered main window; null before one is registered.
CMainWindow_Services* MainServices();
// Registers the main window (nullptr unregisters it).
void SetMainServices(CMainWindow_Services* services);

// Parent for modal boxes: the main window's widget, or null without one.
QWidget* MainWidget();
// Pauses the screensaver countdown and hides the screensaver, as every
// question, notice and keyboard does before it opens.
void PauseScreensaver();
// Restarts the screensaver countdown from ScreensaverSeconds.
void RestartScreensaverCountdown();
