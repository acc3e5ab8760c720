// Identity of a widget in image maps and remote clicks: a number unique
// among the widgets of the running program, assigned on first use and kept
// as a property of the widget. GUI thread only.
#pragma once

#include <cstdint>

class QWidget;

uint32_t WidgetId(QWidget* widget);
