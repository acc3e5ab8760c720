// Identity of a widget in image maps and remote clicks: a number unique
// among the widgets of the running program, assigned on first use and kept
// as a property of the widget. GUI thread only.
#pragma once

#include <cstdint>

class QWidget;

uint32_t WidgetId(QWidget* widget);
// A number WidgetId has not handed out and never will, for a widget that
// keeps its identity itself rather than as a property (which costs every
// widget an entry of its own).
uint32_t NewWidgetId();
