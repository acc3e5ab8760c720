// A self-closing OK dialog: a centred text and an "OK" button, on top of
// other windows. While it is open it keeps the screensaver away; with
// m_seconds set it closes itself (result 1) after that many seconds.
// The panel's notices use ShowInfoBox; this dialog is for callers that
// want a window of their own.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTimerEvent;

class CDlg_Quarzel_Main_MsgBox_Ok : public QDialog {
  Q_OBJECT
 public:
  explicit CDlg_Quarzel_Main_MsgBox_Ok(QWidget* parent = nullptr);

  QLabel* m_label;
  QPushButton* m_button_ok;
  int m_timer_id = 0;  // the one-second timer started by the constructor
  int m_seconds = 0;   // seconds left before it closes itself; 0 = never

 public slots:
  // Finishes the dialog with result 1.
  void slot_close();

 protected:
  void timerEvent(QTimerEvent* event) override;
};
