// CQFrame_Sys_Settings: the full-screen page that holds the settings pages
// as the tabs of one tab widget, shows under the tabs a strip of status
// lamps that tell which parts of the daemon run. The system menu builds it
// on first use and shows and hides it.
//
// The pages are rows of one table (sys_settings.cpp, kPages): caption,
// page-menu text, place in the order of messages and the page class.
// Each page is created with the container and builds its widgets when its
// tab is first displayed (CQFrame_Sys_Settings_Base).
//
// Leaving a page that holds unsaved edits asks the one question of leaving
// an editor (shell/base/unsaved_edits.h): another tab, "Zurück" (every
// page), the program's end and a page change of the main window. A save
// that fails keeps the installer on the page. A tab whose page keeps edits
// (left without the question, by an automatic page change) shows " *"
// after its caption.
//
// GUI thread only.
#pragma once

#include <vector>

#include "shell/base/fkey_frame.h"
#include "shell/base/link_port.h"

class CQFrame_Sys_Settings_Base;
class QLabel;
class QTabWidget;
class QTimerEvent;

class CQFrame_Sys_Settings : public CQFrame_FKey {
  Q_OBJECT

 public:
  static constexpr int kLampCount = 16;
  static constexpr int kStatusIntervalMs = 5000;

  explicit CQFrame_Sys_Settings(QWidget* parent);
  ~CQFrame_Sys_Settings() override;

  void ShowDlg();
  void HideDlg();
  void OnFKey(int index) override;

  // All lamps red, then asks the daemon (AskStatus).
  void RequestStatus();
  // MSG_SERVICE_STATUS to the daemon, and behind it MSG_KEEP_ALIVE, whose
  // answer follows the status answer: then every lamp the answer did not
  // hold goes red, so a lamp shows the last status answer.
  void AskStatus();
  // The page menu at the mouse cursor; a choice makes its tab current.
  void ShowPageMenu();
  // Makes the tab of page-menu entry data current (the menu's action).
  void SelectPage(int data);
  // Leaves every page (the container's "Zurück"): false when the
  // installer stays, a save failed.
  bool LeavePages();
  // The page shown by tab index has been left for another tab.
  void OnTabChanged(int index);
  // Every tab's caption, with " *" for a page that keeps unsaved edits.
  void UpdateMarks();

  // The page of class Page; null when the container has none.
  template <class Page>
  Page* page() const {
    for (CQFrame_Sys_Settings_Base* p : m_pages) {
      if (auto* typed = dynamic_cast<Page*>(p)) return typed;
    }
    return nullptr;
  }

  QTabWidget* m_tab;
  // In the order of the page table (tab order).
  std::vector<CQFrame_Sys_Settings_Base*> m_pages;
  QLabel* m_lamp[kLampCount] = {};
  int m_status_timer = 0;
  CLinkSubscription m_link;
  // A status answer is being awaited, and the lamps it held so far.
  bool m_status_asked = false;
  bool m_lamp_answered[kLampCount] = {};
  // The tab shown, and the return to it after a failed save.
  int m_shown_tab = -1;
  bool m_returning = false;

 protected:
  void timerEvent(QTimerEvent* event) override;
};

// The one container; null before it is built.
extern CQFrame_Sys_Settings* g_sys_settings;
