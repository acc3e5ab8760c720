/*
 * Numbers widgets from one counter and stores the number in the widget, so later calls find it
 * again.
 */
#include "widget_id.h"

#include <QVariant>
#include <QWidget>

namespace {

const char kIdProperty[] = "quarzel_control_id";

}  // namespace

uint32_t NewWidgetId() {
  static uint32_t s_next_id = 0;
  // Zero is skipped after an overflow, so it is never an id.
  if (++s_next_id == 0) ++s_next_id;
  return s_next_id;
}

uint32_t WidgetId(QWidget* widget) {
  const QVariant stored = widget->property(kIdProperty);
  if (stored.isValid()) return stored.toUInt();
  const uint32_t id = NewWidgetId();
  widget->setProperty(kIdProperty, QVariant::fromValue(id));
  return id;
}
