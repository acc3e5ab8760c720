// The music player frame: playlist path, the empty framed area, the two
// player slots and telegrams handled by the base only.
#include <QFrame>
#include <QMetaObject>

#include "controls/control_music_player.h"
#include "controls_test_support.h"

namespace {

// Checks a player that is little more than a framed area: Make builds it from a type 18 record,
// then slots are invoked or telegrams passed in. The effects are read from its members, while
// m_sent and m_sounds show that it neither sends telegrams nor starts sounds.
class PanelControlMusicPlayer : public ControlTest {};

TEST_F(PanelControlMusicPlayer, EmptyFramedAreaAndPlaylistPath) {
  _eib_control c = Record(18, 0, 0, 540, 260);
  c.Frame = 1;
  auto* player = Make<CQFrame_Eib_Control_MusicPlayer>(c);
  EXPECT_EQ(player->m_playlist_path, base_path("config_default/quarzel_playlist.ini"));
  EXPECT_EQ(player->size(), QSize(540, 260));
  // The frame keeps 4 pixels free on each side: 540 - 8 = 532 and 260 - 8 = 252.
  EXPECT_EQ(player->m_frame->geometry(), QRect(4, 4, 532, 252));
  EXPECT_EQ(player->styleSheet(), player->m_style_sheet_off);
  EXPECT_EQ(player->remote_click(player->m_id), 0);
  EXPECT_TRUE(m_sent.empty());
  delete player;
  // The ini object has no file: nothing is written when the control goes.
  EXPECT_FALSE(QFile::exists(base_path("config_default/quarzel_playlist.ini")));
}

TEST_F(PanelControlMusicPlayer, PlayAndStopOnlyMarkTheState) {
  auto* player = Make<CQFrame_Eib_Control_MusicPlayer>(Record(18));
  // Invoked by name through the meta object, so this also fails if Play is no longer a slot taking
  // a QString.
  ASSERT_TRUE(QMetaObject::invokeMethod(player, "Play", Q_ARG(QString, QStringLiteral("x.mp3"))));
  EXPECT_TRUE(player->m_playing);
  ASSERT_TRUE(QMetaObject::invokeMethod(player, "Stop"));
  EXPECT_FALSE(player->m_playing);
  EXPECT_TRUE(m_sounds.empty());
}

TEST_F(PanelControlMusicPlayer, LockAndHideAddressesWorkAsForEveryControl) {
  _eib_control c = Record(18);
  // Group address 4/0/1 locks the control and 4/0/2 hides it.
  c.Addr_Sperre[0] = 4;
  c.Addr_Sperre[1] = 0;
  c.Addr_Sperre[2] = 1;
  c.Addr_Hide[0] = 4;
  c.Addr_Hide[1] = 0;
  c.Addr_Hide[2] = 2;
  SetUnit(c, 0, "value", 1, 1, 1, 1);
  auto* player = Make<CQFrame_Eib_Control_MusicPlayer>(c);
  const QString caption_before = player->m_caption_off;
  EXPECT_EQ(player->on_eib_telegram(Telegram(CMD_WRITE, 1, 1, 1, 1, 1)), 1);
  player->on_eib_telegram(Telegram(CMD_WRITE, 4, 0, 1, 1, 1));
  const bool enabled_when_locked = player->isEnabled();
  player->on_eib_telegram(Telegram(CMD_WRITE, 4, 0, 1, 1, 0));
  // Compares the states after value 1 and value 0, so the test needs no assumption about which of
  // them locks.
  EXPECT_NE(enabled_when_locked, player->isEnabled());
  player->on_eib_telegram(Telegram(CMD_WRITE, 4, 0, 2, 1, 1));
  const bool visible_after_hide = player->isVisible();
  player->on_eib_telegram(Telegram(CMD_WRITE, 4, 0, 2, 1, 0));
  EXPECT_NE(visible_after_hide, player->isVisible());
  EXPECT_TRUE(m_sent.empty());
}

}  // namespace
