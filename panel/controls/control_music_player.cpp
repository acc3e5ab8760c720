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
  m_playlist_path =
      QStringLiteral("%1%2quarzel_playlist.ini")
          .arg(QFile::decodeName(g_config.BaseDir), QFile::decodeName(g_config.PathConfig));
}

void CQFrame_Eib_Control_MusicPlayer::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
}

void CQFrame_Eib_Control_MusicPlayer::write_html_area(QTextStream&) {}

void CQFrame_Eib_Control_MusicPlayer::set_state(bool) {}

void CQFrame_Eib_Control_MusicPlayer::update_caption() { CQFrame_Eib_Control::update_caption(); }

void CQFrame_Eib_Control_MusicPlayer::update_tooltip() {}

void CQFrame_Eib_Control_MusicPlayer::update_style_sheet() {
  CQFrame_Eib_Control::update_style_sheet();
  setStyleSheet(m_style_sheet_off);
}

void CQFrame_Eib_Control_MusicPlayer::update_params() { CQFrame_Eib_Control::update_params(); }

int CQFrame_Eib_Control_MusicPlayer::on_eib_telegram(_eib_telegram telegram) {
  return CQFrame_Eib_Control::on_eib_telegram(telegram);
}

// The password grace countdown of the base does not run for the player.
void CQFrame_Eib_Control_MusicPlayer::on_timer() {}

void CQFrame_Eib_Control_MusicPlayer::set_control_geometry(int x, int y, int width, int height) {
  CQFrame_Eib_Control::set_control_geometry(x, y, width, height);
}

int CQFrame_Eib_Control_MusicPlayer::remote_click(uint32_t) { return 0; }

void CQFrame_Eib_Control_MusicPlayer::Play(QString) {
  Stop();
  m_playing = true;
}

void CQFrame_Eib_Control_MusicPlayer::Stop() { m_playing = false; }

// The title and playlist tables have no behaviour yet.
void CQFrame_Eib_Control_MusicPlayer::tableClicked(int, int) {}
void CQFrame_Eib_Control_MusicPlayer::tablePlaylistClicked(int, int) {}
void CQFrame_Eib_Control_MusicPlayer::button_title_addfiles_clicked() {}
void CQFrame_Eib_Control_MusicPlayer::button_title_remove_clicked() {}
void CQFrame_Eib_Control_MusicPlayer::button_title_move_up_clicked() {}
void CQFrame_Eib_Control_MusicPlayer::button_title_move_down_clicked() {}
void CQFrame_Eib_Control_MusicPlayer::button_title_next_clicked() {}
void CQFrame_Eib_Control_MusicPlayer::button_title_prev_clicked() {}
void CQFrame_Eib_Control_MusicPlayer::button_playlist_addfiles_clicked() {}
void CQFrame_Eib_Control_MusicPlayer::button_playlist_remove_clicked() {}
void CQFrame_Eib_Control_MusicPlayer::button_playlist_next_clicked() {}
void CQFrame_Eib_Control_MusicPlayer::button_playlist_prev_clicked() {}
