// CQPushButton_Pixmap: a push button placed at (0, 0) with its preferred
// size that never takes the keyboard focus and is never a default button.
#pragma once

#include <QPushButton>

class CQPushButton_Pixmap : public QPushButton {
  Q_OBJECT

 public:
  explicit CQPushButton_Pixmap(QWidget* parent = nullptr);
  CQPushButton_Pixmap(const QString& text, QWidget* parent, const char* name = nullptr);

 private:
  void place();
};
