// CQFrame_Eib_Control_SceneGroup, control type 14: a row (or, with
// Vertical, a column) of up to 16 buttons tiling the control, typically one
// per scene or operating mode. Button i carries the caption Param_Str_i
// (the first empty caption ends the list) and the value Param_Float_i.
// A click writes the button's value to data point slot 0, or with
// "Getrennte Adressen" (Scale) button i to slot i and 0 to the other slots;
// the clicked button shows the on style, the others the off style.
// Telegrams mark the button whose value they carry.
//
// The buttons are built with the control's look (update_style_sheet): on a
// page not shown yet, when the page is first shown; until then the control
// keeps which button is marked, and the buttons then take the sheets built
// with the look.
#pragma once

#include "visu/qframe_eib_control.h"

class CQFrame_Eib_Control_PushButton;

class CQFrame_Eib_Control_SceneGroup : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  static constexpr int BUTTONS = 16;

  explicit CQFrame_Eib_Control_SceneGroup(QWidget* parent);

  void set_eib_control(const _eib_control& control) override;
  void set_state(bool state) override;
  void update_style_sheet() override;
  void update_cursor() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  void set_control_geometry(int x, int y, int width, int height) override;
  void show_options() override;

  // Shows and captions the configured buttons and lays them out.
  void update_buttons();
  // Builds the buttons now unless they are built.
  void build_look();
  bool look_built() const { return m_buttons[0] != nullptr; }
  // True while button n shows the on look.
  bool button_marked(int n) const;

  CQFrame_Eib_Control_PushButton* m_buttons[BUTTONS] = {};
  int m_button_count = 0;
  bool m_busy = false;

 public slots:
  // The click of button n.
  void slot_button_clicked(int n);

 private:
  // Button n gets the on style, every other button the off style (n -1:
  // every button the off style).
  void mark_only(int n);
  // Button n shows the on (or off) sheet; kept and shown when built.
  void set_button_mark(int n, bool on);
  void show_button_mark(int n);
  // Per button: -1 no sheet yet, 0 the off sheet, 1 the on sheet.
  int8_t m_button_marks[BUTTONS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  bool m_configured = false;
  bool m_cursor_set = false;
};
