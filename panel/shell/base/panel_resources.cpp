#include "panel_resources.h"

#include <QPainter>
#include <QPixmap>

// Outside any namespace, as the resource initialiser requires.
static void InitResourcesOnce() { Q_INIT_RESOURCE(quarzel_panel); }

void InitPanelResources() {
  static bool done = false;
  if (!done) {
    done = true;
    InitResourcesOnce();
  }
}

QIcon MainIcon() {
  InitPanelResources();
  return QIcon(QStringLiteral(":/images/images_intern/main_icon.png"));
}

QIcon MenuMonitorIcon() {
  InitPanelResources();
  QPixmap picture(QStringLiteral(":/images/images_intern/icon_monitor_96x96.png"));
  if (picture.isNull()) return QIcon();
  // The picture's shape, filled with a dark ink.
  QPainter painter(&picture);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(picture.rect(), QColor(50, 60, 80));
  painter.end();
  return QIcon(picture);
}
