#include "click_sound.h"

#include <QSound>
#include <QString>

#include "shell_globals.h"

void PlayClickSound(int) {
  const _system_config& sys = g_config.m_system_config;
  if (!sys.ClickSound) return;
  QSound::play(QString::fromLocal8Bit(g_config.BaseDir) + "sounds/" +
               QString::fromLatin1(sys.ClickSoundFilename));
}
