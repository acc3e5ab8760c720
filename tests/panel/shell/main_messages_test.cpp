// Main window: the daemon's messages, the connection handshake over a real
// link to a fake daemon, received files and the download on connect.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QPointer>
#include <QBuffer>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <map>
#include <thread>

#include "clock.h"
#include "link_path.h"
#include "controls/control_progress.h"
#include "eis_codec.h"
#include "controls/control_note.h"
#include "controls/control_spinbox.h"
#include "main_test_support.h"
#include "msg_header.h"
#include "settings_files.h"
#include "shell/base/dlg_progress.h"
#include "shell/base/keyboard.h"
#include "shell/base/link_port.h"
#include "shell/base/link_text.h"
#include "shell/base/msgbox.h"
#include "shell/panel_messages.h"
#include "shell/screensaver.h"
#include "shell/top_bar.h"
#include "test_support/control_records.h"
#include "test_support/log_bound.h"
#include "test_support/sanitizer_build.h"
#include "visu/qframe_eib_control_container.h"

namespace {

std::string FileMessage(const std::string& dir, const std::string& name, const std::string& body) {
  std::string payload(128, '\0');
  payload.replace(0, dir.size(), dir);
  payload.replace(64, name.size(), name);
  return payload + body;
}

std::string Fields(std::initializer_list<std::string> texts, size_t field) {
  std::string out;
  for (const std::string& t : texts) {
    std::string f(field, '\0');
    f.replace(0, t.size(), t);
    out += f;
  }
  return out;
}

class PanelMainMessages : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    LoadConfig();
  }
  void Msg(int id, const std::string& payload) {
    m_window->OnLinkMsg(id, static_cast<uint32_t>(payload.size()),
                        payload.empty() ? nullptr : payload.data());
  }
  std::vector<QString> Notices() const { return Asked(PromptKind::Notice); }
  // Waits for the merged reload the messages asked for.
  bool Reloaded() {
    return WaitFor([this] { return !m_window->reload_pending(); });
  }
  // Shows the window, connects it to daemon and gives the password
  // message's payload.
  std::string LogonPassword(FakeDaemon& daemon) {
    Show();
    Connect(daemon);
    std::string password;
    EXPECT_TRUE(daemon.wait_msg(MSG_PASSWORD, &password));
    return password;
  }
  QByteArray ReadConfigFile(const QString& name) {
    QFile file(ConfigPath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
};

// The configuration's network password, or, where its key is missing or
// stored empty, the password given in the start dialog (the main
// settings'): the panel logs on with it. Logged on, it asks for the
// daemon's users file (the users in force) and the daemon's state.
TEST_F(PanelMainMessages, HandshakeSendsPasswordThenAsksForTheDaemonState) {
  strcpy(g_config.m_network_config.PasswordServer, "geheim");
  strcpy(g_config.PasswordServer, "anders");
  FakeDaemon daemon;
  EXPECT_EQ(LogonPassword(daemon), std::string("geheim") + std::string(58, '\0'));

  daemon.clear();
  daemon.send(MSG_PASSWORD_OK);
  ASSERT_TRUE(daemon.wait_msg(MSG_PAGE_COUNT));
  std::vector<int> ids = daemon.ids();
  ids.erase(std::remove(ids.begin(), ids.end(), MSG_KEEP_ALIVE), ids.end());
  EXPECT_EQ(ids, (std::vector<int>{MSG_FILE, MSG_VERSION_GET, MSG_CONFIG_NAME_GET,
                                   MSG_SERVICE_STATUS, MSG_PAGE_COUNT}));
  std::string asked;
  ASSERT_TRUE(daemon.wait_msg(MSG_FILE, &asked));
  EXPECT_STREQ(asked.c_str() + FILE_FIELD_SIZE, "quarzel_users.ini");
}

TEST_F(PanelMainMessages, AnEmptyConfiguredPasswordLogsOnWithTheStartDialogsPassword) {
  g_config.m_network_config.PasswordServer[0] = 0;
  strcpy(g_config.PasswordServer, "geheim");
  FakeDaemon daemon;
  EXPECT_EQ(LogonPassword(daemon), std::string("geheim") + std::string(58, '\0'));
}

TEST_F(PanelMainMessages, PasswordRequiredAsksOnTheKeyboardOrStopsTheLink) {
  FakeDaemon daemon;
  Show();
  Connect(daemon);
  ASSERT_TRUE(daemon.wait_msg(MSG_PASSWORD));
  daemon.clear();
  bool echo_hidden = false;
  m_prompt.push_fn([&](QDialog* dlg) {
    auto* keyboard = static_cast<CDlg_Keyboard*>(dlg);
    echo_hidden = keyboard->m_edit->echoMode() == QLineEdit::Password;
    keyboard->m_edit->setText("zweiter");
    keyboard->accept();
    return 1;
  });
  daemon.send(MSG_PASSWORD_REQUIRED);
  std::string password;
  ASSERT_TRUE(daemon.wait_msg(MSG_PASSWORD, &password));
  EXPECT_TRUE(echo_hidden);
  EXPECT_EQ(password.size(), 64u);
  EXPECT_STREQ(password.c_str(), "zweiter");
  EXPECT_FALSE(m_window->isEnabled()) << "disabled until MSG_PASSWORD_OK";
  EXPECT_EQ(Asked(PromptKind::Keyboard),
            std::vector<QString>{"Bitte geben Sie das Serverpasswort an:"});

  // Cancelled: the link stops for good and the window is usable again.
  daemon.send(MSG_PASSWORD_REQUIRED);
  ASSERT_TRUE(WaitFor([&] { return !m_client->is_connected(); }));
  EXPECT_TRUE(m_window->isEnabled());
  EXPECT_EQ(m_client->start(), 0);
  // The top bar no longer claims to be connecting.
  m_window->top_bar()->OnSecond();
  const QString title = m_window->top_bar()->m_title->text();
  EXPECT_TRUE(title.contains("Serverpasswort nicht eingegeben")) << title.toStdString();
  EXPECT_FALSE(title.contains("verbinde")) << title.toStdString();
}

// The password typed at the prompt is kept: a connection made while the
// question is open sends none (the panel's own was refused), and every
// connection after the answer sends the typed one.
TEST_F(PanelMainMessages, TypedPasswordGoesOutAtEveryLogonAfterItAndNoneWhileAsked) {
  m_prompt.set_time_divisor(20);  // keep-alives every 250 ms
  m_client->set_reconnect_pause_ms(10, 10);
  FakeDaemon daemon;
  Show();
  Connect(daemon);
  ASSERT_TRUE(daemon.wait_msg(MSG_PASSWORD));
  // The link ends and the client connects again.
  const auto reconnect = [&] {
    const int before = daemon.conn();
    daemon.clear();
    m_client->disconnect();
    return WaitFor([&] { return daemon.conn() != before && m_client->is_connected(); });
  };
  bool reconnected = false;
  std::vector<int> while_asked;
  m_prompt.push_fn([&](QDialog* dlg) {
    reconnected = reconnect();
    // A keep-alive on the new connection, which follows its password.
    EXPECT_TRUE(daemon.wait_msg(MSG_KEEP_ALIVE));
    while_asked = daemon.ids();
    auto* keyboard = static_cast<CDlg_Keyboard*>(dlg);
    keyboard->m_edit->setText("zweiter");
    keyboard->accept();
    return 1;
  });
  daemon.clear();
  daemon.send(MSG_PASSWORD_REQUIRED);
  std::string password;
  ASSERT_TRUE(daemon.wait_msg(MSG_PASSWORD, &password));
  EXPECT_TRUE(reconnected);
  EXPECT_EQ(std::count(while_asked.begin(), while_asked.end(), MSG_PASSWORD), 0);
  EXPECT_STREQ(password.c_str(), "zweiter");
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(reconnect());
    ASSERT_TRUE(daemon.wait_msg(MSG_PASSWORD, &password));
    EXPECT_STREQ(password.c_str(), "zweiter") << i;
  }
}

// A daemon that asks for the password again and again while the keyboard is
// open (its loop reads the link on): one keyboard, never one inside the
// other, the keep-alives go on meanwhile, and the one answer goes out once.
TEST_F(PanelMainMessages, PasswordAskedAgainWhileTheKeyboardIsOpenChangesNothing) {
  m_prompt.set_time_divisor(20);  // keep-alives every 250 ms
  FakeDaemon daemon;
  Show();
  Connect(daemon);
  ASSERT_TRUE(daemon.wait_msg(MSG_PASSWORD));
  daemon.clear();
  constexpr int kMarker = 9003;
  bool marker_seen = false;
  CLinkSubscription heard =
      LinkSubscribe({kMarker}, [&](int, uint32_t, const char*) { marker_seen = true; });
  size_t keyboards_while_open = 0;
  size_t keep_alives_while_open = 0;
  bool still_connected = false;
  m_prompt.push_fn([&](QDialog* dlg) {
    const auto keep_alives = [&] {
      const std::vector<int> ids = daemon.ids();
      return static_cast<size_t>(std::count(ids.begin(), ids.end(), MSG_KEEP_ALIVE));
    };
    const size_t keep_alives_before = keep_alives();
    for (int i = 0; i < 300; ++i) daemon.send(MSG_PASSWORD_REQUIRED);
    daemon.send(kMarker);  // after every one of them
    EXPECT_TRUE(WaitFor([&] { return marker_seen && keep_alives() >= keep_alives_before + 3; }));
    keyboards_while_open = Asked(PromptKind::Keyboard).size();
    keep_alives_while_open = keep_alives() - keep_alives_before;
    still_connected = m_client->is_connected();
    auto* keyboard = static_cast<CDlg_Keyboard*>(dlg);
    keyboard->m_edit->setText("zweiter");
    keyboard->accept();
    return 1;
  });
  daemon.send(MSG_PASSWORD_REQUIRED);
  ASSERT_TRUE(daemon.wait_msg(MSG_PASSWORD));
  EXPECT_EQ(keyboards_while_open, 1u);
  EXPECT_GE(keep_alives_while_open, 3u);
  EXPECT_TRUE(still_connected);
  EXPECT_EQ(Asked(PromptKind::Keyboard).size(), 1u);
  const std::vector<int> ids = daemon.ids();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), MSG_PASSWORD), 1);
  EXPECT_TRUE(m_client->is_connected());

  // Closed, the question is asked again at the next request.
  m_prompt.push_fn([&](QDialog* dlg) {
    static_cast<CDlg_Keyboard*>(dlg)->accept();
    return 1;
  });
  daemon.clear();
  daemon.send(MSG_PASSWORD_REQUIRED);
  ASSERT_TRUE(daemon.wait_msg(MSG_PASSWORD));
  EXPECT_EQ(Asked(PromptKind::Keyboard).size(), 2u);
}

// A server without a password takes logons from its own machine only: the
// panel says so instead of asking for a password that cannot help.
TEST_F(PanelMainMessages, LocalOnlyRefusalTellsWhyAndStopsAsking) {
  FakeDaemon daemon;
  Show();
  Connect(daemon);
  ASSERT_TRUE(daemon.wait_msg(MSG_PASSWORD));
  daemon.clear();
  uint8_t reason[PASSWORD_REASON_SIZE];
  _msg_header::put32(reason, static_cast<uint32_t>(PASSWORD_REASON_LOCAL_ONLY));
  daemon.send(MSG_PASSWORD_REQUIRED, std::string(reinterpret_cast<char*>(reason), sizeof(reason)));
  ASSERT_TRUE(WaitFor([&] { return !m_client->is_connected(); }));
  ASSERT_TRUE(WaitFor([&] { return !Notices().empty(); }));
  EXPECT_TRUE(Notices().front().contains("nur Anmeldungen von seinem eigenen Rechner (127.0.0.1)"))
      << Notices().front().toStdString();
  EXPECT_TRUE(Notices().front().contains("Serverpasswort setzen"));
  EXPECT_TRUE(Asked(PromptKind::Keyboard).empty()) << "no password asked for";
  EXPECT_TRUE(m_window->isEnabled());
  EXPECT_EQ(m_client->start(), 0) << "the link stays stopped";
  // The top bar says why it is not connected instead of "verbinde...".
  m_window->top_bar()->OnSecond();
  const QString title = m_window->top_bar()->m_title->text();
  EXPECT_TRUE(title.contains("nur Anmeldungen von 127.0.0.1")) << title.toStdString();
  EXPECT_FALSE(title.contains("verbinde")) << title.toStdString();
}

TEST_F(PanelMainMessages, MessagesBeforeTheFirstShowAreDropped) {
  m_window = std::make_unique<CDlg_Quarzel_Main>(nullptr);
  const std::string version = Fields({"ARM", "9.9", "2026"}, 32) + std::string(32, '\0');
  network_client_received(MSG_VERSION, 128, version.data());
  QCoreApplication::processEvents();
  EXPECT_TRUE(m_prompt.asked().empty());
  g_server_version.clear();
  m_window->ShowMainWindow();
  network_client_received(MSG_VERSION, 128, version.data());
  ASSERT_TRUE(WaitFor([] { return !g_server_version.isEmpty(); }));
  EXPECT_EQ(g_server_platform, "arm");
  EXPECT_EQ(g_server_date, "2026");
}

TEST_F(PanelMainMessages, VersionWarningOnlyForANewerDaemonAndExactSize) {
  Show();
  const std::string newer = Fields({"x86", "4.3", "d", "e"}, 32);
  g_server_version = "unchanged";
  Msg(MSG_VERSION, newer.substr(0, 127));
  Msg(MSG_VERSION, newer + "x");
  EXPECT_EQ(g_server_version, "unchanged");
  EXPECT_TRUE(Notices().empty());

  Msg(MSG_VERSION, Fields({"x86", "4.25", "d", "e"}, 32));
  EXPECT_TRUE(Notices().empty());
  Msg(MSG_VERSION, newer);
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0], QString::fromUtf8("Vorsicht: Der Server hat eine höhere Version als die "
                                            "Oberfläche!\nServer: 4.3 - Oberfläche: 4.251"));
  EXPECT_EQ(g_msgbox_seconds, 10);
}

TEST_F(PanelMainMessages, DiskSpaceAndPageCountWarnings) {
  Show();
  auto disk = [](uint32_t minimum, uint32_t free_mb) {
    std::string p(16, '\0');
    memcpy(&p[0], &minimum, 4);
    memcpy(&p[4], &free_mb, 4);
    return p;
  };
  Msg(MSG_DISK_SPACE, disk(10, 0));
  Msg(MSG_DISK_SPACE, disk(10, 10));
  EXPECT_TRUE(Notices().empty());
  Msg(MSG_DISK_SPACE, disk(10, 5));
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_TRUE(Notices()[0].startsWith("Vorsicht: Speicherplatz am Server kleiner 10MB"));

  m_prompt.clear();
  const int32_t same = 8;
  const int32_t more = 40;
  Msg(MSG_PAGE_COUNT, std::string(reinterpret_cast<const char*>(&same), 4));
  EXPECT_TRUE(Notices().empty());
  Msg(MSG_PAGE_COUNT, std::string(reinterpret_cast<const char*>(&more), 4));
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_TRUE(Notices()[0].contains("Lokal: 8, Server: 40"));
}

TEST_F(PanelMainMessages, ReceivedFilesStayInsideTheConfigurationFolders) {
  g_config.LoadQzlCfgOnConnect = 1;
  Show();
  LogCapture log;
  Msg(MSG_FILE, FileMessage("config_test/", "quarzel_dlg_3.ini", "[Global]\nCaption=Neu\n"));
  EXPECT_EQ(ReadConfigFile("quarzel_dlg_3.ini"), "[Global]\nCaption=Neu\n");
  EXPECT_EQ(g_sync_countdown, 120);
  ASSERT_TRUE(Reloaded());
  EXPECT_EQ(m_window->page(3)->m_caption, "Neu") << "the page was reloaded";
  EXPECT_TRUE(log.contains("got remote file: quarzel_dlg_3.ini\n"));

  // Another configuration (a folder holding settings): written below it,
  // no reload and no sync.
  g_sync_countdown = 0;
  ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_other"));
  WriteFile("config_other/quarzel_eib_units.ini", "");
  Msg(MSG_FILE, FileMessage("config_other/", "quarzel_dlg_4.ini", "x"));
  EXPECT_TRUE(QFile::exists(m_dir.path() + "/config_other/quarzel_dlg_4.ini"));
  EXPECT_EQ(g_sync_countdown, 0);

  // Names that leave the folder, absolute names and unterminated fields.
  const std::string unterminated(128, 'a');
  for (const std::string& bad :
       {FileMessage("../", "evil.ini", "x"), FileMessage("config_test/", "../evil.ini", "x"),
        FileMessage("/tmp/", "evil.ini", "x"), FileMessage("config_test/", "a/b/evil.ini", "x"),
        FileMessage("config_test/", "bg_dlg\\evil.ini", "x"), unterminated}) {
    Msg(MSG_FILE, bad);
  }
  EXPECT_FALSE(QFile::exists(m_dir.path() + "/evil.ini"));
  EXPECT_FALSE(QFile::exists(ConfigPath("a/b/evil.ini")));
  EXPECT_TRUE(QDir(m_dir.path()).entryList({"evil*"}).isEmpty());
}

TEST_F(PanelMainMessages, FilesNobodyAskedForStayOutOfEveryOtherFolder) {
  Show();
  LogCapture log;
  // A folder of the base directory that is no configuration: a new one,
  // and the program's own folder with an executable in it.
  ASSERT_TRUE(QDir(m_dir.path()).mkpath("bin"));
  WriteFile("bin/quarzel4", "program");
  QFile::setPermissions(m_dir.path() + "/bin/quarzel4",
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The program itself, reached from inside the configuration.
  ASSERT_TRUE(QFile::link(QFileInfo("/proc/self/exe").symLinkTarget(), ConfigPath("quarzel4")));
  const QByteArray own_program = QFileInfo(ConfigPath("quarzel4")).symLinkTarget().toLatin1();
  const struct {
    const char* dir;
    const char* name;
    const char* logged;
  } refused[] = {
      {"evil/", "x.sh", "refused remote file, evil/ is not a configuration: x.sh\n"},
      {"bin/", "quarzel4", "refused remote file, bin/ is not a configuration: quarzel4\n"},
      {"config_test/", "quarzel.ini",
       "refused remote file, not replaced from the link: config_test/quarzel.ini\n"},
      {"config_test/", "quarzel4",
       "refused remote file, not replaced from the link: config_test/quarzel4\n"},
  };
  for (const auto& r : refused) {
    Msg(MSG_FILE, FileMessage(r.dir, r.name, "#!/bin/sh\nrm -rf /\n"));
    EXPECT_TRUE(log.contains(r.logged)) << r.dir << r.name;
  }
  EXPECT_FALSE(QFile::exists(m_dir.path() + "/evil"));
  QFile program(m_dir.path() + "/bin/quarzel4");
  ASSERT_TRUE(program.open(QIODevice::ReadOnly));
  EXPECT_EQ(program.readAll(), "program");
  EXPECT_FALSE(QFile::exists(ConfigPath("quarzel.ini")));
  EXPECT_EQ(QFileInfo(ConfigPath("quarzel4")).symLinkTarget().toLatin1(), own_program);
  EXPECT_FALSE(log.contains("got remote file"));

  // What the panel fetches lands as before, pictures in their folders too.
  Msg(MSG_FILE, FileMessage("config_test/", "quarzel_lua.lua", "print(1)\n"));
  Msg(MSG_FILE, FileMessage("config_test/", "controls/knopf.png", "png"));
  EXPECT_EQ(ReadConfigFile("quarzel_lua.lua"), "print(1)\n");
  EXPECT_EQ(ReadConfigFile("controls/knopf.png"), "png");
}

// Links already in the base directory lead nowhere: neither a picture
// folder nor a configuration folder that is a link to a folder outside is
// written through.
TEST_F(PanelMainMessages, FilesAreNotWrittenThroughLinksInTheBaseDirectory) {
  Show();
  LogCapture log;
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  WriteFile("config_test/quarzel_eib_units.ini", "");
  ASSERT_TRUE(QFile::link(outside.path(), ConfigPath("controls")));
  ASSERT_TRUE(QFile::link(m_dir.path() + "/config_test", m_dir.path() + "/config_linked"));
  Msg(MSG_FILE, FileMessage("config_test/", "controls/knopf.png", "png"));
  Msg(MSG_FILE, FileMessage("config_linked/", "quarzel_dlg_4.ini", "x"));
  EXPECT_TRUE(QDir(outside.path()).entryList(QDir::Files).isEmpty());
  EXPECT_FALSE(QFile::exists(ConfigPath("quarzel_dlg_4.ini")));
  EXPECT_TRUE(log.contains(
      "refused remote file, a folder on its way is a link: config_test/controls/knopf.png\n"));
  EXPECT_TRUE(log.contains(
      "refused remote file, a folder on its way is a link: config_linked/quarzel_dlg_4.ini\n"));
  EXPECT_FALSE(log.contains("got remote file"));
}

// A daemon that sends files nobody asked for fills no disk: the panel takes
// them within its bound of files and bytes per period and within the free
// space it keeps; past either, they are refused with one line, and once the
// period has passed it takes files again.
TEST_F(PanelMainMessages, FilesFromTheDaemonStayWithinTheBound) {
  CManualClock clock;
  SetClock(&clock);
  const std::shared_ptr<void> unset(nullptr, [](void*) { SetClock(nullptr); });
  CReceivedFileBudget::Limits limits;
  limits.bytes = int64_t{8} << 20;
  limits.period_ms = 60000;
  const auto folder_bytes = [&] {
    int64_t total = 0;
    QDirIterator it(ConfigPath(""), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) total += QFileInfo(it.next()).size();
    return total;
  };
  // The space of the file system: what the folder does not take of it.
  int64_t space = int64_t{1} << 30;
  FakeDaemon daemon;
  Show();
  m_window->m_received_files =
      CReceivedFileBudget(limits, [&](const std::string&) { return space - folder_bytes(); });
  Connect(daemon);
  constexpr int kMarker = 9004;
  int markers = 0;
  CLinkSubscription heard =
      LinkSubscribe({kMarker}, [&](int, uint32_t, const char*) { ++markers; });
  const std::string mib(1 << 20, 'x');
  // In batches of 8 MiB, each followed by a marker: the fake daemon's
  // queue holds no more than 32 MiB.
  const auto flood = [&](int from, int count) {
    for (int i = from; i < from + count; ++i) {
      daemon.send(MSG_FILE,
                  FileMessage("config_test/", "flood_" + std::to_string(i) + ".png", mib));
      if ((i - from) % 8 != 7 && i + 1 < from + count) continue;
      const int before = markers;
      daemon.send(kMarker);  // after every one of them
      if (!WaitFor([&] { return markers > before; })) return false;
    }
    return true;
  };
  const int64_t before = folder_bytes();
  LogCapture log;
  ASSERT_TRUE(flood(0, 40));
  EXPECT_EQ(folder_bytes() - before, limits.bytes);
  EXPECT_EQ(log.count("got remote file: flood_"), 8);
  EXPECT_EQ(log.count("refused remote files from flood_8.png on: more than 2048 files or 8 MB "
                      "within 1 minutes\n"),
            1);
  EXPECT_EQ(log.count("refused remote files"), 1) << "one line";

  // A period later: taken again, until too little space would stay free.
  clock.advance_ms(limits.period_ms);
  space = folder_bytes() + limits.reserve_bytes + (int64_t{3} << 20);
  ASSERT_TRUE(flood(40, 10));
  EXPECT_EQ(folder_bytes() - before, limits.bytes + (int64_t{3} << 20));
  EXPECT_EQ(log.count("refused remote files from flood_43.png on: less than 64 MB would stay "
                      "free\n"),
            1);
  EXPECT_EQ(log.count("refused remote files"), 2);
}

TEST_F(PanelMainMessages, AReceivedFiasFileIsReadIntoTheConfiguration) {
  Show();
  Msg(MSG_FILE, FileMessage("config_test/", "quarzel_fias.ini",
                            "[Global]\nm_port=6001\n[Room_3]\nRoomNr=104\n"));
  EXPECT_EQ(g_config.m_fias_config.m_port, 6001);
  EXPECT_STREQ(g_config.m_fias_config.RoomNr[3], "104");
}

// A configuration file of its own directory that arrives is handled as its
// row says: re-read or only logged ("reload: <name>"), or left alone.
TEST_F(PanelMainMessages, ReceivedConfigurationFilesAreHandledByTheirRows) {
  Show();
  LogCapture log;
  // The rows' "reload:" lines come from one place, more of them at once
  // than the log lets one place write.
  test_support::UnboundedLog unbounded;
  for (const SettingsFileRow& row : kSettingsFileRows) {
    LogCapture::clear();
    Msg(MSG_FILE, FileMessage("config_test/", row.name, "[Global]\n"));
    EXPECT_EQ(LogCapture::count_line(std::string("reload: ") + row.name + "\n"),
              row.panel_reload == PanelReload::No ? 0 : 1)
        << row.name;
  }
}

TEST_F(PanelMainMessages, BackgroundPictureReloadsTheRightPage) {
  Show();
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  Msg(MSG_FILE, FileMessage("config_test/", "bg_dlg/bg_dlg_5.png", png.toStdString()));
  EXPECT_TRUE(QFile::exists(ConfigPath("bg_dlg/bg_dlg_5.png")));
  ASSERT_TRUE(Reloaded());
  EXPECT_FALSE(m_window->page(5)->m_bg->m_pixmap.isNull());
  EXPECT_TRUE(m_window->page(0)->m_bg->m_pixmap.isNull());
}

TEST_F(PanelMainMessages, DownloadOnConnectFetchesOncePerRun) {
  g_config.AutoLoadConfig = 1;
  g_config.LoadQzlCfgOnConnect = 1;
  FakeDaemon daemon;
  Show();
  Connect(daemon);
  Msg(MSG_CONFIG_NAME, std::string("Config_Test/") + '\0');
  EXPECT_EQ(g_server_config, "config_test/");
  EXPECT_EQ(m_window->m_download_list.size(), 27 + 4 + 255);
  EXPECT_TRUE(m_window->m_config_loaded);
  EXPECT_TRUE(m_window->m_download_running);
  EXPECT_EQ(m_window->m_status_request_countdown, 4);
  ASSERT_TRUE(daemon.wait_msg(MSG_IMAGES_GET));
  ASSERT_TRUE(WaitFor([&] {
    int files = 0;
    for (const ReceivedMsg& m : daemon.got()) files += m.id == MSG_FILE;
    return files == 286;
  }));
  std::string first;
  daemon.wait_msg(MSG_FILE, &first);
  EXPECT_EQ(first.size(), 128u);
  EXPECT_STREQ(first.c_str(), "config_test/");
  EXPECT_STREQ(first.c_str() + 64, "quarzel_eib_units.ini");
  // The settings and logic groups go out in the table's download orders,
  // then the page files.
  std::vector<std::string> requested;
  for (const ReceivedMsg& m : daemon.got()) {
    if (m.id == MSG_FILE) requested.push_back(m.payload.c_str() + 64);
  }
  std::vector<std::string> expected;
  for (auto rank : {&SettingsFileRanks::download, &SettingsFileRanks::logic_download}) {
    for (SettingsFileId id : SettingsFileOrder(rank)) expected.push_back(SettingsFileName(id));
  }
  expected.push_back("quarzel_dlg_0.ini");
  EXPECT_EQ(std::vector<std::string>(requested.begin(), requested.begin() + 32), expected);

  // A missing file drops the first entry; a received one drops its entry.
  Msg(MSG_FILE_NOT_AVAILABLE, std::string());
  EXPECT_EQ(m_window->m_download_list.first(), "quarzel_eib_units_name.ini");
  Msg(MSG_FILE, FileMessage("config_test/", "quarzel_dlg_200.ini", "x"));
  EXPECT_FALSE(m_window->m_download_list.contains("quarzel_dlg_200.ini"));
  EXPECT_EQ(m_window->m_download_list.size(), 284);

  // A second configuration name after a reconnection fetches nothing.
  daemon.clear();
  m_window->m_download_list.clear();
  Msg(MSG_CONFIG_NAME, std::string("config_test/"));
  EXPECT_TRUE(m_window->m_download_list.isEmpty());
}

TEST_F(PanelMainMessages, AFileThatCannotBeWrittenIsToldAndEndsItsPartOfTheDownload) {
  g_config.LoadQzlCfgOnConnect = 1;
  Show();
  // A folder where the page file should go: the write fails.
  ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_test/quarzel_dlg_3.ini"));
  m_window->m_download_list = QStringList{"quarzel_dlg_3.ini", "quarzel_dlg_4.ini"};
  m_window->m_download_running = true;
  m_window->page(3)->m_caption = "Alt";
  LogCapture log;
  Msg(MSG_FILE, FileMessage("config_test/", "quarzel_dlg_3.ini", "[Global]\nCaption=Neu\n"));
  EXPECT_TRUE(log.contains("error open file: quarzel_dlg_3.ini\n"));
  EXPECT_EQ(m_window->page(3)->m_caption, "Alt") << "nothing was reloaded";
  EXPECT_EQ(m_window->m_download_list, QStringList{"quarzel_dlg_4.ini"});
  ASSERT_FALSE(Notices().empty());
  EXPECT_TRUE(Notices().back().contains("quarzel_dlg_3.ini"));

  // The last awaited file ends the download, so status requests go out again.
  Msg(MSG_FILE, FileMessage("config_test/", "quarzel_dlg_4.ini", "x"));
  EXPECT_TRUE(m_window->m_download_list.isEmpty());
  EXPECT_FALSE(m_window->m_download_running);
}

TEST_F(PanelMainMessages, TheDownloadProgressCountsMissingFilesToo) {
  Show();
  m_window->m_download_list =
      QStringList{"quarzel_dlg_0.ini", "quarzel_dlg_1.ini", "quarzel_dlg_2.ini"};
  m_window->m_download_running = true;
  ProgressShow(0, 3, "Warte auf Daten...", "Dateitransver...");
  Msg(MSG_FILE_NOT_AVAILABLE, std::string());
  Msg(MSG_FILE, FileMessage("config_test/", "quarzel_dlg_1.ini", "x"));
  EXPECT_EQ(g_dlg_progress->value(), 2) << "one missing and one received file of three";
  Msg(MSG_FILE_NOT_AVAILABLE, std::string());
  EXPECT_FALSE(ProgressIsVisible());
}

TEST_F(PanelMainMessages, LoadQuestionNoLeavesTheDecisionOpen) {
  g_config.AutoLoadConfig = 0;
  g_config.ShowStartDlg = 1;
  Show();
  m_prompt.push(1);                // load choice dialog: OK
  m_prompt.push(QMessageBox::No);  // "Konfiguration wirklich laden?"
  Msg(MSG_CONFIG_NAME, "config_test/");
  EXPECT_FALSE(m_window->m_config_loaded);
  EXPECT_EQ(m_window->m_status_request_countdown, 4);
  EXPECT_TRUE(m_window->m_download_list.isEmpty());
}

TEST_F(PanelMainMessages, OtherConfigurationAsksOnceToSwitchTheDaemon) {
  g_config.LoadQzlCfgOnConnect = 1;
  FakeDaemon daemon;
  Show();
  Connect(daemon);
  m_prompt.push(QMessageBox::Yes);
  m_prompt.push(QMessageBox::Yes);
  Msg(MSG_CONFIG_NAME, "config_daemon/");
  std::string selected;
  ASSERT_TRUE(daemon.wait_msg(MSG_CONFIG_SELECT, &selected));
  EXPECT_EQ(selected, std::string("config_test/") + '\0');
  EXPECT_TRUE(daemon.wait_msg(MSG_SYNC));
  EXPECT_EQ(Asked(PromptKind::Question).size(), 2u);

  m_prompt.clear();
  Msg(MSG_CONFIG_NAME, "config_daemon/");
  EXPECT_TRUE(Asked(PromptKind::Question).empty()) << "asked once per run";
  EXPECT_EQ(Notices().size(), 1u);
}

// The daemon refuses the switch the installer asked for at connecting: the
// panel says so, with the daemon's reason.
TEST_F(PanelMainMessages, ARefusedSwitchOfTheServersConfigurationIsShownWithItsReason) {
  g_config.LoadQzlCfgOnConnect = 1;
  FakeDaemon daemon;
  Show();
  Connect(daemon);
  m_prompt.push(QMessageBox::Yes);
  m_prompt.push(QMessageBox::Yes);
  Msg(MSG_CONFIG_NAME, "config_daemon/");
  ASSERT_TRUE(daemon.wait_msg(MSG_CONFIG_SELECT));
  m_prompt.clear();
  uint8_t reason[CONFIG_SELECT_REASON_SIZE];
  _msg_header::put32(reason, static_cast<uint32_t>(CONFIG_SELECT_REFUSED_MISSING));
  daemon.send(MSG_CONFIG_SELECT_ERROR,
              std::string(reinterpret_cast<const char*>(reason), sizeof(reason)));
  ASSERT_TRUE(WaitFor([&] { return !Notices().empty(); }));
  EXPECT_EQ(Notices(), std::vector<QString>{QString::fromUtf8(
                           "Der Server hat das Umschalten auf die Konfiguration config_test/ "
                           "abgelehnt:\ndie Konfiguration ist auf dem Server nicht vorhanden")});
}

// Warnings that arrive together are all shown, one after the other: the
// disk-space warning arriving while the version warning is open does not
// take its place.
TEST_F(PanelMainMessages, WarningsArrivingTogetherAreAllShown) {
  Show();
  std::string disk(16, '\0');
  const uint32_t minimum = 10;
  const uint32_t free_mb = 5;
  memcpy(&disk[0], &minimum, 4);
  memcpy(&disk[4], &free_mb, 4);
  QString open_text;
  m_prompt.push_notice([&](QDialog* box) {
    Msg(MSG_DISK_SPACE, disk);
    open_text = static_cast<QMessageBox*>(box)->text();
    return 0;
  });
  Msg(MSG_VERSION, Fields({"x86", "4.3", "d", "e"}, 32));
  ASSERT_EQ(Notices().size(), 2u);
  EXPECT_TRUE(Notices()[0].startsWith("Vorsicht: Der Server hat eine h"))
      << Notices()[0].toStdString();
  EXPECT_TRUE(open_text.startsWith("Vorsicht: Der Server hat eine h")) << "kept in the open box";
  EXPECT_TRUE(Notices()[1].startsWith("Vorsicht: Speicherplatz am Server kleiner 10MB"));
}

TEST_F(PanelMainMessages, KeepAliveEchoAndReloadAndServerLog) {
  Show();
  m_window->m_link_idle_seconds = 300;
  Msg(MSG_KEEP_ALIVE, std::string());
  EXPECT_EQ(m_window->m_link_idle_seconds, 0);

  WritePage(1, "Neu geladen", 2);
  Msg(MSG_RELOAD, std::string());
  ASSERT_TRUE(Reloaded());
  EXPECT_EQ(m_window->page(1)->m_caption, "Neu geladen");
  EXPECT_EQ(m_window->page(1)->m_controls.size(), 2u);
  EXPECT_FALSE(ProgressIsVisible());

  Msg(MSG_SERVER_LOG, std::string("daemon line\n") + '\0');
  EXPECT_TRUE(
      m_window->debug_window()->m_log_view->toPlainText().endsWith("SERVER: daemon line\n"));
}

// Resident memory of this process in kB.
long ResidentKb() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  }
  return 0;
}

// A page whose file arrives again is built anew: its controls show the
// values the panel holds, not their start values until the next telegram
// (a step on the entry field would write from 0 over the real setpoint).
TEST_F(PanelMainMessages, AReloadedPageShowsTheCurrentValues) {
  WriteFile("config_test/quarzel_eib_units.ini", "[Soll]\nEis_Typ=9\nAddr_Write=1:2:3\n");
  const QByteArray place = "x=10\nw=200\nh=30\nMinValue=0\nMaxValue=100\nEib_Unit_Name=Soll\n";
  WriteFile("config_test/quarzel_dlg_1.ini",
            "[Global]\nCaption=Werte\n\n[Control_0]\nUseIt=1\nTyp=2\ny=10\nDecimals=1\n" + place +
                "\n[Control_1]\nUseIt=1\nTyp=4\ny=50\n" + place +
                "\n[Control_2]\nUseIt=1\nTyp=0\ny=90\n" + place);
  LoadConfig();
  Show();
  const _eib_telegram t = test_support::GroupTelegram(CMD_WRITE, 1, 2, 3, 9, 42.5);
  m_window->OnLinkMsg(MSG_NETVAR, sizeof(t), reinterpret_cast<const char*>(&t));
  auto shown = [this](std::vector<double>& values, bool& label_on) {
    const std::vector<CQFrame_Eib_Control*>& controls = m_window->page(1)->m_controls;
    ASSERT_EQ(controls.size(), 3u);
    values = {
        static_cast<CQFrame_Eib_Control_Spinbox*>(controls[0])->m_spin_box->value(),
        double(static_cast<CQFrame_Eib_Control_Progress*>(controls[1])->m_progress_bar->value())};
    label_on = controls[2]->get_state();
  };
  std::vector<double> before, after;
  bool on_before = false, on_after = false;
  shown(before, on_before);
  EXPECT_EQ(before, (std::vector<double>{42.5, 42}));
  EXPECT_TRUE(on_before);

  Msg(MSG_RELOAD, std::string());
  ASSERT_TRUE(Reloaded());
  shown(after, on_after);
  EXPECT_EQ(after, before);
  EXPECT_TRUE(on_after);
}

// The buttons of controls of their default width are as wide as their texts
// need, also on a page that was built hidden (every page is, at the start)
// and got a value before it was shown.
TEST_F(PanelMainMessages, ButtonsOfControlsOnAPageShowTheirWholeText) {
  WriteFile("config_test/quarzel_dlg_1.ini",
            "[Global]\nCaption=Verlauf\n\n[Control_0]\nUseIt=1\nTyp=10\nx=10\ny=10\nw=400\n"
            "h=120\nCaption=Aus\nEib_Unit_Name=Wert\n\n[Control_1]\nUseIt=1\nTyp=12\nx=10\n"
            "y=150\nw=480\nh=250\n");
  WriteFile("config_test/quarzel_eib_units.ini", "[Wert]\nEis_Typ=9\nAddr_Write=1:2:3\n");
  LoadConfig();
  Show();
  // A value while the page is hidden.
  const _eib_telegram t = test_support::GroupTelegram(CMD_WRITE, 1, 2, 3, 9, 42);
  m_window->OnLinkMsg(MSG_NETVAR, sizeof(t), reinterpret_cast<const char*>(&t));
  m_window->SetPage(1);
  QApplication::processEvents();
  for (CQFrame_Eib_Control* control : m_window->page(1)->m_controls) {
    for (QPushButton* button : control->findChildren<QPushButton*>()) {
      if (!button->isVisible() || button->text().isEmpty()) continue;
      EXPECT_GE(button->width(), button->minimumSizeHint().width())
          << "type " << int(control->m_eib_control.Typ) << " " << button->text().toStdString();
    }
  }
}

TEST_F(PanelMainMessages, HugeTextsOfTheDaemonAreCutWhereTheyAreUsed) {
  g_config.LoadQzlCfgOnConnect = 1;
  m_prompt.set_time_divisor(50);  // a keep-alive every 100 ms
  FakeDaemon daemon;
  Show();
  Connect(daemon);
  const long resident_before = ResidentKb();
  const auto keep_alives = [&] {
    const std::vector<int> ids = daemon.ids();
    return std::count(ids.begin(), ids.end(), MSG_KEEP_ALIVE);
  };

  // A configuration name and twenty log texts of 4 MiB each, without a
  // zero: one long line, then lines of four characters. Each is followed
  // by a short line the test waits for (the daemon's send queue holds
  // only so much).
  QTextEdit* view = m_window->debug_window()->m_log_view;
  std::string lines;
  while (lines.size() + 4 <= MSG_MAX_PAYLOAD) lines += "abc\n";
  for (int i = 0; i <= 20; ++i) {
    if (i == 0) daemon.send(MSG_CONFIG_NAME, std::string(MSG_MAX_PAYLOAD, 'n'));
    if (i == 1) daemon.send(MSG_SERVER_LOG, std::string(MSG_MAX_PAYLOAD, 'x'));
    if (i > 1) daemon.send(MSG_SERVER_LOG, lines);
    const std::string mark = "\nmark " + std::to_string(i) + "\n";
    daemon.send(MSG_SERVER_LOG, mark + '\0');
    ASSERT_TRUE(WaitFor([&] { return view->toPlainText().endsWith(QString::fromStdString(mark)); }))
        << i;
    if (i == 1) {
      const QString text = view->toPlainText();
      EXPECT_TRUE(text.contains(QString(static_cast<int>(LINK_LINE_MAX), 'x')));
      EXPECT_FALSE(text.contains(QString(static_cast<int>(LINK_LINE_MAX) + 1, 'x')));
    }
  }
  const auto sent = keep_alives();
  EXPECT_TRUE(WaitFor([&] { return keep_alives() >= sent + 2; })) << "keep-alives go on";

  EXPECT_EQ(g_server_config, QString(static_cast<int>(LINK_NAME_MAX), 'n'));
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_LT(Notices()[0].size(), 600);
  // The view keeps its bounds.
  EXPECT_LE(view->document()->characterCount(), CDlg_Quarzel_Main_Dbg::kMaxChars);
  EXPECT_LE(view->document()->blockCount(), CDlg_Quarzel_Main_Dbg::kMaxLines);
  // A sanitizer keeps freed memory in quarantine: its resident size says
  // nothing of what the panel holds.
  if (!test_support::kSanitizerBuild) {
    EXPECT_LT(ResidentKb() - resident_before, 100 * 1024) << "kB more than before";
  }
}

TEST_F(PanelMainMessages, ReaderThreadMessagesArriveInOrderAndGoWithTheirWindow) {
  const auto server_log = [](const std::string& line) {
    const std::string payload = line + "\n" + '\0';
    network_client_received(MSG_SERVER_LOG, static_cast<uint32_t>(payload.size()), payload.data());
  };
  const auto server_lines = [this] {
    QStringList lines;
    for (const QString& line : m_window->debug_window()->m_log_view->toPlainText().split('\n')) {
      const int at = line.indexOf("SERVER: ");
      if (at >= 0) lines << line.mid(at + 8);
    }
    return lines;
  };
  // Waiting when its window goes: dropped with it, never shown by the next.
  Show();
  std::thread([&] { server_log("alt"); }).join();
  m_window.reset();
  Show();
  constexpr int kLines = 100;
  std::thread reader([&] {
    for (int i = 0; i < kLines; ++i) server_log("Zeile " + std::to_string(i));
  });
  reader.join();
  QStringList expected;
  for (int i = 0; i < kLines; ++i) expected << QString("Zeile %1").arg(i);
  ASSERT_TRUE(WaitFor([&] { return server_lines().size() >= kLines; }));
  EXPECT_EQ(server_lines(), expected);

  // Handed over in batches (more than one turn of the loop takes), mixed
  // with single messages: every line shows, in order.
  std::thread batches([&] {
    int n = 0;
    for (int b = 0; b < 3; ++b) {
      std::vector<LinkMessage> batch;
      for (int i = 0; i < 300; ++i) {
        const std::string payload = "Stapel " + std::to_string(n++) + "\n" + '\0';
        batch.push_back({MSG_SERVER_LOG, std::vector<char>(payload.begin(), payload.end())});
      }
      network_client_received_batch(batch);
      server_log("Stapel " + std::to_string(n++));
    }
  });
  batches.join();
  for (int i = 0; i < 903; ++i) expected << QString("Stapel %1").arg(i);
  ASSERT_TRUE(WaitFor([&] { return server_lines().size() >= expected.size(); }));
  EXPECT_EQ(server_lines(), expected);
}

}  // namespace

namespace {

// The daemon's messages are read by the GUI thread from the link's socket:
// in order, also when a stream is longer than one turn of the loop takes,
// and a message whose handler waits in a loop of its own (as a dialog it
// opens does) gets the ones that follow it there, those read together with
// it and those that come later.
TEST_F(PanelMainMessages, DaemonMessagesAreReadOnTheGuiThreadInOrderAlsoInANestedLoop) {
  FakeDaemon daemon;
  Show();
  Connect(daemon);
  ASSERT_GE(m_client->read_wake_fd(), 0) << "the link is read by its owner";
  constexpr int kFirst = 9001;
  constexpr int kNext = 9002;
  std::vector<std::string> seen;
  bool other_thread = false;
  bool nested_saw_both = false;
  CLinkSubscription heard =
      LinkSubscribe({kFirst, kNext}, [&](int id, uint32_t size, const char* data) {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) other_thread = true;
        seen.push_back(std::to_string(id) + ":" + std::string(data, size));
        if (id == kFirst && seen.size() == 1) {
          // The one sent with it, then one more that comes while this one
          // waits.
          nested_saw_both = WaitFor([&] { return seen.size() >= 2; });
          QTimer::singleShot(0, [&] { daemon.send(kNext, "c"); });
          nested_saw_both = WaitFor([&] { return seen.size() >= 3; }) && nested_saw_both;
        }
      });
  // Sent back to back (the daemon's writer sends what waits together).
  daemon.send(kFirst, "a");
  daemon.send(kNext, "b");
  ASSERT_TRUE(WaitFor([&] { return seen.size() >= 3; }));
  EXPECT_TRUE(nested_saw_both);
  std::vector<std::string> expected = {"9001:a", "9002:b", "9002:c"};

  // A stream longer than one turn takes.
  for (int i = 0; i < 700; ++i) {
    daemon.send(kNext, std::to_string(i));
    expected.push_back("9002:" + std::to_string(i));
  }
  ASSERT_TRUE(WaitFor([&] { return seen.size() >= expected.size(); }));
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(other_thread);
}

}  // namespace

namespace {

// Runs every dialog in its real modal loop, as the panel does, with the
// panel's durations cut by 50 (a keep-alive every 100 ms); counts how deep
// the loops stack.
class LoopPrompt : public CPrompt_Default {
 public:
  int run(PromptKind kind, QDialog* dlg, const QString& text) override {
    deepest = std::max(deepest, ++depth);
    const int result = CPrompt_Default::run(kind, dlg, text);
    --depth;
    return result;
  }
  int timer_ms(int ms) const override { return std::max(1, ms / 50); }
  int depth = 0;
  int deepest = 0;
};

// Ends the modal dialog on top: a question with No, any other dialog with
// its acceptance (the password keyboard sends what it holds).
void CloseTopModal() {
  QWidget* modal = QApplication::activeModalWidget();
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    box->done(QMessageBox::No);
  } else if (auto* dlg = qobject_cast<QDialog*>(modal)) {
    dlg->done(QDialog::Accepted);
  }
}

// A daemon that sends one message id without pause, for every id the main
// window reads (its message table) and every id its subscriptions hear:
// boxes never open inside one another's loop, the keep-alives go on, and
// the panel reads on to the message that follows the flood. Each id comes
// with the payload that makes the window act on it most (a newer version,
// a page count above the maximum, another configuration, a full disk).
TEST_F(PanelMainMessages, EveryMessageIdAtFullRateNeitherNestsBoxesNorStopsTheKeepAlives) {
  g_config.LoadQzlCfgOnConnect = 1;
  LoopPrompt loop;
  SetPrompt(&loop);
  FakeDaemon daemon;
  Show();
  Connect(daemon);
  WritePage(1, "Start", 1);
  const _eib_telegram telegram = test_support::GroupTelegram(CMD_WRITE, 1, 2, 3, 1, 1);
  std::string disk(16, '\0');
  const uint32_t minimum = 10;
  const uint32_t free_mb = 5;
  memcpy(&disk[0], &minimum, 4);
  memcpy(&disk[4], &free_mb, 4);
  const int32_t pages = 40;
  // A received file that cannot be written (a folder in its place) as on
  // a full disk, besides one that is written.
  ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_test/quarzel_dlg_7.ini"));
  const std::map<int, std::vector<std::string>> payloads = {
      {MSG_NETVAR, {std::string(reinterpret_cast<const char*>(&telegram), sizeof(telegram))}},
      {MSG_SERVER_LOG, {std::string("Zeile\n") + '\0'}},
      {MSG_FILE,
       {FileMessage("config_test/", "quarzel_dlg_1.ini", "[Global]\nCaption=Flut\n"),
        FileMessage("config_test/", "quarzel_dlg_7.ini", "x")}},
      {MSG_CONFIG_NAME, {"config_daemon/"}},
      {MSG_VERSION, {Fields({"x86", "9.9", "d", "e"}, 32)}},
      {MSG_PAGE_COUNT, {std::string(reinterpret_cast<const char*>(&pages), 4)}},
      {MSG_DISK_SPACE, {disk}},
  };
  std::vector<int> ids = CDlg_Quarzel_Main::HandledMessageIds();
  for (int id : LinkPort()->subscribed_ids()) {
    if (id != CLinkPort::kEveryMessage) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  ASSERT_GE(ids.size(), 14u);

  constexpr int kMarker = 9004;
  constexpr int kFlood = 500;
  bool marker_seen = false;
  CLinkSubscription heard =
      LinkSubscribe({kMarker}, [&](int, uint32_t, const char*) { marker_seen = true; });
  const auto keep_alives = [&] {
    const std::vector<int> got = daemon.ids();
    return static_cast<size_t>(std::count(got.begin(), got.end(), MSG_KEEP_ALIVE));
  };
  // Runs in every loop: once the flood is read and the keep-alives came,
  // it closes what the flood opened.
  bool closing = false;
  size_t keep_alives_before = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!closing && marker_seen && keep_alives() >= keep_alives_before + 2) closing = true;
    if (closing) CloseTopModal();
  });
  watch.start(10);
  const int notices_refused = CPromptTurn::refused("notice");
  const int passwords_refused = CPromptTurn::refused("server password");
  const std::vector<std::string> no_payload = {std::string()};
  for (int id : ids) {
    const auto listed = payloads.find(id);
    for (const std::string& payload : listed == payloads.end() ? no_payload : listed->second) {
      SCOPED_TRACE(std::to_string(id) + ", payload of " + std::to_string(payload.size()) +
                   " bytes");
      marker_seen = false;
      closing = false;
      loop.deepest = 0;
      keep_alives_before = keep_alives();
      for (int i = 0; i < kFlood; ++i) daemon.send(id, payload);
      daemon.send(kMarker);
      ASSERT_TRUE(WaitFor(
          [&] { return closing && loop.depth == 0 && !QApplication::activeModalWidget(); }, 60000));
      // One box at a time; a notice with the question it leads to at most.
      EXPECT_LE(loop.deepest, 2);
      ASSERT_TRUE(m_client->is_connected());
    }
  }
  // The repeats were counted by the guard.
  EXPECT_GE(CPromptTurn::refused("notice") - notices_refused, 3 * kFlood);
  EXPECT_GE(CPromptTurn::refused("server password") - passwords_refused, kFlood - 1);
}

// A burst of reloads from the daemon reloads the pages once, whether the
// daemon asks for all of them or sends one page's file again and again.
TEST_F(PanelMainMessages, ABurstOfReloadsReloadsThePagesOnce) {
  g_config.LoadQzlCfgOnConnect = 1;
  FakeDaemon daemon;
  Show();
  Connect(daemon);
  WritePage(1, "Neu", 1);
  struct ShowCounter : QObject {
    int shown = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Show) ++shown;
      return false;
    }
  } progress;
  g_dlg_progress->installEventFilter(&progress);
  LogCapture log;
  constexpr int kMarker = 9005;
  bool marker_seen = false;
  CLinkSubscription heard =
      LinkSubscribe({kMarker}, [&](int, uint32_t, const char*) { marker_seen = true; });
  for (int i = 0; i < 300; ++i) daemon.send(MSG_RELOAD);
  for (int i = 0; i < 300; ++i) {
    daemon.send(MSG_FILE, FileMessage("config_test/", "quarzel_dlg_2.ini",
                                      "[Global]\nCaption=Datei " + std::to_string(i) + "\n"));
  }
  daemon.send(kMarker);
  ASSERT_TRUE(WaitFor([&] { return marker_seen; }));
  ASSERT_TRUE(Reloaded());
  EXPECT_EQ(progress.shown, 1) << "the progress of one reload of every page";
  EXPECT_EQ(m_window->page(1)->m_caption, "Neu");
  EXPECT_EQ(m_window->page(2)->m_caption, "Datei 299");
  EXPECT_LE(LogCapture::count_line("reload: quarzel_dlg_2.ini\n"), 1);
  g_dlg_progress->removeEventFilter(&progress);
}

// Another panel saves a page (or the same file comes again) while a push
// button of it is held ("hold to move or dim": the press writes 1, the
// release 0.1): the page is built anew only when the hand lets go, so the
// release still reaches the bus; a note drawn on holds its page the same way
// until it is cleared. A file the page already shows builds nothing anew.
TEST_F(PanelMainMessages, APageArrivingUnderTheHandWaitsUntilItLetsGo) {
  g_config.LoadQzlCfgOnConnect = 1;
  WriteFile("config_test/quarzel_eib_units.ini", "[Motor]\nEis_Typ=5\nAddr_Write=1:2:3\n");
  const std::string button =
      "[Control_0]\nUseIt=1\nTyp=1\nx=10\ny=10\nw=150\nh=40\nToggle=3\n"
      "StandValue=1\nStandValueOff=0.1\nEib_Unit_Name=Motor\n\n";
  const std::string note = "[Control_1]\nUseIt=1\nTyp=12\nx=10\ny=80\nw=480\nh=250\n\n";
  const std::string page = "[Global]\nCaption=Antrieb\n\n" + button + note;
  WriteFile("config_test/quarzel_dlg_1.ini", QByteArray::fromStdString(page));
  LoadConfig();
  FakeDaemon daemon;
  Show();
  Connect(daemon);
  m_window->SetPage(1);
  auto control = [this](size_t n) -> QPointer<CQFrame_Eib_Control> {
    const std::vector<CQFrame_Eib_Control*>& controls = m_window->page(1)->m_controls;
    return n < controls.size() ? controls[n] : nullptr;
  };
  auto writes = [&daemon] {
    std::vector<double> values;
    for (const ReceivedMsg& m : daemon.got()) {
      if (m.id != MSG_NETVAR || m.payload.size() != sizeof(_eib_telegram)) continue;
      _eib_telegram t;
      std::memcpy(&t, m.payload.data(), sizeof(t));
      if (t.cmd == CMD_WRITE) values.push_back(DecodeEisValue(t.eis, t.data));
    }
    return values;
  };
  auto arrive = [this](const std::string& text) {
    Msg(MSG_FILE, FileMessage("config_test/", "quarzel_dlg_1.ini", text));
    ASSERT_TRUE(m_window->reload_pending());
  };
  // A moment in which the reload would have run (its merge waits 100 ms).
  auto moment = [] { WaitFor([] { return false; }, 500); };

  QPointer<CQFrame_Eib_Control> held = control(0);
  ASSERT_TRUE(held && held->isVisible());
  const QPoint inside(20, 20);
  QTest::mousePress(held, Qt::LeftButton, Qt::NoModifier, inside);
  ASSERT_TRUE(WaitFor([&] { return writes().size() == 1; }));
  arrive("[Global]\nCaption=Antrieb neu\n\n" + button + note);
  moment();
  EXPECT_FALSE(held.isNull()) << "not built anew under the finger";
  EXPECT_EQ(m_window->page(1)->m_caption, "Antrieb");
  QTest::mouseRelease(held, Qt::LeftButton, Qt::NoModifier, inside);
  ASSERT_TRUE(WaitFor([&] { return writes().size() == 2; }));
  EXPECT_EQ(writes()[0], 1.0);
  EXPECT_NEAR(writes()[1], 0.1, 0.001) << "the release went out";
  ASSERT_TRUE(Reloaded());
  EXPECT_TRUE(WaitFor([&] { return held.isNull(); })) << "built anew once let go";
  EXPECT_EQ(m_window->page(1)->m_caption, "Antrieb neu");

  // The same file again: the page stays as it is.
  QPointer<CQFrame_Eib_Control> shown = control(0);
  arrive("[Global]\nCaption=Antrieb neu\n\n" + button + note);
  ASSERT_TRUE(Reloaded());
  moment();
  EXPECT_FALSE(shown.isNull()) << "an identical file builds nothing anew";

  // A stroke on the note, then the page arrives: the drawing is kept until
  // the note is cleared.
  auto* pad = qobject_cast<CQFrame_Eib_Control_NOTE*>(control(1).data());
  ASSERT_NE(pad, nullptr);
  ASSERT_TRUE(pad->m_canvas->isVisible());
  QTest::mousePress(pad->m_canvas, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  for (const QPoint& to : {QPoint(40, 40), QPoint(80, 60)}) {
    QMouseEvent move(QEvent::MouseMove, to, pad->m_canvas->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pad->m_canvas, &move);
  }
  QTest::mouseRelease(pad->m_canvas, Qt::LeftButton, Qt::NoModifier, QPoint(80, 60));
  const QImage drawn = pad->m_canvas->m_buffer.toImage();
  QPointer<CQFrame_Eib_Control> kept = control(1);
  arrive("[Global]\nCaption=Notiz\n\n" + button + note);
  moment();
  ASSERT_FALSE(kept.isNull()) << "the drawing is not emptied";
  EXPECT_EQ(pad->m_canvas->m_buffer.toImage(), drawn);
  QTest::mouseClick(pad->m_button_clr, Qt::LeftButton);
  ASSERT_TRUE(Reloaded());
  EXPECT_EQ(m_window->page(1)->m_caption, "Notiz");
}

}  // namespace
