// The click sound of buttons, pages and controls.
#pragma once

#include <QString>
#include <functional>

// Plays <base directory>sounds/<ClickSoundFilename> once when ClickSound
// is on; the argument is not used.
void PlayClickSound(int unused);

// Plays a sound file once, through QSound unless a test set a player.
void PlaySoundFile(const QString& path);
using SoundFilePlayer = std::function<void(const QString& path)>;
// Sets the player of PlaySoundFile; an empty one restores QSound.
void SetSoundFilePlayer(SoundFilePlayer player);

// <base directory>sounds/<name> for a bare file name; empty for an empty
// name and for a name that could reach outside the folder (a "/" or "\",
// or "." or "..").
QString ClickSoundPath(const QString& name);
