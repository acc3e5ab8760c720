// CQFrame_Eib_Control_MusicPlayer, control type 18: a framed, empty area
// that an installer places and styles on a page as the future home of a
// music player. It knows the path of the panel's playlist file and offers
// a player's play and stop slots; neither plays, reads or writes anything
// yet. Telegrams reach it only through the base (lock and hide addresses).
//
// GUI thread only.
#pragma once

#include <QString>

#include "ini_file.h"
#include "visu/qframe_eib_control.h"

class QFrame;

class CQFrame_Eib_Control_MusicPlayer : public CQFrame_Eib_Control {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_MusicPlayer(QWidget* parent);

  void set_state(bool state) override;
  void update_tooltip() override;
  void update_style_sheet() override;
  void on_timer() override;

  QFrame* m_frame;
  // Never opened: it has no file, so it writes nothing when destroyed.
  CIniFile m_playlist_ini;
  // <base directory><PathConfig>quarzel_playlist.ini
  QString m_playlist_path;
  bool m_playing = false;

 private slots:
  void Play(QString title);
  void Stop();
};
