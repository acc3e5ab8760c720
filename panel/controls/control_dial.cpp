/*
 * Shows one data point on a needle gauge that fills the whole control. A telegram goes to the base
 * class first; if that returns nonzero, the slot 0 value is decoded, scaled and handed to the
 * gauge after the range has been set again. The record m_eib_control is the shared state: range,
 * style, label and full-circle setting are read from it and pushed to the gauge. The updates of
 * caption, style and parameters each end by applying the full-circle setting again and repainting.
 */
#include "control_dial.h"

#include <QGridLayout>

#include "control_common.h"
#include "shell/base/shell_globals.h"
#include "visu/control_info.h"
#include "visu/control_style.h"
#include "visu/dlg_control_options.h"
#include "visu/qneedle_indicator.h"
#include "visu/value_format.h"
#include "visu/visu_services.h"

CQFrame_Eib_Control_Dial::CQFrame_Eib_Control_Dial(QWidget* parent)
    : CQFrame_Eib_Control(parent), m_gauge(new QNeedleIndicator(this)) {
  auto* layout = new QGridLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_gauge, 0, 0);
  m_gauge->setAnimated(false);
  m_gauge->setFocusPolicy(Qt::NoFocus);
}

void CQFrame_Eib_Control_Dial::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  // The gauge covers the control without margins, so the pointer rests on the gauge and the move
  // cursor has to be set there.
  if (edit_mode()) m_gauge->setCursor(Qt::SizeAllCursor);
  update_params();
  // Once more: a minimum above the gauge's previous maximum reset the range
  // on the first pass.
  apply_range();
  apply_full_circle();
  m_gauge->show();
}

void CQFrame_Eib_Control_Dial::write_html_area(QTextStream& stream) {
  WriteControlPageArea(stream, this);
}

// The value is appended before the replacement, so a backslash followed by n becomes a line break
// in the joined text. The caption "Temp\n" with the value text "21.5" gives "Temp" above "21.5".
QString CQFrame_Eib_Control_Dial::label_text() {
  const _eib_control& c = m_eib_control;
  QString text = Latin1Field(c.Caption, sizeof(c.Caption));
  if (c.Caption_Mask[0] != 0) {
    char value[VALUE_TEXT_SIZE] = {};
    format_value(value);
    text += QString::fromLatin1(value);
  }
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  return text;
}

void CQFrame_Eib_Control_Dial::update_caption() {
  CQFrame_Eib_Control::update_caption();
  const QString text = label_text();
  // m_caption_off holds the label last given to the gauge, so an unchanged text ends here without
  // touching it.
  if (text == m_caption_off) return;
  if (edit_mode()) {
    m_gauge->setLabelFont(m_gauge->getLabelFont());
    m_gauge->setDigitFont(m_gauge->getDigitFont());
  }
  m_gauge->setLabel(text);
  m_caption_off = text;
  apply_full_circle();
  update();
}

void CQFrame_Eib_Control_Dial::update_tooltip() {
  CQFrame_Eib_Control::update_tooltip();
  m_gauge->setToolTip(g_config.ShowTooltips ? m_tooltip : QString());
}

void CQFrame_Eib_Control_Dial::update_style_sheet() {
  CQFrame_Eib_Control::update_style_sheet();
  setStyleSheet(m_style_sheet_off);
  const _eib_control& c = m_eib_control;
  m_gauge->m_face_color = RecordColor(c.Bg_Color_Off);
  m_gauge->m_scale_color = RecordColor(c.Font_Color_Off);
  const QFont font(Latin1Field(c.Font_Name, sizeof(c.Font_Name)), c.Font_Size, c.Font_Weight,
                   false);
  m_gauge->setLabelFont(font);
  m_gauge->setDigitFont(font);
  // Only %1 is replaced and the leading "%." stays: Decimals 2 gives the printf format "%.2f".
  m_gauge->setDigitFormat(QStringLiteral("%.%1f").arg(c.Decimals));
  apply_full_circle();
  update();
}

void CQFrame_Eib_Control_Dial::update_params() {
  CQFrame_Eib_Control::update_params();
  apply_range();
  apply_full_circle();
  update();
}

int CQFrame_Eib_Control_Dial::on_eib_telegram(_eib_telegram telegram) {
  if (CQFrame_Eib_Control::on_eib_telegram(telegram) == 0) return 0;
  _eib_control& c = m_eib_control;
  // A Factor of 0 would reduce every reading to the bare Offset, so the record itself is changed
  // to 1. With Factor 0.5 and Offset 3, a decoded 20 is shown as 13.
  if (c.Factor == 0) c.Factor = 1.0;
  _eib_unit& unit = c.EibUnit[0];
  const double v = DecodeEisValue(unit.Eis_Typ, unit.Value) * c.Factor + c.Offset;
  apply_range();
  m_gauge->setValue(static_cast<float>(v));
  return 1;
}

void CQFrame_Eib_Control_Dial::show_options() {
  CQFrame_Eib_Control_Options dlg(m_page);
  dlg.add_check_box_double(0, tr("0-360 Grad Anzeige"), &m_eib_control.Param_Float[0], 0);
  ++dlg.m_row;
  if (!dlg.exec_dialog()) return;
  // The editor writes its form back into its current control on save.
  RefreshPageEditor();
  apply_full_circle();
  update();
}

void CQFrame_Eib_Control_Dial::apply_range() {
  const _eib_control& c = m_eib_control;
  // Minimum first, against the gauge's current maximum.
  m_gauge->setMin(static_cast<float>(c.MinValue));
  m_gauge->setMax(static_cast<float>(c.MaxValue));
}

void CQFrame_Eib_Control_Dial::apply_full_circle() {
  m_gauge->setFullCircle(m_eib_control.Param_Float[0] != 0);
}
