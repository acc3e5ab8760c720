#include "control_ie.h"

#include <QAuthenticator>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QAction>
#include <QCursor>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QTimerEvent>
#include <cmath>

#include "control_common.h"
#include "control_menu_dialog.h"
#include "visu/control_style.h"
#include "ini_file.h"
#include "log.h"
#include "shell/base/msgbox.h"
#include "shell/base/keyboard.h"
#include "shell/base/line_edit.h"
#include "shell/base/shell_globals.h"
#include "visu/control_info.h"
#include "visu/dlg_control_options.h"
#include "visu/visu_services.h"
#include "web_engine.h"

namespace {

const char* const kServersFile = SERVER_LIST_FILE;
// Menu id of the entry that clears the history; the other entries use their history index as id,
// so the two must not overlap.
constexpr int CLEAR_HISTORY = 1000;
constexpr int REFUSED_SECONDS = 60;

// An empty web view shows parts of its scroll bars in a place less high or
// wide than these (and more than 0).
constexpr int kEmptyViewBarsHeight = 8;
constexpr int kEmptyViewBarsWidth = 6;

// The place of a web view whose engine is not built yet. An empty view
// draws nothing over the control's background and asks for the same size;
// in a place so small that it would show scroll bars, the engine is built
// at once.
class CWeb_View_Stand_In : public QWidget {
 public:
  explicit CWeb_View_Stand_In(CQFrame_Eib_Control_IE* control)
      : QWidget(control), m_control(control) {}
  QSize sizeHint() const override { return QSize(800, 600); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize s = size();
    const bool bars = s.width() > 0 && s.height() > 0 &&
                      (s.height() < kEmptyViewBarsHeight || s.width() < kEmptyViewBarsWidth);
    if (!bars || m_control->edit_mode()) return;
    CQFrame_Eib_Control_IE* control = m_control;
    QTimer::singleShot(0, control, [control] { control->build_engine(); });
  }

 private:
  CQFrame_Eib_Control_IE* m_control;
};

bool SameUrl(const QString& a, const QString& b) {
  const QString na = CQFrame_Eib_Control_IE::typed_url(a);
  const QString nb = CQFrame_Eib_Control_IE::typed_url(b);
  if (na.isEmpty() || nb.isEmpty()) return a == b;
  return na == nb;
}

// The remembered log-ins: settings "quarzel"/"quarzel", group
// "last_user_pw", one subgroup per host and realm. The file is the user's
// alone (0600), also while it is being written.
QString LoginGroup(const QString& host, const QString& realm) {
  // Percent encoding also turns "/" into "%2F", so a realm with a slash cannot open a deeper
  // settings group. Host "Box" with realm "A/B" gives "last_user_pw/box%20A%2FB"; the host ignores
  // case, the realm does not.
  return QStringLiteral("last_user_pw/") +
         QString::fromLatin1(QUrl::toPercentEncoding(host.toLower() + QLatin1Char(' ') + realm));
}

void KeepPrivate(const QString& path) {
  // A missing file is created empty first, so that the owner-only permissions are in place before
  // a password is written to it.
  if (!QFile::exists(path)) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.close();
  }
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// One step of the log-in on the full on-screen keyboard; true and the
// typed text when confirmed.
bool AskLogin(const QString& info, QString& text, bool secret) {
  CDlg_Keyboard keyboard(nullptr, true, QString());
  keyboard.m_text = text;
  keyboard.m_label->setText(info);
  if (secret) keyboard.m_edit->setEchoMode(QLineEdit::Password);
  // On cancel the caller's text stays as it was; only a confirmed dialog replaces it.
  if (keyboard.exec() != 1) return false;
  text = keyboard.m_text;
  return true;
}

}  // namespace

// --- network access ----------------------------------------------------------------------

NetworkAccessManager::NetworkAccessManager(QObject* parent) : QNetworkAccessManager(parent) {
  // The slots here have the same names as the inherited signals, so the signal side must be named
  // through QNetworkAccessManager.
  connect(this, &QNetworkAccessManager::authenticationRequired, this,
          &NetworkAccessManager::authenticationRequired);
  connect(this, &QNetworkAccessManager::proxyAuthenticationRequired, this,
          &NetworkAccessManager::proxyAuthenticationRequired);
  connect(this, &QNetworkAccessManager::finished, this, &NetworkAccessManager::requestFinished);
  loadSettings();
}

void NetworkAccessManager::loadSettings() {
  QSettings settings;
  settings.beginGroup(QStringLiteral("proxy"));
  QNetworkProxy proxy;
  // With the proxy switched off, the object keeps Qt's default type, and the manager then follows
  // the application-wide proxy. Type 0, also the value when none is stored, means SOCKS5; any
  // other number means HTTP.
  if (settings.value(QStringLiteral("enabled"), false).toBool()) {
    proxy.setType(settings.value(QStringLiteral("type"), 0).toInt() == 0
                      ? QNetworkProxy::Socks5Proxy
                      : QNetworkProxy::HttpProxy);
    proxy.setHostName(settings.value(QStringLiteral("hostName")).toString());
    proxy.setPort(static_cast<quint16>(settings.value(QStringLiteral("port"), 1080).toInt()));
    proxy.setUser(settings.value(QStringLiteral("userName")).toString());
    proxy.setPassword(settings.value(QStringLiteral("password")).toString());
  }
  setProxy(proxy);
}

// Qt reads the authenticator as soon as this slot returns, so both questions are asked in modal
// dialogs before that. The stored name and password prefill them. Leaving either dialog without
// confirming leaves the authenticator untouched, and the request goes on without a log-in.
void NetworkAccessManager::authenticationRequired(QNetworkReply* reply,
                                                  QAuthenticator* authenticator) {
  QSettings settings(QStringLiteral("quarzel"), QStringLiteral("quarzel"));
  const QString group = LoginGroup(reply->url().host(), authenticator->realm());
  settings.beginGroup(group);
  QString user = settings.value(QStringLiteral("username")).toString();
  QString password = settings.value(QStringLiteral("password")).toString();
  settings.endGroup();
  KeepPrivate(settings.fileName());
  if (!AskLogin(QStringLiteral("Benutzername"), user, false)) return;
  // Saved before the password is asked for, so a cancel at the next step still keeps the new name
  // for the next prompt.
  settings.setValue(group + QStringLiteral("/username"), user);
  settings.sync();
  if (!AskLogin(QStringLiteral("Passwort"), password, true)) return;
  settings.setValue(group + QStringLiteral("/password"), password);
  authenticator->setUser(user);
  authenticator->setPassword(password);
  settings.sync();
  // Applied once more after sync, so the permissions hold even if the settings were written out as
  // a new file.
  KeepPrivate(settings.fileName());
}

void NetworkAccessManager::proxyAuthenticationRequired(const QNetworkProxy&, QAuthenticator*) {}

QString NetworkAccessManager::stats_line(qint64 finished, qint64 cached, qint64 pipelined,
                                         qint64 encrypted) {
  // A count of zero is divided as one, which avoids a division by zero. With 200 finished and 50
  // from the cache, the line shows 25.00% from cache.
  const double total = finished > 0 ? static_cast<double>(finished) : 1.0;
  return QString::asprintf(
      "STATS [%lli requests total] [%3.2f%% from cache] [%3.2f%% pipelined] [%3.2f%% SSL/TLS]",
      static_cast<long long>(finished), cached * 100.0 / total, pipelined * 100.0 / total,
      encrypted * 100.0 / total);
}

void NetworkAccessManager::requestFinished(QNetworkReply* reply) {
  ++m_requests_finished;
  if (reply->attribute(QNetworkRequest::ConnectionEncryptedAttribute).toBool()) {
    ++m_requests_encrypted;
  }
  // One line per ten finished requests, at 10, 20 and so on, keeps the log short.
  if (m_requests_finished % 10 != 0) return;
  qDebug().noquote() << stats_line(m_requests_finished, m_requests_from_cache, m_requests_pipelined,
                                   m_requests_encrypted);
}

// --- control -----------------------------------------------------------------------------

CQFrame_Eib_Control_IE::CQFrame_Eib_Control_IE(QWidget* parent) : CQFrame_Eib_Control(parent) {
  InitControlResources();
}

// Builds the title row in grid row 0, columns 0 to 5, and can be called from several places
// because it returns at once when the look exists. The view and the progress bar are left to
// CreateBrowser.
void CQFrame_Eib_Control_IE::build_look() {
  if (look_built()) return;
  m_layout = new QGridLayout(this);
  m_edit_url = new CQLineEdit(this);
  m_button_back = new QPushButton(this);
  m_button_forward = new QPushButton(this);
  m_button_update = new QPushButton(tr("Update"), this);
  m_button_history = new QPushButton(tr("Verlauf"), this);
  m_button_max = new QPushButton(QStringLiteral("Max"), this);
  m_layout->setContentsMargins(5, 5, 5, 5);
  m_button_back->setIcon(SharedIcon(QStringLiteral(":/images/images_intern/b_back.png")));
  m_button_forward->setIcon(SharedIcon(QStringLiteral(":/images/images_intern/b_next.png")));
  for (QPushButton* button :
       {m_button_back, m_button_forward, m_button_update, m_button_history, m_button_max}) {
    // Inside a dialog, a push button could otherwise become the default and be clicked by the
    // Enter key.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setMinimumHeight(25);
  }
  m_edit_url->setMinimumHeight(25);
  m_button_back->setMaximumHeight(30);
  m_button_forward->setMaximumHeight(30);
  m_button_max->setMaximumWidth(100);
  m_layout->addWidget(m_edit_url, 0, 0);
  m_layout->addWidget(m_button_back, 0, 1);
  m_layout->addWidget(m_button_forward, 0, 2);
  m_layout->addWidget(m_button_update, 0, 3);
  m_layout->addWidget(m_button_history, 0, 4);
  m_layout->addWidget(m_button_max, 0, 5);
  connect(m_button_back, &QPushButton::clicked, this, &CQFrame_Eib_Control_IE::slot_button_back);
  connect(m_button_forward, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_IE::slot_button_forward);
  connect(m_button_update, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_IE::slot_button_update);
  connect(m_button_history, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_IE::slot_button_history);
  connect(m_button_max, &QPushButton::clicked, this, &CQFrame_Eib_Control_IE::slot_button_max);
  connect(m_edit_url, &QLineEdit::textChanged, this, &CQFrame_Eib_Control_IE::slot_url_textChanged);
  // Built into a control already shown, a widget shows by itself only when
  // told.
  ShowBuiltChildren(this);
}

// Needs a built look, since it uses the title widgets unchecked. The field gets history entry 0,
// the latest address; value() gives an empty text if the list has none.
void CQFrame_Eib_Control_IE::apply_record_to_look() {
  if (g_config.m_system_config.UseKeyboard == 0) m_button_update->setFocusPolicy(Qt::NoFocus);
  m_edit_url->setText(m_url_history.value(0));
  update_title_row();
}

CQFrame_Eib_Control_IE::~CQFrame_Eib_Control_IE() {
  // The web view is a child, destroyed by QWidget's destructor when this
  // control is no longer whole; a load it ends on the way out must not
  // reach this control.
  if (m_web_view) m_web_view->set_progress_handler(nullptr);
}

void CQFrame_Eib_Control_IE::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  // Must be set before show_browser, because CreateBrowser makes the view's place only with this
  // flag on.
  m_create_browser = true;
  read_history();
  // On a hidden page the title row and the view's place are built with the
  // control's look, when the page is first shown (update_style_sheet).
  if (!style_waiting()) {
    build_look();
    show_browser();
  }
  if (look_built()) apply_record_to_look();
  // A countdown of zero makes the next timer tick load the page at once instead of waiting out an
  // old interval.
  m_refresh_countdown = 0;
  // The old timer is ended first, so applying a record again never leaves two timers counting
  // down.
  if (m_refresh_timer_id != 0) killTimer(m_refresh_timer_id);
  m_refresh_timer_id = startTimer(1000);
}

void CQFrame_Eib_Control_IE::CreateBrowser() {
  build_look();
  // The place is built once, however often the record is applied.
  if (m_create_browser && !m_view_area) {
    m_view_area = new CWeb_View_Stand_In(this);
    m_progress = new QProgressBar(this);
    // The view takes rows 1 to 18 and the progress bar row 19, both across the six columns of the
    // title row.
    m_layout->addWidget(m_view_area, 1, 0, 18, 6);
    m_layout->addWidget(m_progress, 19, 0, 1, 6);
  }
  if (m_view_area && edit_mode()) m_view_area->hide();
}

void CQFrame_Eib_Control_IE::show_browser() {
  CreateBrowser();
  if (m_view_area) m_view_area->setVisible(!edit_mode());
}

bool CQFrame_Eib_Control_IE::build_engine() {
  if (m_web_view) return true;
  if (!m_view_area) return false;
  write_log("CQFrame_Eib_Control_IE::CreateBrowser() - Webkit\n");
  auto* access = new NetworkAccessManager(this);
  m_web_view = MakeWebView(this, access);
  if (!m_web_view) {
    // The manager is a child of this control and would otherwise stay until the control ends, with
    // one more added at each failed try.
    delete access;
    return false;
  }
  m_web_view->set_progress_handler([this](int progress) { setProgress(progress); });
  QWidget* stand_in = m_view_area;
  m_view_area = m_web_view->widget();
  // The layout hands back the stand-in's item, which is ours to delete.
  delete m_layout->replaceWidget(stand_in, m_view_area);
  m_view_area->setVisible(!stand_in->isHidden());
  delete stand_in;
  return true;
}

// A browser has no on and off look; update_style_sheet applies the off sheet in every case.
void CQFrame_Eib_Control_IE::set_state(bool) {}

void CQFrame_Eib_Control_IE::update_style_sheet() {
  // Taken before build_look, because afterwards the look exists in any case and the first build
  // could no longer be told from a later one.
  const bool first = !look_built();
  build_look();
  CQFrame_Eib_Control::update_style_sheet();
  setStyleSheet(m_style_sheet_off);
  m_edit_url->setStyleSheet(
      QStringLiteral("background: rgb(%1, %2, %3); ").arg(255).arg(255).arg(255) +
      QStringLiteral("color: rgb(%1, %2, %3); ").arg(0).arg(0).arg(0) +
      StyleFontText(QStringLiteral("Arial"), 8, 0));
  // What the record set while the widgets were not built, shown in the
  // field's font.
  if (first && m_create_browser) apply_record_to_look();
  // Makes up for a record that arrived while the page was hidden, when set_eib_control left out
  // the view's place.
  if (m_create_browser && !m_view_area) show_browser();
}

int CQFrame_Eib_Control_IE::on_eib_telegram(_eib_telegram telegram) {
  return CQFrame_Eib_Control::on_eib_telegram(telegram) != 0 ? 1 : 0;
}

void CQFrame_Eib_Control_IE::update_title_row() {
  // Before the look is built there is nothing to switch; apply_record_to_look calls this again
  // once there is.
  if (!look_built()) return;
  const bool shown = m_eib_control.Param_Float[0] == 0;
  for (QWidget* w :
       std::initializer_list<QWidget*>{m_button_back, m_button_forward, m_button_update,
                                       m_button_max, m_button_history, m_edit_url}) {
    w->setVisible(shown);
  }
}

// Restarts the refresh timer that timerEvent stopped while the control was hidden. The rest runs
// once: m_first_show stays set until the control is really visible with its look built, so an
// early show event does not use up the first load.
void CQFrame_Eib_Control_IE::showEvent(QShowEvent* event) {
  CQFrame_Eib_Control::showEvent(event);
  if (m_refresh_timer_id == 0) m_refresh_timer_id = startTimer(1000);
  if (!m_first_show || !isVisible() || !look_built()) return;
  QTimer::singleShot(FIRST_LOAD_MS, this, &CQFrame_Eib_Control_IE::slot_button_update);
  // Outside edit mode, a user other than 0 can see the address but not type another one.
  if (g_config.User != 0 && !edit_mode()) {
    m_edit_url->setEnabled(false);
  } else {
    m_button_update->setVisible(true);
    m_edit_url->setVisible(true);
  }
  m_first_show = false;
  update_title_row();
}

// --- history --------------------------------------------------------------------------

QString CQFrame_Eib_Control_IE::history_section() const {
  // The section depends on the page number alone, "Url_3" for page 3, so browser controls on the
  // same page share one history.
  return QStringLiteral("Url_%1").arg(m_eib_control.Page);
}

// The list always ends up with HISTORY_SIZE entries, missing keys as empty texts. An empty entry
// is therefore a free slot, not an error.
void CQFrame_Eib_Control_IE::read_history() {
  m_url_history.clear();
  CIniFile ini(g_config.BaseDir, "", kServersFile);
  const std::string section = history_section().toStdString();
  for (int i = 0; i < HISTORY_SIZE; ++i) {
    m_url_history.append(
        QString::fromLatin1(ini.GetString(section, std::to_string(i), "").c_str()));
  }
}

void CQFrame_Eib_Control_IE::write_history() {
  CIniFile ini(g_config.BaseDir, "", kServersFile);
  const std::string section = history_section().toStdString();
  for (int i = 0; i < HISTORY_SIZE; ++i) {
    ini.PutString(section, std::to_string(i), m_url_history.value(i).toLatin1().toStdString());
  }
  ini.Write();
}

QString CQFrame_Eib_Control_IE::typed_url(const QString& text) {
  QString t = text;
  if (t.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
    t.prepend(QStringLiteral("http://"));
  // Strict mode refuses malformed input, where the tolerant default would try to repair it.
  const QUrl url(t, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    return QString();
  }
  return url.toString();
}

// --- slots -----------------------------------------------------------------------------

void CQFrame_Eib_Control_IE::slot_button_back() {
  // Until the first load there is no engine, and the key does nothing.
  if (m_web_view) m_web_view->go_back();
}

void CQFrame_Eib_Control_IE::slot_button_forward() {
  if (m_web_view) m_web_view->go_forward();
}

// The single way to load a page, used by the button, the history menu, the first show and the
// refresh timer. It settles the address, records it if it was typed, builds the engine if needed
// and then loads.
void CQFrame_Eib_Control_IE::slot_button_update() {
  if (edit_mode() || !look_built()) return;
  const QString fixed = Latin1Field(m_eib_control.Param_Str[0], sizeof(m_eib_control.Param_Str[0]));
  // An address fixed in the record replaces whatever the field holds and does not enter the
  // history.
  if (!fixed.isEmpty()) {
    m_edit_url->setText(fixed);
  } else {
    const QString typed = m_edit_url->text();
    const QString url = typed_url(typed);
    // Only http and https addresses are loaded and remembered; a typed text
    // that is none is said, so that the user knows why nothing loads.
    if (url.isEmpty()) {
      if (!typed.isEmpty()) ShowInfoBox(tr("Ungültige Adresse: %1").arg(typed), REFUSED_SECONDS);
      return;
    }
    // The load below takes its address from the field, so the completed form with its scheme has
    // to be put there.
    if (typed.startsWith(QStringLiteral("www."), Qt::CaseInsensitive)) m_edit_url->setText(url);
    int found = -1;
    for (int i = 0; i < HISTORY_SIZE && i < m_url_history.size(); ++i) {
      if (SameUrl(m_url_history[i], url)) {
        found = i;
        break;
      }
    }
    if (found >= 0) {
      // A known address changes places with the first one; the others do not move. Loading C from
      // A, B, C gives C, B, A. For an address already first, nothing changes, which is the usual
      // case for a timed refresh.
      m_url_history.swapItemsAt(0, found);
    } else {
      // A new address goes to the front and the oldest slots fall off the end, so the list never
      // grows beyond HISTORY_SIZE.
      m_url_history.prepend(url);
      while (m_url_history.size() > HISTORY_SIZE) m_url_history.removeLast();
    }
    write_history();
  }
  // The engine is made only now, so a control that never loads a page never pays for one. The
  // history is already written at this point, even if no engine can be built.
  if (!m_create_browser || !build_engine()) return;
  m_progress->setValue(0);
  m_web_view->load_url(QUrl(m_edit_url->text()));
  m_view_area->show();
  m_view_area->repaint();
}

void CQFrame_Eib_Control_IE::slot_button_history() {
  CControl_Menu_Dialog dlg(m_button_history, QCursor::pos());
  const QIcon browser(QStringLiteral(":/images/images_intern/icon_browser.png"));
  for (int i = 0; i < HISTORY_SIZE; ++i) {
    CControl_Menu_Dialog::add_item(dlg.menu(), m_url_history.value(i), i)->setIcon(browser);
  }
  CControl_Menu_Dialog::add_item(dlg.menu(), tr("Verlauf löschen"), CLEAR_HISTORY)
      ->setIcon(QIcon(QStringLiteral(":/images/images_intern/icon_logout.png")));
  // Stays -1 unless the menu sets it, and slot_history_chosen ignores negative numbers.
  int chosen = -1;
  if (dlg.run(chosen)) slot_history_chosen(chosen);
}

void CQFrame_Eib_Control_IE::slot_history_chosen(int index) {
  if (index == CLEAR_HISTORY) {
    // Starts at 1, so the current address survives the clearing. Entries are emptied, not removed,
    // which keeps the list's length.
    for (int i = 1; i < m_url_history.size(); ++i) m_url_history[i].clear();
    write_history();
    return;
  }
  if (index < 0 || index >= m_url_history.size() || !look_built()) return;
  // An empty slot may be chosen too: the field is then empty, and without a fixed address the
  // update ends without a message.
  m_edit_url->setText(m_url_history[index]);
  slot_button_update();
}

void CQFrame_Eib_Control_IE::slot_button_max() {
  const _eib_control& c = m_eib_control;
  if (!m_maximised) {
    m_maximised = true;
    const QWidget* page = parentWidget();
    // Leaves a margin of 2 on each side: a page of 1000 x 800 gives 996 x 796 at (2, 2). Without a
    // parent the size stays as it is.
    set_control_geometry(2, 2, page ? page->width() - 4 : width(),
                         page ? page->height() - 4 : height());
    raise();
    m_button_max->setText(QStringLiteral("Min"));
  } else {
    m_maximised = false;
    // The normal place comes from the record, so nothing has to be remembered while the control is
    // maximised.
    set_control_geometry(c.x, c.y, c.w, c.h);
    m_button_max->setText(QStringLiteral("Max"));
  }
  repaint();
  m_button_max->repaint();
}

void CQFrame_Eib_Control_IE::slot_url_textChanged(const QString&) {}

void CQFrame_Eib_Control_IE::setProgress(int progress) {
  // The bar exists only once CreateBrowser has made the view's place.
  if (m_progress) m_progress->setValue(progress);
}

// Counts the refresh interval down in ticks of one second. With an interval of 5, the first tick
// loads and sets the countdown to 5, the next four bring it to 1, and the following one reaches 0
// and loads again.
void CQFrame_Eib_Control_IE::timerEvent(QTimerEvent* event) {
  if (m_refresh_timer_id == 0 || event->timerId() != m_refresh_timer_id) {
    CQFrame_Eib_Control::timerEvent(event);
    return;
  }
  const double interval = m_eib_control.Param_Float[1];
  // Hidden, the refresh waits: no timer runs until the control is shown.
  // Without a refresh interval (or in edit mode) the timer has nothing to
  // do: it runs again with the next record or show.
  if (!isVisible() || edit_mode() || !(interval > 0)) {
    killTimer(m_refresh_timer_id);
    // Zero marks the timer as stopped; showEvent starts a new one only when it finds zero here.
    m_refresh_timer_id = 0;
    return;
  }
  if (m_refresh_countdown > 0) {
    --m_refresh_countdown;
    if (m_refresh_countdown > 0) return;
  }
  m_refresh_countdown = TruncToInt(interval, 0, 1000000);
  slot_button_update();
}

// --- options ---------------------------------------------------------------------------

void CQFrame_Eib_Control_IE::show_options() {
  CQFrame_Eib_Control::show_options();
  _eib_control& c = m_eib_control;
  CQFrame_Eib_Control_Options dlg(m_page);
  dlg.add_check_box_double(0, tr("Titelleiste ausblenden"), &c.Param_Float[0], 0);
  ++dlg.m_row;
  dlg.add_check_box_double(1, tr("Webkit Browser verwenden"), &c.Param_Float[2], 0);
  ++dlg.m_row;
  dlg.add_line_edit(0, tr("Feste URL"), c.Param_Str[0], 0);
  ++dlg.m_row;
  dlg.add_double_spin_box(0, tr("Aktualisierungsintervall"), &c.Param_Float[1], 0);
  ++dlg.m_row;
  if (!dlg.exec_dialog()) return;
  update_title_row();
  m_create_browser = false;
  CreateBrowser();
  RefreshPageEditor();
  const QString fixed = Latin1Field(c.Param_Str[0], sizeof(c.Param_Str[0]));
  // The field surely exists here, because CreateBrowser has built the look above.
  if (!fixed.isEmpty()) m_edit_url->setText(fixed);
  // The other selected controls receive the three number options only; the fixed address is not
  // copied, so each keeps its own.
  CopyOptionsToSelection(this, [](const _eib_control& from, _eib_control& to) {
    to.Param_Float[0] = from.Param_Float[0];
    to.Param_Float[1] = from.Param_Float[1];
    to.Param_Float[2] = from.Param_Float[2];
  });
}
