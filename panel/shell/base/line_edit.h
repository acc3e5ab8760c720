// CQLineEdit: a text field for a panel without a hardware keyboard. With
// the setting UseInputDialog on and outside edit mode, a touch (mouse
// release) on it opens the full on-screen keyboard with its text; OK puts
// the typed text into the field, cancel keeps it (selected). While a
// keyboard is open a further touch opens none.
#pragma once

#include <QLineEdit>

class CQLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit CQLineEdit(QWidget* parent = nullptr);

  // True when the event was the touch that ran the keyboard.
  bool eventFilter(QObject* watched, QEvent* event) override;
};
