// Main window: construction, first show, page loading, style file, timers,
// window handling and quitting.
#include "main_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <thread>
#include <unistd.h>

#include "controls/control_classes.h"
#include "editor/dlg_config_control.h"
#include "ini_file.h"
#include "link_hooks.h"
#include "log.h"
#include "panel_messages.h"
#include "screensaver.h"
#include "settings/sys_main.h"
#include "shell/base/dlg_progress.h"
#include "shell/base/dlg_user_logon.h"
#include "shell/base/msgbox.h"
#include "shell/base/panel_globals.h"
#include "shell/base/panel_resources.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "shell/base/unsaved_edits.h"
#include "top_bar.h"

namespace {

const char* const kStyleFile = "quarzel_style.ini";
// The most received messages handled in one turn of the event loop.
constexpr int kLinkMessagesPerWake = 256;
const char* const kStyleSection = "GlobalStyle";

QRect AvailableDesktop() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QColor ColorOf(uint32_t rgb) { return QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff); }

// This window's page editor; null outside edit mode.
CDlg_Config_Control* PageEditorDialog() {
  if (!g_config.EditMode || g_dlg_config_control == nullptr) return nullptr;
  return PageEditor() == g_dlg_config_control ? g_dlg_config_control : nullptr;
}

// The delayed sync after received configuration files, in the background.
void SyncFileSystem() {
  std::thread([] { ::sync(); }).detach();
}

}  // namespace

CDlg_Quarzel_Main* g_dlg_main = nullptr;

// --- construction ----------------------------------------------------------------

CDlg_Quarzel_Main::CDlg_Quarzel_Main(QWidget* parent) : QDialog(parent, Qt::CustomizeWindowHint) {
  g_dlg_progress = new QDlg_Progress(this);
  g_main_ready = false;
  // Messages another thread handed over, one per wake-up, dropped before
  // the window is ready.
  m_link_wake = new QSocketNotifier(LinkWakeFd(), QSocketNotifier::Read, this);
  connect(m_link_wake, &QSocketNotifier::activated, this, [this] {
    // The messages waiting now, one after the other, a bounded number per
    // wake-up so that painting and timers keep their turn. Each take leaves
    // the counter readable while more wait, so a dialog a message opens
    // goes on taking the following ones in its own loop, in order.
    const QPointer<CDlg_Quarzel_Main> alive(this);
    LinkMessage msg;
    for (int n = 0; n < kLinkMessagesPerWake && alive && TakeLinkMessage(msg); ++n) {
      if (!g_main_ready) continue;
      OnLinkMsg(msg.id, static_cast<uint32_t>(msg.payload.size()),
                msg.payload.empty() ? nullptr : msg.payload.data());
    }
  });
  // The messages in the link's socket, which this thread reads itself.
  if (LinkReadWakeFd() >= 0) {
    m_link_read = new QSocketNotifier(LinkReadWakeFd(), QSocketNotifier::Read, this);
    connect(m_link_read, &QSocketNotifier::activated, this, &CDlg_Quarzel_Main::TakeLinkRead);
    m_link_read_more = new QTimer(this);
    m_link_read_more->setSingleShot(true);
    m_link_read_more->setInterval(0);
    connect(m_link_read_more, &QTimer::timeout, this, &CDlg_Quarzel_Main::TakeLinkRead);
    m_link_read_resume = new QTimer(this);
    m_link_read_resume->setSingleShot(true);
    m_link_read_resume->setInterval(kLinkBatchIntervalMs);
    connect(m_link_read_resume, &QTimer::timeout, this, [this] {
      m_link_read->setEnabled(true);
      TakeLinkRead();
    });
    m_link_read_clock.start();
  }
  m_reload_timer = new QTimer(this);
  m_reload_timer->setSingleShot(true);
  connect(m_reload_timer, &QTimer::timeout, this, &CDlg_Quarzel_Main::RunMergedReload);
  {
    std::lock_guard<std::mutex> lock(LinkPostLock());
    g_dlg_main = this;
  }
  UpdateLinkPassword();
  SetMainServices(this);
  SetVisuMainServices(this);
  SetPageMainServices(this);
  SetControlMainServices(this);
  SetPageEditorMainServices(this);
  SetSettingsMainServices(this);
  SetLinkPort(this);
  SetControlFactory(&PanelControlClasses());
  InitPanelResources();

  ProgressShow(0, 21, QString(), QString());
  _system_config& sys = g_config.m_system_config;
  m_auto_user_countdown = 0;
  m_auto_page_countdown = sys.AutoSwitchPageTime;
  m_autosave_countdown = g_config.AutosaveSec;
  const QRect desktop = AvailableDesktop();
  if (desktop.width() < sys.ScreenWidth) sys.ScreenWidth = desktop.width();
  if (desktop.height() < sys.ScreenHeight) sys.ScreenHeight = desktop.height();
  ProgressStep();

  m_menu_top = new CQFrame_Menue_Top(this);
  m_menu_top->setFrameStyle(QFrame::Box | QFrame::Plain);
  m_menu_top->update_buttons();
  ProgressStep();

  ProgressSetTexts("Init Application", QString());
  write_log("Init Dialog m_dlg_sys\n");
  ProgressSetText1("Init Dialog System");
  m_sys_main = new CQFrame_Sys_Main(this);
  m_sys_main->HideDlg();
  // Whichever way the system menu comes back (page 250, or "Zurück" of one
  // of its pages), the caption names it.
  m_sys_main->installEventFilter(this);
  ProgressStep();

  if (g_config.EditMode) {
    write_log("edit mode is on\n");
    // Before any page widget: each connects to the editor when it is built.
    g_dlg_config_control = new CDlg_Config_Control(this);
    SetPageEditor(g_dlg_config_control);
    ProgressStep();
  }

  m_dlg_dbg = new CDlg_Quarzel_Main_Dbg(this);
  m_dlg_dbg->hide();
  m_dlg_screensaver = new CDlg_Quarzel_Main_Screensaver(this);
  HideScreensaver(m_dlg_screensaver);
  ProgressStep();

  CreatePages();

  setWindowIcon(MainIcon());
  ProgressHide();

  // The pages may have woken the tick already while they were built.
  wake_page_tick();
  m_timer_second = startTimer(Prompt()->timer_ms(1000));
  m_timer_keepalive = startTimer(Prompt()->timer_ms(5000));
  setWindowTitle(QString("Quarzel - %1").arg(QString::fromLatin1(g_config.PathConfig)));
}

CDlg_Quarzel_Main::~CDlg_Quarzel_Main() {
  g_main_ready = false;
  {
    std::lock_guard<std::mutex> lock(LinkPostLock());
    g_dlg_main = nullptr;
    DropLinkMessagesLocked();
  }
  if (MainServices() == this) SetMainServices(nullptr);
  if (VisuMainServices() == this) SetVisuMainServices(nullptr);
  if (PageMainServices() == this) SetPageMainServices(nullptr);
  if (ControlMainServices() == this) SetControlMainServices(nullptr);
  if (PageEditorMainServices() == this) SetPageEditorMainServices(nullptr);
  if (SettingsMainServices() == this) SetSettingsMainServices(nullptr);
  if (LinkPort() == this) SetLinkPort(nullptr);
  DeletePages();
  g_dlg_progress = nullptr;
  delete g_msgbox;
  g_msgbox = nullptr;
  g_msgbox_seconds = 0;
}

void CDlg_Quarzel_Main::TakeLinkRead() {
  // The messages waiting now, one after the other, a bounded number per
  // wake-up so that painting and timers keep their turn; dropped before
  // the window is ready.
  const QPointer<CDlg_Quarzel_Main> alive(this);
  LinkMessage msg;
  bool taken = false;
  for (int n = 0; n < kLinkMessagesPerWake && TakeLinkReadMessage(msg); ++n) {
    taken = true;
    // One that was read ahead with this one wakes no notifier: should this
    // one open a dialog, its loop takes the next through the timer.
    if (LinkReadAhead() && !m_link_read_more->isActive()) m_link_read_more->start();
    if (g_main_ready) {
      OnLinkMsg(msg.id, static_cast<uint32_t>(msg.payload.size()),
                msg.payload.empty() ? nullptr : msg.payload.data());
    }
    if (!alive) return;
    // What comes next wakes the socket's notifier: no read to find nothing.
    if (!LinkReadAhead()) break;
  }
  if (!taken) return;
  // Messages within the batch interval of the last ones are a stream: the
  // socket rests for the interval, and what arrived meanwhile is taken in
  // one go. After a quiet spell the next message is taken at once.
  const qint64 now = m_link_read_clock.elapsed();
  if (now - m_link_read_ready_ms < kLinkBatchIntervalMs && m_link_read->isEnabled()) {
    m_link_read->setEnabled(false);
    m_link_read_resume->start();
    m_link_read_ready_ms = now + kLinkBatchIntervalMs;
  } else if (m_link_read->isEnabled()) {
    m_link_read_ready_ms = now;
  }
}

// --- first show ------------------------------------------------------------------

void CDlg_Quarzel_Main::ShowMainWindow() {
  const _system_config& sys = g_config.m_system_config;
  if (g_main_ready) {
    show();
    ShowWindowNormal(this);
    return;
  }
  LoadStyle();
  m_menu_top->set_style(global_bg_color(), global_font_color());
  if (sys.AutoSwitchUser && !g_config.EditMode) {
    m_auto_user_countdown = sys.AutoSwitchUserTime;
    g_config.User = sys.AutoSwitchUserNum;
    m_menu_top->update_buttons();
  }
  CreateUserDialogs();
  if (sys.ShowLoginScreen) {
    write_log("show login dialog\n");
    for (;;) {
      CDlg_Config_User_Logon logon(this);
      if (logon.exec_dialog() == 1) break;
      write_log("wrong login\n");
    }
  }

  const QRect desktop = AvailableDesktop();
  if (!g_config.ShowFullScreen || g_config.EditMode) {
    setGeometry(desktop.width() / 2 - sys.ScreenWidth / 2,
                desktop.height() / 2 - sys.ScreenHeight / 2, sys.ScreenWidth, sys.ScreenHeight);
  } else {
    move(0, 0);
    setGeometry(0, 0, sys.ScreenWidth, sys.ScreenHeight);
  }
  if (x() < 0 || y() < 0) move(0, 0);
  show();
  ShowWindowNormal(this);
  QCursor::setPos(sys.ScreenWidth - 10, 20);

  write_log("-- show --\n");
  g_main_ready = true;
  SetPage(0);
  if (g_config.m_eibd_config.UseLoopBackTest) {
    ShowInfoBox(tr("Vorsicht: EIB Simulation ist aktiviert!"), 5);
  }
  g_screensaver_countdown = g_config.ScreensaverSeconds;
}

// --- style file -------------------------------------------------------------------

void CDlg_Quarzel_Main::LoadStyle() {
  CIniFile ini(g_config.BaseDir, g_config.PathConfig, kStyleFile);
  m_global_font_name =
      QString::fromLatin1(ini.GetString(kStyleSection, "GlobalFontName", "SansSerif").c_str());
  m_global_font_size = ini.GetInt(kStyleSection, "GlobalFontSize", 14);
  m_global_font_weight = ini.GetInt(kStyleSection, "GlobalFontWeight", 100);
  m_global_font_color = ini.GetULong(kStyleSection, "GlobalFontColor", 16777215);
  m_global_bg_color = ini.GetULong(kStyleSection, "GlobalBgColor", 1973790);
}

void CDlg_Quarzel_Main::SaveStyle() {
  CIniFile ini(g_config.BaseDir, g_config.PathConfig, kStyleFile);
  ini.PutString(kStyleSection, "GlobalFontName", m_global_font_name.toLatin1().constData());
  ini.PutInt(kStyleSection, "GlobalFontSize", m_global_font_size);
  ini.PutInt(kStyleSection, "GlobalFontWeight", m_global_font_weight);
  ini.PutULong(kStyleSection, "GlobalFontColor", m_global_font_color);
  ini.PutULong(kStyleSection, "GlobalBgColor", m_global_bg_color);
  if (!ini.Write()) write_log("CDlg_Quarzel_Main::SaveStyle - cannot write %s\n", kStyleFile);
}

QColor CDlg_Quarzel_Main::global_bg_color() { return ColorOf(m_global_bg_color); }
QColor CDlg_Quarzel_Main::global_font_color() { return ColorOf(m_global_font_color); }

void CDlg_Quarzel_Main::hide_screensaver() { HideScreensaver(m_dlg_screensaver); }
void CDlg_Quarzel_Main::update_top_bar_buttons() { m_menu_top->update_buttons(); }
void CDlg_Quarzel_Main::reset_screensaver() { ResetScreensaver(); }

// --- timers --------------------------------------------------------------------------

void CDlg_Quarzel_Main::timerEvent(QTimerEvent* event) {
  QDialog::timerEvent(event);
  if (event->timerId() == m_timer_page) {
    OnPageTick();
  } else if (event->timerId() == m_timer_second) {
    OnSecondTick();
  } else if (event->timerId() == m_timer_keepalive) {
    OnKeepAliveTick();
  }
}

void CDlg_Quarzel_Main::OnKeepAliveTick() { PanelLink().send_cmd(MSG_KEEP_ALIVE); }

void CDlg_Quarzel_Main::OnSecondTick() {
  const _system_config& sys = g_config.m_system_config;

  // Link watchdog.
  const uint32_t rx = LinkRxBytes();
  if (rx != m_rx_bytes_seen) {
    m_rx_bytes_seen = rx;
    m_link_idle_seconds = 1;
  } else if (m_link_idle_seconds++ > 600) {
    write_log("Connection lost\n");
    if (PanelLink().is_connected()) {
      PanelLink().disconnect();
      PanelLink().start();
    }
    m_link_idle_seconds = 0;
  }

  InfoBoxTick();

  if (g_screensaver_countdown > 0 && --g_screensaver_countdown == 0 &&
      !m_dlg_screensaver->isVisible()) {
    m_dlg_screensaver->ShowFullScreen();
    g_screensaver_countdown = g_config.ScreensaverSeconds;
  }

  if (g_sync_countdown > 0 && --g_sync_countdown == 0) {
    write_log("Syncing filesystem...\n");
    SyncFileSystem();
  }

  if (m_status_request_countdown > 0 && m_download_list.isEmpty() &&
      --m_status_request_countdown == 0) {
    if (!g_server_is_local) ProgressShow(15, 50, "Request Status Update...", QString());
    PanelLink().send_cmd(MSG_STATUS_UPDATE);
  }

  if (sys.AutoSwitchUser && !g_config.EditMode && m_auto_user_countdown > 0 &&
      --m_auto_user_countdown == 0) {
    if (g_config.User != sys.AutoSwitchUserNum) {
      g_config.User = sys.AutoSwitchUserNum;
      m_menu_top->update_buttons();
      SwitchPage(0);
    }
    m_auto_user_countdown = std::max(sys.AutoSwitchUserTime, 60);
  }

  if (sys.ChangePage > 0 && !g_config.EditMode &&
      (m_auto_page_countdown <= 0 || --m_auto_page_countdown == 0)) {
    SwitchPage(sys.ChangePage - 1);
    m_auto_page_countdown = std::max(sys.AutoSwitchPageTime, 60);
  }

  if (g_config.AutosaveSec > 0 && g_config.EditMode &&
      (m_autosave_countdown == 0 || --m_autosave_countdown == 0)) {
    if (QApplication::activeModalWidget() != nullptr) {
      // A dialog may be editing a control: save once it is closed.
      m_autosave_countdown = 1;
    } else {
      if (CDlg_Config_Control* editor = PageEditorDialog()) editor->autosave();
      m_autosave_countdown = g_config.AutosaveSec;
    }
  }

  if (m_dlg_dbg->isVisible()) {
    m_dlg_dbg->setWindowTitle(QString("RX: %1, TX: %2").arg(LinkRxBytes()).arg(LinkTxBytes()));
  }
}

// --- quitting ----------------------------------------------------------------------------

void CDlg_Quarzel_Main::Quit() {
  if (!g_config.EditMode && !g_test_mode &&
      AskYesNo(tr("Programm wirklich beenden?")) != QMessageBox::Yes) {
    return;
  }
  // The end leaves every editor that holds edits (the page editor in edit
  // mode, a settings page, the logic editor, ...): asked once, saved on
  // Yes. A save that failed (the editor has said so) keeps the program
  // open, so the edit is not lost with it.
  if (!LeaveAllEditors()) {
    write_log("not quitting: edits could not be saved\n");
    return;
  }
  g_main_ready = false;
  PanelLink().send_cmd(MSG_LOGIC_DEBUG_DISABLE);
  PanelLink().send_cmd(MSG_TRACE_SVR_DISABLE);
  PanelLink().close();
  QDialog::done(0);
  // Only a running loop is ended: quitting before one runs would make the
  // next loop return at once.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::quit();
}

// --- window handling -----------------------------------------------------------------------

bool CDlg_Quarzel_Main::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_sys_main && event->type() == QEvent::Show) SetCaption(tr("System"));
  return false;
}

void CDlg_Quarzel_Main::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  SetGeometryMinHeight(m_menu_top, 0, 0, width());
  m_menu_top->show_bar();
  PlacePages(0, m_menu_top->minimumHeight(), width(), height() - m_menu_top->minimumHeight());
  m_sys_main->SetGeometry(0, m_menu_top->minimumHeight(), width(),
                          height() - m_menu_top->minimumHeight());
}

void CDlg_Quarzel_Main::mousePressEvent(QMouseEvent* event) { m_press_pos = event->pos(); }

void CDlg_Quarzel_Main::mouseReleaseEvent(QMouseEvent*) { m_press_pos = QPoint(0, 0); }

void CDlg_Quarzel_Main::mouseMoveEvent(QMouseEvent* event) {
  QDialog::mouseMoveEvent(event);
  if (g_config.ShowFullScreen || m_press_pos.isNull()) return;
  move(mapToGlobal(event->pos() - m_press_pos));
}

void CDlg_Quarzel_Main::mouseDoubleClickEvent(QMouseEvent*) { move(0, 0); }

void CDlg_Quarzel_Main::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

void CDlg_Quarzel_Main::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyReleaseEvent(event);
}
