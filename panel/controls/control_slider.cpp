// The slider: layout, sending, received values and the step buttons. The
// painting, style sheet and option dialog are in control_slider_look.cpp.
#include "control_slider.h"

#include <QMouseEvent>
#include <QSlider>
#include <algorithm>
#include <climits>
#include <cmath>

#include "control_common.h"
#include "visu/visu_services.h"

namespace {

// Computed positions closer than this to a whole number are that number
// (a received 5.0 / 0.1 is position 50, not 49).
constexpr double POSITION_EPSILON = 1e-6;

int Trunc(double value) { return TruncToInt(value, INT_MIN, INT_MAX); }

// A negative width or height becomes 0, so a cramped control gets an empty rectangle. A horizontal
// slider 10 wide and 10 high with buttons and a 40 % caption has s = 2.5 and t = 4, which leaves
// 10 - 5 - 2 - 4 = -1 for the groove, stored as 0.
QRect Area(double x, double y, double w, double h) {
  return QRect(Trunc(x), Trunc(y), std::max(0, Trunc(w)), std::max(0, Trunc(h)));
}

}  // namespace

CQFrame_Eib_Control_Slider::CQFrame_Eib_Control_Slider(QWidget* parent)
    : CQFrame_Eib_Control(parent), m_slider(new QSlider(Qt::Horizontal, this)) {
  m_own_tick = true;
  InitControlResources();
  // Without tracking, Qt reports a dragged handle's value only on release, so a drag writes one
  // value instead of every position it passes.
  m_slider->setTracking(false);
}

// Works on a copy so that the defaults are in the record before the base class takes it.
// m_orientation is set from the record first; otherwise apply_orientation would see a change and
// swap width and height of a control that already has its right size. m_busy stays set to the end,
// because a new range can move the slider and that must not be written as if the user had moved
// it.
void CQFrame_Eib_Control_Slider::set_eib_control(const _eib_control& control) {
  _eib_control record = control;
  if (record.Param_Float[2] == 0) record.Param_Float[2] = 30;
  m_orientation = record.Vertical;
  CQFrame_Eib_Control::set_eib_control(record);
  m_slider->setFocusPolicy(Qt::NoFocus);
  m_busy = true;
  update_params();
  if (edit_mode()) {
    m_slider->setEnabled(false);
  } else {
    // The record can be set more than once; a second connection would write every move twice.
    connect(m_slider, &QSlider::valueChanged, this, &CQFrame_Eib_Control_Slider::slot_valueChanged,
            Qt::UniqueConnection);
  }
  m_slider->show();
  apply_orientation();
  m_held_position = m_slider->value();
  m_busy = false;
}

void CQFrame_Eib_Control_Slider::set_state(bool) {}

// Lays out caption, minus, slider and plus, in that order. Example with both options, width 200,
// height 40 and a 40 % caption: s = min(40, 50) = 40 and t = 80, so minus starts at 80, plus at
// 160, and the slider at 122 with width 38. A vertical slider has no caption rectangle. The style
// sheet is renewed last because its groove height and corner radii depend on the size.
void CQFrame_Eib_Control_Slider::set_control_geometry(int x, int y, int width, int height) {
  CQFrame_Eib_Control::set_control_geometry(x, y, width, height);
  _eib_control& c = m_eib_control;
  const double w = width;
  const double h = height;
  const bool buttons = c.Param_Float[1] == 0;
  m_rect_text = m_rect_plus = m_rect_minus = QRect();
  if (c.Vertical == 0) {
    const bool text = c.Param_Float[3] != 0;
    if (text && c.Param_Float[4] <= 0) c.Param_Float[4] = 40;
    const double s = std::min(h, w * 0.25);
    const double t = w * (c.Param_Float[4] / 100);
    if (text) m_rect_text = Area(0, 0, t, h);
    if (buttons) {
      m_rect_minus = Area(text ? t : 0, 0, s, h);
      m_rect_plus = Area(w - s, 0, s, h);
      m_rect_slider =
          text ? Area(t + s + 2, 0, w - 2 * s - 2 - t, h) : Area(s + 1, 0, w - 2 * s - 1, h);
    } else {
      m_rect_slider = text ? Area(t, 0, w - t - 2, h) : Area(0, 0, w, h);
    }
  } else {
    const double s = std::min(w, h * 0.25);
    if (buttons) {
      m_rect_minus = Area(0, 0, w, s);
      m_rect_plus = Area(0, h - s, w, s);
      m_rect_slider = Area(1, s + 1, w - 1, h - 2 * s - 1);
    } else {
      m_rect_slider = Area(0, 0, w, h);
    }
  }
  m_slider->setGeometry(m_rect_slider);
  update_style_sheet();
}

// When Vertical differs from the orientation last laid out, width and height are swapped at the
// same top left corner. The final set_control_geometry runs in either case, so changed button or
// caption options take effect here too.
void CQFrame_Eib_Control_Slider::apply_orientation() {
  const _eib_control& c = m_eib_control;
  if (c.Vertical != m_orientation) {
    m_orientation = c.Vertical;
    CQFrame_Eib_Control::set_control_geometry(x(), y(), height(), width());
    if (edit_mode()) {
      RefreshPageEditor();
    }
  }
  if (c.Vertical) {
    m_slider->setOrientation(Qt::Vertical);
    // Qt puts the minimum of a vertical slider at the bottom; inverted, it lies at the top, next
    // to the minus button.
    m_slider->setInvertedAppearance(true);
    m_pixmap_minus = QPixmap(ArrowIconPath("up"));
    m_pixmap_plus = QPixmap(ArrowIconPath("down"));
  } else {
    m_slider->setInvertedAppearance(false);
    m_slider->setOrientation(Qt::Horizontal);
    m_pixmap_minus = QPixmap(ArrowIconPath("left"));
    m_pixmap_plus = QPixmap(ArrowIconPath("right"));
  }
  set_control_geometry(x(), y(), width(), height());
}

void CQFrame_Eib_Control_Slider::update_params() {
  CQFrame_Eib_Control::update_params();
  _eib_control& c = m_eib_control;
  const ValueRange range = ControlValueRange(c);
  m_slider->setRange(Trunc(range.lo), Trunc(range.hi));
  // The negated comparison also catches NaN. Step counts slider positions, not values: with Factor
  // 0.1 a Step of 5 changes the written value by 0.5.
  if (c.Decimals == 0 && !(c.Step >= 1)) {
    c.Step = 1;
  } else if (c.Step == 0) {
    c.Step = 1;
  }
  m_slider->setSingleStep(TruncToInt(c.Step, 0, INT_MAX));
}

// A Factor of 0 is replaced by 1 in the record itself, so the inverse can divide by it. With
// Factor 0.5, Offset 10 and MaxValue 100, position 20 gives 20, or 80 when mirrored.
double CQFrame_Eib_Control_Slider::value_of_position(int position) {
  _eib_control& c = m_eib_control;
  if (c.Factor == 0) c.Factor = 1.0;
  double value = position * c.Factor + c.Offset;
  if (c.Param_Float[0] != 0) value = c.MaxValue - value;
  return value;
}

// Undoes value_of_position in reverse order, mirroring first: 80 becomes 100 - 80 = 20, then (20 -
// 10) / 0.5 = 20. The fraction is kept for apply_pending_value to round or cut.
double CQFrame_Eib_Control_Slider::position_of_value(double value) {
  _eib_control& c = m_eib_control;
  if (c.Factor == 0) c.Factor = 1.0;
  if (c.Param_Float[0] != 0) value = c.MaxValue - value;
  return (value - c.Offset) / c.Factor;
}

// Handle moves, step buttons and the right-click all send through here. Changes the control makes
// itself run under m_busy and return at once, which keeps received values from being written back.
void CQFrame_Eib_Control_Slider::slot_valueChanged(int) {
  if (m_busy) return;
  const _eib_unit& unit = m_eib_control.EibUnit[0];
  if (!unit.has_write_addr()) return;
  if (edit_mode()) {
    update();
    return;
  }
  if (check_password() == 0) {
    // Nothing was sent: the handle shows the value the data point has.
    m_busy = true;
    // m_busy is set around this because setValue reports the change and would ask for the password
    // again.
    m_slider->setValue(m_held_position);
    m_busy = false;
    update();
    return;
  }
  m_busy = true;
  m_held_position = m_slider->value();
  ControlWrite(unit, value_of_position(m_held_position));
  // The user's own value wins over one received while the handle or a step
  // button was held: that value is dropped, the handle keeps what was sent.
  if (m_apply_countdown != 0) {
    m_apply_countdown = 0;
    // With m_last_value at the sent position, a telegram that maps to exactly that position starts
    // no new countdown.
    m_pending_value = m_last_value = m_slider->value();
  }
  m_busy = false;
  update();
}

void CQFrame_Eib_Control_Slider::slot_button_plus_clicked() { step_by(1); }

void CQFrame_Eib_Control_Slider::slot_button_minus_clicked() { step_by(-1); }

// The sum is made in 64 bits because a position near the int limits plus the step could overflow.
// setValue then limits it to the slider's range and reports only a real change, so a step at the
// end of the range sends nothing.
void CQFrame_Eib_Control_Slider::step_by(int direction) {
  const long long target = static_cast<long long>(m_slider->value()) +
                           direction * static_cast<long long>(m_slider->singleStep());
  m_slider->setValue(
      static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, target))));
  update();
}

// Only stores the position and starts the countdown; on_timer moves the handle. Each different
// value restarts the wait, so a quick series shows just its last value, while a repeated one does
// not prolong it. NaN is left out because it differs from everything, itself included, and would
// restart the wait with every telegram.
int CQFrame_Eib_Control_Slider::on_eib_telegram(_eib_telegram telegram) {
  if (CQFrame_Eib_Control::on_eib_telegram(telegram) == 0) return 0;
  if (m_busy) return 1;
  m_busy = true;
  _eib_unit& unit = m_eib_control.EibUnit[0];
  const double position = position_of_value(DecodeEisValue(unit.Eis_Typ, unit.Value));
  if (!std::isnan(position)) {
    m_pending_value = position;
    if (position != m_last_value) {
      m_last_value = position;
      m_apply_countdown = APPLY_DELAY_TICKS;
      wake_tick();
    }
  }
  update();
  m_busy = false;
  return 1;
}

bool CQFrame_Eib_Control_Slider::user_holds() const {
  return m_slider->isSliderDown() || m_plus_pressed || m_minus_pressed;
}

// A result such as 49.9999999 is taken as 50, while 49.7 is cut to 49. The held position is read
// back from the slider, which may have limited the value to its range.
void CQFrame_Eib_Control_Slider::apply_pending_value() {
  double position = m_pending_value;
  const double whole = std::round(position);
  if (std::fabs(position - whole) < POSITION_EPSILON) position = whole;
  m_busy = true;
  m_slider->setValue(TruncToInt(position, m_slider->minimum(), m_slider->maximum()));
  m_held_position = m_slider->value();
  m_busy = false;
}

void CQFrame_Eib_Control_Slider::on_timer() {
  CQFrame_Eib_Control::on_timer();
  // The repeat flag is set before the flags are tested below, so the first repeated step falls in
  // the same tick in which the delay runs out.
  if (m_repeat_delay != 0 && --m_repeat_delay == 0) {
    if (m_plus_pressed) {
      m_repeat_plus = true;
      m_repeat_minus = false;
    }
    if (m_minus_pressed) {
      m_repeat_minus = true;
      m_repeat_plus = false;
    }
  }
  if (!m_plus_pressed && !m_minus_pressed) m_repeat_delay = 0;
  if (!m_busy) {
    // A repeat started with the right button runs with no button held, so it needs its own stop at
    // the end of the range.
    if (m_repeat_plus) {
      slot_button_plus_clicked();
      if (m_slider->value() >= m_slider->maximum()) m_repeat_plus = false;
    }
    if (m_repeat_minus) {
      slot_button_minus_clicked();
      if (m_slider->value() <= m_slider->minimum()) m_repeat_minus = false;
    }
  }
  if (m_apply_countdown != 0 && --m_apply_countdown == 0) {
    // A value that falls due while the user holds the slider waits for the
    // release instead of pulling the handle away under the finger.
    if (user_holds()) {
      // One tick is left on the countdown, so the hold is tested again next tick and tick_needed
      // stays true meanwhile.
      m_apply_countdown = 1;
    } else {
      apply_pending_value();
    }
  }
}

bool CQFrame_Eib_Control_Slider::tick_needed() const {
  return m_repeat_delay != 0 || m_plus_pressed || m_minus_pressed || m_repeat_plus ||
         m_repeat_minus || m_apply_countdown != 0;
}

// A left press only arms the button: the step follows on release or from the repeat in on_timer. A
// right press switches a lasting repeat on or off and writes the present position at once, though
// the slider has not moved.
void CQFrame_Eib_Control_Slider::mousePressEvent(QMouseEvent* event) {
  wake_tick();
  CQFrame_Eib_Control::mousePressEvent(event);
  if (edit_mode()) return;
  const QPoint pos = event->pos();
  const bool left = event->button() == Qt::LeftButton;
  const bool right = event->button() == Qt::RightButton;
  if (m_rect_plus.contains(pos)) {
    if (left) {
      m_plus_pressed = true;
      m_minus_pressed = false;
      m_repeat_delay = REPEAT_DELAY_TICKS;
    } else if (right) {
      m_repeat_plus = !m_repeat_plus;
      slot_valueChanged(m_slider->value());
    }
  } else if (m_rect_minus.contains(pos)) {
    if (left) {
      m_minus_pressed = true;
      m_plus_pressed = false;
      m_repeat_delay = REPEAT_DELAY_TICKS;
    } else if (right) {
      m_repeat_minus = !m_repeat_minus;
      slot_valueChanged(m_slider->value());
    }
  }
  update();
}

void CQFrame_Eib_Control_Slider::mouseReleaseEvent(QMouseEvent* event) {
  CQFrame_Eib_Control::mouseReleaseEvent(event);
  if (edit_mode()) return;
  if (event->button() == Qt::LeftButton) {
    // A press too short to repeat gets its single step here; one that is repeating has had its
    // steps from on_timer. If the repeat stopped at the end of the range, this extra step changes
    // nothing.
    if (m_plus_pressed && !m_repeat_plus) slot_button_plus_clicked();
    if (m_minus_pressed && !m_repeat_minus) slot_button_minus_clicked();
    m_repeat_delay = 0;
    m_plus_pressed = m_minus_pressed = false;
    m_repeat_plus = m_repeat_minus = false;
  }
  update();
}
