// The push button that page controls place inside themselves. Each of its
// signals carries the button, so one slot of a control can serve a whole
// row of buttons; and it keeps its pressed look when the keyboard focus
// arrives or leaves while it is held down.
#pragma once

#include <QPushButton>

class CQFrame_Eib_Control_PushButton : public QPushButton {
  Q_OBJECT

 public:
  CQFrame_Eib_Control_PushButton(const QString& text, QWidget* parent);

 signals:
  void signal_clicked(CQFrame_Eib_Control_PushButton* button);
  void signal_pressed(CQFrame_Eib_Control_PushButton* button);
  void signal_released(CQFrame_Eib_Control_PushButton* button);

 public slots:
  void slot_clicked();
  void slot_pressed();
  void slot_released();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};
