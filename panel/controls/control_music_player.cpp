/*
 * Lays one frame into a grid and composes the playlist path, while empty overrides keep the base's
 * state, tooltip and timer handling from running.
 */
#include "control_music_player.h"

#include <QFile>
#include <QFrame>
#include <QGridLayout>

#include "shell/base/shell_globals.h"

CQFrame_Eib_Control_MusicPlayer::CQFrame_Eib_Control_MusicPlayer(QWidget* parent)
    : CQFrame_Eib_Control(parent), m_frame(new QFrame(this)) {
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(m_frame, 0, 0);
  // No separator is inserted between the parts, so BaseDir and PathConfig have to bring their own
  // slashes.
  m_playlist_path =
      QStringLiteral("%1%2quarzel_playlist.ini")
          .arg(QFile::decodeName(g_config.BaseDir), QFile::decodeName(g_config.PathConfig));
}

void CQFrame_Eib_Control_MusicPlayer::set_state(bool) {}

void CQFrame_Eib_Control_MusicPlayer::update_tooltip() {}

void CQFrame_Eib_Control_MusicPlayer::update_style_sheet() {
  CQFrame_Eib_Control::update_style_sheet();
  // The off sheet serves for good, since set_state ignores the state.
  setStyleSheet(m_style_sheet_off);
}

// The password grace countdown of the base does not run for the player.
void CQFrame_Eib_Control_MusicPlayer::on_timer() {}

void CQFrame_Eib_Control_MusicPlayer::Play(QString) {
  Stop();
  m_playing = true;
}

void CQFrame_Eib_Control_MusicPlayer::Stop() { m_playing = false; }
