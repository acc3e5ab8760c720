/*
 * Sizes a button once, at construction, through place(), which both constructors call last.
 */
#include "pixmap_button.h"

CQPushButton_Pixmap::CQPushButton_Pixmap(QWidget* parent) : QPushButton(parent) { place(); }

CQPushButton_Pixmap::CQPushButton_Pixmap(const QString& text, QWidget* parent, const char* name)
    : QPushButton(text, parent) {
  if (name) setObjectName(QString::fromLatin1(name));
  place();
}

void CQPushButton_Pixmap::place() {
  // The hint measures the current text; a later setText() does not rerun this.
  const QSize hint = sizeHint();
  setGeometry(0, 0, hint.width(), hint.height());
  setAutoDefault(false);
  setFocusPolicy(Qt::NoFocus);
}
