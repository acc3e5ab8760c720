// The dimmer button: key placement, press and release, painting.
#include "control_button_dimm.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "control_common.h"
#include "shell/base/click_sound.h"
#include "visu/control_style.h"

namespace {

QPen OutlinePen(const QColor& color) {
  return QPen(color, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A key of a control too small to hold it has no inside.
bool InKey(const QRect& key, const QPoint& pos) { return key.isValid() && key.contains(pos); }

}  // namespace

CQFrame_Eib_Control_Button_Dimm::CQFrame_Eib_Control_Button_Dimm(QWidget* parent)
    : CQFrame_Eib_Control(parent) {
  InitControlResources();
  m_pixmap_right = QPixmap(ArrowIconPath("right"));
  m_pixmap_left = QPixmap(ArrowIconPath("left"));
}

// The keys are placed after the base call because they are derived from the size that results from
// it.
void CQFrame_Eib_Control_Button_Dimm::set_control_geometry(int x, int y, int width, int height) {
  CQFrame_Eib_Control::set_control_geometry(x, y, width, height);
  place_keys();
}

// QRect takes both corners as inside. At 100 x 40 pixels the left key covers x 2 to 47 and the
// right key x 48 to 97, both y 2 to 37. The keys never overlap, so one press cannot hit both. At a
// height of 4 the bottom edge lies above the top edge, and InKey then finds nothing.
void CQFrame_Eib_Control_Button_Dimm::place_keys() {
  // The size the control really has (the base may refuse or limit it).
  const int w = width();
  const int h = height();
  const int half = w / 2;
  m_rect_right = QRect(QPoint(w - half - 2, 2), QPoint(w - 3, h - 3));
  m_rect_left = QRect(QPoint(2, 2), QPoint(half - 3, h - 3));
}

// Gives only the sound; the dimming telegrams come from the mouse handlers, because a step starts
// at the press and ends at the release.
void CQFrame_Eib_Control_Button_Dimm::clicked() {
  if (!edit_mode()) PlayClickSound(0);
}

void CQFrame_Eib_Control_Button_Dimm::pressed() {
  if (check_password() == 0) update();
}

void CQFrame_Eib_Control_Button_Dimm::mousePressEvent(QMouseEvent* event) {
  if (!isEnabled()) return;
  // Checked ahead of the base handling, so a refused press sends no step.
  if (!edit_mode() && check_password() == 0) return;
  CQFrame_Eib_Control::mousePressEvent(event);
  if (edit_mode()) return;
  if (event->button() == Qt::LeftButton) {
    const _eib_unit& unit = m_eib_control.EibUnit[0];
    if (InKey(m_rect_right, event->pos())) {
      ControlWrite(unit, DIMM_UP);
      // Remembers that a dimming step is under way, which the release needs when it happens
      // outside both keys.
      m_step_sent = true;
    }
    if (InKey(m_rect_left, event->pos())) {
      ControlWrite(unit, DIMM_DOWN);
      m_step_sent = true;
    }
  }
  update();
}

void CQFrame_Eib_Control_Button_Dimm::mouseReleaseEvent(QMouseEvent* event) {
  if (!isEnabled()) return;
  CQFrame_Eib_Control::mouseReleaseEvent(event);
  if (edit_mode()) return;
  if (event->button() == Qt::LeftButton) {
    const _eib_unit& unit = m_eib_control.EibUnit[0];
    // A finger that slides off the key still ends the dimming it started.
    if (m_step_sent || InKey(m_rect_right, event->pos()) || InKey(m_rect_left, event->pos())) {
      ControlWrite(unit, DIMM_STOP);
    }
    // Cleared for the left button only: releasing another button must not forget a step that the
    // left one still holds.
    m_step_sent = false;
  }
  update();
}

// Uses the off colours in every state, since the keys alone carry the operation.
void CQFrame_Eib_Control_Button_Dimm::paintEvent(QPaintEvent*) {
  const _eib_control& c = m_eib_control;
  QPainter painter(this);
  painter.setPen(OutlinePen(RecordColor(c.Font_Color_Off)));
  painter.setBrush(RecordColor(c.Bg_Color_Off));
  painter.drawRoundedRect(1, 1, width() - 2, height() - 2, 4, 4);
  draw_key(painter, m_rect_right, m_pixmap_right);
  draw_key(painter, m_rect_left, m_pixmap_left);
}

void CQFrame_Eib_Control_Button_Dimm::draw_key(QPainter& painter, const QRect& rect,
                                               const QPixmap& pixmap) {
  const QColor base = RecordColor(m_eib_control.Bg_Color_Off);
  const int w = rect.width();
  const int h = rect.height();
  painter.save();
  // The gradient is laid out in the control's coordinates, not the key's; it fits because both
  // keys start just 2 pixels from the top.
  QLinearGradient gradient(0, 0, 0, h);
  gradient.setColorAt(0, color_light(base, 120));
  gradient.setColorAt(1, color_dark(base, 120));
  painter.setBrush(gradient);
  painter.setPen(OutlinePen(Qt::black));
  painter.drawRoundedRect(rect.x() + 1, rect.y() + 1, w - 2, h - 2, 3, 3);
  // Centres the arrow with whole-number halves: a 20 pixel icon in a 46 pixel key at x 2 starts at
  // 2 + 23 - 10 = 15.
  painter.drawPixmap(rect.x() + w / 2 - pixmap.width() / 2, rect.y() + h / 2 - pixmap.height() / 2,
                     pixmap);
  painter.restore();
}
