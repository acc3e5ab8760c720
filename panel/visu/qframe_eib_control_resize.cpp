// The edit-mode handles of a page control.
#include "qframe_eib_control_resize.h"

#include <QEvent>
#include <QMouseEvent>
#include <algorithm>

#include "qframe_eib_control.h"
#include "visu_services.h"

// Equal minimum and maximum sizes fix the handle's size, which the geometry sums in
// mouseMoveEvent() rely on.
CQFrame_Eib_Control_Resize::CQFrame_Eib_Control_Resize(QWidget* parent) : QLabel(parent) {
  setMinimumSize(RESIZE_HANDLE_SIZE, RESIZE_HANDLE_SIZE);
  setMaximumSize(RESIZE_HANDLE_SIZE, RESIZE_HANDLE_SIZE);
  setFrameStyle(QFrame::Box | QFrame::Sunken);
  setLineWidth(1);
  setStyleSheet(QStringLiteral("border: 1px solid white; ") +
                QStringLiteral("background: rgb(%1, %2, %3); ").arg(0).arg(0).arg(0));
}

void CQFrame_Eib_Control_Resize::attach(CQFrame_Eib_Control* control, bool top_left) {
  owner = control;
  corner = top_left;
  // Watching the control's events lets the handle follow it when something else moves or resizes
  // it.
  control->installEventFilter(this);
  place();
  setCursor(corner ? Qt::SizeAllCursor : Qt::CrossCursor);
  show();
}

void CQFrame_Eib_Control_Resize::place() {
  if (!owner) return;
  if (corner) {
    move(owner->x() - width(), owner->y() - height());
  } else {
    move(owner->x() + owner->width(), owner->y() + owner->height());
  }
}

bool CQFrame_Eib_Control_Resize::eventFilter(QObject* watched, QEvent* event) {
  if (watched == owner && event) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
        // During a drag the handle leads and the control follows, so it must not be put back to
        // the corner in the middle of it.
        if (!resizing && !moving) place();
        raise();
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
        raise();
        if (!resizing && !moving) place();
        break;
      default:
        break;
    }
  }
  return QLabel::eventFilter(watched, event);
}

void CQFrame_Eib_Control_Resize::mousePressEvent(QMouseEvent*) {
  if (!owner) return;
  if (!owner->isVisible()) owner->show();
  raise();
  owner->setFocus();
  // A locked control, or one with a group id, can still be brought to focus through the handle,
  // but neither flag is set and mouse moves then change nothing.
  if (g_controls_locked || owner->m_eib_control.Id_Group != 0) return;
  if (corner) {
    moving = true;
  } else {
    resizing = true;
  }
  // The geometry before the drag; the release adds the one after it.
  owner->record_undo();
}

void CQFrame_Eib_Control_Resize::mouseMoveEvent(QMouseEvent* event) {
  if (!owner || !owner->edit_mode()) return;
  if (event->buttons() == Qt::NoButton && event->modifiers() == Qt::NoModifier) return;
  // Canvas coordinates, the same system as the owner's position, so the two can be subtracted.
  const QPoint pointer = mapToParent(event->pos());
  CPage_Editor_Services* editor = PageEditor();
  CControl_Undo_List* list = editor ? &editor->undo_list() : nullptr;
  if (resizing) {
    // The size follows the handle's new place, so the last move before the
    // release counts too.
    move(std::max(pointer.x(), owner->x() + RESIZE_HANDLE_SIZE),
         std::max(pointer.y(), owner->y() + RESIZE_HANDLE_SIZE));
    // The handle cannot come closer than its own size: with the owner at x 100 and the pointer at
    // 103 it stops at 108, and the width becomes 8.
    const int new_width = x() - owner->x();
    const int new_height = y() - owner->y();
    if (list) list->suspended = true;
    owner->set_control_geometry(owner->x(), owner->y(), new_width, new_height);
    if (list) list->suspended = false;
    if (editor) editor->update_widgets();
  } else if (moving) {
    move(pointer);
    if (list) list->suspended = true;
    // The handle lies diagonally outside the corner, so a handle at (40, 30) puts the control at
    // (48, 38). If the control is stopped at the canvas edge, the handle may run on until the
    // release places it again.
    owner->set_control_geometry(x() + RESIZE_HANDLE_SIZE, y() + RESIZE_HANDLE_SIZE, owner->width(),
                                owner->height());
    if (list) list->suspended = false;
    if (editor) editor->update_widgets();
  }
}

void CQFrame_Eib_Control_Resize::mouseReleaseEvent(QMouseEvent*) {
  releaseMouse();
  if (!owner) return;
  // The flags have to be read before they are cleared below; a press that started no drag adds no
  // entry.
  if ((resizing || moving) && PageEditor()) owner->record_undo();
  resizing = false;
  moving = false;
  place();
  // The press showed a hidden control so that it could be dragged; it is hidden again here.
  if (owner->isVisible() && owner->m_eib_control.Hidden) owner->hide();
}

// An empty handler leaves the key event accepted, so it does not travel on to the page canvas.
void CQFrame_Eib_Control_Resize::keyPressEvent(QKeyEvent*) {}

void CQFrame_Eib_Control_Resize::keyReleaseEvent(QKeyEvent*) {}

void CQFrame_Eib_Control_Resize::focusInEvent(QFocusEvent*) {}

void CQFrame_Eib_Control_Resize::focusOutEvent(QFocusEvent*) { releaseMouse(); }
