// CQFrame_Eib_Control_Slider, control type 3: a horizontal or vertical
// slider with a step button at each end (minus at the left or top, plus at
// the right or bottom) and, horizontally, an optional caption on the left.
// Every new position is written at once to data point slot 0 as
// position x Factor + Offset (mirrored as MaxValue minus that with
// "Anzeige umkehren", Param_Float_0). A held step button repeats after 8
// ticks, then every tick. Telegrams move the slider one second after the
// last new value, mapped back with the inverse of the send formula, and
// never while the user holds the handle or a step button; a value received
// during the hold is dropped when the release sends the user's own value.
//
// Parameters: Param_Float_1 hides the step buttons, Param_Float_2 is the
// handle length (0 gives 30, at least 5), Param_Float_3 shows the caption,
// Param_Float_4 the caption width in percent (0 or less gives 40).
#pragma once

#include <QPixmap>
#include <QRect>
#include <memory>

#include "visu/qframe_eib_control.h"

class QSlider;
class CShared_Look;

class CQFrame_Eib_Control_Slider : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  // Ticks a step button is held before it repeats; ticks a new received
  // value waits before it is put on the slider.
  static constexpr int REPEAT_DELAY_TICKS = 8;
  static constexpr int APPLY_DELAY_TICKS = 10;

  explicit CQFrame_Eib_Control_Slider(QWidget* parent);

  void set_eib_control(const _eib_control& control) override;
  void set_state(bool state) override;
  void update_style_sheet() override;
  void update_params() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  void on_timer() override;
  // A step button held or repeating, or a received value still to show.
  bool tick_needed() const override;
  void set_control_geometry(int x, int y, int width, int height) override;
  void show_options() override;

  // The sheet of groove, handle and filled part for the record and the
  // control's present height.
  QString look_sheet();

  // Orientation, arrow pictures and layout after a change of Vertical.
  void apply_orientation();
  // The value a slider position writes, and the position a received value
  // stands for (its inverse; not limited to the range).
  double value_of_position(int position);
  double position_of_value(double value);

  QSlider* m_slider;
  bool m_busy = false;
  bool m_repeat_plus = false;
  bool m_repeat_minus = false;
  int m_repeat_delay = 0;
  int m_orientation = 0;
  double m_pending_value = 0;
  double m_last_value = 0;
  int m_apply_countdown = 0;
  // The position that stands for the data point's value: the last one sent
  // or applied. A move the password refuses goes back to it.
  int m_held_position = 0;
  QRect m_rect_text;
  QRect m_rect_plus;
  QRect m_rect_minus;
  QRect m_rect_slider;
  QPixmap m_pixmap_plus;
  QPixmap m_pixmap_minus;
  bool m_plus_pressed = false;
  bool m_minus_pressed = false;
  // The shared look the slider draws with; none while the control carries
  // the sheet itself (below a widget with a sheet of its own, whose rules
  // reach the slider only through its ancestors).
  std::shared_ptr<CShared_Look> m_look;

 public slots:
  void slot_valueChanged(int value);
  void slot_button_plus_clicked();
  void slot_button_minus_clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void draw_step_button(QPainter& painter, const QRect& rect, bool pressed, const QPixmap& pixmap);
  void step_by(int direction);
  void apply_pending_value();
  // The user holds the handle or a step button.
  bool user_holds() const;
};
