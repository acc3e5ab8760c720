/*
 * Builds the bar at the top of the main window and turns its clicks into page changes, logons,
 * window states and service actions. The menus store a number in each entry that can be chosen; a
 * page number goes to SetPage of the main window, while the service codes are caught first. A
 * one-second timer draws the clock and the user countdown and compares the link with m_online, the
 * state last seen. The title depends on m_online, the offline reason, the test and edit modes and
 * the style texts set_style builds, so a change of these has to be followed by update_title.
 */
#include "top_bar.h"

#include <QDateTime>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "clock.h"
#include "link_hooks.h"
#include "main_window.h"
#include "screensaver.h"
#include "settings/sys_main.h"
#include "settings/sys_settings.h"
#include "settings/sys_settings_online.h"
#include "shell/base/dlg_user_logon.h"
#include "shell/base/msgbox.h"
#include "shell/base/panel_resources.h"
#include "shell/base/panel_globals.h"
#include "shell/base/shell_globals.h"
#include "visu/control_style.h"

// Outside any namespace, as the resource initialiser requires.
static void InitShellIcons() { Q_INIT_RESOURCE(shell_icons); }

namespace {

const char* const kIconMonitor = ":/images/images_intern/icon_monitor_96x96.png";
// The service codes share the menu entries' data with page numbers. run_service_value tells them
// apart by value alone, so none may equal a page the service menu offers.
constexpr int kServiceDebug = 500;
constexpr int kServiceSendPages = 600;
constexpr int kServiceSendImages = 602;

// Writes a colour for a style sheet; the alpha value is dropped.
QString Rgb(const QColor& c) {
  return QString("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// The button takes no keyboard focus and is never a default button, so Enter or Space meant for a
// page cannot trigger it. The parent owns it.
QPushButton* NewButton(QWidget* parent, const QString& icon) {
  auto* button = new QPushButton(parent);
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoDefault(false);
  button->setDefault(false);
  if (!icon.isEmpty()) button->setIcon(QIcon(icon));
  return button;
}

// A number outside 0 to USER_COUNT - 1 gives an empty text instead of reading past the name table.
// The logon also takes an empty text as a user not set up.
QString UserName(int user) {
  if (user < 0 || user >= USER_COUNT) return QString();
  return QString::fromLatin1(g_config.m_users_config.UserName[user]);
}

QFont BoldArial(int points) {
  QFont font("Arial", points);
  font.setBold(true);
  return font;
}

QString PathConfigText() { return QString::fromLatin1(g_config.PathConfig); }

}  // namespace

// Places a widget at its own minimum height, so that height has to be set before the call. A null
// widget is passed over.
void SetGeometryMinHeight(QWidget* widget, int x, int y, int width) {
  if (widget) widget->setGeometry(x, y, width, widget->minimumHeight());
}

CQFrame_Menue_Top::CQFrame_Menue_Top(CDlg_Quarzel_Main* main) : QFrame(main), m_main(main) {
  // The static makes the registration run once per process, however many bars are built, and
  // before the first icon below is loaded. The comma expression merely gives it a value to hold.
  static const bool icons_ready = (InitShellIcons(), true);
  (void)icons_ready;
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);

  m_title = new QLabel("Quarzel", this);
  m_title->setCursor(Qt::SizeAllCursor);
  m_title->setFont(BoldArial(10));
  m_title->setToolTip(QString("Quarzel\n%1").arg(PathConfigText()));

  m_button_left = NewButton(this, ":/images/images_intern/b_back.png");
  m_button_left->setFixedWidth(60);
  m_button_page = NewButton(this, kIconMonitor);
  m_button_page->setText(tr("Seite..."));
  m_button_page->setToolTip(tr("Auswahl Seite"));
  m_button_right = NewButton(this, ":/images/images_intern/b_next.png");
  m_button_right->setFixedWidth(60);
  m_button_user = NewButton(this, ":/images/images_intern/icon_key.png");
  m_button_user->setText(tr("Benutzer (root)"));
  for (QPushButton* b : {m_button_left, m_button_page, m_button_right, m_button_user}) {
    b->setMinimumHeight(20);
    b->setMaximumHeight(25);
  }
  m_button_min = NewButton(this, ":/images/images_intern/b_down.png");
  m_button_min->setToolTip(tr("Minimieren"));
  m_button_min_max = NewButton(this, ":/images/images_intern/b_up.png");
  m_button_min_max->setToolTip(tr("Minimieren / Maximieren"));
  m_button_close = NewButton(this, ":/images/images_intern/b_stop.png");
  m_button_close->setToolTip(tr("Beenden"));
  for (QPushButton* b : {m_button_min, m_button_min_max, m_button_close}) b->setFixedSize(30, 30);

  grid->addWidget(m_title, 0, 0);
  grid->addWidget(m_button_left, 0, 1);
  // Spans columns 2 and 3, which is why the right arrow follows in column 4.
  grid->addWidget(m_button_page, 0, 2, 1, 2);
  grid->addWidget(m_button_right, 0, 4);
  grid->addWidget(m_button_user, 0, 5);
  grid->addWidget(m_button_min, 0, 6);
  grid->addWidget(m_button_min_max, 0, 7);
  grid->addWidget(m_button_close, 0, 8);

  connect(m_button_left, &QPushButton::clicked, this, &CQFrame_Menue_Top::slot_button_page_left);
  connect(m_button_page, &QPushButton::clicked, this, &CQFrame_Menue_Top::slot_button_page);
  connect(m_button_right, &QPushButton::clicked, this, &CQFrame_Menue_Top::slot_button_page_right);
  connect(m_button_user, &QPushButton::clicked, this, &CQFrame_Menue_Top::slot_button_user_logon);
  connect(m_button_min, &QPushButton::clicked, this, &CQFrame_Menue_Top::slot_button_minimize);
  connect(m_button_min_max, &QPushButton::clicked, this, &CQFrame_Menue_Top::slot_button_min_max);
  connect(m_button_close, &QPushButton::clicked, this, &CQFrame_Menue_Top::slot_button_close);

  setMinimumHeight(35);
  // Drives OnSecond through timerEvent. It is the one timer started here, so timerEvent does not
  // look at the timer's id.
  startTimer(1000);
}

void CQFrame_Menue_Top::set_caption(const QString& text) { m_button_page->setText(text); }

// Edit mode overrides Hide_Navi, so every page can be reached while editing. The page button stays
// visible when navigation is hidden; the slots therefore ask here before they act.
bool CQFrame_Menue_Top::navigation_hidden() const {
  return g_config.m_system_config.Hide_Navi != 0 && g_config.EditMode == 0;
}

void CQFrame_Menue_Top::show_bar() {
  show();
  update_title();
  // The arrows follow Hide_Navi alone: with it set they are gone in edit mode too, where the page
  // menu still works.
  const bool hide_arrows = g_config.m_system_config.Hide_Navi != 0;
  m_button_left->setVisible(!hide_arrows);
  m_button_right->setVisible(!hide_arrows);
}

// --- style, title, buttons ------------------------------------------------------

void CQFrame_Menue_Top::set_style(const QColor& background, const QColor& text) {
  const QColor& b = background;
  // The upper colour of the gradient. rgb() carries an opaque alpha in its top byte, so without
  // the mask the comparison with 0 would never hold, not even for black.
  const QColor top = (b.rgb() & 0xffffff) == 0 ? b.darker(110) : b.lighter(160);
  m_style_font = StyleFontText(QStringLiteral("Arial"), 12, QFont::Bold);
  m_style_warn =
      "font-family: \"Arial\";font-size: 8pt; color: yellow; background-color: red; border: 1px "
      "solid black;  ";
  m_style_ok =
      "font-family: \"Arial\";font-size: 8pt; color: black; background-color: green; border: 1px "
      "solid black;  ";
  m_style_frame =
      QString(
          "QFrame{ background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %1, stop: "
          "1 %2); color: %3; border: 1px solid black;  } ")
          .arg(Rgb(top), Rgb(b), Rgb(text));
  m_style_label =
      QString(
          "QLabel{ background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %1, stop: "
          "1 %2); color: %3; border: 0px solid black;  text-align: center center; } ")
          .arg(Rgb(top), Rgb(b), Rgb(text));
  // The pressed colours are the normal ones at two thirds of their brightness: darker(150) turns a
  // value of 150 into 100. All six texts go in with one arg call, so a percent sign inside an
  // inserted text is not taken for a place marker.
  m_style_button =
      QString(
          "QPushButton  { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 "
          "%1, stop: 1 %2); border-radius: 3px; border-style: ridge; color: %3; border: 1px solid "
          "black;  %4 } QPushButton:pressed { background-color: qlineargradient(x1: 0, y1: 0, x2: "
          "0, y2: 1, stop: 0 %5, stop: 1 %6); } ")
          .arg(Rgb(top), Rgb(b), Rgb(text), m_style_font, Rgb(b.darker(150)), Rgb(top.darker(150)));
  // The order matters: a QLabel is also a QFrame, so both rules match the title. The label rule
  // comes last and wins, which keeps the frame's border off the title.
  setStyleSheet(m_style_button + m_style_frame + m_style_label);
  // The title holds a copy of the warning or OK style, so it has to be set again once those texts
  // are rebuilt.
  update_title();
  update_buttons();
}

// Starts from the plain title and lets later cases overwrite earlier ones: offline, then test
// mode, then edit mode. A panel that is offline and in edit mode thus shows the edit text, and a
// style from an earlier state cannot linger.
void CQFrame_Menue_Top::update_title() {
  const QString server = QString::fromLatin1(g_config.IpAdressServer);
  m_title->setStyleSheet(QString());
  m_title->setFont(BoldArial(10));
  m_title->setText("Quarzel");
  if (!m_online) {
    m_title->setStyleSheet(m_style_warn);
    // A link that stopped for good says why; otherwise it is still trying.
    m_title->setText(m_offline_reason.isEmpty()
                         ? tr("Quarzel\n(offline %1, verbinde...)").arg(server)
                         : tr("Quarzel\n(offline %1: %2)").arg(server, m_offline_reason));
  }
  if (g_test_mode) {
    if (m_online) {
      m_title->setStyleSheet(m_style_ok);
      m_title->setText(tr("Test mode: %1\n%2").arg(server, PathConfigText()));
    } else {
      m_title->setStyleSheet(m_style_warn);
      m_title->setText(tr("Test mode:\n%1").arg(PathConfigText()));
    }
  }
  if (g_config.EditMode) {
    m_title->setStyleSheet(m_style_warn);
    m_title->setText(tr("Edit mode (KNX nicht aktiv!)):\n%1").arg(PathConfigText()));
  }
  m_title->setToolTip(QString("Quarzel\n%1").arg(PathConfigText()));
}

// An empty reason brings back the text that says the panel is still connecting.
void CQFrame_Menue_Top::set_offline_reason(const QString& reason) {
  m_offline_reason = reason;
  update_title();
}

void CQFrame_Menue_Top::update_buttons() {
  const _system_config& sys = g_config.m_system_config;
  if (g_config.ShowUserButtonInTitle) {
    m_button_user->setText(tr("Benutzer (%1)").arg(UserName(g_config.User)));
  } else {
    // Without the setting the button loses its text but stays, with its key icon, as the way to
    // the logon.
    m_button_user->setText(QString());
  }
  // Test and edit mode show the close button even when the configuration hides it.
  const bool forced = g_test_mode || g_config.EditMode;
  m_button_close->setVisible(forced || sys.Hide_Close == 0);
  m_button_min->setVisible(sys.Hide_Min == 0);
  m_button_min_max->setVisible(sys.Hide_Max == 0);
}

void CQFrame_Menue_Top::OnSecond() {
  const bool normal_mode = !g_test_mode && !g_config.EditMode;
  // Uses the link state of the previous tick. When the link has just dropped, the clock is drawn
  // once more and update_title below replaces it in the same call. After a reconnect the plain
  // title stands until the next tick.
  if (m_online && normal_mode) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(GetClock().now_ms());
    // A bar 601 pixels wide shows seconds and the year; at 600 the short form is used.
    m_title->setText(now.toString(width() > 600 ? "hh:mm:ss - dd.MM.yyyy" : "hh:mm - dd.MM"));
  }
  const _system_config& sys = g_config.m_system_config;
  // Counted down only for a user the switch will replace: the automatic
  // user itself stays.
  if (sys.AutoSwitchUser && !g_config.EditMode && g_config.User != sys.AutoSwitchUserNum &&
      m_main->m_auto_user_countdown > 5) {
    // The countdown is read here, not changed. At 5 or below nothing is drawn, so the button keeps
    // its last text until update_buttons writes it again.
    const int left = m_main->m_auto_user_countdown;
    if (g_config.ShowUserButtonInTitle) {
      m_button_user->setText(tr("Benutzer %1 (%2 s)").arg(UserName(g_config.User)).arg(left));
    } else {
      m_button_user->setText(QString("%1 s").arg(left));
    }
  }
  const bool connected = PanelLink().is_logged_on();
  // Acts on a change only, so the title is not rebuilt every second and the clock stays in place.
  if (connected != m_online) {
    m_online = connected;
    // Connected again: the reason of the last stop is history.
    if (connected) m_offline_reason.clear();
    update_title();
  }
}

void CQFrame_Menue_Top::timerEvent(QTimerEvent*) { OnSecond(); }

// --- page navigation ---------------------------------------------------------------

int CQFrame_Menue_Top::NextPage(bool right) const {
  const bool edit = g_config.EditMode != 0;
  // The last page the arrows reach. Hidden navigation, edit mode and user 0 get all pages up to
  // MaxDlg; other users stay within the first USER_PAGE_COUNT.
  const int last = (g_config.m_system_config.Hide_Navi || edit || g_config.User == 0)
                       ? g_config.MaxDlg - 1
                       : USER_PAGE_COUNT - 1;
  if (last <= 0) return 0;
  if (right) {
    // Finds the first page for which page_visible holds and steps on from it: with page 3 visible,
    // right gives 4 and left gives 2.
    for (int i = 0; i < last; ++i) {
      if (m_main->page_visible(i)) return i + 1;
    }
  } else {
    for (int i = last; i >= 1; --i) {
      if (m_main->page_visible(i)) return i - 1;
    }
  }
  // Reached when no page matched within the range. Right from the last page therefore wraps to 0,
  // and left from page 0 stays there.
  return 0;
}

void CQFrame_Menue_Top::slot_button_page_right() {
  if (navigation_hidden()) return;
  m_main->SetPage(NextPage(true));
}

void CQFrame_Menue_Top::slot_button_page_left() {
  if (navigation_hidden()) return;
  m_main->SetPage(NextPage(false));
}

void CQFrame_Menue_Top::fill_page_menu(QMenu* menu) {
  const bool edit = g_config.EditMode != 0;
  menu->setFont(BoldArial(12));
  auto add_page = [this](QMenu* m, int n) {
    QAction* action =
        m->addAction(MenuMonitorIcon(), QString("%1 - %2").arg(n).arg(m_main->page_caption(n)));
    action->setData(n);
  };
  // Outside edit mode, pages without controls are left out; while editing they are listed, since
  // an empty page must be reachable to be filled.
  for (int n = 0; n < USER_PAGE_COUNT && n < g_config.MaxDlg; ++n) {
    if (edit || m_main->page_has_controls(n)) add_page(menu, n);
  }
  // Decides on the submenu for the pages from USER_PAGE_COUNT on. Outside edit mode it is offered
  // to user 0 alone, and one page with controls is enough; the submenu then lists all those pages,
  // empty ones included.
  bool more = edit;
  if (!more && g_config.MaxDlg > USER_PAGE_COUNT && g_config.User == 0) {
    for (int n = USER_PAGE_COUNT; n < g_config.MaxDlg && !more; ++n) {
      more = m_main->page_has_controls(n);
    }
  }
  if (more) {
    QMenu* sub = menu->addMenu(tr("Weitere..."));
    for (int n = USER_PAGE_COUNT; n < g_config.MaxDlg; ++n) add_page(sub, n);
  }
  menu->addSeparator();
  // QT_TR_NOOP marks the texts for translation without translating them; tr in the loop below does
  // that when the menu is built.
  const struct {
    const char* text;
    const char* icon;
    int page;
  } specials[] = {
      {QT_TR_NOOP("System"), ":/images/images_intern/icon_settings.png", PAGE_SYSTEM},
      {QT_TR_NOOP("Logiken"), ":/images/images_intern/icon_mischer_fernv.png", PAGE_LOGIC},
      {QT_TR_NOOP("Logger"), ":/images/images_intern/icon_logger.png", PAGE_LOGGER},
      {QT_TR_NOOP("Uhren"), ":/images/images_intern/icon_timer.png", PAGE_TIMERS},
      {QT_TR_NOOP("Szenen"), ":/images/images_intern/icon_progress.png", PAGE_SCENES},
  };
  for (const auto& s : specials) menu->addAction(QIcon(s.icon), tr(s.text))->setData(s.page);
  menu->addSeparator();
  menu->addAction(MenuMonitorIcon(), tr("Reinigen"))->setData(PAGE_CLEAN_SCREEN);
}

void CQFrame_Menue_Top::slot_button_page() {
  if (navigation_hidden()) return;
  QMenu menu(m_button_page);
  fill_page_menu(&menu);
  QAction* chosen = menu.exec(QCursor::pos());
  // chosen is null when the menu is closed without a choice. An entry without data is no page
  // either and is ignored.
  if (chosen && chosen->data().isValid()) m_main->SetPage(chosen->data().toInt());
}

// --- user logon and window buttons ----------------------------------------------------

void CQFrame_Menue_Top::slot_button_user_logon() {
  bool any_user = false;
  // Starts at 1: user 0 exists without being set up, so it does not count as a user to log on.
  for (int n = 1; n < USER_COUNT; ++n) any_user = any_user || !UserName(n).isEmpty();
  if (!any_user) {
    ShowInfoBox(tr("Keine Benutzer angelegt."), 60);
    return;
  }
  // Keeps OnSecond from drawing a countdown on the button while the dialog is open, as it draws
  // only above 5.
  m_main->m_auto_user_countdown = 0;
  {
    // The inner block destroys the dialog before the countdown starts afresh. It restarts at 600
    // however the dialog ended.
    CDlg_Config_User_Logon logon(m_main);
    logon.exec_dialog();
  }
  m_main->m_auto_user_countdown = 600;
}

void CQFrame_Menue_Top::slot_button_close() { m_main->Quit(); }

void CQFrame_Menue_Top::slot_button_minimize() {
  // The other state bits are kept, so a maximized window is still maximized when it is restored.
  m_main->setWindowState((m_main->windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
}

void CQFrame_Menue_Top::slot_button_min_max() {
  const Qt::WindowStates state = m_main->windowState();
  if (state & Qt::WindowMaximized) {
    m_main->setWindowState((state & ~Qt::WindowMaximized) | Qt::WindowActive);
    m_button_min_max->setIcon(QIcon(":/images/images_intern/b_up.png"));
  } else {
    m_main->setWindowState((state & ~Qt::WindowActive) | Qt::WindowMaximized);
    m_button_min_max->setIcon(QIcon(":/images/images_intern/icon_arrow_updown.png"));
  }
}

// --- service menu ---------------------------------------------------------------------

void CQFrame_Menue_Top::fill_service_menu(QMenu* menu) {
  menu->setFont(BoldArial(10));
  const QIcon icon = MenuMonitorIcon();
  menu->addAction(icon, tr("System"))->setData(PAGE_SYSTEM);
  menu->addAction(icon, tr("System - Online"))->setData(PAGE_SETTINGS);
  menu->addAction(icon, tr("System - Logik GUI"))->setData(PAGE_LOGIC);
  menu->addAction(icon, tr("System - Logik Script"))->setData(PAGE_SCRIPT);
  // Edit mode offers no transfer to the server.
  if (!g_config.EditMode) {
    menu->addSeparator();
    QMenu* sub = menu->addMenu(icon, tr("Datenübertragung -> Server"));
    sub->addAction(icon, tr("Visualisierung"))->setData(kServiceSendPages);
    sub->addAction(icon, tr("Grafiken"))->setData(kServiceSendImages);
  }
  menu->addSeparator();
  menu->addAction(icon, tr("Server Debug"))->setData(kServiceDebug);
}

void CQFrame_Menue_Top::run_service_value(int value) {
  if (value == kServiceDebug) {
    // Without a debug window the choice does nothing; it must not fall through to SetPage with a
    // service code.
    if (m_main->debug_window()) m_main->debug_window()->ShowDlg();
    return;
  }
  if (value == kServiceSendPages || value == kServiceSendImages) {
    // The transfers run on the online page, the first tab of the settings
    // screen (page 246); they start once that screen is shown.
    m_main->SetPage(PAGE_SETTINGS);
    CQFrame_Sys_Settings* settings =
        m_main->sys_main() ? m_main->sys_main()->m_dlg_sys_settings : nullptr;
    CQFrame_Sys_Settings_Online* online =
        settings ? settings->page<CQFrame_Sys_Settings_Online>() : nullptr;
    // isVisible is false while any parent is hidden. If the page change did not bring up the
    // online page, the choice ends here and nothing is sent.
    if (online == nullptr || !online->isVisible()) return;
    if (value == kServiceSendPages) {
      online->slot_transver_config_qzl();
    } else {
      online->slot_transver_images_to_server();
    }
    return;
  }
  // Whatever is not a service code is a page number.
  m_main->SetPage(value);
}

void CQFrame_Menue_Top::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) return;
  // The service menu is for user 0 alone. navigation_hidden is not asked, so the settings can
  // still be reached with Hide_Navi set.
  if (g_config.User != 0) {
    ShowInfoBox(tr("Seite nicht freigeschaltet!\nBitte melden sie sich mit Benutzer root an."), 60);
    return;
  }
  QMenu menu(m_title);
  fill_service_menu(&menu);
  QAction* chosen = menu.exec(QCursor::pos());
  if (chosen && chosen->data().isValid()) run_service_value(chosen->data().toInt());
}
