// Control base, edit mode: selection, dragging, arrow keys, geometry, undo
// entries, the tab-order field; and the run-mode press and click.
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSpinBox>
#include <algorithm>

#include "qframe_eib_control.h"
#include "qframe_eib_control_resize.h"
#include "visu_services.h"

// Appends the control's present position and size as one undo entry and puts the new count on the
// undo button. Mouse drags call it once before and once after the change. In between they set
// suspended on the list, so the many small steps that pass through set_control_geometry() leave no
// entries.
void CQFrame_Eib_Control::record_undo() {
  CPage_Editor_Services* editor = PageEditor();
  if (!editor || !m_edit_mode) return;
  CControl_Undo_List& list = editor->undo_list();
  if (list.suspended) return;
  _control_undo_entry entry;
  entry.control = this;
  entry.x = x();
  entry.y = y();
  entry.width = width();
  entry.height = height();
  list.append(entry);
  editor->set_undo_button(tr("Rückgängig (Strg+Z) %1").arg(list.count()), list.count() > 0);
}

// The two handles can be null, so each is tested before its grab is released.
void CQFrame_Eib_Control::release_grabs() {
  releaseMouse();
  if (m_move_handle) m_move_handle->releaseMouse();
  if (m_size_handle) m_size_handle->releaseMouse();
}

void CQFrame_Eib_Control::place_taborder_spinbox() {
  // Both corner points belong to a QRect, so the field is 25 pixels wide and 20 high.
  if (m_taborder_spinbox) m_taborder_spinbox->setGeometry(QRect(QPoint(0, 0), QPoint(24, 19)));
}

// Takes over only events of the control itself in edit mode; other objects and run mode go to the
// base class. Mouse events are handed straight to the handlers and then consumed with true, so
// they are not delivered a second time. A disabled control swallows press and release without
// acting on them. Key events return false and go on to the key handlers.
bool CQFrame_Eib_Control::eventFilter(QObject* watched, QEvent* event) {
  if (!event || !m_edit_mode || watched != this) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      release_grabs();
      return false;
    case QEvent::MouseButtonPress:
      if (isEnabled()) mousePressEvent(static_cast<QMouseEvent*>(event));
      return true;
    case QEvent::MouseButtonRelease:
      if (isEnabled()) mouseReleaseEvent(static_cast<QMouseEvent*>(event));
      return true;
    case QEvent::MouseMove:
      mouseMoveEvent(static_cast<QMouseEvent*>(event));
      return true;
    default:
      return false;
  }
}

void CQFrame_Eib_Control::emit_selection(const QMouseEvent* event) {
  // A control that is already selected sends no signal, so pressing it leaves the selection as it
  // is and can start a drag.
  if (m_selected) return;
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool only_this_button = event->buttons() == Qt::MouseButtons(event->button());
  // The modifiers are compared for equality: Ctrl alone or Shift alone adds to the selection, but
  // Ctrl and Shift together select just this control. The same happens when a second mouse button
  // is held.
  if (only_this_button && (mods == Qt::ControlModifier || mods == Qt::ShiftModifier)) {
    emit signal_selected_multi(this);
  } else {
    emit signal_selected(this);
  }
}

void CQFrame_Eib_Control::mousePressEvent(QMouseEvent* event) {
  m_press_pos = event->pos();
  if (!m_edit_mode) {
    if (event->button() == Qt::LeftButton && isEnabled()) pressed();
    return;
  }
  raise();
  setFocus();
  m_press_global = event->globalPos();
  m_press_control_pos = pos();
  // This must be worked out before emit_selection(), because a receiver of the signal may change
  // m_selected. A press that serves to select is remembered here so that its release does not
  // count as a click.
  m_press_selects =
      !m_selected || (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != 0;
  if (event->button() == Qt::LeftButton) {
    m_dragging = true;
    // Saves the geometry from before the drag; mouseReleaseEvent() saves the one it ends with.
    record_undo();
    emit_selection(event);
  } else if (event->button() == Qt::RightButton) {
    emit_selection(event);
  }
}

// In run mode any release is a click. In edit mode the press must have hit an already selected
// control without Ctrl or Shift, the control must still be where it was, and the pointer must have
// travelled less than the drag distance. The travel is measured in global coordinates, since local
// ones shift along with a moving control.
bool CQFrame_Eib_Control::release_is_click(const QMouseEvent* event) const {
  if (!m_edit_mode) return true;
  if (m_press_selects) return false;
  const bool moved = pos() != m_press_control_pos;
  const int travel = (event->globalPos() - m_press_global).manhattanLength();
  return !moved && travel < QApplication::startDragDistance();
}

void CQFrame_Eib_Control::mouseReleaseEvent(QMouseEvent* event) {
  if (m_dragging) record_undo();
  m_dragging = false;
  if (event->button() == Qt::LeftButton) {
    if (!g_password_entry_open && isEnabled() && release_is_click(event)) clicked();
  } else if (event->button() == Qt::RightButton && isEnabled()) {
    edit_control();
  }
}

void CQFrame_Eib_Control::mouseMoveEvent(QMouseEvent* event) {
  if (!m_edit_mode) return;
  if (event->buttons() == Qt::NoButton && event->modifiers() == Qt::NoModifier) return;
  if (!m_selected || g_controls_locked) return;
  // With the control at (50, 40), pressed at (10, 10) and the pointer now at local (15, 10), the
  // difference (5, 0) maps to the new corner (55, 40) and dx is 5. Once the control has moved,
  // local positions count from its new corner, so dx and dy are the latest step and not the whole
  // way.
  QPoint target = mapToParent(event->pos() - m_press_pos);
  int dx = event->pos().x() - m_press_pos.x();
  int dy = event->pos().y() - m_press_pos.y();
  if (m_dragging) {
    if (target.x() < 0) {
      target.setX(0);
      dx = 0;
    }
    if (target.y() < 0) {
      target.setY(0);
      dy = 0;
    }
    CControl_Undo_List* list = PageEditor() ? &PageEditor()->undo_list() : nullptr;
    // set_control_geometry() would otherwise add an undo entry for each mouse step.
    if (list) list->suspended = true;
    set_control_geometry(target.x(), target.y(), width(), height());
    if (list) list->suspended = false;
  }
  emit signal_move(this, dx, dy);
  // Read back from the widget after the signal, so the record holds the geometry that is really in
  // effect.
  m_eib_control.x = x();
  m_eib_control.y = y();
  m_eib_control.w = width();
  m_eib_control.h = height();
}

void CQFrame_Eib_Control::keyPressEvent(QKeyEvent* event) {
  release_grabs();
  event->accept();
}

// The arrow keys act on release, one pixel at a time. Left and up stop at 0 and then send no
// signal; right and down have no limit here.
void CQFrame_Eib_Control::keyReleaseEvent(QKeyEvent* event) {
  release_grabs();
  if (!m_edit_mode || !m_selected || g_controls_locked) return;
  switch (event->key()) {
    case Qt::Key_Left:
      if (x() > 0) {
        move_control(x() - 1, y());
        emit signal_move(this, -1, 0);
      }
      break;
    case Qt::Key_Up:
      if (y() > 0) {
        move_control(x(), y() - 1);
        emit signal_move(this, 0, -1);
      }
      break;
    case Qt::Key_Right:
      move_control(x() + 1, y());
      emit signal_move(this, 1, 0);
      break;
    case Qt::Key_Down:
      move_control(x(), y() + 1);
      emit signal_move(this, 0, 1);
      break;
    default:
      break;
  }
}

void CQFrame_Eib_Control::focusInEvent(QFocusEvent*) {
  release_grabs();
  update();
}

void CQFrame_Eib_Control::focusOutEvent(QFocusEvent*) {
  release_grabs();
  update();
}

void CQFrame_Eib_Control::set_selected(bool selected) {
  if (selected == m_selected) return;
  m_selected = selected;
  if (selected) {
    if (m_move_handle) m_move_handle->show();
    if (m_size_handle) m_size_handle->show();
    if (m_edit_mode) raise();
  } else {
    if (m_move_handle) m_move_handle->hide();
    if (m_size_handle) m_size_handle->hide();
  }
}

// Corrects the values before using them: x -5 becomes 0 and width 0 becomes 2. In edit mode the
// corrected values also go into the record, followed by an undo entry unless the list is
// suspended. In run mode the record keeps its stored geometry.
void CQFrame_Eib_Control::set_control_geometry(int x, int y, int width, int height) {
  if (g_controls_locked) return;
  if (width < 2) width = 2;
  if (height < 2) height = 2;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  setGeometry(x, y, width, height);
  if (m_edit_mode) {
    place_taborder_spinbox();
    m_eib_control.x = x;
    m_eib_control.y = y;
    m_eib_control.w = width;
    m_eib_control.h = height;
    record_undo();
  }
  update();
}

// Unlike set_control_geometry() this neither looks at g_controls_locked nor writes an undo entry,
// so a caller has to check the lock first, as keyReleaseEvent() does.
void CQFrame_Eib_Control::move_control(int x, int y) {
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  move(x, y);
  if (m_edit_mode) {
    place_taborder_spinbox();
    m_eib_control.x = x;
    m_eib_control.y = y;
  }
  update();
}

void CQFrame_Eib_Control::show_tab_order(bool shown) {
  if (!m_taborder_spinbox) return;
  if (shown) {
    m_taborder_spinbox->setValue(m_number);
    m_taborder_spinbox->show();
    m_taborder_spinbox->raise();
  } else {
    m_taborder_spinbox->hide();
  }
}

void CQFrame_Eib_Control::slot_edit_taborder_valueChanged(int value) { m_number = value; }

void CQFrame_Eib_Control::edit_control() {
  if (!m_edit_mode) return;
  if (CPage_Editor_Services* editor = PageEditor()) editor->show_options_entry();
  show_options();
}
