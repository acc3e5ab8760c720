// The click sound of buttons, pages and controls.
#pragma once

#include <QString>

// Plays <base directory>sounds/<ClickSoundFilename> once when ClickSound
// is on; the argument is not used.
void PlayClickSound(int unused);

// <base directory>sounds/<name> for a bare file name; empty for an empty
// name and for a name that could reach outside the folder (a "/" or "\",
// or "." or "..").
QString ClickSoundPath(const QString& name);
