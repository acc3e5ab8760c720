/*
 * Builds the panel of one logic block and turns mouse and key events on it into new geometry or
 * into signals to the editor. A left press arms a drag, mouse moves carry it out through
 * set_geometry or move_to, and the release ends it. Both methods, like resizeEvent, write the
 * geometry back into m_control, so the record follows the widget. The block keeps no selection
 * flag: it emits signal_selected, and is_selected reads whether the resize handle is hidden.
 * Signals of the two pin rows pass through slots that add the block and, for pins, the row number.
 */
#include "block_widget.h"

#include <QCursor>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cstdlib>

#include "block_pins.h"
#include "block_title.h"

namespace {

// A plain QFrame leaves mouse presses unhandled, so Qt passes them on to the block, whose
// mousePressEvent tests the handle's rectangle. No layout holds the handle; resizeEvent places it.
QFrame* make_handle(QWidget* block, Qt::CursorShape cursor) {
  auto* handle = new QFrame(block);
  handle->setFrameStyle(QFrame::Box | QFrame::Raised);
  handle->setLineWidth(1);
  handle->setAutoFillBackground(true);
  handle->setMinimumSize(BLOCK_HANDLE_SIZE, BLOCK_HANDLE_SIZE);
  handle->setMaximumSize(BLOCK_HANDLE_SIZE, BLOCK_HANDLE_SIZE);
  handle->setStyleSheet("background-color: yellow; border: 2px solid green;");
  handle->setCursor(cursor);
  handle->hide();
  return handle;
}

// Lays out w and every widget in it at their present sizes, shown or not.
void lay_out_now(QWidget* w) {
  // Activating here, not at the next pass of the event loop, makes the sizes measurable at once.
  // The parent goes before its children because its layout gives them their sizes.
  if (QLayout* layout = w->layout()) {
    layout->invalidate();
    layout->activate();
  }
  for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!child->isWindow()) lay_out_now(child);
  }
}

// Rounds toward zero to a multiple of the drag step.
int snap(int v) { return v / BLOCK_DRAG_STEP * BLOCK_DRAG_STEP; }

}  // namespace

CQFrame_Logic_GUI_Control::CQFrame_Logic_GUI_Control(QWidget* parent)
    : QFrame(parent), m_control(logic_control_zero()), m_canvas(parent) {
  setFrameStyle(QFrame::WinPanel | QFrame::Raised);
  QPalette pal = palette();
  pal.setBrush(backgroundRole(), QColor(BLOCK_COLOUR_R, BLOCK_COLOUR_G, BLOCK_COLOUR_B));
  setPalette(pal);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(1, 1, 1, 1);
  grid->setSpacing(2);
  // A block is never smaller than its title, pins and body widgets need:
  // a size from a record or a drag below that is raised to it.
  grid->setSizeConstraint(QLayout::SetMinimumSize);
  m_top = new CQFrame_Logic_GUI_Control_Top(this, this);
  grid->addWidget(m_top, 0, 0, 1, 6);
  m_body = new QFrame(this);
  grid->addWidget(m_body, 1, 0, 8, 6);

  m_inputs = new CQFrame_Logic_GUI_Control_Eib_Button_Grp(PIN_ROW_INPUTS, m_body, this);
  m_outputs = new CQFrame_Logic_GUI_Control_Eib_Button_Grp(PIN_ROW_OUTPUTS, m_body, this);
  // Both rows share the same slots; row_number tells them apart by the row pointer the signal
  // carries.
  for (auto* row : {m_inputs, m_outputs}) {
    connect(row, &CQFrame_Logic_GUI_Control_Eib_Button_Grp::signal_io_clicked, this,
            &CQFrame_Logic_GUI_Control::slot_io_clicked);
    connect(row, &CQFrame_Logic_GUI_Control_Eib_Button_Grp::signal_io_mouseover, this,
            &CQFrame_Logic_GUI_Control::slot_io_mouseover);
    connect(row, &CQFrame_Logic_GUI_Control_Eib_Button_Grp::signal_tooltip, this,
            &CQFrame_Logic_GUI_Control::slot_tooltip);
  }
  m_resize_handle = make_handle(this, Qt::CrossCursor);
  m_move_handle = make_handle(this, Qt::SizeAllCursor);
}

void CQFrame_Logic_GUI_Control::set_logic_control(const _logic_gui_control& control) {
  m_control = control;
  m_top->setToolTip(QString());
  QString tip = tr("Seite: %1, ID: %2").arg(m_control.Page).arg(m_control.ID);
  // The name the block is known by (in the find results, in the daemon's
  // log) where it has one.
  if (m_control.Name[0] != '\0') tip += QLatin1Char('\n') + QString::fromLatin1(m_control.Name);
  m_top->setToolTip(tip);
  m_top->texts_changed();
  if (m_control.X < 0) m_control.X = 0;
  if (m_control.Y < 0) m_control.Y = 0;
  // On a canvas 800 pixels wide an X of 790 becomes 760.
  if (m_control.X > canvas_width() - BLOCK_EDGE_MARGIN)
    m_control.X = canvas_width() - BLOCK_EDGE_MARGIN;
  if (m_control.Y > canvas_height() - BLOCK_EDGE_MARGIN)
    m_control.Y = canvas_height() - BLOCK_EDGE_MARGIN;
  set_geometry(m_control.X, m_control.Y, m_control.W, m_control.H);
  if (m_control.Typ == LOGIC_TYP_COMMENT) m_top->hide();
  show();
}

void CQFrame_Logic_GUI_Control::edit_param() {}

void CQFrame_Logic_GUI_Control::update_values() {}

void CQFrame_Logic_GUI_Control::set_handles_visible(bool visible) {
  m_resize_handle->setVisible(visible);
  m_move_handle->setVisible(visible);
  if (visible) {
    // Title and body cover the corners where the handles sit, so the handles must be on top to be
    // seen.
    m_resize_handle->raise();
    m_move_handle->raise();
  }
}

// Handles of a block on a page not shown still count.
bool CQFrame_Logic_GUI_Control::is_selected() const { return !m_resize_handle->isHidden(); }

// Takes the position as given; limits are up to the caller. A move causes no resize event, so the
// record is updated here.
void CQFrame_Logic_GUI_Control::move_to(int x, int y) {
  move(x, y);
  m_control.X = x;
  m_control.Y = y;
  repaint_canvas();
}

void CQFrame_Logic_GUI_Control::set_geometry(int x, int y, int w, int h) {
  // The minimum size follows the pins the subclass gave the block; on a
  // page not shown the layout would learn of them only when shown.
  layout()->activate();
  setGeometry(x, y, w, h);
  m_control.X = x;
  m_control.Y = y;
  // Read back instead of copied from w and h: with a minimum width of 160, a request for 100 is
  // stored as 160. resizeEvent alone would not do, since Qt holds it back while the widget is
  // hidden.
  m_control.W = width();
  m_control.H = height();
  repaint_canvas();
}

void CQFrame_Logic_GUI_Control::fit_pin_texts() {
  // A row takes a share of what the block grows by: widen by what the
  // rows lack until they lack nothing or stop growing.
  constexpr int kMaxSteps = 32;
  for (int step = 0; step < kMaxSteps; ++step) {
    lay_out_now(this);
    int lack = 0;
    for (const auto* row : {m_inputs, m_outputs}) {
      if (!row->isHidden()) lack = std::max(lack, row->text_shortfall());
    }
    // If a row gets half of the growth, a lack of 16 shrinks to 8, 4, 2, 1 over the steps, so one
    // widening is seldom enough.
    if (lack <= 0) return;
    const int before = width();
    // The body's width is capped at the block's, and resizeEvent lifts the cap too late for a
    // hidden block, so it is raised before the block grows.
    m_body->setMaximumWidth(before + lack);
    set_geometry(x(), y(), before + lack, height());
    // The width did not change, so further steps would measure the same lack again.
    if (width() == before) return;
  }
}

int CQFrame_Logic_GUI_Control::row_number(CQFrame_Logic_GUI_Control_Eib_Button_Grp* row) const {
  if (row == m_inputs) return PIN_ROW_INPUTS;
  if (row == m_outputs) return PIN_ROW_OUTPUTS;
  return -1;
}

void CQFrame_Logic_GUI_Control::slot_io_clicked(CQFrame_Logic_GUI_Control_Eib_Button_Grp* row,
                                                int pin) {
  const int n = row_number(row);
  if (n >= 0) emit signal_io_clicked(this, n, pin);
}

void CQFrame_Logic_GUI_Control::slot_io_mouseover(CQFrame_Logic_GUI_Control_Eib_Button_Grp* row,
                                                  int pin) {
  const int n = row_number(row);
  if (n >= 0) emit signal_io_mouseover(this, n, pin);
}

void CQFrame_Logic_GUI_Control::slot_tooltip(CQFrame_Logic_GUI_Control_Eib_Button_Grp*,
                                             QString text) {
  emit signal_tooltip(this, text);
}

void CQFrame_Logic_GUI_Control::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  auto* wires = dynamic_cast<LogicWiresOverBlock*>(m_canvas);
  if (!wires) return;
  QPainter painter(this);
  // The input row is a child of the body, so its left edge has to be mapped to the block's
  // coordinates. Child widgets paint after this and therefore lie above the wires.
  painter.setClipRect(0, 0, m_inputs->mapTo(this, QPoint(0, 0)).x(), height());
  // With the block at (100, 40), the canvas point (120, 50) lands on (20, 10) of the block.
  painter.translate(-pos());
  wires->draw_wires_over(this, painter);
}

void CQFrame_Logic_GUI_Control::repaint_canvas() {
  if (m_canvas) m_canvas->update();
}

int CQFrame_Logic_GUI_Control::canvas_width() const { return m_canvas ? m_canvas->width() : 0; }

int CQFrame_Logic_GUI_Control::canvas_height() const { return m_canvas ? m_canvas->height() : 0; }

void CQFrame_Logic_GUI_Control::mousePressEvent(QMouseEvent* event) {
  // Sent for each mouse button, so a right click selects the block before its release calls
  // edit_param. setFocus below then makes a block that had the focus report its own deselection
  // through focusOutEvent.
  emit signal_selected(this, true);
  raise();
  setFocus();
  if (event->button() != Qt::LeftButton) return;
  m_press_pos = m_last_pos = event->pos();
  if (m_resize_handle->geometry().contains(m_press_pos)) {
    // The pointer is put on the handle's corner and the drag measured from there, so the first
    // movement does not include the offset at which the handle was hit.
    m_press_pos = m_last_pos = m_resize_handle->geometry().topLeft();
    QCursor::setPos(mapToGlobal(m_press_pos));
    m_resizing = true;
    m_moving = false;
  } else {
    m_moving = true;
  }
  // Tested last, so the move handle wins where the two handles overlap.
  if (m_move_handle->geometry().contains(m_press_pos)) {
    m_press_pos = m_last_pos = m_move_handle->geometry().topLeft();
    QCursor::setPos(mapToGlobal(m_press_pos + QPoint(2, 2)));
    m_moving = true;
    m_resizing = false;
  }
}

void CQFrame_Logic_GUI_Control::mouseMoveEvent(QMouseEvent* event) {
  // (-1, -1) is what mouseReleaseEvent leaves behind: no drag is armed.
  if (m_press_pos == QPoint(-1, -1)) return;
  const QPoint pos = event->pos();
  if (std::abs(pos.x() - m_last_pos.x()) < BLOCK_DRAG_STEP &&
      std::abs(pos.y() - m_last_pos.y()) < BLOCK_DRAG_STEP) {
    return;
  }
  if (m_resizing) {
    const QPoint delta = pos - m_last_pos;
    // Resizing works with the difference since the last step, so the reference advances. Moving
    // leaves it alone: event positions are relative to the block, which travels with the pointer.
    m_last_pos = pos;
    set_geometry(x(), y(), width() + delta.x(), height() + delta.y());
    m_control.W = width();
    m_control.H = height();
    m_body->setMaximumWidth(m_control.W);
  }
  if (m_moving) {
    // Block at x 100, pressed at 10, pointer now at 17: the target is 107, which snaps to 104.
    const QPoint target = mapToParent(pos - m_press_pos);
    int tx = std::max(0, snap(target.x()));
    int ty = std::max(0, snap(target.y()));
    tx = std::min(tx, canvas_width() - BLOCK_EDGE_MARGIN);
    ty = std::min(ty, canvas_height() - BLOCK_EDGE_MARGIN);
    move_to(tx, ty);
    m_control.X = x();
    m_control.Y = y();
  }
}

void CQFrame_Logic_GUI_Control::mouseReleaseEvent(QMouseEvent* event) {
  // The drag is disarmed before edit_param, so an override that opens a dialog starts with no drag
  // pending.
  m_press_pos = m_last_pos = QPoint(-1, -1);
  m_resizing = m_moving = false;
  if (event->button() == Qt::RightButton) edit_param();
}

void CQFrame_Logic_GUI_Control::mouseDoubleClickEvent(QMouseEvent*) { edit_param(); }

void CQFrame_Logic_GUI_Control::keyPressEvent(QKeyEvent* event) {
  // Escape belongs to the editor page: it ends connect mode, and the block
  // clicked for a wire's output holds the focus while the input is chosen.
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  // Accepted even when no case below matches, so keys other than Escape do not travel on to the
  // editor page.
  event->accept();
  switch (event->key()) {
    case Qt::Key_Left:
      // Arrow keys go one pixel at a time and do not snap to the drag step.
      if (x() > 0) move_to(x() - 1, y());
      return;
    case Qt::Key_Up:
      if (y() > 0) move_to(x(), y() - 1);
      return;
    case Qt::Key_Right:
      if (x() < canvas_width()) move_to(x() + 1, y());
      return;
    case Qt::Key_Down:
      if (y() < canvas_height()) move_to(x(), y() + 1);
      return;
    case Qt::Key_Delete:
      emit signal_delete(this);
      return;
    default:
      break;
  }
  // The comparison is exact: Ctrl with Shift held as well does nothing.
  if (event->modifiers() != Qt::ControlModifier) return;
  switch (event->key()) {
    case Qt::Key_C:
      emit signal_copy(this);
      break;
    case Qt::Key_X:
      emit signal_cut(this);
      break;
    case Qt::Key_V:
      emit signal_paste(this);
      break;
    default:
      break;
  }
}

void CQFrame_Logic_GUI_Control::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) event->ignore();
}

// Gaining the focus, for instance by Tab, does not select; the mouse press does.
void CQFrame_Logic_GUI_Control::focusInEvent(QFocusEvent*) {}

void CQFrame_Logic_GUI_Control::focusOutEvent(QFocusEvent*) { emit signal_selected(this, false); }

void CQFrame_Logic_GUI_Control::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  m_control.X = x();
  m_control.Y = y();
  m_control.W = width();
  m_control.H = height();
  m_body->setMaximumWidth(m_control.W);
  // A block of 200 by 65 gets its resize handle at (190, 55), flush with the lower right corner.
  m_resize_handle->move(m_control.W - BLOCK_HANDLE_SIZE, m_control.H - BLOCK_HANDLE_SIZE);
  m_move_handle->move(0, 0);
  repaint_canvas();
}
