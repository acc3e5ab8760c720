// CQFrame_Logic_GUI_Control_Eib_Button_Grp: one column of pins of a logic
// block widget, the inputs (row kind 0) or the outputs (row kind 1). Pin n
// stands for slot n of the block record: its bound data point, its invert
// flag and its live value. The row paints the pins in the block's pin
// display mode, reports clicks and pressed marks, asks whether to invert a
// pin and keeps a tooltip describing the pin under the pointer.
//
// The cell geometry and the texts are pure functions, so they can be
// checked without a widget. GUI thread only.
#pragma once

#include <QFrame>
#include <QRect>
#include <QString>
#include <cstdint>

#include "logic_record.h"

class CQFrame_Logic_GUI_Control;

// Row kinds.
constexpr int PIN_ROW_INPUTS = 0;
constexpr int PIN_ROW_OUTPUTS = 1;

// Pin display modes (the editor's "IO Namen/Werte" key steps through them).
constexpr int PIN_MODE_NUMBERS = 0;  // "E1"/"A1" and the value
constexpr int PIN_MODE_NAMES = 1;    // the bound name and the value
constexpr int PIN_MODE_TEXTS = 2;    // the pin's text and the value

// Height of one pin in pixels.
constexpr int PIN_HEIGHT = 20;

// The three cells of one pin. invert is empty (contains no point) in a row
// without any invertible pin.
struct PinCells {
  QRect label;
  QRect value;
  QRect invert;
};

// The cells of pin `pin` in a row of the kind, size and pin count; any_flag:
// some pin of the row can be inverted. All empty for a row without pins or
// without width.
PinCells pin_cells(int row_kind, int width, int height, int pin_count, bool any_flag, int pin);

// Value text of a pin: limited to +-2^48, "%.1f"; with valid false "?%.1f".
QString pin_value_text(double value, bool valid = true);

// The tooltip of a pin: its text (when not empty) and ":\n", what the slot
// is bound to, "\nWert: " and the value.
QString pin_tooltip_text(const QString& pin_text, const _eib_unit& unit, double value);

class CQFrame_Logic_GUI_Control_Eib_Button_Grp : public QFrame {
  Q_OBJECT

 public:
  CQFrame_Logic_GUI_Control_Eib_Button_Grp(int row_kind, QWidget* parent,
                                           CQFrame_Logic_GUI_Control* block);

  // Text of pin n (0..15); giving pin n a text makes the row at least n + 1
  // pins long (20 pixels each).
  void set_pin_text(int pin, const QString& text);
  // 1: pin n can be inverted and gets an "Inv" box.
  void set_pin_flag(int pin, uint8_t flag);
  void update_pin_tooltip(int pin);

  QSize sizeHint() const override;
  // At least as wide as a pin's value cell needs for a short live value
  // ("(0.0)"), so that a layout sharing the block with a growing widget
  // does not squeeze the pins to slivers.
  QSize minimumSizeHint() const override;

  // The pixels the row lacks to show every pin's text whole beside a new
  // block's value "(0.0)", as the text display mode draws them, with one
  // blank of the row's font free after the text; 0 when every text fits so.
  int text_shortfall() const;

  int pin_count() const { return m_pin_count; }
  int row_kind() const { return m_row_kind; }
  const QString& pin_text(int pin) const { return m_pin_text[pin]; }
  bool pin_flag(int pin) const { return m_pin_flag[pin] != 0; }
  bool any_flag() const;
  const PinCells& cells(int pin) const { return m_cells[pin]; }
  bool pressed(int pin) const { return m_pressed[pin] != 0; }

 signals:
  void signal_io_clicked(CQFrame_Logic_GUI_Control_Eib_Button_Grp* row, int pin);
  void signal_io_mouseover(CQFrame_Logic_GUI_Control_Eib_Button_Grp* row, int pin);
  void signal_tooltip(CQFrame_Logic_GUI_Control_Eib_Button_Grp* row, QString text);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void update_cells();
  bool hit(int pin, const QPoint& point) const;
  // The record's slot, invert flag and live value of a pin.
  const _eib_unit& unit(int pin) const;
  int32_t& invert_flag(int pin) const;
  double value(int pin) const;
  bool valid(int pin) const;

  CQFrame_Logic_GUI_Control* m_block;
  QString m_pin_text[LOGIC_SLOT_COUNT];
  uint8_t m_pin_flag[LOGIC_SLOT_COUNT] = {};
  PinCells m_cells[LOGIC_SLOT_COUNT];
  int m_pin_count = 0;
  int m_row_kind;
  QString m_tooltip;
  uint8_t m_pressed[LOGIC_SLOT_COUNT] = {};
};
