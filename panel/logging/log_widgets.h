// Small pieces the data-logger's dialogs and page share: number fields,
// channel colours and their style sheets.
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>

class CQDoubleSpinBox;
class QWidget;

// A panel number field with its decimals, step and range (keyboard
// tracking off, the number pad on touch where the panel asks for it).
CQDoubleSpinBox* LogNumberField(QWidget* parent, int decimals, double step, double lo, double hi);

// A channel colour of the logging configuration (red << 16 | green << 8 |
// blue) and back.
QColor LogColor(uint32_t color);
uint32_t LogColorValue(const QColor& color);
// "background: rgb(r, g, b); " of a colour.
QString LogBackgroundStyle(const QColor& color);
// A channel's colour button: its background the colour, its text black on
// a light colour and white on a dark one, so it reads on every colour.
QString LogColourButtonStyle(const QColor& color);
