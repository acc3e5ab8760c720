#include "widget_id.h"

#include <QVariant>
#include <QWidget>

namespace {

const char kIdProperty[] = "quarzel_control_id";

}  // namespace

uint32_t WidgetId(QWidget* widget) {
  static uint32_t s_next_id = 0;
  const QVariant stored = widget->property(kIdProperty);
  if (stored.isValid()) return stored.toUInt();
  if (++s_next_id == 0) ++s_next_id;
  widget->setProperty(kIdProperty, QVariant::fromValue(s_next_id));
  return s_next_id;
}
