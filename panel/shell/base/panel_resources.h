// Compiled-in pictures of the panel (panel/resources/quarzel_panel.qrc).
#pragma once

#include <QIcon>

// Registers the resources of the shell's basic library once (a static library's
// resources are not registered by themselves).
void InitPanelResources();
// The window icon ":/images/images_intern/main_icon.png".
QIcon MainIcon();
// The monitor picture for entries of a menu, whose ground is light: the
// picture's own light grey drawn dark, so that it shows.
QIcon MenuMonitorIcon();
