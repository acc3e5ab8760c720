/*
 * Passes a push button's clicked, pressed and released signals on as signals that carry the button
 * itself, and holds its down state steady across focus changes.
 */
#include "qframe_eib_control_pushbutton.h"

#include <QSignalBlocker>

CQFrame_Eib_Control_PushButton::CQFrame_Eib_Control_PushButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
  // Keeps the Enter key in a surrounding dialog from triggering this button.
  setAutoDefault(false);
  setDefault(false);
  connect(this, &QPushButton::clicked, this, &CQFrame_Eib_Control_PushButton::slot_clicked);
  connect(this, &QPushButton::pressed, this, &CQFrame_Eib_Control_PushButton::slot_pressed);
  connect(this, &QPushButton::released, this, &CQFrame_Eib_Control_PushButton::slot_released);
}

void CQFrame_Eib_Control_PushButton::slot_clicked() { emit signal_clicked(this); }

void CQFrame_Eib_Control_PushButton::slot_pressed() { emit signal_pressed(this); }

void CQFrame_Eib_Control_PushButton::slot_released() { emit signal_released(this); }

void CQFrame_Eib_Control_PushButton::focusInEvent(QFocusEvent* event) {
  const bool down = isDown();
  QPushButton::focusInEvent(event);
  // The state read before the base class ran is put back, whatever its focus handling did to the
  // button.
  setDown(down);
}

void CQFrame_Eib_Control_PushButton::focusOutEvent(QFocusEvent* event) {
  const bool down = isDown();
  {
    // Losing the focus would let the button report a release it never had.
    const QSignalBlocker blocker(this);
    QPushButton::focusOutEvent(event);
  }
  setDown(down);
}
