#include "click_sound.h"

#include <QSound>

#include "shell_globals.h"

QString ClickSoundPath(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
      name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
    return QString();
  }
  return QString::fromLocal8Bit(g_config.BaseDir) + "sounds/" + name;
}

void PlayClickSound(int) {
  const _system_config& sys = g_config.m_system_config;
  if (!sys.ClickSound) return;
  const QString path = ClickSoundPath(QString::fromLatin1(sys.ClickSoundFilename));
  if (!path.isEmpty()) QSound::play(path);
}
