// The small wait dialog of the panel: an upper text, a step-counting bar,
// a lower text and an optional "Abbrechen" button. Never run modally: the
// running operation shows it, steps it and polls is_cancelled.
#pragma once

#include <QBasicTimer>
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimerEvent;

class QDlg_Progress : public QDialog {
  Q_OBJECT
 public:
  // The flags argument is not used: the window always has a title, system
  // menu, close button and a fixed size.
  explicit QDlg_Progress(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

  // Total steps := steps, value := 0.
  void set_total(int steps);
  // Value := value (refused outside 0..total while the total is not 0).
  void set_progress(int value);
  // Value + 1; the total is doubled first when the value would pass it.
  void step();
  void set_text1(const QString& text);
  void set_text2(const QString& text);
  // Clears the cancel flag and shows or hides the "Abbrechen" button.
  void show_cancel(bool show);
  // Clears the cancel flag, fixes the size at 320 x 120, centres the dialog
  // on the desktop's available area, shows and raises it; with
  // process_events pending events run for at most 10 ms (no user input, no
  // socket notifications).
  void show_centered(bool process_events);
  // Clears the cancel flag and hides the dialog.
  void hide_progress();
  bool is_cancelled() const { return m_cancelled; }

  int total() const;
  int value() const;
  QString text1() const;
  QString text2() const;
  bool cancel_visible() const;
  QPushButton* cancel_button() const { return m_button_cancel; }
  // The lower text line (an owner may colour it).
  QLabel* text2_label() const { return m_label2; }
  // The one-second timer that keeps the shown dialog on top; it runs only
  // while the dialog is shown.
  bool raise_timer_running() const { return m_raise_timer.isActive(); }

 public slots:
  void slot_cancel();

 protected:
  void timerEvent(QTimerEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void center_on_desktop();

  QProgressBar* m_progress;
  QLabel* m_label1;
  QLabel* m_label2;
  QPushButton* m_button_cancel;
  bool m_cancelled = false;
  QBasicTimer m_raise_timer;
};
