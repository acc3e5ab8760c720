/*
 * Paints and edits the two text labels. The plain label leaves its painting to the base class and
 * adds a click and an option for edit mode; the two-part label paints itself. There box_widths
 * settles both widths from the record and the present value text, and value_rect and paintEvent
 * take them from it. Measuring and drawing agree only while they share text_font and value_text.
 */
#include "control_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "visu/control_info.h"
#include "visu/control_style.h"
#include "visu/dlg_control_options.h"
#include "visu/visu_page_services.h"
#include "visu/value_format.h"
#include "visu/visu_services.h"

namespace {

// The defaults leave 1 percent as a gap: at a width of 200 the boxes get 138 and 60, and 2 pixels
// stay free between them.
constexpr double DEFAULT_LEFT_PERCENT = 69;
constexpr double DEFAULT_RIGHT_PERCENT = 30;
// The right box's room around its value text.
constexpr double VALUE_PADDING = 12;

}  // namespace

// --- label ---------------------------------------------------------------------

CQFrame_Eib_Control_Label::CQFrame_Eib_Control_Label(QWidget* parent)
    : CQFrame_Eib_Control(parent) {}

void CQFrame_Eib_Control_Label::clicked() {
  if (edit_mode()) set_state(!get_state());
}

void CQFrame_Eib_Control_Label::show_options() {
  CQFrame_Eib_Control_Options dlg(m_page);
  dlg.add_check_box(0, tr("Vertikal"), &m_eib_control.Vertical, 0);
  ++dlg.m_row;
  if (!dlg.exec_dialog()) return;
  RefreshPageEditor();
  CopyOptionsToSelection(
      this, [](const _eib_control& from, _eib_control& to) { to.Vertical = from.Vertical; });
}

// --- two-part label --------------------------------------------------------------

CQFrame_Eib_Control_Label_Splitt::CQFrame_Eib_Control_Label_Splitt(QWidget* parent)
    : CQFrame_Eib_Control(parent) {}

QString CQFrame_Eib_Control_Label_Splitt::value_text() {
  char text[VALUE_TEXT_SIZE] = {};
  format_value(text);
  return QString::fromLatin1(text);
}

QFont CQFrame_Eib_Control_Label_Splitt::text_font() const {
  const _eib_control& c = m_eib_control;
  return QFont(Latin1Field(c.Font_Name, sizeof(c.Font_Name)), c.Font_Size, c.Font_Weight);
}

void CQFrame_Eib_Control_Label_Splitt::box_widths(double& left, double& right) {
  _eib_control& c = m_eib_control;
  // Written as "not above 0" so that a NaN gets the default too, as 0 and negative values do.
  if (!(c.Param_Float[0] > 0)) c.Param_Float[0] = DEFAULT_LEFT_PERCENT;
  if (!(c.Param_Float[1] > 0)) c.Param_Float[1] = DEFAULT_RIGHT_PERCENT;
  const double w = c.w;
  left = w * c.Param_Float[0] / 100;
  right = w * c.Param_Float[1] / 100;
  // The value is shown whole: a right box too narrow for it takes the
  // room from the caption's box.
  const double need = QFontMetrics(text_font()).horizontalAdvance(value_text()) + VALUE_PADDING;
  // At a width of 200, a value needing 90 raises right from 60 to 90 and cuts left from 138 to
  // 110. A value needing more than 200 gets the whole width, and left becomes 0.
  if (right < need) {
    right = std::min(need, w);
    left = std::min(left, w - right);
  }
}

QRectF CQFrame_Eib_Control_Label_Splitt::value_rect() {
  double left = 0;
  double right = 0;
  box_widths(left, right);
  // This takes 8 pixels off the box's width, so VALUE_PADDING must not fall below 8 or the value
  // no longer fits.
  return QRectF(m_eib_control.w - right + 3, 3, right - 8, height() - 6);
}

// The on and off colours do not follow the state here: the off pair colours the caption's side,
// the on pair the value's fill and text. Both outlines use the off font colour.
void CQFrame_Eib_Control_Label_Splitt::paintEvent(QPaintEvent*) {
  _eib_control& c = m_eib_control;
  double left = 0;
  double right = 0;
  box_widths(left, right);
  const double w = c.w;
  const double h = height();

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPen pen(RecordColor(c.Font_Color_Off), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(RecordColor(c.Bg_Color_Off));
  painter.drawRoundedRect(QRectF(1, 1, left - 2, h - 2), 4, 4);
  painter.setBrush(RecordColor(c.Bg_Color_On));
  painter.drawRoundedRect(QRectF(w - right - 1, 1, right - 2, h - 2), 4, 4);

  painter.setFont(text_font());
  QString caption = Latin1Field(c.Caption, sizeof(c.Caption));
  // The record holds a line break as two characters, a backslash and an n.
  caption.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  painter.drawText(QRectF(4, 3, left - 8, h - 6), Qt::AlignLeft | Qt::AlignVCenter, caption);
  painter.setPen(QPen(RecordColor(c.Font_Color_On), 1));
  painter.drawText(value_rect(), Qt::AlignRight | Qt::AlignVCenter, value_text());
  draw_frame(painter);
}

void CQFrame_Eib_Control_Label_Splitt::show_options() {
  CQFrame_Eib_Control_Options dlg(m_page);
  dlg.add_double_spin_box(0, tr("Breite Links in %"), &m_eib_control.Param_Float[0], 0);
  ++dlg.m_row;
  dlg.add_double_spin_box(1, tr("Breite Rechts in %"), &m_eib_control.Param_Float[1], 0);
  ++dlg.m_row;
  if (!dlg.exec_dialog()) return;
  RefreshPageEditor();
  CopyOptionsToSelection(this, [](const _eib_control& from, _eib_control& to) {
    to.Param_Float[0] = from.Param_Float[0];
    to.Param_Float[1] = from.Param_Float[1];
  });
  // The percentages are read afresh at each paint, so a repaint is enough to show the copied ones.
  if (CPage_Editor_Page_Services* editor = PageEditorPages()) {
    for (int i = 0; i < editor->selected_count(); ++i) {
      if (CQFrame_Eib_Control* other = editor->selected_control(i)) other->update();
    }
  }
}
