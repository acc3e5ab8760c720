// CQFrame_Eib_Control_Button, control type 1: the button through which a
// user operates the building. Pressing and releasing it writes a value to
// its first data point, switches the page, starts a program or plays a
// sound, by its action number (Toggle 0 .. 6):
//   0 send StandValue on release
//   1 switch the data point over between 0 and 1
//   2 toggle between StandValue and StandValueOff (own toggle memory)
//   3 push button: StandValue on press, StandValueOff on release
//   4 start a program (Param_Str_0)
//   5 change the page (Param_Float_0; 252 with Param_Float_1 opens a time
//     program channel)
//   6 play a sound (Param_Str_0 below "sounds/")
// In edit mode a small chooser at the bottom right lets the installer pick
// the target of actions 4, 5 and 6.
#pragma once

#include "visu/qframe_eib_control.h"

class QPushButton;

class CQFrame_Eib_Control_Button : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_Button(QWidget* parent);

  void write_html_area(QTextStream& stream) override;
  void update_action_button() override;
  int remote_click(uint32_t id) override;
  void clicked() override;
  void pressed() override;

  // Creates the edit-mode chooser once (nothing outside edit mode).
  void create_action_button();

  // Toggle memory of action 2.
  bool m_toggle_on = false;
  // The edit-mode chooser; null until created.
  QPushButton* m_action_button = nullptr;

 public slots:
  void slot_button_option();

 private:
  bool has_address() const;
  void choose_page();
  void choose_sound();
  void choose_command();
  void play_sound_file(const QString& name);
};

// The writing actions shared by the buttons whose slot 1 is their data
// point (Toggle 0 to 3). Press: true when the action was one of them.
bool PressWriteAction(CQFrame_Eib_Control* control);
// Click, after the password check: without a write address in slot 1 only
// a repaint and false; otherwise actions 0 to 3 write (2 flips toggle_on),
// action 4 switches the display off, and true.
bool ClickWriteAction(CQFrame_Eib_Control* control, bool& toggle_on);
