// CQFrame_Logic_GUI_Control: the widget of one block of the graphical logic
// on a page canvas of the logic editor. It holds the editor's copy of the
// block record (m_control, the authoritative copy while the editor runs)
// and draws the block as a raised panel: a title bar above a body frame
// with an input pin row and an output pin row. The installer selects,
// moves and resizes it with the mouse or the arrow keys, copies, cuts,
// pastes and deletes it from the keyboard, opens its parameter dialog and
// clicks pins to wire them; the editor hears of all of it through the
// eight signals.
//
// Every block type is a subclass that labels its pins in its constructor
// and lays out the body; it overrides edit_param and, where live values
// matter to it, update_values. GUI thread only.
#pragma once

#include <QFrame>
#include <QPoint>
#include <QString>

#include "logic_record.h"

class CQFrame_Logic_GUI_Control_Eib_Button_Grp;
class CQFrame_Logic_GUI_Control_Top;

// Colour of a block and of its output pin row.
constexpr int BLOCK_COLOUR_R = 166, BLOCK_COLOUR_G = 162, BLOCK_COLOUR_B = 242;
// Side of the two handles in pixels.
constexpr int BLOCK_HANDLE_SIZE = 10;
// A mouse drag starts only this many pixels from where it was armed, and
// moves snap to multiples of it.
constexpr int BLOCK_DRAG_STEP = 4;
// A block never lies further right or down than this from the canvas edge.
constexpr int BLOCK_EDGE_MARGIN = 40;

class CQFrame_Logic_GUI_Control;
class QPainter;

// A page canvas that draws over a block the runs of the wires into it that
// lie under the block (a block at the canvas's left edge has no room for
// them beside it). The painter is the block's, translated to canvas
// coordinates and clipped to the block's columns left of its inputs.
class LogicWiresOverBlock {
 public:
  virtual void draw_wires_over(CQFrame_Logic_GUI_Control* target, QPainter& painter) = 0;

 protected:
  ~LogicWiresOverBlock() = default;
};

class CQFrame_Logic_GUI_Control : public QFrame {
  Q_OBJECT

 public:
  // parent: the page canvas, which the block reads the size of and asks to
  // repaint (its wires follow the block).
  explicit CQFrame_Logic_GUI_Control(QWidget* parent);

  // Takes a record: copies it, pulls its position inside the canvas (and
  // stores the corrected position), sets the geometry and shows the block.
  virtual void set_logic_control(const _logic_gui_control& control);
  // Opens the block's parameter dialog; nothing in the base.
  virtual void edit_param();
  // New live values were stored in m_control; nothing in the base.
  virtual void update_values();

  void set_handles_visible(bool visible);
  bool is_selected() const;
  // Moves to (x, y) in canvas coordinates and stores the position.
  void move_to(int x, int y);
  // Sets the geometry and stores position and size; a size below what the
  // block's layout needs is raised to that (and stored so).
  void set_geometry(int x, int y, int w, int h);
  // Widens the block until every pin shows its text whole, one blank clear
  // of the pin's border, in the text display mode (a new block's size was
  // chosen for shorter texts than some languages give); stores the size.
  void fit_pin_texts();

  CQFrame_Logic_GUI_Control_Top* top() const { return m_top; }
  CQFrame_Logic_GUI_Control_Eib_Button_Grp* inputs() const { return m_inputs; }
  CQFrame_Logic_GUI_Control_Eib_Button_Grp* outputs() const { return m_outputs; }
  QFrame* body() const { return m_body; }
  QWidget* canvas() const { return m_canvas; }

  // Pin display mode of both rows (written by the editor).
  int m_pin_mode = 0;
  // The block record.
  _logic_gui_control m_control;

 signals:
  void signal_selected(CQFrame_Logic_GUI_Control* block, bool selected);
  void signal_io_clicked(CQFrame_Logic_GUI_Control* block, int row, int pin);
  void signal_io_mouseover(CQFrame_Logic_GUI_Control* block, int row, int pin);
  void signal_tooltip(CQFrame_Logic_GUI_Control* block, QString text);
  void signal_copy(CQFrame_Logic_GUI_Control* block);
  void signal_cut(CQFrame_Logic_GUI_Control* block);
  void signal_paste(CQFrame_Logic_GUI_Control* block);
  void signal_delete(CQFrame_Logic_GUI_Control* block);
  // The block's pins read other texts now (a heating scheme chosen).
  void signal_pins_changed(CQFrame_Logic_GUI_Control* block);

 public slots:
  void slot_io_clicked(CQFrame_Logic_GUI_Control_Eib_Button_Grp* row, int pin);
  void slot_io_mouseover(CQFrame_Logic_GUI_Control_Eib_Button_Grp* row, int pin);
  void slot_tooltip(CQFrame_Logic_GUI_Control_Eib_Button_Grp* row, QString text);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Row number of a pin row of this block: 0 inputs, 1 outputs, -1 other.
  int row_number(CQFrame_Logic_GUI_Control_Eib_Button_Grp* row) const;
  void repaint_canvas();
  int canvas_width() const;
  int canvas_height() const;

  QFrame* m_resize_handle;
  QFrame* m_move_handle;
  CQFrame_Logic_GUI_Control_Top* m_top;
  CQFrame_Logic_GUI_Control_Eib_Button_Grp* m_inputs;
  CQFrame_Logic_GUI_Control_Eib_Button_Grp* m_outputs;
  QFrame* m_body;
  QWidget* m_canvas;
  bool m_resizing = false;
  bool m_moving = false;
  QPoint m_press_pos{0, 0};
  QPoint m_last_pos{0, 0};
};
