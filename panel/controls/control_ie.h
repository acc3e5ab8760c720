// CQFrame_Eib_Control_IE, control type 9: a web browser on a page. A title
// row with the URL field and the buttons back, forward, "Update",
// "Verlauf" and "Max" above a web view and a progress bar. The control
// shows one fixed URL (Param_Str_0) or lets the user type http and https
// URLs, which it remembers, ten per page, in section "Url_<page>" of
// quarzel_servers.ini; it reloads every Param_Float_1 seconds when that is
// above 0 and hides its title row with Param_Float_0. HTTP log-ins are
// asked on the on-screen keyboard and remembered per host and realm.
//
// The web view runs JavaScript, but not Java, plugins or clipboard access.
// Its engine is a library of its own (web_engine.h), loaded and built when
// the control first loads a page; until then a blank stand-in holds the
// view's place and draws what an empty view draws. GUI thread only.
#pragma once

#include <QNetworkAccessManager>
#include <QStringList>

#include "visu/qframe_eib_control.h"

class CQLineEdit;
class CWeb_View;
class QGridLayout;
class QProgressBar;
class QPushButton;

// The web view's network access: the proxy of the default settings (group
// "proxy"), HTTP log-ins on the on-screen keyboard and request statistics.
class NetworkAccessManager : public QNetworkAccessManager {
  Q_OBJECT
 public:
  explicit NetworkAccessManager(QObject* parent);

  // The statistics line written after every tenth finished request.
  static QString stats_line(qint64 finished, qint64 cached, qint64 pipelined, qint64 encrypted);

  qint64 m_requests_finished = 0;
  qint64 m_requests_from_cache = 0;
  qint64 m_requests_pipelined = 0;
  qint64 m_requests_encrypted = 0;

 public slots:
  void loadSettings();
  void requestFinished(QNetworkReply* reply);

 private slots:
  void authenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);
  void proxyAuthenticationRequired(const QNetworkProxy& proxy, QAuthenticator* authenticator);
};

class CQFrame_Eib_Control_IE : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  static constexpr int HISTORY_SIZE = 10;
  // First-show delay of the first load.
  static constexpr int FIRST_LOAD_MS = 2000;

  explicit CQFrame_Eib_Control_IE(QWidget* parent);
  ~CQFrame_Eib_Control_IE() override;

  void set_eib_control(const _eib_control& control) override;
  void set_state(bool state) override;
  void update_style_sheet() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  void show_options() override;

  // Builds the title row (once, when the page is first shown) and shows in
  // it what the record set meanwhile.
  void build_look();
  bool look_built() const { return m_layout != nullptr; }
  // Builds the look, the view's place (the stand-in) and the progress bar (once,
  // while m_create_browser is set); hides the view in edit mode.
  void CreateBrowser();
  // CreateBrowser, then the view shown in run mode.
  void show_browser();
  // The web view with its network access in the stand-in's place, built
  // once the place is there; false when there is no place or no engine.
  bool build_engine();
  // Title row visible unless Param_Float_0 is set.
  void update_title_row();
  // Section "Url_<page>" of quarzel_servers.ini.
  QString history_section() const;
  void read_history();
  void write_history();

  // A typed address as it is loaded and remembered: "www." gets "http://"
  // in front; scheme and host are lower case, the rest as typed. Empty
  // when it is no http or https URL.
  static QString typed_url(const QString& text);

  // Null until build_look.
  QGridLayout* m_layout = nullptr;
  CQLineEdit* m_edit_url = nullptr;
  QPushButton* m_button_back = nullptr;
  QPushButton* m_button_forward = nullptr;
  QPushButton* m_button_update = nullptr;
  QPushButton* m_button_history = nullptr;
  QPushButton* m_button_max = nullptr;
  QStringList m_url_history;
  // The engine's view once built; m_view_area is it or, before, the
  // stand-in.
  CWeb_View* m_web_view = nullptr;
  QWidget* m_view_area = nullptr;
  QProgressBar* m_progress = nullptr;
  int m_refresh_countdown = 0;
  int m_refresh_timer_id = 0;
  bool m_create_browser = false;
  bool m_maximised = false;
  bool m_first_show = true;

 public slots:
  void slot_button_back();
  void slot_button_forward();
  void slot_button_update();
  void slot_button_history();
  // Loads history entry index (0 .. 9) or, for 1000, clears entries 1 .. 9.
  void slot_history_chosen(int index);
  void slot_button_max();
  void slot_url_textChanged(const QString& text);
  void setProgress(int progress);

 protected:
  void timerEvent(QTimerEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Focus of "Update", the address of history entry 0 and the title row
  // from the record.
  void apply_record_to_look();
};
