// CQFrame_Menue_Top: the bar across the top of the main window: title
// (state, mode or clock), page arrows, page menu, user logon and the window
// buttons; a right click opens the administrator's service menu.
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

class CDlg_Quarzel_Main;
class QLabel;
class QMenu;
class QPushButton;

class CQFrame_Menue_Top : public QFrame {
  Q_OBJECT
 public:
  // A child of main, the window it belongs to and acts on.
  explicit CQFrame_Menue_Top(CDlg_Quarzel_Main* main);

  // Builds the style texts from the shown page's colours, then updates
  // title and buttons.
  void set_style(const QColor& background, const QColor& text);
  void update_title();
  void update_buttons();
  // Why the link stopped and no longer tries (empty while it tries): shown
  // in the title while offline, until the link is connected again.
  void set_offline_reason(const QString& reason);
  // Shows the bar, updates the title, shows or hides the arrows.
  void show_bar();
  // The caption button's text (the shown page's caption).
  void set_caption(const QString& text);

  // Page reached by the arrows from the visible page (Algorithms of the
  // arrow walk); right: +1, left: -1.
  int NextPage(bool right) const;
  // One clock and state step (what the one-second timer does).
  void OnSecond();
  // Entries of the page menu and of the service menu; each action's data
  // is the page number (or 500 debug window, 600/602 transfers).
  void fill_page_menu(QMenu* menu);
  void fill_service_menu(QMenu* menu);
  // What choosing a service-menu entry does.
  void run_service_value(int value);

  QString m_style_font;
  QString m_style_frame;
  QString m_style_label;
  QString m_style_button;
  QString m_style_warn;
  QString m_style_ok;

  QPushButton* m_button_close;
  QPushButton* m_button_min;
  QPushButton* m_button_min_max;
  QPushButton* m_button_user;
  QPushButton* m_button_page;
  QPushButton* m_button_left;
  QPushButton* m_button_right;
  QLabel* m_title;
  bool m_online = false;
  QString m_offline_reason;

 public slots:
  void slot_button_close();
  void slot_button_minimize();
  void slot_button_min_max();
  void slot_button_user_logon();
  void slot_button_page();
  void slot_button_page_left();
  void slot_button_page_right();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  bool navigation_hidden() const;

  CDlg_Quarzel_Main* const m_main;
};

// Gives widget the geometry (x, y, width, its minimum height).
void SetGeometryMinHeight(QWidget* widget, int x, int y, int width);
