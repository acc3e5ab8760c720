#include "control_cam.h"

#include <QPainter>
#include <QStyle>

#include <QAuthenticator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QTimer>
#include <cmath>

#include "control_cam_snapshot.h"
#include "control_common.h"
#include "shell/base/panel_globals.h"
#include "thread.h"
#include "visu/control_info.h"
#include "visu/dlg_control_options.h"
#include "visu/qframe_eib_control_pushbutton.h"
#include "visu/visu_services.h"

namespace {

// Held around the start of a fetch and around a snapshot, by every camera.
CCriticalSection& CameraLock() {
  static CCriticalSection lock;
  return lock;
}

// A failure on the way to the camera (refused, host not found, timeout,
// proxy, protocol). An answer of the camera with an error status is no
// such failure: its body is taken like any reply.
bool IsTransportFailure(QNetworkReply::NetworkError error) {
  const int code = static_cast<int>(error);
  return (code > 0 && code < 200) || (code >= 300 && code < 400);
}

QString ParamText(const _eib_control& c, int n) {
  return Latin1Field(c.Param_Str[n], sizeof(c.Param_Str[n]));
}

int IntervalMs(const _eib_control& c) {
  return static_cast<int>(std::trunc(c.Param_Float[0] * 1000));
}

}  // namespace

CQFrame_Eib_Control_CAM::CQFrame_Eib_Control_CAM(QWidget* parent)
    : CQFrame_Eib_Control(parent), m_stall_timer(new QTimer(this)) {
  m_own_tick = true;
  InitControlResources();
  m_stall_timer->setSingleShot(true);
  connect(m_stall_timer, &QTimer::timeout, this, [this] {
    if (!m_reply) return;
    m_stalled = true;
    m_reply->abort();
  });
}

QSize CQFrame_Eib_Control_CAM_Status::minimumSizeHint() const {
  return QSize(fontMetrics().horizontalAdvance(QStringLiteral("...")),
               QLabel::minimumSizeHint().height());
}

QString CQFrame_Eib_Control_CAM_Status::shown_text() const {
  return fontMetrics().elidedText(text(), Qt::ElideLeft, contentsRect().width());
}

void CQFrame_Eib_Control_CAM_Status::paintEvent(QPaintEvent*) {
  const QString shown = shown_text();
  setToolTip(shown == text() ? QString() : text());
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), alignment(), palette(), isEnabled(), shown,
                        foregroundRole());
}

void CQFrame_Eib_Control_CAM::build_look() {
  if (look_built()) return;
  m_label_title = new QLabel(this);
  m_label_picture = new QLabel(this);
  m_label_status = new CQFrame_Eib_Control_CAM_Status(this);
  m_label_right = new QLabel(this);
  m_button_update = new CQFrame_Eib_Control_PushButton(QString(), this);
  m_button_snapshot = new CQFrame_Eib_Control_PushButton(tr("Anzeige Schnappschüsse"), this);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(3, 3, 3, 3);
  m_label_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_label_picture->setScaledContents(true);
  m_label_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_label_right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_button_update->setIcon(SharedIcon(QStringLiteral(":/images/images_intern/redo.png")));
  m_button_update->setIconSize(QSize(16, 16));
  m_button_snapshot->setIcon(
      SharedIcon(QStringLiteral(":/images/images_intern/icon_insertimage.png")));
  grid->addWidget(m_label_title, 0, 0, 1, 10);
  grid->addWidget(m_label_picture, 1, 0, 1, 10);
  grid->setRowStretch(1, 5);
  grid->addWidget(m_label_status, 2, 0, 1, 7);
  grid->addWidget(m_label_right, 2, 7, 1, 2);
  grid->addWidget(m_button_update, 2, 9, 1, 1);
  grid->addWidget(m_button_snapshot, 3, 0, 1, 10);
  connect(m_button_update, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_CAM::slot_button_update);
  connect(m_button_snapshot, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_CAM::slot_button_snapshot);
  // What the record set while the widgets were not built.
  if (m_ready) {
    apply_visibility();
    show_title();
  }
  // Built into a control already shown, a widget shows by itself only when
  // told.
  ShowBuiltChildren(this);
}

CQFrame_Eib_Control_CAM::~CQFrame_Eib_Control_CAM() {
  // The running transfer ends without reaching this half-destroyed control.
  if (m_reply) m_reply->disconnect(this);
  delete m_http;
}

void CQFrame_Eib_Control_CAM::set_eib_control(const _eib_control& control) {
  m_ready = false;
  CQFrame_Eib_Control::set_eib_control(control);
  m_last_value = 0;
  // One snapshot dialog at a time: the one made for the last record, built
  // when it is first opened or takes a snapshot (its ring lives in files).
  delete m_snapshot;
  m_snapshot = nullptr;
  m_use_internal = g_server_is_local;
  if (!(m_eib_control.Param_Float[0] > 0)) m_eib_control.Param_Float[0] = 1.0;
  apply_visibility();
  connect_http();
  m_ready = true;
}

void CQFrame_Eib_Control_CAM::apply_visibility() {
  if (!look_built()) return;
  const _eib_control& c = m_eib_control;
  m_label_title->setVisible(c.Param_Float[1] == 0);
  const bool status = c.Param_Float[2] == 0;
  m_label_status->setVisible(status);
  m_label_right->setVisible(status);
  m_button_update->setVisible(status);
  m_button_snapshot->setVisible(c.Param_Float[4] != 0);
}

void CQFrame_Eib_Control_CAM::set_state(bool) {}

void CQFrame_Eib_Control_CAM::update_caption() {
  CQFrame_Eib_Control::update_caption();
  show_title();
}

void CQFrame_Eib_Control_CAM::show_title() {
  if (!look_built()) return;
  const _eib_control& c = m_eib_control;
  const QString caption = Latin1Field(c.Caption, sizeof(c.Caption));
  m_label_title->setText(caption.isEmpty() ? ParamText(c, 4) : caption);
}

void CQFrame_Eib_Control_CAM::update_tooltip() {
  CQFrame_Eib_Control::update_tooltip();
  const _eib_control& c = m_eib_control;
  setToolTip(Latin1Field(c.Caption, sizeof(c.Caption)) + QStringLiteral("\n") + m_tooltip);
}

void CQFrame_Eib_Control_CAM::update_style_sheet() {
  build_look();
  CQFrame_Eib_Control::update_style_sheet();
  setStyleSheet(m_style_sheet_off);
}

int CQFrame_Eib_Control_CAM::on_eib_telegram(_eib_telegram telegram) {
  if (CQFrame_Eib_Control::on_eib_telegram(telegram) == 0) return 0;
  if (telegram.cmd != CMD_WRITE) return 1;
  const double value = m_eib_control.EibUnit[0].get_value();
  if (value != m_last_value) {
    if (value != 0 && m_last_value == 0) {
      m_snapshot_countdown = SNAPSHOT_DELAY_MS;
      wake_tick();
    }
    m_last_value = value;
  }
  return 1;
}

void CQFrame_Eib_Control_CAM::on_timer() {
  CQFrame_Eib_Control::on_timer();
  if (m_snapshot_countdown > 0) {
    m_snapshot_countdown -= TICK_MS;
    // Taken only between two transfers; while a fetch is due or running
    // the pending snapshot lapses.
    if (m_snapshot_countdown <= 0 && m_refresh_countdown > 0) {
      m_snapshot_countdown = 0;
      if (m_ready && !m_busy) {
        QString failed;
        {
          std::lock_guard<CCriticalSection> lock(CameraLock());
          m_busy = true;
          failed = snapshot_dialog()->take_snapshot();
          m_busy = false;
        }
        // Said once the lock is free: the notice runs a loop of its own, in
        // which another camera's tick takes the lock.
        if (!failed.isEmpty()) SaveFailed(failed);
      }
    }
  }
  if (!m_options_open && isVisible() && m_refresh_countdown > 0 && !m_busy) {
    m_refresh_countdown -= TICK_MS;
    if (m_refresh_countdown <= 0) {
      m_refresh_countdown = 0;
      std::lock_guard<CCriticalSection> lock(CameraLock());
      fetch_picture();
    }
  }
}

void CQFrame_Eib_Control_CAM::clicked() { set_refresh_countdown(SHOW_DELAY_MS); }

void CQFrame_Eib_Control_CAM::set_refresh_countdown(int ms) {
  m_refresh_countdown = ms;
  if (ms > 0) wake_tick();
}

bool CQFrame_Eib_Control_CAM::tick_needed() const {
  // The refresh counts down only while the control is shown: hidden, it
  // waits for the show, which starts it again.
  return m_snapshot_countdown > 0 || (m_refresh_countdown > 0 && isVisible());
}

void CQFrame_Eib_Control_CAM::showEvent(QShowEvent* event) {
  CQFrame_Eib_Control::showEvent(event);
  set_refresh_countdown(SHOW_DELAY_MS);
}

void CQFrame_Eib_Control_CAM::slot_button_snapshot() {
  if (!m_ready) return;
  snapshot_dialog()->show();
  m_snapshot->raise();
}

CQFrame_Eib_Control_CAM_Snapshot* CQFrame_Eib_Control_CAM::snapshot_dialog() {
  if (!m_snapshot) m_snapshot = new CQFrame_Eib_Control_CAM_Snapshot(this, Qt::WindowFlags());
  return m_snapshot;
}

void CQFrame_Eib_Control_CAM::slot_button_update() { set_refresh_countdown(SHOW_DELAY_MS); }

// --- HTTP ----------------------------------------------------------------------------

void CQFrame_Eib_Control_CAM::connect_http() {
  if (edit_mode()) {
    m_label_status->setText(tr("Edit Mode (offline)"));
    return;
  }
  if (m_reply) m_reply->abort();
  m_buffer.clear();
  delete m_http;
  m_http = new QNetworkAccessManager(this);
  connect(m_http, &QNetworkAccessManager::authenticationRequired, this,
          &CQFrame_Eib_Control_CAM::authenticationRequired);
  connect(m_http, &QNetworkAccessManager::proxyAuthenticationRequired, this,
          &CQFrame_Eib_Control_CAM::proxyAuthenticationRequired);
}

QUrl CQFrame_Eib_Control_CAM::request_url() const {
  const _eib_control& c = m_eib_control;
  const QString address = ParamText(c, m_use_internal ? 4 : 5);
  if (address.isEmpty()) return QUrl();
  const QUrl url(address);
  // The port of the record always wins over one written in the URL; text
  // that is no number gives port 0.
  bool ok = false;
  const uint port = ParamText(c, m_use_internal ? 2 : 3).toUInt(&ok);
  QUrl target;
  target.setScheme(QStringLiteral("http"));
  target.setHost(url.host());
  target.setPort(ok && port <= 0xFFFF ? static_cast<int>(port) : 0);
  target.setPath(url.path().isEmpty() ? QStringLiteral("/") : url.path());
  target.setQuery(url.query());
  return target;
}

void CQFrame_Eib_Control_CAM::fetch_picture() {
  // Fetched while shown: the look is built.
  if (!look_built()) return;
  if (edit_mode()) return;
  const _eib_control& c = m_eib_control;
  if (c.Param_Float[3] == 0) {
    if (m_reply) m_reply->abort();
    m_buffer.clear();
    if (ParamText(c, m_use_internal ? 4 : 5).isEmpty()) {
      m_label_status->setText(tr("Keine Url!"));
      return;
    }
    if (ParamText(c, m_use_internal ? 2 : 3).isEmpty()) {
      m_label_status->setText(tr("Kein Port!"));
      return;
    }
    if (!m_http) return;
    const QUrl url = request_url();
    m_request_host = url.host();
    m_auth_given = false;
    QNetworkReply* reply = m_http->get(QNetworkRequest(url));
    m_reply = reply;
    // A reply given up (too large, stalled, cancelled) may still signal
    // what it had in hand: only the current one speaks to the control.
    const auto current = [this, reply] { return reply == m_reply; };
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, current] {
      if (current()) responseHeaderReceived();
    });
    connect(reply, &QIODevice::readyRead, this, [this, current] {
      if (current()) readyRead();
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, current](qint64 got, qint64 total) {
              if (current()) dataReadProgress(static_cast<int>(got), static_cast<int>(total));
            });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { reply_finished(reply); });
    // Any sign of the transfer puts the stall off again.
    m_stalled = false;
    m_oversized = false;
    const auto alive = [this, current] {
      if (current()) m_stall_timer->start(m_stall_timeout_ms);
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, alive);
    connect(reply, &QNetworkReply::downloadProgress, this, alive);
    connect(reply, &QNetworkReply::uploadProgress, this, alive);
    alive();
    requestStarted(++m_get_id);
    return;
  }
  // A file path: the internal one while the server runs on this machine.
  const QString path = ParamText(c, g_server_is_local ? 4 : 5);
  QPixmap picture;
  if (picture.load(path)) {
    m_label_picture->setPixmap(picture);
  } else {
    m_label_status->setText(QStringLiteral("error load pixmap"));
  }
  set_refresh_countdown(IntervalMs(c));
}

void CQFrame_Eib_Control_CAM::reply_finished(QNetworkReply* reply) {
  reply->deleteLater();
  if (reply != m_reply) return;
  m_reply = nullptr;
  m_stall_timer->stop();
  const QNetworkReply::NetworkError error = reply->error();
  const bool stalled = m_stalled;
  m_stalled = false;
  if (!stalled && error != QNetworkReply::OperationCanceledError) take_reply_bytes(reply);
  const bool oversized = m_oversized;
  m_oversized = false;
  if (oversized) {
    // The camera answered, with no still picture: the address stays.
    m_buffer.clear();
    m_label_status->setText(QStringLiteral("reply too large"));
    m_label_picture->clear();
    done(false);
    return;
  }
  // A transfer this control cancelled itself says nothing about the camera;
  // one it gave up because the camera went silent counts as failed.
  if (error == QNetworkReply::OperationCanceledError && !stalled) return;
  if (error == QNetworkReply::AuthenticationRequiredError) {
    // The camera refused the credentials of the record, or there were none:
    // that is the reason on the status line (not the progress of its refusal
    // page); the picture shown last stays, and so does the address (the
    // camera answered).
    m_buffer.clear();
    m_label_status->setText(QStringLiteral("authenticationRequired"));
    done(false);
    return;
  }
  const bool failed = stalled || IsTransportFailure(error);
  if (!failed) {
    requestFinished(m_get_id, false);
  } else {
    stateChanged(0);
  }
  done(failed);
}

void CQFrame_Eib_Control_CAM::requestFinished(int id, bool error) {
  if (id != m_get_id || error) return;
  QPixmap picture;
  if (picture.loadFromData(m_buffer)) {
    m_label_picture->setPixmap(picture);
  } else {
    m_label_status->setText(QStringLiteral("unknown image format"));
    m_label_picture->clear();
  }
}

void CQFrame_Eib_Control_CAM::done(bool error) {
  if (error) m_use_internal = !m_use_internal;
  set_refresh_countdown(IntervalMs(m_eib_control));
}

void CQFrame_Eib_Control_CAM::authenticationRequired(QNetworkReply* reply,
                                                     QAuthenticator* authenticator) {
  m_label_status->setText(QStringLiteral("authenticationRequired"));
  // Only the camera's own first 401 of this request gets the credentials;
  // a second one means they were refused.
  if (reply != m_reply || m_auth_given ||
      reply->url().host().compare(m_request_host, Qt::CaseInsensitive) != 0) {
    return;
  }
  m_auth_given = true;
  authenticator->setUser(ParamText(m_eib_control, 0));
  authenticator->setPassword(ParamText(m_eib_control, 1));
}

void CQFrame_Eib_Control_CAM::proxyAuthenticationRequired(const QNetworkProxy&, QAuthenticator*) {
  // The camera's credentials are never handed to a proxy.
  m_label_status->setText(QStringLiteral("proxyAuthenticationRequired"));
}

void CQFrame_Eib_Control_CAM::dataReadProgress(int done, int total) {
  m_label_status->setText(QStringLiteral("dataReadProgress %1/%2").arg(done).arg(total));
}

void CQFrame_Eib_Control_CAM::dataSendProgress(int done, int total) {
  m_label_status->setText(QStringLiteral("dataSendProgress %1/%2").arg(done).arg(total));
}

void CQFrame_Eib_Control_CAM::readyRead() {
  m_label_status->setText(QStringLiteral("readyRead"));
  if (m_reply) take_reply_bytes(m_reply);
}

void CQFrame_Eib_Control_CAM::take_reply_bytes(QNetworkReply* reply) {
  if (m_oversized) return;
  if (reply->bytesAvailable() > m_max_picture_bytes - m_buffer.size()) {
    m_oversized = true;
    m_buffer.clear();
    reply->abort();
    return;
  }
  m_buffer += reply->readAll();
}

void CQFrame_Eib_Control_CAM::requestStarted(int id) {
  m_label_status->setText(QStringLiteral("requestStarted %1").arg(id));
}

void CQFrame_Eib_Control_CAM::responseHeaderReceived() {
  m_label_status->setText(QStringLiteral("responseHeaderReceived "));
}

void CQFrame_Eib_Control_CAM::stateChanged(int state) {
  static const char* const kStates[] = {"Unconnected", "HostLookup", "Connecting", "Sending",
                                        "Reading",     "Connected",  "Closing"};
  if (state >= 0 && state < 7) {
    m_label_status->setText(QString::fromLatin1(kStates[state]));
  } else {
    m_label_status->setText(QStringLiteral("stateChanged %1").arg(state));
  }
}

// --- options ------------------------------------------------------------------------

void CQFrame_Eib_Control_CAM::show_options() {
  m_ready = false;
  m_options_open = true;
  _eib_control& c = m_eib_control;
  CQFrame_Eib_Control_Options dlg(m_page);
  dlg.add_double_spin_box(0, tr("Interval in Sekunden"), &c.Param_Float[0], 0);
  ++dlg.m_row;
  const char* const checks[] = {QT_TR_NOOP("Titelleiste ausblenden"),
                                QT_TR_NOOP("Statusleiste ausblenden"),
                                QT_TR_NOOP("Pfad verwenden (Als Datei laden), Pfad ist Url"),
                                QT_TR_NOOP("Schanppschuss verwenden")};
  for (int i = 0; i < 4; ++i) {
    dlg.add_check_box_double(i, tr(checks[i]), &c.Param_Float[i + 1], 0);
    ++dlg.m_row;
  }
  const char* const texts[] = {QT_TR_NOOP("Benutzer"),    QT_TR_NOOP("Passwort"),
                               QT_TR_NOOP("Port Intern"), QT_TR_NOOP("Port Extern"),
                               QT_TR_NOOP("URL Intern"),  QT_TR_NOOP("URL Extern")};
  for (int i = 0; i < 6; ++i) {
    QLineEdit* edit = dlg.add_line_edit(i + 1, tr(texts[i]), c.Param_Str[i], 0);
    if (i == 1 && edit) edit->setEchoMode(QLineEdit::Password);
    ++dlg.m_row;
  }
  if (dlg.exec_dialog()) {
    m_refresh_countdown = 0;
    if (m_reply) m_reply->abort();
    m_label_picture->clear();
    RefreshPageEditor();
    CopyOptionsToSelection(this, [](const _eib_control& from, _eib_control& to) {
      for (int i = 0; i < 3; ++i) to.Param_Float[i] = from.Param_Float[i];
    });
    apply_visibility();
    m_label_status->clear();
    m_label_title->clear();
    m_use_internal = g_server_is_local;
    connect_http();
    fetch_picture();
  }
  m_options_open = false;
  m_ready = true;
}
