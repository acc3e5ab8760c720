/*
 * Turns the configured click sound into a path in the sounds folder and plays it through a
 * replaceable player or QSound.
 */
#include "click_sound.h"

#include <QSound>
#include <utility>

#include "shell_globals.h"

namespace {
SoundFilePlayer s_player;
}  // namespace

void PlaySoundFile(const QString& path) {
  if (s_player) {
    s_player(path);
  } else {
    QSound::play(path);
  }
}

void SetSoundFilePlayer(SoundFilePlayer player) { s_player = std::move(player); }

QString ClickSoundPath(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
      name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
    return QString();
  }
  // No separator is added, so BaseDir has to end with a slash.
  return QString::fromLocal8Bit(g_config.BaseDir) + "sounds/" + name;
}

void PlayClickSound(int) {
  const _system_config& sys = g_config.m_system_config;
  if (!sys.ClickSound) return;
  // An empty path means an unset or refused name, and the click stays silent.
  const QString path = ClickSoundPath(QString::fromLatin1(sys.ClickSoundFilename));
  if (!path.isEmpty()) PlaySoundFile(path);
}
