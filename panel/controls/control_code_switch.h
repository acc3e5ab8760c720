// CQFrame_Eib_Control_CodeSchalter, control type 32: a numeric keypad with
// an entry field. Up to five codes (Param_Str_0 .. 4), each with a value
// (Param_Float_0 .. 4) and a data point (slots 1 .. 5): OK with an entry
// equal to code n writes value n to slot n and, with an impulse length
// (Param_Float_6, whole seconds) above 0, writes 0 to it again after that
// time. A wrong code shows "Falscher Code!". Codes compare exactly; an
// empty code never matches; of two equal codes the lower number wins.
// Param_Float_5 not 0 shows the entry in clear, else as password marks.
#pragma once

#include "visu/qframe_eib_control.h"

class CDlg_Keyboard_Button;
class QGridLayout;
class QLabel;
class QLineEdit;

class CQFrame_Eib_Control_CodeSchalter : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  static constexpr int CODES = 5;

  explicit CQFrame_Eib_Control_CodeSchalter(QWidget* parent);

  void set_eib_control(const _eib_control& control) override;
  void update_caption() override;
  void update_style_sheet() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  void show_options() override;

  // One keypad key on layout at (row, column) spanning column_span columns,
  // typing into m_input_edit.
  CDlg_Keyboard_Button* add_key(QGridLayout* layout, int code, const QString& label, int row,
                                int column, int column_span = 1);

  // Builds the keypad now unless it is built: with the control's look
  // (update_style_sheet), on a page not shown yet when the page is first
  // shown.
  void build_look();
  bool look_built() const { return m_caption_label != nullptr; }

  QLabel* m_caption_label = nullptr;
  QLineEdit* m_input_edit = nullptr;
  // The slot whose impulse ends next; each impulse timer sets its own.
  int32_t m_impulse_slot = 0;

 public slots:
  void slot_ok();
  void slot_cancel();
  void slot_timer_impuls();

 private:
  void update_echo_mode();
  // Writes value to slot index (0 .. 4); nothing in edit mode.
  void write_slot(int index, double value);
};
