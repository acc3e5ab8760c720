/*
 * Turns the value of a data point into one of several configured messages and paints it in a box.
 * A telegram only stores the scaled value in m_value and asks for a repaint; text and colours are
 * worked out from m_value and the record while painting. Changes to the record therefore need no
 * more than a repaint to show. The first value and text pair is special, as its value also decides
 * between the off and the on colours.
 */
#include "control_errmsg.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "eis_codec.h"
#include "visu/control_info.h"
#include "visu/control_style.h"
#include "visu/dlg_control_options.h"
#include "visu/visu_services.h"

namespace {

const char kUnknownMessage[] = "??????????";
const char kEditHint[] = QT_TR_NOOP("Fehlerm. rechte Maustaste Konfig...");

// Text alignment of the record: TextAlign 1 left, 2 right, else centred;
// TextAlignV 1 centred, 2 bottom, else top.
Qt::Alignment RecordAlignment(const _eib_control& c) {
  Qt::Alignment align = c.TextAlign == 1   ? Qt::AlignLeft
                        : c.TextAlign == 2 ? Qt::AlignRight
                                           : Qt::AlignHCenter;
  align |= c.TextAlignV == 1   ? Qt::AlignVCenter
           : c.TextAlignV == 2 ? Qt::AlignBottom
                               : Qt::AlignTop;
  return align;
}

}  // namespace

CQFrame_Eib_Control_ErrMsg::CQFrame_Eib_Control_ErrMsg(QWidget* parent)
    : CQFrame_Eib_Control(parent) {}

void CQFrame_Eib_Control_ErrMsg::update_caption() {
  CQFrame_Eib_Control::update_caption();
  update();
}

int CQFrame_Eib_Control_ErrMsg::on_eib_telegram(_eib_telegram telegram) {
  if (CQFrame_Eib_Control::on_eib_telegram(telegram) == 0) return 0;
  _eib_unit& unit = m_eib_control.EibUnit[0];
  m_value = DecodeEisValue(unit.Eis_Typ, unit.Value) * m_eib_control.Factor + m_eib_control.Offset;
  update();
  return 1;
}

// Searches upwards, so of two pairs with the same value the lower index wins. With the values 0, 1
// and 5 in the first three pairs, 5 gives Param_Str[2], while a value found in no pair gives the
// question marks.
QString CQFrame_Eib_Control_ErrMsg::message_text(double value) const {
  const _eib_control& c = m_eib_control;
  for (int i = 0; i < CONTROL_PARAMS; ++i) {
    if (SameEisValue(c.Param_Float[i], value))
      return Latin1Field(c.Param_Str[i], sizeof(c.Param_Str[i]));
  }
  return QString::fromLatin1(kUnknownMessage);
}

QString CQFrame_Eib_Control_ErrMsg::shown_text() const {
  // The hint replaces the message in edit mode whatever m_value holds.
  if (edit_mode()) return tr(kEditHint);
  QString text = message_text(m_value);
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  return text;
}

// Before the first telegram m_value is 0, so the control starts in the off colours only if the OK
// value is 0 as well.
bool CQFrame_Eib_Control_ErrMsg::value_ok() const {
  return SameEisValue(m_value, m_eib_control.Param_Float[0]);
}

void CQFrame_Eib_Control_ErrMsg::paintEvent(QPaintEvent*) {
  const _eib_control& c = m_eib_control;
  const bool ok = value_ok();
  const int w = width();
  const int h = height();
  QPainter painter(this);
  // A transparent control gets no box, but its text colour still follows the OK state.
  if (!c.Transparent) {
    const QColor box = RecordColor(ok ? c.Bg_Color_Off : c.Bg_Color_On);
    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0, color_light(box, 120));
    gradient.setColorAt(1, color_dark(box, 120));
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(gradient);
    painter.drawRoundedRect(1, 1, w - 2, h - 2, 3, 3);
  }
  // QFont needs a point size above 0, so a record with size 0 or less is painted with size 1.
  QFont font(Latin1Field(c.Font_Name, sizeof(c.Font_Name)), std::max(1, c.Font_Size),
             c.Font_Weight);
  font.setItalic(false);
  painter.setFont(font);
  painter.setPen(QPen(RecordColor(ok ? c.Font_Color_Off : c.Font_Color_On), 1, Qt::SolidLine,
                      Qt::SquareCap, Qt::BevelJoin));
  // drawText breaks lines at the newlines put in by shown_text. No word wrap is asked for, so a
  // line that is too long is cut at the inset rectangle.
  painter.drawText(rect().adjusted(2, 2, -2, -2), static_cast<int>(RecordAlignment(c)),
                   shown_text());
}

void CQFrame_Eib_Control_ErrMsg::show_options() {
  CQFrame_Eib_Control_Options dlg(m_page);
  _eib_control& c = m_eib_control;
  for (int i = 0; i < CONTROL_PARAMS; ++i) {
    const QString text_label = i == 0 ? tr("OK Meldung") : tr("Meldungstext %1").arg(i);
    // The dialog is given the record's own buffer together with its size, which limits the text to
    // what the field can hold.
    dlg.add_line_edit(i, text_label, c.Param_Str[i], 0, sizeof(c.Param_Str[i]));
    dlg.add_double_spin_box(i, tr("Wert %1").arg(i + 1), &c.Param_Float[i], 2);
    ++dlg.m_row;
  }
  if (!dlg.exec_dialog()) return;
  RefreshPageEditor();
  // Only values and texts go to the other selected controls; the rest of their records stays as it
  // is.
  CopyOptionsToSelection(this, [](const _eib_control& from, _eib_control& to) {
    std::copy(std::begin(from.Param_Float), std::end(from.Param_Float), std::begin(to.Param_Float));
    for (int i = 0; i < CONTROL_PARAMS; ++i) {
      std::copy(std::begin(from.Param_Str[i]), std::end(from.Param_Str[i]),
                std::begin(to.Param_Str[i]));
    }
  });
}
