// CDlg_Quarzel_Main: the one main window of the panel. It owns the user
// pages (one page widget per page number 0..MaxDlg-1), the top bar, the
// debug and screensaver windows; it switches pages under the current
// user's rights, opens the special screens, receives every daemon message
// (handed over from the link's reader thread, see link_hooks.h)
// and runs the periodic work: page ticks (100 ms), link watchdog,
// countdowns and status request (1 s) and keep-alive (5 s).
//
// GUI thread only. g_dlg_main points at the instance while it exists.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QPoint>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <vector>

#include "burst_merge.h"

#include "controls/control_services.h"
#include "editor/editor_services.h"
#include "eib_telegram.h"
#include "msg_ids.h"
#include "received_files.h"
#include "send_path.h"
#include "settings/settings_main_services.h"
#include "shell/base/link_port.h"
#include "shell/base/main_services.h"
#include "visu/page_address_index.h"
#include "visu/visu_page_services.h"
#include "visu/visu_services.h"

class QTimer;
class CDlg_Quarzel_Main_Dbg;
class CDlg_Quarzel_Main_Screensaver;
class CQFrame_Eib_Control_Container;
class CQFrame_Menue_Top;
class CQFrame_Sys_Main;

// Number of page files requested when pages are fetched from the daemon.
constexpr int DOWNLOAD_PAGE_FILES = 255;
// The period of the page tick (CQFrame_Eib_Control_Container::on_timer).
constexpr int PAGE_TICK_MS = 100;

class CDlg_Quarzel_Main : public QDialog,
                          public CMainWindow_Services,
                          public CVisu_Main_Services,
                          public CPage_Main_Services,
                          public CControl_Main_Services,
                          public CPage_Editor_Main_Services,
                          public CSettings_Main_Services,
                          public CLinkPort {
  Q_OBJECT
 public:
  explicit CDlg_Quarzel_Main(QWidget* parent = nullptr);
  ~CDlg_Quarzel_Main() override;

  // First call: style, automatic user, pages, logon, placement, ready,
  // page 0. Later calls show and place the window again.
  void ShowMainWindow();
  // Loads every page file, then rebuilds the menu controls of every page.
  void CreateUserDialogs();
  // Switches to user page `page` or opens special screen 245..255; first
  // the editors shown are left (LeaveShownEditors), and the page stays
  // when the installer stays.
  void SetPage(int page);
  // The same without leaving the editors: an automatic switch (user or
  // page timer), after which a settings page keeps and marks its edits.
  void SwitchPage(int page);
  // Time programs page on program index/8, channel index%8.
  void OnButtonLeft_Clock(int index, QObject* caller);
  // Ends the program (asks first outside test and edit mode).
  void Quit();
  void LoadStyle();
  void SaveStyle();
  // Stored values of every data point to one page (all pages when page < 0).
  void SendUnitValues(int page);
  // One daemon message (GUI thread): handled here first, then dispatched
  // to the subscriptions (telegrams to the pages' address index instead).
  void OnLinkMsg(int id, uint32_t size, const char* data);
  // The ids the window handles itself (its message table); every other id
  // is only handed on.
  static std::vector<int> HandledMessageIds();

  // Page reloads the daemon's messages ask for (MSG_RELOAD, received page
  // files and backgrounds) are merged: a burst runs as one reload once it
  // pauses for kReloadQuietMs, or kReloadMaxWaitMs after its first request
  // while it goes on, and never while a modal dialog is open (its opener
  // may be a control the reload deletes).
  static constexpr int64_t kReloadQuietMs = 100;
  // How often a reload waiting for the user's hand looks again.
  static constexpr int64_t kReloadHandPollMs = 100;
  static constexpr int64_t kReloadMaxWaitMs = 2000;
  bool reload_pending() const { return m_reload_merge.pending(); }

  CQFrame_Menue_Top* top_bar() const { return m_menu_top; }
  CQFrame_Sys_Main* sys_main() const { return m_sys_main; }
  CDlg_Quarzel_Main_Dbg* debug_window() const { return m_dlg_dbg; }
  CDlg_Quarzel_Main_Screensaver* screensaver() const { return m_dlg_screensaver; }
  const std::vector<CQFrame_Eib_Control_Container*>& pages() const { return m_pages; }
  // The page widget of a user page, null outside 0..MaxDlg-1.
  CQFrame_Eib_Control_Container* page(int n) const;
  // Number of the visible user page, -1 when none is visible.
  int visible_page() const;
  // Caption of a page with every "\n" (backslash, n) shown as a blank.
  QString page_caption(int n) const;
  // The page holds at least one control.
  bool page_has_controls(int n) const;

  // The user's right to see / operate user page n (users 1..7 on pages
  // 0..15 per the users file; everybody else always).
  static bool MayShowPage(int user, int page);
  static bool MayOperatePage(int user, int page);

  // --- CMainWindow_Services ---
  QWidget* main_widget() override { return this; }
  void hide_screensaver() override;
  void update_top_bar_buttons() override;
  void set_page(int page) override { SetPage(page); }
  void switch_page(int page) override { SwitchPage(page); }
  QColor global_bg_color() override;
  QColor global_font_color() override;
  // --- CVisu_Main_Services ---
  void reset_screensaver() override;
  bool page_visible(int page) override;
  // --- CPage_Main_Services ---
  void send_unit_values(int page) override { SendUnitValues(page); }
  int top_bar_height() override;
  void set_top_bar_style(const QColor& bg, const QColor& font) override;
  void set_top_bar_caption(const QString& caption) override { SetCaption(caption); }
  void wake_page_tick() override;
  // --- CControl_Main_Services ---
  void open_timer_screen(int index, QObject* caller) override { OnButtonLeft_Clock(index, caller); }
  // --- CLinkPort ---
  int send(int id, uint32_t size, const void* payload) override;
  int send_file(const char* name) override;
  int remove_file(const char* name) override;
  // --- CPage_Editor_Main_Services ---
  QWidget* create_unit_table(QWidget* parent,
                             std::function<void(const QString&)> on_selected) override;
  void reload_unit_table(QWidget* table) override;
  int exec_unit_editor(QWidget* parent) override;
  void swap_pages(int a, int b) override;
  // --- CSettings_Main_Services ---
  void set_user_switch_countdown(int seconds) override { m_auto_user_countdown = seconds; }
  bool link_connected() override;
  void relink() override;
  void update_link_password() override;
  // Points the link at the server CConfig names now (relink at once).
  void relink_now();

  // Style values of quarzel_style.ini, section GlobalStyle.
  QString m_global_font_name;
  int32_t m_global_font_size = 14;
  int32_t m_global_font_weight = 100;
  uint32_t m_global_font_color = 16777215;
  uint32_t m_global_bg_color = 1973790;

  // Countdowns (seconds) and link state; public for the top bar, the
  // message handling and tests.
  int32_t m_auto_user_countdown = 0;
  int32_t m_link_idle_seconds = 0;
  int32_t m_status_request_countdown = 0;
  bool m_config_loaded = false;
  bool m_config_switch_asked = false;
  // This window asked the daemon to switch to the panel's configuration
  // and waits for its answer (700 or 701).
  bool m_config_select_asked = false;
  uint32_t m_rx_bytes_seen = 0;
  QStringList m_download_list;
  bool m_download_running = false;
  // What is taken of the files the daemon sends.
  CReceivedFileBudget m_received_files;
  int32_t m_auto_page_countdown = 0;
  int32_t m_autosave_countdown = 0;
  // Files saved while the daemon could not take them; sent again once the
  // daemon took the panel's logon. A daemon's copy it lets go is taken as
  // every file that comes.
  // A relink waits for the daemon's answer to the network file sent on
  // this link: it moves once the file is stored, and not when the daemon
  // keeps its own (a port another program holds).
  bool m_relink_when_stored = false;
  CUnsentFiles m_unsent_files{this, [this](const QByteArray& payload) {
                                OnLinkMsg(MSG_FILE, static_cast<uint32_t>(payload.size()),
                                          payload.constData());
                              }};

  // One pass of the work of the 1000 ms timer (tests call it directly).
  void OnSecondTick();
  // The 100 ms page tick. It stops after a tick that left no page anything
  // to do and runs again when a page wakes it (wake_page_tick).
  void OnPageTick();
  bool page_tick_running() const { return m_timer_page != 0; }
  // The 5 s keep-alive.
  void OnKeepAliveTick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 public:
  void accept() override { Quit(); }
  void reject() override { Quit(); }

 private:
  // Takes the messages waiting in the link's socket (or read ahead) and
  // handles them; in a stream, lets the socket rest for the batch interval.
  void TakeLinkRead();
  // Page widgets (the only place that builds, places and deletes them).
  void CreatePages();
  void DeletePages();
  void PlacePages(int x, int y, int width, int height);

  // Special screens (page 245..255).
  void OpenSpecialScreen(int page);
  void RunCleanScreen();
  void RefuseInTestMode();
  void RefuseMissingScreen();
  void HideAllPages();
  void SetCaption(const QString& text);

  // Message handling (main_window_messages.cpp): the table of the ids the
  // window handles; a handler's false keeps the message from the
  // subscriptions.
  using MessageHandler = bool (*)(CDlg_Quarzel_Main& window, uint32_t size, const char* data);
  struct MessageRow {
    int id;
    MessageHandler handle;
  };
  static const MessageRow kMessageRows[];
  static bool OnRequestDone(CDlg_Quarzel_Main& window, uint32_t size, const char* data);
  static bool OnPageCount(CDlg_Quarzel_Main& window, uint32_t size, const char* data);
  static bool OnDiskSpace(CDlg_Quarzel_Main& window, uint32_t size, const char* data);
  void OnPasswordOk();
  // size and data: the refusal's payload (a reason, or empty).
  void OnPasswordRequired(uint32_t size, const char* data);
  void OnVersion(const char* data);
  void OnConfigName(const char* data, uint32_t size, bool& hand_on);
  void LoadConfigOnConnect(bool& hand_on);
  // Stores a received file; false (logged) when it is refused.
  bool OnFile(const char* data, uint32_t size);
  void ReloadReceivedFile(const QString& name);
  void TakeDownloadedName(const QString& name);
  // name: the file the daemon does not have (empty when not named).
  void OnFileNotAvailable(const QString& name);
  void OnReload();
  void OnNetvar(const char* data);
  // Merged reloads: page is a page number, or kReloadAllPages for every
  // page (MSG_RELOAD); name is the received file's name for the progress
  // texts.
  static constexpr int kReloadAllPages = -1;
  void RequestPageReload(int page, const QString& name = QString());
  void RequestBackgroundReload(int page, const QString& name);
  void ArmReload();
  void RunMergedReload();
  // A page due for a reload is under the user's hand
  // (CQFrame_Eib_Control_Container::under_hand): the reload waits.
  bool ReloadWaitsForTheHand() const;
  // Builds the page anew from its file, unless the page shows that file.
  void ReloadPage(int page, const QString& name);
  void ReloadBackground(int page, const QString& name);

  CDlg_Quarzel_Main_Screensaver* m_dlg_screensaver = nullptr;
  CDlg_Quarzel_Main_Dbg* m_dlg_dbg = nullptr;
  std::vector<CQFrame_Eib_Control_Container*> m_pages;
  // The pages that take each address, for telegrams.
  CPage_Address_Index m_page_index;
  CQFrame_Menue_Top* m_menu_top = nullptr;
  // The system menu (page 250) with the screens behind it.
  CQFrame_Sys_Main* m_sys_main = nullptr;
  QPoint m_press_pos;
  // Readable while messages another thread handed over wait (LinkWakeFd).
  QSocketNotifier* m_link_wake = nullptr;
  // Readable while the link's socket holds bytes (LinkReadWakeFd); null
  // when the link has its own reader thread.
  QSocketNotifier* m_link_read = nullptr;
  // Takes what was read ahead (a dialog's loop gets no other wake-up).
  QTimer* m_link_read_more = nullptr;
  // Ends the rest of m_link_read in a stream.
  QTimer* m_link_read_resume = nullptr;
  QElapsedTimer m_link_read_clock;
  // When the last messages were taken, or the rest ends (ms of the clock;
  // at first long before its start).
  qint64 m_link_read_ready_ms = -1000000;
  // The merged reloads and what they wait to reload (page -> file name).
  CBurstMerge m_reload_merge{kReloadQuietMs, kReloadMaxWaitMs};
  QTimer* m_reload_timer = nullptr;
  bool m_reload_all = false;
  std::map<int, QString> m_reload_pages;
  std::map<int, QString> m_reload_backgrounds;
  int m_timer_page = 0;
  int m_timer_second = 0;
  int m_timer_keepalive = 0;
};

// The main window; null before it is built and after it is gone. Written
// only by the GUI thread (under LinkPostLock, which the link's reader
// thread takes while it posts to the window). Known to the top layer only:
// everything below reaches the window through the service interfaces it
// implements.
extern CDlg_Quarzel_Main* g_dlg_main;
