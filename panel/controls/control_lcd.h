// CQFrame_Eib_Control_LCD, control type 7: the value of data-point slot 0
// shown as a seven-segment number. It sends nothing and takes no input.
//
// The shown number is value x Factor + Offset, rounded to Decimals places
// when Decimals is above 0. Param_Float_0 picks the display mode: 0 shows
// the number itself, any other value the base's value text (EIS type and
// Caption_Mask). Param_Float_1 ("Liniendicke") is kept and copied by the
// option dialog; the display does not use it. The digit count follows the
// EIS type of slot 0.
#pragma once

#include <QString>
#include <memory>

#include "visu/qframe_eib_control.h"

class CShared_Look;
class QLCDNumber;

class CQFrame_Eib_Control_LCD : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_LCD(QWidget* parent);
  // Its part goes before the look it may draw through.
  ~CQFrame_Eib_Control_LCD() override;

  void set_eib_control(const _eib_control& control) override;
  void write_html_area(QTextStream& stream) override;
  void set_state(bool state) override;
  void update_caption() override;
  // The off sheet reaches only the display. In run mode, with no sheet
  // above the control, the control carries no sheet and the display looks
  // as under it through a look shared with every display of the same sheet
  // (control_shared_look.h), with the palette and font the sheet gives.
  void update_style_sheet() override;
  void update_params() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  void set_control_geometry(int x, int y, int width, int height) override;
  void show_options() override;

  // Digits of the display for an EIS type.
  static int digit_count(int eis);
  // x rounded half up to decimals places (floor(x x 10^d + 0.5) / 10^d);
  // x itself for decimals of 0 or below or when the scaled value is not a
  // finite number.
  static double round_to_decimals(double x, int decimals);

  QLCDNumber* m_lcd;
  // The value text last given to the display in the text mode; empty while
  // the display shows the number itself (its value()).
  QString m_shown_text;

 private:
  // The number (or value text) of slot 0 given to the display.
  void show_number();

  std::shared_ptr<CShared_Look> m_display_look;
};
