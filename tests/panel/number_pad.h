// Typing on the panel's number pad in a test: a touch on a number field
// opens the pad (a modal keyboard dialog, answered through the scripted
// prompt), which gets the text and is accepted.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QTest>

#include "shell/base/keyboard.h"
#include "shell/base/prompt.h"

inline void TypeOnNumberPad(CPrompt_Scripted& prompt, CQDoubleSpinBox* box, const QString& text) {
  prompt.push_fn([text](QDialog* dlg) {
    auto* keyboard = static_cast<CDlg_Keyboard*>(dlg);
    keyboard->m_edit->setText(text);
    keyboard->accept();
    return 1;
  });
  QTest::mouseRelease(box->findChild<QLineEdit*>(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}
