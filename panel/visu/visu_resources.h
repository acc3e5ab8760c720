// Compiled-in pictures of the page controls (panel/resources/visu.qrc),
// below ":/controls/images_intern/controls/".
#pragma once

#include <QString>

// Registers the resources once (a static library's resources are not
// registered by themselves).
void InitVisuResources();
// ":/controls/images_intern/controls/" + name.
QString ControlResourcePath(const QString& name);
