#include "control_actions.h"

#include <QProcess>
#include <QSoundEffect>
#include <QUrl>
#include <cmath>

namespace {

CControl_Launcher s_real_launcher;
CControl_Launcher* s_launcher = nullptr;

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

bool CControl_Launcher::start_detached(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

CControl_Launcher& ControlLauncher() { return s_launcher ? *s_launcher : s_real_launcher; }

void SetControlLauncher(CControl_Launcher* launcher) { s_launcher = launcher; }

QStringList SplitCommand(const QString& command) {
  QStringList words = QProcess::splitCommand(command);
  if (!words.isEmpty() && words.last() == QLatin1String("&")) {
    words.removeLast();
  } else if (!words.isEmpty() && words.last().endsWith(QLatin1Char('&'))) {
    words.last().chop(1);
    if (words.last().isEmpty()) words.removeLast();
  }
  return words;
}

std::unique_ptr<CControl_Sound> CreateControlSound(const QString& path, int loops) {
  if (SoundFactory()) return SoundFactory()(path, loops);
  return std::make_unique<CControl_Sound_Effect>(path, loops);
}

void SetControlSoundFactory(ControlSoundFactory factory) { SoundFactory() = std::move(factory); }

int SoundLoops(double param) {
  if (param < 0) return SOUND_ENDLESS;
  if (param >= 1) {
    const double loops = std::trunc(param);
    return loops >= 1e9 ? 1000000000 : static_cast<int>(loops);
  }
  return 1;
}

bool IsBareFileName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}
