// The auxiliary windows of the main window: the screensaver (black full
// screen clock), the clean-screen countdown and the debug log window; the
// inactivity countdown helpers and the panel's log hook.
#pragma once

#include <QBasicTimer>
#include <QDialog>

class QCheckBox;
class QLCDNumber;
class QLabel;
class QTextEdit;

// Black frameless window over the whole desktop showing the time (with a
// blinking colon) and the date; any touch or key hides it. Its one-second
// clock runs only while it is shown; shown, it shows the time at once.
class CDlg_Quarzel_Main_Screensaver : public QDialog {
  Q_OBJECT
 public:
  explicit CDlg_Quarzel_Main_Screensaver(QWidget* parent);

  // Shows it over the whole desktop; nothing when it is already visible.
  void ShowFullScreen();
  // One clock step (what the one-second timer does).
  void UpdateClock();
  bool clock_running() const { return m_clock_timer.isActive(); }

  QLCDNumber* m_lcd_time;
  QLCDNumber* m_lcd_date;
  bool m_colon_hidden = false;

 protected:
  void timerEvent(QTimerEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void PlaceOverDesktop();
  QBasicTimer m_clock_timer;
};

// 60-second countdown during which only this dialog takes touches.
class CDlg_Quarzel_Main_Clean : public QDialog {
  Q_OBJECT
 public:
  explicit CDlg_Quarzel_Main_Clean(QWidget* parent);

  // One second of the countdown (what the timer does).
  void Tick();

  QLabel* m_label;
  QLCDNumber* m_lcd;
  int m_seconds = 60;

 protected:
  void timerEvent(QTimerEvent* event) override;
};

// Log window: the panel's own lines ("LOCAL:  ") and, while server tracing
// is on, the daemon's lines ("SERVER: ").
class CDlg_Quarzel_Main_Dbg : public QDialog {
  Q_OBJECT
 public:
  explicit CDlg_Quarzel_Main_Dbg(QWidget* parent);
  // Drops the lines of other threads that still wait.
  ~CDlg_Quarzel_Main_Dbg() override;

  // Shows the window in normal state with server tracing switched on.
  void ShowDlg();
  // What the log view keeps: each text cut to LINK_LINE_MAX characters,
  // at most kMaxLines lines and kMaxChars characters in all (the oldest go).
  static constexpr int kMaxLines = 2000;
  static constexpr int kMaxChars = 1000000;

  // Appends "hh.mm.ss.zzz " + prefix + text (no line end added).
  void AddLine(const char* prefix, const QString& text);

  void accept() override { slot_button_cancel(); }
  void reject() override { slot_button_cancel(); }

  QTextEdit* m_log_view;
  QCheckBox* m_check_server;
  QCheckBox* m_check_local;

 public slots:
  void slot_checkbox_enable_svr_clicked();
  void slot_button_cancel();
  void slot_button_copy();
  void slot_button_clear();
};

// Gives the widget the arrow cursor and hides it.
void HideScreensaver(QWidget* widget);
// Hides the main window's screensaver, restarts the inactivity countdown
// from ScreensaverSeconds and nudges the mouse pointer.
void ResetScreensaver();
// The panel's log hook: appends every log line to the debug window when
// its local log is ticked (from any thread; lines of other threads reach
// the GUI thread through a mailbox the debug window watches).
void write_log_hook(const char* line);
