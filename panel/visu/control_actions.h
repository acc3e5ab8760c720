// The sound of the control actions (action 6), behind a seam that tests
// replace with a recorder, and the checks of the names a page file
// supplies. Action 4 runs its command through the system-command layer.
#pragma once

#include <QString>
#include <functional>
#include <memory>

// --- sound ----------------------------------------------------------------------

// One sound file, played asynchronously.
class CControl_Sound {
 public:
  virtual ~CControl_Sound() = default;
  virtual void play() = 0;
  virtual void stop() = 0;
};

// Builds the sound object for a WAV file path; loops is the number of
// times to play it (at least 1) or SOUND_ENDLESS.
constexpr int SOUND_ENDLESS = -1;
using ControlSoundFactory =
    std::function<std::unique_ptr<CControl_Sound>(const QString& path, int loops)>;

// Creates a sound through the factory in use (Qt's sound effect unless
// replaced).
std::unique_ptr<CControl_Sound> CreateControlSound(const QString& path, int loops);
// Replaces the factory; an empty function restores the real one.
void SetControlSoundFactory(ControlSoundFactory factory);

// Repetitions of action 6 from Param_Float_0: exactly 0 and values between
// 0 and 1 play once, 1 or more that number (truncated), below 0 endless.
int SoundLoops(double param);

// --- names from page files ---------------------------------------------------------

// True for a plain file name: not empty, not "." or "..", without "/" or
// "\". Pictures and sounds named in page files must pass it, so that they
// are always taken from their own folders.
bool IsBareFileName(const QString& name);
