/*
 * Creates the sounds of control actions through a replaceable function and checks the values given
 * for them. CreateControlSound looks at the stored factory on each call, so replacing it affects
 * later sounds and leaves existing ones alone.
 */
#include "control_actions.h"

#include <QSoundEffect>
#include <QUrl>
#include <cmath>

namespace {

// Qt's sound effect: loads the WAV file in the background and plays it as
// soon as it is loaded.
class CControl_Sound_Effect : public CControl_Sound {
 public:
  CControl_Sound_Effect(const QString& path, int loops) {
    m_effect.setSource(QUrl::fromLocalFile(path));
    m_effect.setLoopCount(loops == SOUND_ENDLESS ? int(QSoundEffect::Infinite) : loops);
  }
  void play() override { m_effect.play(); }
  void stop() override { m_effect.stop(); }

 private:
  QSoundEffect m_effect;
};

ControlSoundFactory& SoundFactory() {
  static ControlSoundFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<CControl_Sound> CreateControlSound(const QString& path, int loops) {
  if (SoundFactory()) return SoundFactory()(path, loops);
  return std::make_unique<CControl_Sound_Effect>(path, loops);
}

void SetControlSoundFactory(ControlSoundFactory factory) { SoundFactory() = std::move(factory); }

int SoundLoops(double param) {
  if (param < 0) return SOUND_ENDLESS;
  if (param >= 1) {
    const double loops = std::trunc(param);
    // Capped before the cast, because casting a double beyond the int range is undefined; 2.7
    // gives 2 and 5e12 gives 1000000000.
    return loops >= 1e9 ? 1000000000 : static_cast<int>(loops);
  }
  // 0, 0.5 and NaN, for which both comparisons fail, end here.
  return 1;
}

bool IsBareFileName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}
