// CQFrame_Eib_Control_Spinbox (control type 2): a number field for the
// value of one data point, between a minus and a plus button that the
// control draws itself. Every committed value is sent at once as the shown
// value times Factor; telegrams set the field (divided by Factor) without
// sending anything back. A held step button repeats after 8 ticks; a
// right-button press on it runs the value to the end of the range.
//
// What the user is typing is not overwritten by a received value: the
// entry wins when it is committed.
#pragma once

#include <QPixmap>
#include <QRect>
#include <memory>

#include "visu/qframe_eib_control.h"

class CQDoubleSpinBox;
class CShared_Look;
class QLabel;
class QLineEdit;

class CQFrame_Eib_Control_Spinbox : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  // Ticks a held step button waits before it repeats.
  static constexpr int REPEAT_DELAY_TICKS = 8;
  // Width of a step button at least (a quarter of the control otherwise).
  static constexpr int MIN_BUTTON_WIDTH = 25;
  // Most decimals the field shows (more than a double holds are noise).
  static constexpr int MAX_DECIMALS = 9;

  explicit CQFrame_Eib_Control_Spinbox(QWidget* parent);
  // Its part goes before the look it may draw through.
  ~CQFrame_Eib_Control_Spinbox() override;

  void set_eib_control(const _eib_control& control) override;
  void set_state(bool state) override;
  // In run mode, with no sheet above the control, the control goes
  // without its neutral sheet until it would show (a tooltip, a child
  // widget) and the field looks as under the control's neutral sheet and
  // its own number-field sheet through a look shared with every field of
  // the same sheets (control_shared_look.h): it draws and measures through
  // the sheets' style and takes the palette and font they give. Once the
  // neutral sheet is on, or in the editor, the field carries its sheet.
  void update_style_sheet() override;
  void apply_neutral_sheet() override;
  void update_text_align() override;
  void update_params() override;
  void update_cursor() override;
  int on_eib_telegram(_eib_telegram telegram) override;
  void on_timer() override;
  // A step button held or repeating, or a password that enables the field.
  bool tick_needed() const override;
  void set_control_geometry(int x, int y, int width, int height) override;
  int remote_click(uint32_t id) override;
  void show_options() override;

  // True while the user has typed into the field and not committed it.
  bool user_typing() const;

  CQDoubleSpinBox* m_spin_box;
  QLabel* m_label = nullptr;
  QRect m_rect_plus;
  QRect m_rect_minus;
  QRect m_rect_box;
  QPixmap m_pixmap_plus;
  QPixmap m_pixmap_minus;
  bool m_plus_pressed = false;
  bool m_minus_pressed = false;
  bool m_busy = false;
  bool m_repeat_plus = false;
  bool m_repeat_minus = false;
  uint32_t m_id_plus = 0;
  uint32_t m_id_minus = 0;
  int m_repeat_delay = 0;

 public slots:
  void slot_valueChanged(double value);
  void slot_button_plus_clicked();
  void slot_button_minus_clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void draw_step_button(QPainter& painter, const QRect& rect, bool pressed, const QPixmap& pixmap);
  void draw_box_background(QPainter& painter);
  void show_field_text();
  void enable_field(bool enabled);
  QLineEdit* field_edit() const;
  // The field under the shared look of the record's number-field sheet.
  void share_field_look();
  // The field without the shared look: the toolkit's style, its palette
  // and font from the control.
  void drop_field_look();

  std::shared_ptr<CShared_Look> m_field_look;
};
