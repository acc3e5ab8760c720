/*
 * Paints the shape control, cuts the widget down to an outline when asked, turns clicks into
 * writes to the data point and runs the option dialog. The record m_eib_control is what these
 * parts share: shape(), line_width() and mask_region() work from it at each call and keep nothing,
 * so a changed parameter shows at the next paintEvent, which also sets or clears the widget's
 * mask. The dialog's slots go through set_param, which stores the value, drops the mask and
 * requests that repaint. After an accepted dialog, parameters other than the shape pass to the
 * selected controls.
 */
#include "control_shape.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QPolygon>
#include <algorithm>

#include "control_common.h"
#include "eis_codec.h"
#include "shell/base/click_sound.h"
#include "shell/base/keyboard.h"
#include "visu/control_style.h"
#include "visu/dlg_control_options.h"
#include "visu/visu_page_services.h"

namespace {

// Longest line width taken from the record (pixels).
constexpr int MAX_LINE_WIDTH = 10000;

// The array index is the shape number: show_options fills the combo box in this order and
// slot_combo stores the chosen row, so the order must match the cases of the switches below. The
// macro only marks the texts; tr() translates them when the dialog is built.
const char* const kShapeTexts[CQFrame_Eib_Control_FORM::SHAPES] = {
    QT_TRANSLATE_NOOP("CQFrame_Eib_Control_FORM", "Rechteck"),
    QT_TRANSLATE_NOOP("CQFrame_Eib_Control_FORM", "Kreis"),
    QT_TRANSLATE_NOOP("CQFrame_Eib_Control_FORM", "Linie Horizontal"),
    QT_TRANSLATE_NOOP("CQFrame_Eib_Control_FORM", "Linie Vertikal"),
    QT_TRANSLATE_NOOP("CQFrame_Eib_Control_FORM", "Dreieck Rechts"),
    QT_TRANSLATE_NOOP("CQFrame_Eib_Control_FORM", "Dreieck Links"),
    QT_TRANSLATE_NOOP("CQFrame_Eib_Control_FORM", "Dreieck Auf"),
    QT_TRANSLATE_NOOP("CQFrame_Eib_Control_FORM", "Dreieck Ab"),
    QT_TRANSLATE_NOOP("CQFrame_Eib_Control_FORM", "Pfeil Rechts"),
    QT_TRANSLATE_NOOP("CQFrame_Eib_Control_FORM", "Pfeil Links"),
    QT_TRANSLATE_NOOP("CQFrame_Eib_Control_FORM", "Pfeil Auf"),
    QT_TRANSLATE_NOOP("CQFrame_Eib_Control_FORM", "Pfeil Ab"),
};

// The polygon of shapes 4 .. 11 for a control of w x h with k = a/2 (>= 1).
QPolygon ShapePolygon(int shape, int w, int h, int k) {
  const int w2 = w / 2, h2 = h / 2, w4 = w / 4, h4 = h / 4;
  // Three times the already rounded quarter: h = 63 gives h4 = 15 and h34 = 45, not 47.
  const int w34 = 3 * w4, h34 = 3 * h4;
  switch (shape) {
    case 4:
      return QPolygon({{k, k}, {w - k, h2}, {k, h - k}});
    case 5:
      return QPolygon({{k, h2}, {w - k, k}, {w - k, h - k}});
    case 6:
      return QPolygon({{k, h - k}, {w2, k}, {w - k, h - k}});
    case 7:
      return QPolygon({{k, k}, {w - k, k}, {w2, h - k}});
    // For w = 100, h = 60, k = 2 the shaft runs from y 15 to 45 and the head from x = 50 to its
    // tip at (96, 30).
    case 8:
      return QPolygon(
          {{k, h4}, {w2, h4}, {w2, k}, {w - 2 * k, h2}, {w2, h - 2 * k}, {w2, h34}, {k, h34}});
    case 9:
      return QPolygon({{k, h2},
                       {w2, k},
                       {w2, h4},
                       {w - 2 * k, h4},
                       {w - 2 * k, h34},
                       {w2, h34},
                       {w2, h - 2 * k}});
    case 10:
      return QPolygon({{w2, k},
                       {w - 2 * k, h2},
                       {w34, h2},
                       {w34, h - 2 * k},
                       {w4, h - 2 * k},
                       {w4, h2},
                       {k, h2}});
    case 11:
      return QPolygon(
          {{w2, h - 2 * k}, {k, h2}, {w4, h2}, {w4, k}, {w34, k}, {w34, h2}, {w - 2 * k, h2}});
    default:
      return QPolygon();
  }
}

}  // namespace

CQFrame_Eib_Control_FORM::CQFrame_Eib_Control_FORM(QWidget* parent) : CQFrame_Eib_Control(parent) {}

void CQFrame_Eib_Control_FORM::update_style_sheet() {
  CQFrame_Eib_Control::update_style_sheet();
  // The off sheet applies in both states; paintEvent picks the on or off colours from the record
  // itself.
  setStyleSheet(m_style_sheet_off);
}

int CQFrame_Eib_Control_FORM::on_eib_telegram(_eib_telegram telegram) {
  return CQFrame_Eib_Control::on_eib_telegram(telegram) ? 1 : 0;
}

int CQFrame_Eib_Control_FORM::shape() const {
  const double number = m_eib_control.Param_Float[0];
  // Tested before the cut to a whole number, so a number outside 0 to 11 gives -1 instead of a
  // neighbouring shape, while 2.9 gives 2.
  if (!InRange(number, 0, SHAPES - 1)) return -1;
  return TruncToInt(number, 0, SHAPES - 1);
}

int CQFrame_Eib_Control_FORM::line_width() const {
  // A width of 0.5 becomes 0, which means no outline and an empty mask region. The upper limit
  // keeps sums such as a + a / 2 far from overflow.
  return TruncToInt(m_eib_control.Param_Float[1], 0, MAX_LINE_WIDTH);
}

QRegion CQFrame_Eib_Control_FORM::mask_region() const {
  const int w = width();
  const int h = height();
  const int a = line_width();
  // The outline is drawn a pixels inside the edge and its pen reaches a / 2 further in. With a = 4
  // the rectangle lies at 4, its stroke ends at 6, and the hole of the mask starts at 6 too.
  const int inset = a + a / 2;
  const QRect whole(0, 0, w, h);
  const QRect inner = whole.adjusted(inset, inset, -inset, -inset);
  switch (shape()) {
    case 0:
      return QRegion(whole).subtracted(QRegion(inner));
    case 1:
      return QRegion(whole, QRegion::Ellipse).subtracted(QRegion(inner, QRegion::Ellipse));
    case 2:
      // With h = 60 and a = 4 the strip covers y 22 to 29, and the line that draw_shape centres on
      // y = 28 lies in its lower half.
      return QRegion(1, h / 2 - 2 * a, w - 2, 2 * a);
    case 3:
      return QRegion(w / 2 - 2 * a, 1, 2 * a, h - 2);
    default:
      return QRegion();
  }
}

void CQFrame_Eib_Control_FORM::draw_shape(QPainter& painter, int shape, int a) {
  const int w = width();
  const int h = height();
  switch (shape) {
    case 0:
      painter.drawRoundedRect(QRect(a, a, w - 2 * a, h - 2 * a), 2, 2);
      break;
    case 1: {
      // Uses the even part of the width, at least 2: a = 5 gives 4, and a = 0 still keeps the
      // ellipse 2 pixels off the edge.
      const int g = std::max(2, 2 * (a / 2));
      painter.drawEllipse(QRect(g, g, w - 2 * g, h - 2 * g));
      break;
    }
    case 2: {
      const int y = h / 2 - a / 2;
      painter.drawLine(0, y, w, y);
      break;
    }
    case 3: {
      const int x = w / 2 - a / 2;
      painter.drawLine(x, 0, x, h);
      break;
    }
    default:
      // Moving the corners in by half the pen width keeps the stroke inside the widget. The
      // minimum of 1 holds for widths 0 and 1 as well.
      painter.drawPolygon(ShapePolygon(shape, w, h, std::max(1, a / 2)), Qt::OddEvenFill);
      break;
  }
}

void CQFrame_Eib_Control_FORM::paintEvent(QPaintEvent*) {
  const _eib_control& c = m_eib_control;
  const bool on = get_state();
  const QColor fill = RecordColor(on ? c.Bg_Color_On : c.Bg_Color_Off);
  const QColor line = RecordColor(on ? c.Font_Color_On : c.Font_Color_Off);
  const bool mask_on = c.Param_Float[4] != 0;
  const int a = line_width();

  QPainter painter(this);
  // High-quality antialiasing is part of plain antialiasing in this toolkit version.
  painter.setRenderHint(QPainter::Antialiasing);
  if (c.Param_Float[2] == 0 || mask_on) {
    painter.setBrush(Qt::NoBrush);
  } else {
    painter.setBrush(fill);
  }
  if (a < 1) {
    // A QPen of width 0 would still draw a one-pixel line, so no outline needs NoPen; the two line
    // shapes then show nothing.
    painter.setPen(Qt::NoPen);
  } else {
    // Round joins reach only half the pen width past a corner, whereas mitred ones would push the
    // sharp tips of triangles and arrows out over the edge.
    painter.setPen(QPen(line, a, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }
  const int number = shape();
  // A record applied as a whole (the page editor's panel, its undo) may have
  // switched the mask off or chosen a shape without one: no old cut stays.
  const QRegion region = mask_on && number >= 0 && number <= 3 ? mask_region() : QRegion();
  // The mask is touched only when it differs from the wanted one, since changing it can bring on
  // another paint and doing so each time could repeat without end.
  if (region.isEmpty() && !mask().isEmpty()) {
    clearMask();
  } else if (!region.isEmpty() && mask() != region) {
    setMask(region);
  }
  if (number >= 0) draw_shape(painter, number, a);
  if (c.Param_Float[5] != 0) draw_caption(painter, line);
}

void CQFrame_Eib_Control_FORM::timerEvent(QTimerEvent*) {}

void CQFrame_Eib_Control_FORM::clicked() {
  // In edit mode a click only flips the displayed state, to preview the other colours; nothing is
  // written.
  if (edit_mode()) {
    set_state(!get_state());
    return;
  }
  _eib_control& c = m_eib_control;
  if (c.Param_Float[3] == 0) return;
  PlayClickSound(0);
  // A result of 0 ends the click with a repaint, before the state changes or anything is written.
  if (check_password() == 0) {
    update();
    return;
  }
  _eib_unit& unit = c.EibUnit[0];
  if (!unit.has_write_addr()) {
    set_state(false);
    return;
  }
  switch (c.Toggle) {
    case 0:
      set_state(false);
      ControlWrite(unit, c.StandValue);
      break;
    case 1:
      set_state(unit.Value[0] != 0);
      // Sends the opposite of the stored value: a decoded 0 sends 1, and any other value, such as
      // 21.5, sends 0.
      ControlWrite(unit, DecodeEisValue(unit.Eis_Typ, unit.Value) == 0 ? 1 : 0);
      break;
    case 2:
      // Alternates by its own memory, not by the data point: starting from 0, the first click
      // sends StandValue and the second StandValueOff.
      m_toggle = m_toggle ? 0 : 1;
      set_state(m_toggle != 0);
      ControlWrite(unit, SinglePrecision(m_toggle ? c.StandValue : c.StandValueOff));
      break;
    case 3:
      set_state(false);
      ControlWrite(unit, SinglePrecision(c.StandValueOff));
      break;
    default:
      break;
  }
}

// The index must be a valid place in Param_Float; the slots pass 0, 1, 2, 4 and 5. The next
// paintEvent cuts a new mask if one is still wanted.
void CQFrame_Eib_Control_FORM::set_param(int index, double value) {
  m_eib_control.Param_Float[index] = value;
  clearMask();
  update();
}

void CQFrame_Eib_Control_FORM::slot_combo(int index) { set_param(0, index); }

void CQFrame_Eib_Control_FORM::slot_line_valueChanged(double value) { set_param(1, value); }

void CQFrame_Eib_Control_FORM::slot_fill() {
  if (m_check_fill) set_param(2, m_check_fill->isChecked() ? 1 : 0);
}

void CQFrame_Eib_Control_FORM::slot_mask() {
  if (m_check_mask) set_param(4, m_check_mask->isChecked() ? 1 : 0);
}

void CQFrame_Eib_Control_FORM::slot_text() {
  if (m_check_text) set_param(5, m_check_text->isChecked() ? 1 : 0);
}

void CQFrame_Eib_Control_FORM::show_options() {
  _eib_control& c = m_eib_control;
  // The control follows the dialog while it is open; "Abbrechen" gives it
  // back as it was.
  const _eib_control before = c;
  CQFrame_Eib_Control_Options dlg(m_page);
  QComboBox* combo = dlg.add_combo_box(0, tr("Typ"), &c.Param_Float[0], 0);
  for (const char* text : kShapeTexts) combo->addItem(tr(text));
  combo->setCurrentIndex(shape() >= 0 ? shape() : -1);
  // Connected only after the list is filled and the row set, because adding the first item already
  // changes the current index and would overwrite the shape. Picking another row runs the slot
  // twice with the same value, which does no harm.
  connect(combo, QOverload<int>::of(&QComboBox::activated), this,
          &CQFrame_Eib_Control_FORM::slot_combo);
  connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &CQFrame_Eib_Control_FORM::slot_combo);

  CQDoubleSpinBox* line = dlg.add_double_spin_box(1, tr("Liniendicke"), &c.Param_Float[1], 0);
  ++dlg.m_row;
  connect(line, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          &CQFrame_Eib_Control_FORM::slot_line_valueChanged);
  m_check_fill = dlg.add_check_box_double(2, tr("Füllung"), &c.Param_Float[2], 0);
  ++dlg.m_row;
  // Needs no slot for a live preview, as painting does not depend on this parameter; clicked()
  // reads it.
  dlg.add_check_box_double(3, tr("Bedienung erlaubt"), &c.Param_Float[3], 0);
  ++dlg.m_row;
  m_check_mask =
      dlg.add_check_box_double(4, tr("Maske Verwenden (Transparent)"), &c.Param_Float[4], 0);
  ++dlg.m_row;
  m_check_text = dlg.add_check_box_double(5, tr("Text anzeigen"), &c.Param_Float[5], 0);
  ++dlg.m_row;
  connect(m_check_fill, &QCheckBox::toggled, this, &CQFrame_Eib_Control_FORM::slot_fill);
  connect(m_check_mask, &QCheckBox::toggled, this, &CQFrame_Eib_Control_FORM::slot_mask);
  connect(m_check_text, &QCheckBox::toggled, this, &CQFrame_Eib_Control_FORM::slot_text);

  const int accepted = dlg.exec_dialog();
  // The dialog's widgets live until dlg goes; no slot may reach them after.
  disconnect(combo, nullptr, this, nullptr);
  disconnect(line, nullptr, this, nullptr);
  // The check boxes are not disconnected above; their slots test these pointers and do nothing
  // once they are null.
  m_check_fill = m_check_mask = m_check_text = nullptr;
  // Returning here keeps a cancelled dialog from reaching the other selected controls.
  if (!accepted) {
    c = before;
    clearMask();
    update();
    return;
  }
  clearMask();
  RefreshPageEditor();
  CopyOptionsToSelection(this, [](const _eib_control& from, _eib_control& to) {
    // Starts at 1 so that each selected control keeps its own shape number.
    for (int i = 1; i <= 7; ++i) to.Param_Float[i] = from.Param_Float[i];
  });
  if (CPage_Editor_Page_Services* editor = PageEditorPages()) {
    for (int i = 0; i < editor->selected_count(); ++i) {
      CQFrame_Eib_Control* other = editor->selected_control(i);
      if (!other || other == this || other->m_eib_control.Typ != c.Typ) continue;
      other->clearMask();  // a mask switched off must not stay on the copy
      other->update();
    }
  }
}
