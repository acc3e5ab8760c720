/*
 * Turns a touch on the field into a modal run of the full keyboard, lending the dialog the field's
 * text, length limit and echo mode, and takes the text back only on confirmation.
 */
#include "line_edit.h"

#include <QEvent>

#include "keyboard.h"
#include "shell_globals.h"

// Being its own filter, the field sees the release before QLineEdit does.
CQLineEdit::CQLineEdit(QWidget* parent) : QLineEdit(parent) { installEventFilter(this); }

bool CQLineEdit::eventFilter(QObject* watched, QEvent* event) {
  const bool handle = g_config.m_system_config.UseInputDialog != 0 && g_config.EditMode == 0 &&
                      watched == this && event->type() == QEvent::MouseButtonRelease &&
                      !g_keyboard_open;
  if (!handle) return QLineEdit::eventFilter(watched, event);
  selectAll();
  CDlg_Keyboard keyboard(this, true, QString());
  keyboard.m_text = text();
  // What the field would cut or hide is cut or hidden while typing.
  keyboard.m_edit->setMaxLength(maxLength());
  keyboard.m_edit->setEchoMode(echoMode());
  if (keyboard.exec() == 1) setText(keyboard.m_text);
  return true;
}
