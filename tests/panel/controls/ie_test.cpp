// The web page control against an HTTP server on 127.0.0.1 started by the
// test (also the proxy where one is set): typed URLs and their history in
// quarzel_servers.ini, fixed URLs, the automatic reload, the log-in on the
// on-screen keyboard remembered per host and realm in a private file, the
// title row, "Max" and the request statistics.
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkProxy>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimerEvent>
#include <QWebFrame>
#include <QWebSettings>
#include <QWebView>

#include "controls/control_ie.h"
#include "controls/control_menu_dialog.h"
#include "controls/web_engine.h"
#include "controls_test_support.h"
#include "panel/test_translator.h"
#include "http_test_server.h"
#include "ini_file.h"
#include "shell/base/keyboard.h"
#include "shell/base/line_edit.h"
#include "test_support/wait.h"

namespace {

// Drives the web page control through its own fields, buttons and slots, and checks what it shows,
// stores and requests. Browser() builds a control for a page, Go() types an address and presses
// the update button, Stored() reads the history back from disk, and Loaded() waits for a page
// title. The server runs in the test's own thread, so a page arrives only while the event loop
// turns, as it does inside Loaded(). Tests that load straight from the server first switch off the
// application proxy which SetUp() points at it.
class PanelControlIE : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // The engine library sits beside quarzel4, not beside the test program.
    SetWebEngineProgramFolder(QStringLiteral(QUARZEL_BINARY_DIR "/panel"));
    // QSettings::setPath does not affect QSettings objects that already exist, so both formats are
    // redirected before the first one is made.
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
      QSettings::setPath(format, QSettings::UserScope, base_path("settings"));
    }
    // Removes the whole group, so values such as proxy/enabled from the proxy test cannot steer a
    // later one.
    QSettings().remove(QStringLiteral("proxy"));
    // Whatever the control's own proxy setting, nothing leaves the machine.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1",
                                                     static_cast<quint16>(m_server.port())));
    // Prefetching looks up host names by DNS, which an HTTP proxy does not catch.
    QWebSettings::globalSettings()->setAttribute(QWebSettings::DnsPrefetchEnabled, false);
    HttpTestServer::Reply page;
    page.body = "<html><head><title>Startseite</title></head><body>Hallo</body></html>";
    // A request for a bare host has the path "/", so a proxied request for any site is answered
    // with this page too.
    m_server.set("/", page);
    m_server.set("/index.html", page);
  }
  void TearDown() override {
    // The application proxy belongs to the whole process and would outlive m_server, leaving later
    // tests with a closed port.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    ControlTest::TearDown();
  }
  // The page number selects the history section. A non-empty fixed address goes into Param_Str[0]
  // and takes the place of typed ones.
  CQFrame_Eib_Control_IE* Browser(int page, const QString& fixed = QString(), bool load = false) {
    _eib_control c = Record(9, 0, 0, 500, 400);
    c.Page = page;
    CopyText(c.Param_Str[0], sizeof(c.Param_Str[0]), fixed.toLatin1().constData());
    auto* ie = Make<CQFrame_Eib_Control_IE>(c);
    // Without loads the history tests stay away from any web engine work.
    if (!load) ie->m_create_browser = false;
    return ie;
  }
  // click() runs the connected slot before it returns, so callers can check the field and the file
  // on the next line.
  static void Go(CQFrame_Eib_Control_IE* ie, const QString& typed) {
    ie->m_edit_url->setText(typed);
    ie->m_button_update->click();
  }
  // Opens the file anew on each call, so it sees what was really written, not what the control
  // holds in memory. The default "?" tells a missing key from one stored empty.
  QString Stored(int page, int key) const {
    CIniFile ini(g_config.BaseDir, "", "quarzel_servers.ini");
    return QString::fromLatin1(
        ini.GetString(QString("Url_%1").arg(page).toStdString(), std::to_string(key), "?").c_str());
  }
  // Needs an engine: m_web_view is null until the control has built one. Gives false when the
  // title has not come within kWaitMs.
  bool Loaded(CQFrame_Eib_Control_IE* ie, const QString& title) {
    return QTest::qWaitFor([&] { return ie->m_web_view->page_title() == title; },
                           test_support::kWaitMs);
  }

  // Listens on a free port picked by the system, and each test has its own, so targets and
  // authorizations start empty.
  HttpTestServer m_server;
};

TEST_F(PanelControlIE, FactoryBuildsItForType9) {
  std::unique_ptr<CQFrame_Eib_Control> control(PanelControlClasses().create(9, &m_canvas));
  EXPECT_NE(dynamic_cast<CQFrame_Eib_Control_IE*>(control.get()), nullptr);
}

TEST_F(PanelControlIE, WwwGetsHttpAndBecomesHistoryEntryZeroOfThePage) {
  auto* ie = Browser(3);
  Go(ie, "www.Example.org");
  EXPECT_EQ(ie->m_edit_url->text(), "http://www.example.org");
  EXPECT_EQ(Stored(3, 0), "http://www.example.org");
  // Empty rather than "?": saving writes the unused entries up to key 9 as well.
  EXPECT_EQ(Stored(3, 9), "");
  EXPECT_EQ(Stored(4, 0), "?") << "another page has its own section";
  Go(ie, "HTTP://Example.ORG/Pfad/Datei.html");
  EXPECT_EQ(ie->m_edit_url->text(), "HTTP://Example.ORG/Pfad/Datei.html") << "kept as typed";
  EXPECT_EQ(Stored(3, 0), "http://example.org/Pfad/Datei.html");
  // An accepted address would replace entry 0 at once, so the unchanged entry shows the refusal.
  for (const char* refused :
       {"ftp://example.org/", "file:///etc/passwd", "javascript:alert(1)", ""}) {
    Go(ie, refused);
    EXPECT_EQ(Stored(3, 0), "http://example.org/Pfad/Datei.html") << refused;
  }
}

// New addresses enter at the front. After h0 to h10 the ten entries run from h10 at 0 down to h1
// at 9, and h0 has dropped out.
TEST_F(PanelControlIE, TheEleventhUrlDropsTheOldestAKnownOneSwapsWithEntryZero) {
  auto* ie = Browser(1);
  for (int i = 0; i < 11; ++i) Go(ie, QString("http://h%1.example/").arg(i));
  EXPECT_EQ(Stored(1, 0), "http://h10.example/");
  EXPECT_EQ(Stored(1, 9), "http://h1.example/");
  EXPECT_EQ(ie->m_url_history.size(), 10);
  // h6 stands at entry 4 and trades places with h10 at entry 0, found although typed in other
  // case. Moving it to the front instead would push h7 from entry 3 to entry 4.
  Go(ie, "http://H6.Example/");
  EXPECT_EQ(Stored(1, 0), "http://h6.example/");
  EXPECT_EQ(Stored(1, 4), "http://h10.example/");
  EXPECT_EQ(Stored(1, 3), "http://h7.example/") << "the others stay";
  // A second control on the same page starts from the history the first one saved.
  auto* neighbour = Browser(1);
  EXPECT_EQ(neighbour->m_edit_url->text(), "http://h6.example/") << "one section per page";
}

TEST_F(PanelControlIE, ClearingTheHistoryKeepsEntryZeroAndIsSavedAtOnce) {
  auto* ie = Browser(2);
  Go(ie, "http://a.example/");
  Go(ie, "http://b.example/");
  // The answer is queued before the click, because the click runs the menu dialog to its end.
  // Choice 1000 clears the history; small numbers pick an entry.
  m_prompt.push_fn(
      [](QDialog* d) { return static_cast<CControl_Menu_Dialog*>(d)->choose(1000) ? 1 : 0; });
  ie->m_button_history->click();
  EXPECT_EQ(Stored(2, 0), "http://b.example/");
  EXPECT_EQ(Stored(2, 1), "");
  // Choosing entry 0 must bring its address back over the text typed meanwhile.
  m_prompt.push_fn(
      [](QDialog* d) { return static_cast<CControl_Menu_Dialog*>(d)->choose(0) ? 1 : 0; });
  ie->m_edit_url->setText("anders");
  ie->m_button_history->click();
  EXPECT_EQ(ie->m_edit_url->text(), "http://b.example/");
}

TEST_F(PanelControlIE, AFixedUrlLoadsAndLeavesTheHistoryAlone) {
  // Without a proxy the request target is the bare path, as compared below; through one it would
  // be the full address.
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  auto* ie = Browser(5, m_server.url("/index.html"), true);
  // The update must discard this text and put the fixed address back in the field.
  ie->m_edit_url->setText("http://getippt.example/");
  ie->slot_button_update();
  EXPECT_EQ(ie->m_edit_url->text(), m_server.url("/index.html"));
  ASSERT_TRUE(Loaded(ie, "Startseite"));
  EXPECT_EQ(m_server.targets.value(0), "/index.html");
  // No history was saved, so the file does not even exist.
  EXPECT_FALSE(QFile::exists(base_path("quarzel_servers.ini")));
  const auto* view = qobject_cast<QWebView*>(ie->m_web_view->widget());
  ASSERT_NE(view, nullptr);
  // Scripts stay on for the pages, while Java, plugins and script access to the clipboard are off.
  EXPECT_FALSE(view->settings()->testAttribute(QWebSettings::JavaEnabled));
  EXPECT_FALSE(view->settings()->testAttribute(QWebSettings::PluginsEnabled));
  EXPECT_FALSE(view->settings()->testAttribute(QWebSettings::JavascriptCanAccessClipboard));
  EXPECT_TRUE(view->settings()->testAttribute(QWebSettings::JavascriptEnabled));
}

TEST_F(PanelControlIE, TheProxyOfTheSettingsCarriesTheRequests) {
  QSettings settings;
  settings.setValue("proxy/enabled", true);
  settings.setValue("proxy/type", 1);
  settings.setValue("proxy/hostName", "127.0.0.1");
  settings.setValue("proxy/port", m_server.port());
  settings.sync();
  // Points the application proxy at a port other than the server's, so the page can arrive only if
  // the control applies the proxy from the settings.
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", 1));
  auto* ie = Browser(0, QString(), true);
  Go(ie, "www.Example.org");
  ASSERT_TRUE(Loaded(ie, "Startseite"));
  // A client sends the full address as target only to a proxy, which proves the route.
  EXPECT_EQ(m_server.targets.value(0), "http://www.example.org/");
}

// The first request goes out without credentials and is answered with 401; the control then asks
// for name and password and repeats the request with them.
TEST_F(PanelControlIE, ALoginIsAskedOnTheKeyboardAndRememberedPerHostAndRealm) {
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  HttpTestServer::Reply locked;
  locked.body = "<html><head><title>Innen</title></head></html>";
  locked.credentials = "hans:wurst";
  locked.realm = "Haus";
  m_server.set("/innen.html", locked);
  auto* ie = Browser(0, m_server.url("/innen.html"), true);
  // Prompts are answered in the order queued: first the name, then the password, whose field must
  // hide its text.
  m_prompt.push_text("hans");
  m_prompt.push_fn([](QDialog* d) {
    auto* keyboard = static_cast<CDlg_Keyboard*>(d);
    EXPECT_EQ(keyboard->m_edit->echoMode(), QLineEdit::Password);
    keyboard->m_edit->setText("wurst");
    return 1;
  });
  ie->slot_button_update();
  ASSERT_TRUE(Loaded(ie, "Innen"));
  std::vector<QString> asked;
  for (const PromptRecord& r : m_prompt.asked()) {
    if (r.kind == PromptKind::Keyboard) asked.push_back(r.text);
  }
  EXPECT_EQ(asked, (std::vector<QString>{"Benutzername", "Passwort"}));
  EXPECT_EQ(m_server.authorizations.back(), "Basic " + QByteArray("hans:wurst").toBase64());

  // Opens the store in the redirected folder to check the permissions of its file and the entry
  // the log-in left.
  QSettings stored("quarzel", "quarzel");
  const QFileDevice::Permissions mode = QFileInfo(stored.fileName()).permissions();
  EXPECT_TRUE(mode & QFileDevice::ReadOwner);
  EXPECT_FALSE(mode & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                       QFileDevice::WriteOther))
      << "the remembered log-ins are the user's alone";
  // Leaves the group again before returning, so that the object is back at its root.
  const QStringList groups = [&] {
    stored.beginGroup("last_user_pw");
    const QStringList g = stored.childGroups();
    stored.endGroup();
    return g;
  }();
  ASSERT_EQ(groups.size(), 1);
  // The group name is percent-encoded and holds host and realm, separated by a space.
  EXPECT_TRUE(QUrl::fromPercentEncoding(groups[0].toLatin1()).contains("127.0.0.1 Haus"));

  // Another site's log-in starts empty: the remembered one is not offered.
  HttpTestServer other;
  other.set("/", locked);
  // Both servers listen on the same loopback address, so the other host name makes this a
  // different site, although the realm is the same.
  auto* second = Browser(0, other.url("/").replace("127.0.0.1", "localhost"), true);
  // The expected result is an empty text, so "?" marks that the keyboard has not been asked yet.
  QString offered = "?";
  m_prompt.push_fn([&](QDialog* d) {
    offered = static_cast<CDlg_Keyboard*>(d)->m_edit->text();
    return 0;
  });
  second->slot_button_update();
  ASSERT_TRUE(QTest::qWaitFor([&] { return offered != "?"; }, test_support::kWaitMs));
  EXPECT_EQ(offered, "");
}

TEST_F(PanelControlIE, TitleRowMaxAndEditMode) {
  _eib_control c = Record(9, 30, 40, 300, 200);
  // A nonzero value hides the title row, and its buttons with it, which is why the slot is called
  // directly below.
  c.Param_Float[0] = 1;
  auto* ie = Make<CQFrame_Eib_Control_IE>(c);
  EXPECT_FALSE(ie->m_edit_url->isVisible());
  EXPECT_FALSE(ie->m_button_max->isVisible());
  EXPECT_TRUE(ie->m_view_area->isVisible());
  ie->slot_button_max();
  EXPECT_EQ(ie->geometry(), QRect(2, 2, 796, 596));
  EXPECT_EQ(ie->m_button_max->text(), "Min");
  // The same slot toggles: the second call returns to the place given in the record.
  ie->slot_button_max();
  EXPECT_EQ(ie->geometry(), QRect(30, 40, 300, 200));
  // Set before the control is built, which then hides its view. The address below is one the
  // server would answer, so only edit mode can hold the request back.
  g_config.EditMode = 1;
  auto* edit = Make<CQFrame_Eib_Control_IE>(Record(9, 0, 0, 300, 200));
  EXPECT_FALSE(edit->m_view_area->isVisible());
  edit->m_edit_url->setText(m_server.url("/index.html"));
  edit->slot_button_update();
  // A request that must not come can only be given time to arrive.
  QTest::qWait(50);
  EXPECT_TRUE(m_server.targets.isEmpty());
}

// Until the control loads a page a stand-in holds the view's place, and the
// engine library stays unloaded. The control draws the same before and
// after the engine's empty view takes the place. In a place too small for
// an empty view's scroll bars the engine is built at once.
TEST_F(PanelControlIE, TheEngineIsBuiltForTheFirstPageAndDrawsLikeItsStandIn) {
  struct Case {
    QSize size;
    bool title;
    bool at_once;  // the view's place shows an empty view's scroll bars
  };
  // The pairs 90x53 and 90x52, and 12x300 and 10x300, sit close on either side of the limits below
  // which the engine is built at once.
  for (const Case& k :
       {Case{{500, 400}, true, false}, Case{{90, 50}, true, false}, Case{{300, 120}, false, false},
        Case{{40, 300}, false, false}, Case{{90, 53}, false, false}, Case{{90, 52}, false, true},
        Case{{90, 46}, false, true}, Case{{12, 300}, false, false}, Case{{10, 300}, false, true}}) {
    SCOPED_TRACE(testing::Message() << k.size.width() << "x" << k.size.height());
    _eib_control c = Record(9, 0, 0, k.size.width(), k.size.height());
    c.Param_Float[0] = k.title ? 0 : 1;
    auto* ie = Make<CQFrame_Eib_Control_IE>(c);
    QApplication::processEvents();
    ASSERT_NE(ie->m_view_area, nullptr);
    EXPECT_TRUE(ie->m_view_area->isVisible());
    if (k.at_once) {
      EXPECT_NE(ie->m_web_view, nullptr);
      continue;
    }
    ie->slot_button_update();
    EXPECT_EQ(ie->m_web_view, nullptr) << "no address, no page: no engine";
    // Picture and place are taken first, because build_engine() replaces the widget behind
    // m_view_area.
    const QImage before = ie->grab().toImage();
    const QRect place = ie->m_view_area->geometry();
    ASSERT_TRUE(ie->build_engine());
    EXPECT_EQ(ie->m_view_area, ie->m_web_view->widget());
    EXPECT_TRUE(ie->m_view_area->isVisible());
    // Lets pending layout and paint events run before place and pixels are compared.
    QApplication::processEvents();
    EXPECT_EQ(ie->m_view_area->geometry(), place);
    EXPECT_TRUE(ie->grab().toImage() == before);
  }
}

// The first page a control loads builds the engine in the stand-in's place.
TEST_F(PanelControlIE, TheFirstLoadBuildsTheEngineInTheViewsPlace) {
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  auto* ie = Browser(0, QString(), true);
  QApplication::processEvents();
  const QRect place = ie->m_view_area->geometry();
  EXPECT_EQ(ie->m_web_view, nullptr);
  Go(ie, m_server.url("/index.html"));
  // Checked before Loaded(), which uses the pointer.
  ASSERT_NE(ie->m_web_view, nullptr);
  ASSERT_TRUE(Loaded(ie, "Startseite"));
  EXPECT_EQ(ie->m_view_area->geometry(), place);
  EXPECT_EQ(ie->m_progress->value(), 100);
}

// The panel finds the engine library beside its program (the build) or in
// ../lib/quarzel (installed), and nowhere else.
TEST_F(PanelControlIE, TheEngineLibraryIsFoundBesideTheProgramOrInItsLibFolder) {
  const QString built = WebEngineLibrary(QStringLiteral(QUARZEL_BINARY_DIR "/panel"));
  ASSERT_FALSE(built.isEmpty());
  // Taken from the built library, so the test does not depend on how the platform names it.
  const QString name = QFileInfo(built).fileName();
  QDir().mkpath(base_path("usr/bin"));
  QDir().mkpath(base_path("usr/lib/quarzel"));
  EXPECT_EQ(WebEngineLibrary(base_path("usr/bin")), "");
  ASSERT_TRUE(QFile::copy(built, base_path("usr/lib/quarzel/") + name));
  EXPECT_EQ(WebEngineLibrary(base_path("usr/bin")),
            QFileInfo(base_path("usr/lib/quarzel/") + name).canonicalFilePath());
  // With a copy in both places, the one beside the program wins.
  ASSERT_TRUE(QFile::copy(built, base_path("usr/bin/") + name));
  EXPECT_EQ(WebEngineLibrary(base_path("usr/bin")),
            QFileInfo(base_path("usr/bin/") + name).canonicalFilePath());
}

// On a hidden page the control builds neither its title row nor the view's
// place; first shown, it shows what one built on a shown page shows, the
// page's remembered address in the field included (drawn).
TEST_F(PanelControlIE, AWebControlOnAHiddenPageIsBuiltWhenFirstShown) {
  // The address each page remembers (the check builds on pages 0 and 1).
  CIniFile ini(g_config.BaseDir, "", "quarzel_servers.ini");
  // Both pages remember the same address, as the drawn fields are compared; it must be on disk
  // before the controls are built.
  ini.PutString("Url_0", "0", "http://gemerkt.example/");
  ini.PutString("Url_1", "0", "http://gemerkt.example/");
  ini.Write();
  for (const double title_hidden : {0.0, 1.0}) {
    _eib_control c = Record(9, 0, 0, 400, 300);
    c.Param_Float[0] = title_hidden;
    ExpectHiddenControlShowsWhatItMissed(c, [](CQFrame_Eib_Control* control) {
      auto* ie = static_cast<CQFrame_Eib_Control_IE*>(control);
      // Holds only while the control still waits for its first show.
      if (ie->style_waiting()) {
        EXPECT_FALSE(ie->look_built());
        EXPECT_EQ(ie->m_view_area, nullptr);
      }
    });
  }
}

// The interval counts in ticks by its whole part: 2.7 gives 2, so ticks 1, 3 and 5 reload. A value
// such as 0.5 still reloads at each tick, and 0 turns reloading off.
TEST_F(PanelControlIE, ReloadsEveryWholeIntervalAfterTheFirstTick) {
  struct Case {
    double interval;
    std::vector<bool> reloads;
  };
  for (const Case& k :
       {Case{2.7, {true, false, true, false, true}}, Case{0.5, {true, true, true, true, true}},
        Case{0, {false, false, false, false, false}}}) {
    auto* ie = Browser(0, "http://fest.example/");
    ie->m_eib_control.Param_Float[1] = k.interval;
    std::vector<bool> seen;
    for (size_t i = 0; i < k.reloads.size(); ++i) {
      ie->m_edit_url->setText("x");
      // Ticks are sent by hand to spare real seconds. A reload shows in the field, where the fixed
      // address replaces the "x".
      QTimerEvent tick(ie->m_refresh_timer_id);
      QCoreApplication::sendEvent(ie, &tick);
      seen.push_back(ie->m_edit_url->text() != "x");
    }
    EXPECT_EQ(seen, k.reloads) << k.interval;
  }
}

// Hidden, the refresh countdown waits with no timer running; shown again,
// it goes on where it stopped.
TEST_F(PanelControlIE, AHiddenBrowserRunsNoRefreshTimer) {
  auto* ie = Browser(0, "http://fest.example/");
  ie->m_eib_control.Param_Float[1] = 2;
  // Reads the timer id at each call, since hiding and showing change it.
  const auto tick = [ie] {
    ie->m_edit_url->setText("x");
    QTimerEvent event(ie->m_refresh_timer_id);
    QCoreApplication::sendEvent(ie, &event);
    return ie->m_edit_url->text() != "x";
  };
  EXPECT_TRUE(tick());
  m_canvas.hide();
  // This tick must not count. If it did, the first tick after showing would be the second since
  // the reload and would reload already.
  EXPECT_FALSE(tick());
  EXPECT_EQ(ie->m_refresh_timer_id, 0);
  m_canvas.show();
  EXPECT_NE(ie->m_refresh_timer_id, 0);
  EXPECT_FALSE(tick());
  EXPECT_TRUE(tick()) << "the whole interval, counted only while shown";
}

// Without a refresh interval the shown browser's timer stops at its first
// tick instead of waking every second for nothing; a record with an
// interval starts it again.
TEST_F(PanelControlIE, WithoutARefreshIntervalNoTimerRuns) {
  auto* ie = Browser(0, "http://fest.example/");
  ASSERT_EQ(ie->m_eib_control.Param_Float[1], 0);
  ASSERT_NE(ie->m_refresh_timer_id, 0);
  // Here the real timer has to fire once, hence the longer wait.
  ASSERT_TRUE(
      QTest::qWaitFor([ie] { return ie->m_refresh_timer_id == 0; }, 2 * test_support::kWaitMs));
  ie->m_edit_url->setText("x");
  // Its id 0 equals the stopped timer's id, so comparing ids alone would take it for a real tick.
  QTimerEvent stray(0);
  QCoreApplication::sendEvent(ie, &stray);
  EXPECT_EQ(ie->m_edit_url->text(), "x") << "no reload";
  _eib_control c = ie->m_eib_control;
  c.Param_Float[1] = 2;
  ie->set_eib_control(c);
  EXPECT_NE(ie->m_refresh_timer_id, 0);
}

// Checks the text only; each share is taken from the total, here 2 of 10 as 20.00%.
TEST_F(PanelControlIE, EveryTenthRequestWritesTheStatistics) {
  EXPECT_EQ(NetworkAccessManager::stats_line(10, 0, 0, 2),
            "STATS [10 requests total] [0.00% from cache] [0.00% pipelined] [20.00% SSL/TLS]");
}

TEST_F(PanelControlIE, TheHistoryMenuReadsInThePanelsLanguage) {
  // An empty result makes Qt fall back to the source text, so only this one entry is translated.
  TestTranslator english([](const QString& source) {
    return source == QString::fromUtf8("Verlauf löschen") ? QString("Clear history") : QString();
  });
  auto* ie = Browser(2);
  QStringList items;
  m_prompt.push_fn([&items](QDialog* d) {
    for (QAction* a : static_cast<CControl_Menu_Dialog*>(d)->menu()->actions()) items << a->text();
    return 0;
  });
  ie->m_button_history->click();
  EXPECT_TRUE(items.contains("Clear history")) << items.join('|').toStdString();
}

TEST_F(PanelControlIE, ARefusedAddressIsSaidAnEmptyFieldIsNot) {
  auto* ie = Browser(5);
  Go(ie, "");
  EXPECT_TRUE(m_prompt.asked().empty()) << "the first show updates an empty field";
  for (const char* refused : {"192.168.1.10/index.html", "file:///etc/passwd"}) {
    Go(ie, refused);
    ASSERT_FALSE(m_prompt.asked().empty()) << refused;
    EXPECT_EQ(m_prompt.asked().back().kind, PromptKind::Notice);
    EXPECT_TRUE(m_prompt.asked().back().text.endsWith(refused)) << refused;
  }
  EXPECT_EQ(Stored(5, 0), "?") << "nothing is remembered";
}

}  // namespace
