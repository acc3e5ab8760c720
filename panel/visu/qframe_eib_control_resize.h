// The two edit-mode handles of a page control: small black squares on the
// page canvas, outside the control's top-left corner (move) and at its
// bottom-right corner (resize).
#pragma once

#include <QLabel>

class CQFrame_Eib_Control;

// Side length of a handle in pixels; also the smallest size a handle
// leaves a control.
constexpr int RESIZE_HANDLE_SIZE = 8;

class CQFrame_Eib_Control_Resize : public QLabel {
  Q_OBJECT

 public:
  // parent: the page canvas (the control's own parent).
  explicit CQFrame_Eib_Control_Resize(QWidget* parent);

  // Makes control the owner; corner true: move handle at the top-left,
  // false: size handle at the bottom-right. Places and shows the handle.
  void attach(CQFrame_Eib_Control* control, bool corner);
  // Puts the handle at its corner of the owner.
  void place();

  CQFrame_Eib_Control* owner = nullptr;
  bool resizing = false;
  bool moving = false;
  bool corner = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};
