/*
 * Converts channel colours between the packed configuration value and QColor, builds button style
 * sheets from them, and creates the number fields with one common behaviour.
 */
#include "log_widgets.h"

#include "shell/base/keyboard.h"

CQDoubleSpinBox* LogNumberField(QWidget* parent, int decimals, double step, double lo, double hi) {
  auto* field = new CQDoubleSpinBox(parent);
  field->setDecimals(decimals);
  field->setSingleStep(step);
  field->setRange(lo, hi);
  field->setKeyboardTracking(false);
  // A number-pad entry out of range is refused, not stored as a bound.
  field->m_refuse_out_of_range = true;
  return field;
}

QColor LogColor(uint32_t color) {
  // The top eight bits of the value are ignored.
  return QColor((color >> 16) & 0xff, (color >> 8) & 0xff, color & 0xff);
}

uint32_t LogColorValue(const QColor& color) {
  return static_cast<uint32_t>(color.red()) << 16 | static_cast<uint32_t>(color.green()) << 8 |
         static_cast<uint32_t>(color.blue());
}

QString LogBackgroundStyle(const QColor& color) {
  return QStringLiteral("background: rgb(%1, %2, %3); ")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue());
}

QString LogColourButtonStyle(const QColor& color) {
  // Perceived lightness (ITU-R BT.601 weights), 0..255.
  const int light = (color.red() * 299 + color.green() * 587 + color.blue() * 114) / 1000;
  // Pure red has lightness 76 and gets white text; yellow (255, 255, 0) has 225 and gets black.
  const int text = light >= 128 ? 0 : 255;
  return LogBackgroundStyle(color) + QStringLiteral("color: rgb(%1, %1, %1); ").arg(text);
}
