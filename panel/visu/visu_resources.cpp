#include "visu_resources.h"

// Outside any namespace, as the resource initialiser requires.
static void InitVisuResourcesOnce() { Q_INIT_RESOURCE(visu); }

void InitVisuResources() {
  static bool done = false;
  if (!done) {
    done = true;
    InitVisuResourcesOnce();
  }
}

QString ControlResourcePath(const QString& name) {
  return QStringLiteral(":/controls/images_intern/controls/") + name;
}
