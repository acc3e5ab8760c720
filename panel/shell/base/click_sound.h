// The click sound of buttons, pages and controls.
#pragma once

// Plays <base directory>sounds/<ClickSoundFilename> once when ClickSound
// is on; the argument is not used.
void PlayClickSound(int unused);
