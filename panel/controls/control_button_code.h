// CQFrame_Eib_Control_Button_Code, control type 30: a button that changes
// to its target page (Param_Float_0) only after the user has typed its
// password, and that can bring the panel back to the control's own page
// after Param_Float_1 seconds. It writes nothing to the bus.
//
// Every click asks for the password again (no grace period); the entry is
// compared without regard to letter case. In edit mode the control carries
// a page chooser "Seite..." and an option dialog for password, target page
// and return time.
#pragma once

#include <QBasicTimer>
#include <cstdint>

#include "visu/qframe_eib_control.h"

class QPushButton;
class QTimerEvent;

class CQFrame_Eib_Control_Button_Code : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_Button_Code(QWidget* parent);

  // The base's handling; then the page chooser in edit mode.
  void set_eib_control(const _eib_control& control) override;
  // Password entry and page change (run mode); display state off.
  void clicked() override;
  // Display state on while the finger is down.
  void pressed() override;
  // Password, target page and return time.
  void show_options() override;

  // The edit-mode page chooser; null until created.
  QPushButton* m_action_button = nullptr;
  // Seconds left until the return to the control's own page; 0: none.
  int32_t m_return_countdown = 0;
  // The one-second tick. It runs only while a return to the control's own
  // page waits: from the entry that started it to the return.
  QBasicTimer m_tick_timer;

 public slots:
  void slot_button_option();

 protected:
  void timerEvent(QTimerEvent* event) override;
  void stop_tick();
  void paintEvent(QPaintEvent* event) override;

 private:
  void create_action_button();
};
