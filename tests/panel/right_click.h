// A right click as the window system delivers one: press and release go to
// the widget's window, which hands them to the widget under the pointer and
// makes the press a context-menu event as well (on press, as on X11). A
// test that clicks so reaches a menu the way the user does, not by calling
// the slot behind it. A menu run modally from the press keeps the click
// inside until the menu closes, as it would for the user.
#pragma once

#include <QPoint>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>

// pos in widget's coordinates; the widget's window must be shown.
inline void RealRightClick(QWidget* widget, const QPoint& pos) {
  QWidget* top = widget->window();
  QTest::mouseClick(top->windowHandle(), Qt::RightButton, Qt::NoModifier, widget->mapTo(top, pos));
}
