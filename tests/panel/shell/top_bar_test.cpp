// The top bar: arrow walk, page menu, title and buttons, style texts.
#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <QLabel>
#include <QMenu>
#include <functional>
#include <QPushButton>
#include <QTimer>

#include "main_test_support.h"
#include "panel/right_click.h"
#include "test_support/wait.h"
#include "shell/top_bar.h"

namespace {

// Drives the real top bar of a main window built over a small written configuration with three
// used pages (0, 3 and 20) out of 32. The tests reach the bar through Bar(), put a state into
// g_config, g_test_mode or the bar's own members, call the method that turns this state into texts
// or buttons, and compare the result. No test waits for the clock: OnSecond() is called by hand as
// the tick. g_test_mode is a global, so the tests that set it put it back to false themselves.
class PanelTopBar : public MainWindowTest {
 protected:
  // The order matters: the files must be on disk before LoadConfig() reads them, and the
  // configuration must be loaded before Show() brings up the window with the bar. The server
  // address written here is the one the title tests expect.
  void SetUp() override {
    MainWindowTest::SetUp();
    WriteFile("quarzel.ini",
              "[Global]\nPathConfig=config_test/\nMaxDlg=32\nShowStartDlg=0\n\n"
              "[Network]\nIpAdressServer=10.1.2.3\n");
    WritePage(0, "Start", 1);
    // The doubled backslash puts the two characters \n into the file, not a line break. The page
    // menu must show such a caption on one line, as "Drei Zeilen".
    WritePage(3, "Drei\\nZeilen", 1);
    WritePage(20, "Zwanzig", 1);
    LoadConfig();
    Show();
  }
  CQFrame_Menue_Top* Bar() { return m_window->top_bar(); }
  // Flattens a menu in display order: a submenu gives its title in brackets and then, directly
  // behind it, its own entries by recursion. Separators are left out.
  static QStringList Entries(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) {
      if (a->menu()) {
        out << "[" + a->text() + "]";
        out << Entries(a->menu());
      } else if (!a->isSeparator()) {
        out << a->text();
      }
    }
    return out;
  }
};

TEST_F(PanelTopBar, ArrowWalkFollowsTheUserRange) {
  // User 0 walks all 32 pages, so 15 leads to 16 and 31 back to 0; user 3 has only pages 0 to 15,
  // so 15 leads to 0, and from 20, outside his range, both arrows lead to 0. Going left from page
  // 0 stays on 0 and does not wrap to the last page.
  struct Case {
    int user;
    int shown;
    bool right;
    int expected;
  } cases[] = {{3, 15, true, 0}, {0, 15, true, 16}, {3, 20, true, 0}, {3, 20, false, 0},
               {0, 0, false, 0}, {0, 31, true, 0},  {0, 5, false, 4}};
  for (const Case& c : cases) {
    // The page is set as user 0 and the user under test comes in only afterwards, so that the page
    // shown does not depend on that user's rights.
    g_config.User = 0;
    m_window->SetPage(c.shown);
    g_config.User = c.user;
    EXPECT_EQ(Bar()->NextPage(c.right), c.expected)
        << "user " << c.user << " on " << c.shown << (c.right ? " right" : " left");
  }
}

TEST_F(PanelTopBar, PageMenuListsUsedPagesAndSpecialScreens) {
  QMenu menu;
  Bar()->fill_page_menu(&menu);
  // Below page 16 only the used pages 0 and 3 are listed.
  QStringList expected{"0 - Start", "3 - Drei Zeilen", "[Weitere...]"};
  // The submenu lists each page from 16 to 31, although only page 20 was written; the expected
  // captions therefore come from the window itself.
  for (int n = 16; n < 32; ++n)
    expected << QString("%1 - %2").arg(n).arg(m_window->page_caption(n));
  expected << "System"
           << "Logiken"
           << "Logger"
           << "Uhren"
           << "Szenen"
           << "Reinigen";
  EXPECT_EQ(Entries(&menu), expected);
  // Every page and screen entry shows its picture.
  std::function<void(QMenu*)> expect_icons = [&](QMenu* m) {
    for (QAction* a : m->actions()) {
      if (a->menu()) expect_icons(a->menu());
      if (a->isSeparator() || a->menu()) continue;
      // The icon is rendered instead of asking icon().isNull(), because a QIcon made from a file
      // name that cannot be loaded is still not null.
      EXPECT_FALSE(a->icon().pixmap(QSize(16, 16)).isNull()) << a->text().toStdString();
    }
  };
  expect_icons(&menu);
  EXPECT_EQ(m_window->page_caption(20), "Zwanzig");
  g_config.User = 2;
  QMenu other;
  Bar()->fill_page_menu(&other);
  EXPECT_FALSE(Entries(&other).contains("[Weitere...]")) << "only user 0 sees pages from 16 up";
}

// The pictures of the page menu's and the service menu's entries show on
// the menu's ground: each entry's picture has pixels clearly darker or
// lighter than the ground beside it.
TEST_F(PanelTopBar, MenuPicturesShowOnTheMenusGround) {
  const auto lightness = [](const QColor& c) {
    // The weights add up to 1000, so the result stays between 0 for black and 255 for white.
    return (c.red() * 299 + c.green() * 587 + c.blue() * 114) / 1000;
  };
  QMenu pages;
  Bar()->fill_page_menu(&pages);
  QMenu service;
  Bar()->fill_service_menu(&service);
  for (QMenu* menu : {&pages, &service}) {
    // The menus are never popped up; adjustSize() gives them the size they need before they are
    // grabbed and their rows measured.
    menu->adjustSize();
    const QImage shot = menu->grab().toImage();
    for (QAction* action : menu->actions()) {
      if (action->isSeparator() || action->icon().isNull()) continue;
      const QRect row = menu->actionGeometry(action);
      // The ground is sampled at half height two pixels from the right edge, at the other end of
      // the row from the picture.
      const int ground = lightness(shot.pixelColor(row.right() - 2, row.center().y()));
      int shown = 0;
      for (int y = row.top(); y <= row.bottom(); ++y) {
        // The picture is looked for in a strip at the left, eight pixels wider than the row is
        // high. More than 20 pixels there must differ from the ground by over 80 of 255.
        for (int x = row.left(); x < row.left() + row.height() + 8; ++x) {
          if (std::abs(lightness(shot.pixelColor(x, y)) - ground) > 80) ++shown;
        }
      }
      EXPECT_GT(shown, 20) << action->text().toStdString();
    }
  }
}

// A right click on the bar opens the service menu, under its own loop
// (closed here by Escape), for user 0; another user is told why not.
TEST_F(PanelTopBar, RightClickOpensTheServiceMenuForUserZeroOnly) {
  QStringList entries;
  QTimer poll;
  // The menu's own loop still serves timers, so this poll can look at the menu while it is open.
  // It reads the entries once; the check for entries already read keeps later ticks from sending
  // further Escapes. The key is sent from a fresh event, with the menu as context, so it is
  // dropped should the menu be gone by then.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !menu->isVisible() || !entries.isEmpty()) return;
    entries = Entries(menu);
    QTimer::singleShot(0, menu, [menu] { QTest::keyClick(menu, Qt::Key_Escape); });
  });
  poll.start(5);
  g_config.User = 0;
  RealRightClick(Bar()->m_title, Bar()->m_title->rect().center());
  // Waits for both halves: the entries were read and the popup has closed again.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !entries.isEmpty() && QApplication::activePopupWidget() == nullptr; },
      test_support::kWaitMs));
  poll.stop();
  QMenu service;
  Bar()->fill_service_menu(&service);
  EXPECT_EQ(entries, Entries(&service));
  EXPECT_TRUE(Asked(PromptKind::Notice).empty());

  // The poll is stopped, so nothing would press Escape here: this half relies on no menu opening
  // for user 2.
  g_config.User = 2;
  RealRightClick(Bar()->m_title, Bar()->m_title->rect().center());
  EXPECT_EQ(Asked(PromptKind::Notice),
            std::vector<QString>{"Seite nicht freigeschaltet!\nBitte melden sie sich mit "
                                 "Benutzer root an."});
}

TEST_F(PanelTopBar, TitleShowsStateModeAndClock) {
  Bar()->m_online = false;
  Bar()->update_title();
  EXPECT_EQ(Bar()->m_title->text(), "Quarzel\n(offline 10.1.2.3, verbinde...)");
  EXPECT_EQ(Bar()->m_title->styleSheet(), Bar()->m_style_warn);
  // The test mode text takes the place of the offline text too; the server's address joins it only
  // when online.
  g_test_mode = true;
  Bar()->update_title();
  EXPECT_EQ(Bar()->m_title->text(), "Test mode:\nconfig_test/");
  Bar()->m_online = true;
  Bar()->update_title();
  EXPECT_EQ(Bar()->m_title->text(), "Test mode: 10.1.2.3\nconfig_test/");
  EXPECT_EQ(Bar()->m_title->styleSheet(), Bar()->m_style_ok);
  g_test_mode = false;

  FakeDaemon daemon;
  Connect(daemon);
  // The flag is set wrong on purpose while the link is up: the ticks must correct it from the
  // link's state.
  Bar()->m_online = false;
  Bar()->resize(601, 35);
  Bar()->OnSecond();
  Bar()->OnSecond();
  EXPECT_TRUE(Bar()->m_online);
  // Only the length is compared, as the time runs on: 21 characters in the long form, 13 in the
  // short one. The long form needs a bar wider than 600 pixels.
  EXPECT_EQ(Bar()->m_title->text().size(), QString("hh:mm:ss - dd.MM.yyyy").size());
  Bar()->resize(600, 35);
  Bar()->OnSecond();
  EXPECT_EQ(Bar()->m_title->text().size(), QString("hh:mm - dd.MM").size());
}

TEST_F(PanelTopBar, OfflineTitleFollowsANewServerAddressAtOnce) {
  Bar()->OnSecond();  // never connected: offline
  ASSERT_EQ(Bar()->m_title->text(), "Quarzel\n(offline 10.1.2.3, verbinde...)");
  // The network page saved another server: the link is pointed at it.
  strcpy(g_config.IpAdressServer, "10.9.9.9");
  // No tick follows before the check, so relink() itself has to bring the title up to date.
  m_window->relink();
  EXPECT_EQ(Bar()->m_title->text(), "Quarzel\n(offline 10.9.9.9, verbinde...)");
}

TEST_F(PanelTopBar, ButtonsFollowTheSettings) {
  g_config.m_system_config.Hide_Close = 1;
  g_config.m_system_config.Hide_Min = 1;
  g_config.ShowUserButtonInTitle = 1;
  strcpy(g_config.m_users_config.UserName[0], "root");
  Bar()->update_buttons();
  EXPECT_TRUE(Bar()->m_button_close->isHidden());
  EXPECT_TRUE(Bar()->m_button_min->isHidden());
  EXPECT_FALSE(Bar()->m_button_min_max->isHidden());
  EXPECT_EQ(Bar()->m_button_user->text(), "Benutzer (root)");
  g_test_mode = true;
  Bar()->update_buttons();
  EXPECT_FALSE(Bar()->m_button_close->isHidden()) << "test mode keeps the close button";
  g_test_mode = false;
}

TEST_F(PanelTopBar, UserCountdownShownAboveFiveSecondsNotForUserOne) {
  g_config.m_system_config.AutoSwitchUser = 1;
  g_config.User = 2;
  m_window->m_auto_user_countdown = 6;
  Bar()->OnSecond();
  EXPECT_EQ(Bar()->m_button_user->text(), "6 s");
  // The "x" is a marker: if it is still there after the tick, the bar has not written to the
  // button.
  Bar()->m_button_user->setText("x");
  m_window->m_auto_user_countdown = 5;
  Bar()->OnSecond();
  EXPECT_EQ(Bar()->m_button_user->text(), "x");
  g_config.User = 1;
  m_window->m_auto_user_countdown = 100;
  Bar()->OnSecond();
  EXPECT_EQ(Bar()->m_button_user->text(), "x");
}

TEST_F(PanelTopBar, UserCountdownIsShownOnlyWhileAnotherThanTheAutomaticUserIsLoggedOn) {
  g_config.m_system_config.AutoSwitchUser = 1;
  g_config.m_system_config.AutoSwitchUserNum = 3;
  // The automatic user itself is never switched: no countdown.
  g_config.User = 3;
  // Both users get the same countdown, so only the change of user can explain the different
  // result. It still reads 100 after two ticks of the bar, which shows the value but does not
  // count it down.
  m_window->m_auto_user_countdown = 100;
  Bar()->m_button_user->setText("x");
  Bar()->OnSecond();
  EXPECT_EQ(Bar()->m_button_user->text(), "x");
  // User 1 is switched to user 3 when the countdown ends: it is shown.
  g_config.User = 1;
  Bar()->OnSecond();
  EXPECT_EQ(Bar()->m_button_user->text(), "100 s");
}

TEST_F(PanelTopBar, WindowButtonsCarryTheirIcons) {
  for (QPushButton* b : {Bar()->m_button_left, Bar()->m_button_right, Bar()->m_button_min,
                         Bar()->m_button_min_max, Bar()->m_button_close, Bar()->m_button_user}) {
    EXPECT_FALSE(b->icon().pixmap(16, 16).isNull());
  }
}

TEST_F(PanelTopBar, LogonWithoutUsersOnlyInforms) {
  // An empty name means no such user. User 0 is left alone, since he does not count as a user to
  // choose.
  for (int n = 1; n < USER_COUNT; ++n) g_config.m_users_config.UserName[n][0] = 0;
  Bar()->slot_button_user_logon();
  EXPECT_EQ(Asked(PromptKind::Notice), std::vector<QString>{"Keine Benutzer angelegt."});
}

TEST_F(PanelTopBar, StyleTextsFromThePageColours) {
  Bar()->set_style(QColor(0, 0, 0), QColor(255, 255, 255));
  EXPECT_EQ(Bar()->m_style_font, "font-family: \"Arial\"; font-size: 12pt; font-weight: bold; ");
  EXPECT_TRUE(Bar()->m_style_frame.startsWith(
      "QFrame{ background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(0, 0, "
      "0), stop: 1 rgb(0, 0, 0)); color: rgb(255, 255, 255);"));
  // The gradient starts at 1.6 times the page colour, here 30 to 48. It is a factor and not a
  // fixed step, which is why black stays black above.
  Bar()->set_style(QColor(30, 30, 30), QColor(255, 255, 255));
  EXPECT_TRUE(Bar()->m_style_label.contains("stop: 0 rgb(48, 48, 48), stop: 1 rgb(30, 30, 30)"));
  EXPECT_EQ(Bar()->styleSheet(),
            Bar()->m_style_button + Bar()->m_style_frame + Bar()->m_style_label);
}

}  // namespace
