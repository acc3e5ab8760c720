// CQFrame_Eib_Control_CAM, control type 26: the still picture of a network
// camera, fetched by HTTP GET (or loaded from a file path) and fetched
// again one interval after each transfer has ended. A title line above
// the picture shows the caption, a status line below the progress of the
// transfer, and a button fetches at once. The camera has an internal and
// an external address: a transfer that fails on the network switches to
// the other one for the next fetch. When data-point slot 0 goes from 0 to
// another value by a WRITE, a snapshot of the picture is taken about
// 300 ms later into the ring of the snapshot dialog
// (CQFrame_Eib_Control_CAM_Snapshot).
//
// Record fields: Param_Float_0 interval in seconds (0 or below becomes
// 1), _1 hide the title line, _2 hide the status line, _3 the address is a
// file path, _4 show the snapshot button; Param_Str_0 and _1 user and
// password for the camera's own 401 (never for a proxy), _2 and _3
// internal and external port, _4 and _5 internal and external URL.
//
// GUI thread only; the HTTP transfer runs on the toolkit's network access.
#pragma once

#include <QByteArray>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "visu/qframe_eib_control.h"

class CQFrame_Eib_Control_CAM_Snapshot;
class CQFrame_Eib_Control_PushButton;
class QAuthenticator;
class QNetworkAccessManager;
class QNetworkProxy;
class QNetworkReply;
class QTimer;

// The camera's status line: as much of its text as its width holds, elided
// at its start so that the counts at its end stay in view, and the whole
// text as its tooltip when it is elided.
class CQFrame_Eib_Control_CAM_Status : public QLabel {
 public:
  using QLabel::QLabel;

  QSize minimumSizeHint() const override;
  // The text as the line draws it.
  QString shown_text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class CQFrame_Eib_Control_CAM : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  // Ticks of the snapshot delay and the wait before the first fetch.
  static constexpr int SNAPSHOT_DELAY_MS = 300;
  static constexpr int SHOW_DELAY_MS = 1000;
  static constexpr int TICK_MS = 100;
  // A transfer that receives nothing for this long is given up like a
  // refused one: a camera that accepted the connection and then hung would
  // otherwise hold the picture still for good.
  static constexpr int STALL_TIMEOUT_MS = 10000;
  // A still picture is never larger; a reply that grows beyond this (the
  // camera's video stream entered as its address) is given up rather than
  // kept in memory without end.
  static constexpr int MAX_PICTURE_BYTES = 32 * 1024 * 1024;

  explicit CQFrame_Eib_Control_CAM(QWidget* parent);
  ~CQFrame_Eib_Control_CAM() override;

  void set_eib_control(const _eib_control& control) override;
  void set_state(bool state) override;
  void update_caption() override;
  void update_tooltip() override;
  void update_style_sheet() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  void on_timer() override;
  bool tick_needed() const override;
  void clicked() override;

  // Builds the title, picture and status rows (once, when the page is
  // first shown) and shows in them what the record set meanwhile.
  void build_look();
  bool look_built() const { return m_label_picture != nullptr; }
  // The caption, or without one the internal address, in the title row.
  void show_title();
  void show_options() override;

  // A fresh network access with an empty receive buffer (aborts a running
  // transfer). Edit mode: only the status "Edit Mode (offline)".
  void connect_http();
  // Starts one load of the picture (HTTP GET or file).
  void fetch_picture();
  // The URL the next HTTP fetch asks for (address and port of the current
  // side); empty when the address is empty.
  QUrl request_url() const;
  // The snapshot dialog of the current record, built on first use.
  CQFrame_Eib_Control_CAM_Snapshot* snapshot_dialog();

  // Null until build_look: built when the page is first shown.
  QLabel* m_label_title = nullptr;
  QLabel* m_label_picture = nullptr;
  QLabel* m_label_status = nullptr;
  QLabel* m_label_right = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_update = nullptr;
  CQFrame_Eib_Control_PushButton* m_button_snapshot = nullptr;
  // Null until first opened or a snapshot is taken: snapshot_dialog().
  CQFrame_Eib_Control_CAM_Snapshot* m_snapshot = nullptr;

  QNetworkAccessManager* m_http = nullptr;
  QPointer<QNetworkReply> m_reply;
  QByteArray m_buffer;
  int m_get_id = 0;
  // The host the running request went to: only its 401 gets credentials.
  QString m_request_host;
  bool m_auth_given = false;
  // Restarted by every sign of the running transfer (tests shorten it).
  QTimer* m_stall_timer;
  int m_stall_timeout_ms = STALL_TIMEOUT_MS;
  bool m_stalled = false;
  // Tests lower it; set when the running reply went beyond it.
  int m_max_picture_bytes = MAX_PICTURE_BYTES;
  bool m_oversized = false;
  // Appends what the reply has ready; gives the reply up when the picture
  // would grow beyond m_max_picture_bytes.
  void take_reply_bytes(QNetworkReply* reply);

  // Set through set_refresh_countdown, which wakes the page tick.
  int m_refresh_countdown = 0;
  void set_refresh_countdown(int ms);
  int m_snapshot_countdown = 0;
  double m_last_value = 0;
  bool m_options_open = false;
  bool m_use_internal = true;
  bool m_ready = false;
  bool m_busy = false;

 public slots:
  void slot_button_snapshot();
  void slot_button_update();
  void requestFinished(int id, bool error);
  void authenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);
  void proxyAuthenticationRequired(const QNetworkProxy& proxy, QAuthenticator* authenticator);
  void dataReadProgress(int done, int total);
  void dataSendProgress(int done, int total);
  void done(bool error);
  void readyRead();
  void requestStarted(int id);
  void responseHeaderReceived();
  void stateChanged(int state);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void apply_visibility();
  void reply_finished(QNetworkReply* reply);
};
