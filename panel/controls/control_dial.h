// CQFrame_Eib_Control_Dial, control type 6: a needle gauge covering the
// control that shows the value of data-point slot 0 (times Factor plus
// Offset) between MinValue and MaxValue, with Caption (and the formatted
// value when Caption_Mask is set) as the gauge's label. Decimals sets the
// digits, Bg_Color_Off the face, Font_Color_Off ticks, digits and label;
// Param_Float_0 ("0-360 Grad Anzeige") selects the full-circle scale. It
// only displays. The label last applied is kept in m_caption_off.
#pragma once

#include "visu/qframe_eib_control.h"

class QNeedleIndicator;

class CQFrame_Eib_Control_Dial : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_Dial(QWidget* parent);

  void set_eib_control(const _eib_control& control) override;
  void write_html_area(QTextStream& stream) override;
  void update_caption() override;
  void update_tooltip() override;
  void update_style_sheet() override;
  void update_params() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  void show_options() override;

  // Caption with the value when masked, "\n" pairs as line breaks.
  QString label_text();

  QNeedleIndicator* m_gauge;

 private:
  void apply_range();
  void apply_full_circle();
};
