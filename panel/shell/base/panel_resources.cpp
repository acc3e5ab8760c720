#include "panel_resources.h"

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
