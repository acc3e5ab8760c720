// The camera picture and its snapshots against an HTTP server on 127.0.0.1
// started by the test: the request's port, path and query, the missing URL
// and port, the switch to the other address after a refused connection
// (never after a cancelled one), the camera's own 401, file mode, and the
// snapshot ring with its sizes, shift and recovery.
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest/QTest>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "controls/control_cam.h"
#include "controls/control_cam_snapshot.h"
#include "visu/qframe_eib_control_container.h"
#include "visu/new_control_defaults.h"
#include "visu/qframe_eib_control_pushbutton.h"
#include "controls_test_support.h"
#include "http_test_server.h"
#include "ini_file.h"
#include "shell/base/panel_globals.h"
#include "test_support/ports.h"
#include "test_support/wait.h"

namespace {

QByteArray Png(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class PanelControlCam : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // No image folder, as in the configuration shipped: the first
    // snapshot makes it.
    g_server_is_local = true;
    HttpTestServer::Reply picture;
    picture.type = "image/png";
    picture.body = Png(640, 480);
    m_server.set("/cam.png", picture);
  }
  void TearDown() override {
    g_server_is_local = false;
    ControlTest::TearDown();
  }
  QString Folder() const { return base_path("config_default/bg_dlg/"); }
  _eib_control CamRecord(const QString& url, const QString& port) {
    _eib_control c = Record(26, 0, 0, 320, 240);
    CopyText(c.Name, sizeof(c.Name), "Kamera");
    c.Param_Float[0] = 1;
    CopyText(c.Param_Str[2], sizeof(c.Param_Str[2]), port.toLatin1().constData());
    CopyText(c.Param_Str[4], sizeof(c.Param_Str[4]), url.toLatin1().constData());
    SetUnit(c, 0, "ausloeser", 1, 1, 2, 3);
    return c;
  }
  // File mode on a yellow 50 x 40 picture, refreshed every interval seconds.
  _eib_control FileRecord(double interval) {
    QImage image(50, 40, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    EXPECT_TRUE(image.save(base_path("bild.png")));
    _eib_control c = CamRecord(base_path("bild.png"), "");
    c.Param_Float[3] = 1;
    c.Param_Float[0] = interval;
    return c;
  }
  QString Port() const { return QString::number(m_server.port()); }
  // Ticks until the fetch that the show armed has started.
  static void TickToFetch(CQFrame_Eib_Control_CAM* cam) {
    for (int i = 0; i < 10 && cam->m_refresh_countdown > 0; ++i) cam->on_timer();
  }
  // Waits until the transfer has ended (the interval is armed again).
  static bool Fetched(CQFrame_Eib_Control_CAM* cam) {
    return QTest::qWaitFor([cam] { return cam->m_refresh_countdown > 0; }, test_support::kWaitMs);
  }
  static QSize Shown(CQFrame_Eib_Control_CAM* cam) {
    return cam->m_label_picture->pixmap(Qt::ReturnByValue).size();
  }

  HttpTestServer m_server;
};

TEST_F(PanelControlCam, FactoryBuildsItForType26) {
  std::unique_ptr<CQFrame_Eib_Control> control(PanelControlClasses().create(26, &m_canvas));
  EXPECT_NE(dynamic_cast<CQFrame_Eib_Control_CAM*>(control.get()), nullptr);
}

TEST_F(PanelControlCam, RequestsPathAndQueryOnThePortOfTheRecord) {
  auto* cam =
      Make<CQFrame_Eib_Control_CAM>(CamRecord("http://127.0.0.1:8080/cam.png?res=hi&x=1", Port()));
  EXPECT_EQ(cam->m_refresh_countdown, 1000) << "the first fetch follows the show";
  TickToFetch(cam);
  ASSERT_TRUE(Fetched(cam));
  ASSERT_EQ(m_server.targets.size(), 1);
  EXPECT_EQ(m_server.targets[0], "/cam.png?res=hi&x=1");
  EXPECT_EQ(Shown(cam), QSize(640, 480));
  EXPECT_EQ(cam->m_refresh_countdown, 1000);
  EXPECT_TRUE(cam->m_use_internal);
  EXPECT_EQ(cam->m_label_title->text(), "http://127.0.0.1:8080/cam.png?res=hi&x=1");
}

TEST_F(PanelControlCam, NoUrlOrNoPortAsksNothingAndWaitsForTheNextClick) {
  auto* cam = Make<CQFrame_Eib_Control_CAM>(CamRecord("", Port()));
  TickToFetch(cam);
  EXPECT_EQ(cam->m_label_status->text(), "Keine Url!");
  EXPECT_EQ(cam->m_refresh_countdown, 0);
  for (int i = 0; i < 20; ++i) cam->on_timer();
  EXPECT_TRUE(m_server.targets.isEmpty());
  auto* no_port = Make<CQFrame_Eib_Control_CAM>(CamRecord(m_server.url("/cam.png"), ""));
  TickToFetch(no_port);
  EXPECT_EQ(no_port->m_label_status->text(), "Kein Port!");
  no_port->m_button_update->click();
  EXPECT_EQ(no_port->m_refresh_countdown, 1000);
}

TEST_F(PanelControlCam, ARefusedInternalAddressMakesTheNextFetchUseTheExternalOne) {
  _eib_control c =
      CamRecord("http://127.0.0.1/cam.png", QString::number(test_support::FreeTcpPort()));
  CopyText(c.Param_Str[3], sizeof(c.Param_Str[3]), Port().toLatin1().constData());
  CopyText(c.Param_Str[5], sizeof(c.Param_Str[5]), "http://127.0.0.1/cam.png");
  auto* cam = Make<CQFrame_Eib_Control_CAM>(c);
  TickToFetch(cam);
  ASSERT_TRUE(Fetched(cam));
  EXPECT_FALSE(cam->m_use_internal);
  EXPECT_TRUE(Shown(cam).isEmpty());
  TickToFetch(cam);
  ASSERT_TRUE(Fetched(cam));
  EXPECT_EQ(m_server.targets.size(), 1);
  EXPECT_EQ(Shown(cam), QSize(640, 480));
  EXPECT_FALSE(cam->m_use_internal) << "a good transfer stays on its address";
}

TEST_F(PanelControlCam, ACancelledRequestDoesNotSwitchTheAddress) {
  HttpTestServer::Reply slow;
  slow.type = "image/png";
  slow.body = Png(20, 10);
  slow.delay_ms = 3000;
  m_server.set("/slow.png", slow);
  auto* cam = Make<CQFrame_Eib_Control_CAM>(CamRecord("http://127.0.0.1/slow.png", Port()));
  TickToFetch(cam);
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.targets.size() == 1; }, test_support::kWaitMs));
  m_server.set("/slow.png", HttpTestServer::Reply{200, "image/png", Png(30, 10), {}, {}, 0});
  cam->fetch_picture();
  EXPECT_TRUE(cam->m_use_internal);
  ASSERT_TRUE(Fetched(cam));
  EXPECT_TRUE(cam->m_use_internal);
  EXPECT_EQ(Shown(cam), QSize(30, 10));
}

// A camera that takes the connection and then says nothing: the transfer is
// given up after the stall time like a refused one, and the next fetch asks
// the other address, whose picture then shows.
TEST_F(PanelControlCam, ACameraThatHangsIsGivenUpAndTheOtherAddressAsked) {
  const int silent = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  socklen_t len = sizeof(addr);
  ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ASSERT_EQ(listen(silent, 4), 0);  // connections wait in the queue, never answered

  _eib_control c = CamRecord("http://127.0.0.1/cam.png", QString::number(ntohs(addr.sin_port)));
  CopyText(c.Param_Str[3], sizeof(c.Param_Str[3]), Port().toLatin1().constData());
  CopyText(c.Param_Str[5], sizeof(c.Param_Str[5]), "http://127.0.0.1/cam.png");
  auto* cam = Make<CQFrame_Eib_Control_CAM>(c);
  EXPECT_EQ(cam->m_stall_timeout_ms, CQFrame_Eib_Control_CAM::STALL_TIMEOUT_MS);
  cam->m_stall_timeout_ms = 300;
  TickToFetch(cam);
  ASSERT_TRUE(Fetched(cam)) << "a silent camera ends the transfer";
  EXPECT_FALSE(cam->m_use_internal);
  EXPECT_TRUE(Shown(cam).isEmpty());
  TickToFetch(cam);
  ASSERT_TRUE(Fetched(cam));
  EXPECT_EQ(Shown(cam), QSize(640, 480));
  EXPECT_FALSE(cam->m_use_internal);
  close(silent);
}

TEST_F(PanelControlCam, TheCamerasOwn401GetsTheCredentialsOnce) {
  HttpTestServer::Reply locked;
  locked.type = "image/png";
  locked.body = Png(64, 48);
  locked.credentials = "admin:geheim";
  m_server.set("/locked.png", locked);
  _eib_control c = CamRecord("http://127.0.0.1/locked.png", Port());
  CopyText(c.Param_Str[0], sizeof(c.Param_Str[0]), "admin");
  CopyText(c.Param_Str[1], sizeof(c.Param_Str[1]), "geheim");
  auto* cam = Make<CQFrame_Eib_Control_CAM>(c);
  TickToFetch(cam);
  ASSERT_TRUE(Fetched(cam));
  EXPECT_EQ(Shown(cam), QSize(64, 48));
  ASSERT_EQ(m_server.authorizations.size(), 2);
  EXPECT_EQ(m_server.authorizations[0], "") << "no credentials before the camera asks";
  EXPECT_EQ(m_server.authorizations[1], "Basic " + QByteArray("admin:geheim").toBase64());

  // Refused credentials, and none in the record: the status line keeps the
  // camera's reason.
  const struct {
    const char* user;
    const char* password;
    int requests;
  } refused[] = {{"admin", "falsch", 2}, {"", "", 1}};
  for (const auto& k : refused) {
    SCOPED_TRACE(k.password);
    const int before = m_server.targets.size();
    CopyText(c.Param_Str[0], sizeof(c.Param_Str[0]), k.user);
    CopyText(c.Param_Str[1], sizeof(c.Param_Str[1]), k.password);
    auto* wrong = Make<CQFrame_Eib_Control_CAM>(c);
    TickToFetch(wrong);
    ASSERT_TRUE(Fetched(wrong));
    EXPECT_EQ(wrong->m_label_status->text().toStdString(), "authenticationRequired");
    EXPECT_EQ(m_server.targets.size(), before + k.requests)
        << "refused credentials are not sent again";
    EXPECT_TRUE(wrong->m_use_internal) << "the camera answered";
  }
}

// The camera's video stream entered as its address: the reply never ends.
// It is given up once it outgrows a picture, said in the status line, and
// the address stays (the camera answered).
TEST_F(PanelControlCam, AStreamInsteadOfAPictureIsGivenUpAtItsBound) {
  QTcpServer stream;
  ASSERT_TRUE(stream.listen(QHostAddress(QHostAddress::LocalHost), 0));
  QTimer feed;
  QPointer<QTcpSocket> client;
  QObject::connect(&stream, &QTcpServer::newConnection, [&] {
    client = stream.nextPendingConnection();
    client->write("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace\r\n\r\n");
    feed.start(1);
  });
  QObject::connect(&feed, &QTimer::timeout, [&] {
    if (client && client->bytesToWrite() < (1 << 20)) client->write(QByteArray(64 * 1024, 'x'));
  });
  auto* cam = Make<CQFrame_Eib_Control_CAM>(
      CamRecord("http://127.0.0.1/video.mjpg", QString::number(stream.serverPort())));
  EXPECT_EQ(cam->m_max_picture_bytes, CQFrame_Eib_Control_CAM::MAX_PICTURE_BYTES);
  cam->m_max_picture_bytes = 1 << 20;
  TickToFetch(cam);
  ASSERT_TRUE(Fetched(cam)) << "an endless reply ends the transfer";
  feed.stop();
  EXPECT_EQ(cam->m_label_status->text(), "reply too large");
  EXPECT_TRUE(cam->m_buffer.isEmpty());
  EXPECT_TRUE(Shown(cam).isEmpty());
  EXPECT_TRUE(cam->m_use_internal) << "the camera answered";
}

// A page file's interval beyond any editor's range is read as the largest
// one (1000000 s): the countdown in milliseconds still fits an int.
TEST_F(PanelControlCam, PageFileIntervalBeyondItsRangeStaysMilliseconds) {
  _eib_control stored = FileRecord(1e12);
  CIniFile page;
  page.Read(m_dir.path().toStdString() + "/", PageFileName(0));
  WriteControl(stored, page, 0);
  _eib_control c;
  ReadControl(c, page, 0, nullptr);
  auto* cam = Make<CQFrame_Eib_Control_CAM>(c);
  TickToFetch(cam);
  EXPECT_EQ(Shown(cam), QSize(50, 40));
  EXPECT_EQ(cam->m_refresh_countdown, 1000000000);
}

TEST_F(PanelControlCam, FileModeLoadsThePathOrSaysItCouldNot) {
  _eib_control c = FileRecord(2.55);
  auto* cam = Make<CQFrame_Eib_Control_CAM>(c);
  TickToFetch(cam);
  EXPECT_EQ(Shown(cam), QSize(50, 40));
  EXPECT_EQ(cam->m_refresh_countdown, 2550);
  CopyText(c.Param_Str[4], sizeof(c.Param_Str[4]), "/nicht/da.png");
  cam->set_eib_control(c);
  cam->fetch_picture();
  EXPECT_EQ(cam->m_label_status->text(), "error load pixmap");
  EXPECT_TRUE(m_server.targets.isEmpty());
}

TEST_F(PanelControlCam, IntervalAndLinesFromTheRecordEditModeStaysOffline) {
  _eib_control c = CamRecord(m_server.url("/cam.png"), Port());
  c.Param_Float[0] = 0;
  c.Param_Float[2] = 1;
  auto* cam = Make<CQFrame_Eib_Control_CAM>(c);
  EXPECT_EQ(cam->m_eib_control.Param_Float[0], 1.0);
  EXPECT_FALSE(cam->m_label_status->isVisible());
  EXPECT_FALSE(cam->m_button_update->isVisible());
  EXPECT_TRUE(cam->m_label_title->isVisible());
  EXPECT_FALSE(cam->m_button_snapshot->isVisible());
  g_config.EditMode = 1;
  auto* edit = Make<CQFrame_Eib_Control_CAM>(CamRecord(m_server.url("/cam.png"), Port()));
  EXPECT_EQ(edit->m_label_status->text(), "Edit Mode (offline)");
  edit->fetch_picture();
  QTest::qWait(50);
  EXPECT_TRUE(m_server.targets.isEmpty());
}

TEST_F(PanelControlCam, RisingTriggerTakesOneSnapshotAbout300msLater) {
  auto* cam = Make<CQFrame_Eib_Control_CAM>(CamRecord(m_server.url("/cam.png"), Port()));
  TickToFetch(cam);
  ASSERT_TRUE(Fetched(cam));
  EXPECT_EQ(cam->m_snapshot, nullptr) << "the dialog is built when first needed";
  EXPECT_EQ(cam->on_eib_telegram(Telegram(CMD_RESPONSE, 1, 2, 3, 1, 1)), 1);
  EXPECT_EQ(cam->m_snapshot_countdown, 0) << "only a WRITE triggers";
  cam->on_eib_telegram(Telegram(CMD_RESPONSE, 1, 2, 3, 1, 0));
  cam->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 1));
  cam->on_timer();
  cam->on_timer();
  EXPECT_FALSE(QFile::exists(Folder() + "Kamera_1.png"));
  cam->on_timer();
  QImage stored;
  ASSERT_TRUE(stored.load(Folder() + "Kamera_1.png"));
  EXPECT_EQ(stored.size(), QSize(500, 375));
  ASSERT_TRUE(stored.load(Folder() + "Kamera_pv_1.png"));
  EXPECT_EQ(stored.size(), QSize(200, 150));
  CQFrame_Eib_Control_CAM_Snapshot* ring = cam->m_snapshot;
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->m_current, 1);
  EXPECT_EQ(ring->m_list->count(), 1);

  cam->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 0));
  cam->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 1));
  for (int i = 0; i < 3; ++i) cam->on_timer();
  EXPECT_EQ(ring->m_current, 2);
  EXPECT_EQ(cam->m_snapshot_countdown, 0);
}

// A snapshot that cannot be stored is said, once the cameras' lock is free
// again, and takes no slot; with the ring full it drops no other snapshot.
TEST_F(PanelControlCam, ASnapshotThatCannotBeStoredIsSaidAndTakesNoSlot) {
  const QString folder_path = base_path("config_default/bg_dlg");
  ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_default"));
  ASSERT_TRUE(QFile(folder_path).open(QIODevice::WriteOnly)) << "a file where the folder goes";
  auto* cam = Make<CQFrame_Eib_Control_CAM>(CamRecord(m_server.url("/cam.png"), Port()));
  TickToFetch(cam);
  ASSERT_TRUE(Fetched(cam));
  cam->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 1));
  for (int i = 0; i < 3; ++i) cam->on_timer();
  EXPECT_EQ(Asked(PromptKind::Notice),
            std::vector<QString>{"Fehler beim Speichern der Datei:\n" + Folder() + "Kamera_1.png"});
  ASSERT_NE(cam->m_snapshot, nullptr);
  EXPECT_EQ(cam->m_snapshot->m_current, 0) << "slot 1 is still free";
  EXPECT_FALSE(cam->m_busy);

  // The folder can be made again: the next snapshot is slot 1.
  ASSERT_TRUE(QFile::remove(folder_path));
  CQFrame_Eib_Control_CAM_Snapshot* ring = cam->snapshot_dialog();
  for (int i = 0; i < 15; ++i) ring->take_snapshot();
  EXPECT_EQ(ring->m_current, 15);
  ASSERT_TRUE(QFile::exists(Folder() + "Kamera_1.png"));
  // Full: the sixteenth cannot be written (a folder in its way).
  ASSERT_TRUE(QDir().mkpath(ring->snapshot_file_name(16)));
  ring->take_snapshot();
  EXPECT_EQ(ring->m_current, 15);
  EXPECT_TRUE(QFile::exists(Folder() + "Kamera_1.png")) << "nothing shifted";
  EXPECT_FALSE(QFile::exists(Folder() + "Kamera_0.png"));
  EXPECT_EQ(ring->m_list->count(), 15);
}

// The page's tick reaches the camera only while a fetch or a snapshot is
// due: without an address it rests after its first try; a click or a
// rising trigger wakes it; hidden, a due refresh waits for the show.
TEST_F(PanelControlCam, ThePageTickReachesItOnlyWhileAFetchOrASnapshotIsDue) {
  CQFrame_Eib_Control_Container page(nullptr, 0);
  page.hide_page();
  page.resize(800, 480);
  page.m_controls_loaded = true;
  page.show();
  auto* cam = static_cast<CQFrame_Eib_Control_CAM*>(page.create_control(CamRecord("", Port())));
  for (int i = 0; i < 12; ++i) page.on_timer();
  EXPECT_EQ(cam->m_label_status->text(), "Keine Url!");
  EXPECT_TRUE(cam->m_tick_resting) << "nothing to do until the next click";
  EXPECT_FALSE(page.tick_wanted());

  cam->m_button_update->click();
  EXPECT_TRUE(page.tick_wanted());
  page.on_timer();
  EXPECT_EQ(cam->m_refresh_countdown, 900) << "the tick reaches it again";
  page.hide_page();
  page.on_timer();
  EXPECT_TRUE(cam->m_tick_resting) << "hidden, the refresh waits for the show";
  EXPECT_EQ(cam->m_refresh_countdown, 900);

  cam->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 1));
  EXPECT_TRUE(page.tick_wanted()) << "a rising trigger's snapshot";
  for (int i = 0; i < 3; ++i) page.on_timer();
  EXPECT_EQ(cam->m_snapshot_countdown, 0);
  page.on_timer();
  EXPECT_FALSE(page.tick_wanted());
  page.show();
  EXPECT_TRUE(page.tick_wanted()) << "shown, the refresh counts down again";
}

TEST_F(PanelControlCam, TheSixteenthSnapshotShiftsTheRingAndANewDialogFindsTheNewest) {
  HttpTestServer::Reply small;
  small.type = "image/png";
  small.body = Png(320, 240);
  m_server.set("/small.png", small);
  auto* cam = Make<CQFrame_Eib_Control_CAM>(CamRecord(m_server.url("/small.png"), Port()));
  TickToFetch(cam);
  ASSERT_TRUE(Fetched(cam));
  CQFrame_Eib_Control_CAM_Snapshot* ring = cam->snapshot_dialog();
  for (int i = 0; i < 15; ++i) ring->take_snapshot();
  EXPECT_EQ(ring->m_current, 15);
  EXPECT_FALSE(QFile::exists(Folder() + "Kamera_0.png"));
  // Mark the oldest so that its way down the ring can be seen.
  QImage mark(7, 7, QImage::Format_RGB32);
  mark.fill(Qt::red);
  ASSERT_TRUE(mark.save(Folder() + "Kamera_1.png"));
  QImage stored;
  ASSERT_TRUE(stored.load(Folder() + "Kamera_15.png"));
  EXPECT_EQ(stored.size(), QSize(320, 240)) << "small pictures keep their size";
  ring->take_snapshot();
  EXPECT_EQ(ring->m_current, 15);
  EXPECT_TRUE(QFile::exists(Folder() + "Kamera_0.png"));
  EXPECT_TRUE(QFile::exists(Folder() + "Kamera_pv_0.png"));
  ASSERT_TRUE(stored.load(Folder() + "Kamera_0.png"));
  EXPECT_EQ(stored.size(), QSize(7, 7));
  EXPECT_EQ(ring->m_list->count(), 16);

  cam->set_eib_control(cam->m_eib_control);
  EXPECT_EQ(cam->snapshot_dialog()->m_current, 15);
  EXPECT_EQ(cam->findChildren<CQFrame_Eib_Control_CAM_Snapshot*>().size(), 1)
      << "the previous dialog is freed";
  EXPECT_FALSE(cam->snapshot_dialog()->m_label_display->pixmap(Qt::ReturnByValue).isNull());
}

// On a hidden page a camera builds none of its rows; first shown, it shows
// what one built on a shown page shows. A snapshot while it was never
// shown finds no picture and takes none.
TEST_F(PanelControlCam, ACameraOnAHiddenPageIsBuiltWhenFirstShown) {
  for (const double status_hidden : {0.0, 1.0}) {
    _eib_control c = CamRecord("", Port());
    CopyText(c.Caption, sizeof(c.Caption), "Einfahrt");
    c.Param_Float[2] = status_hidden;
    c.Param_Float[4] = 1;  // the snapshot button
    ExpectHiddenControlShowsWhatItMissed(c, [](CQFrame_Eib_Control* control) {
      auto* cam = static_cast<CQFrame_Eib_Control_CAM*>(control);
      if (cam->style_waiting()) {
        EXPECT_FALSE(cam->look_built());
      }
    });
  }
  CQFrame_Eib_Control_Container hidden(nullptr, 1);
  hidden.hide_page();
  hidden.m_controls_loaded = true;
  auto* cam = static_cast<CQFrame_Eib_Control_CAM*>(hidden.create_control(CamRecord("", Port())));
  ASSERT_FALSE(cam->look_built());
  cam->snapshot_dialog()->take_snapshot();
  EXPECT_EQ(cam->snapshot_dialog()->m_current, 0);
}

TEST_F(PanelControlCam, NoPictureNoSnapshotAndNamesAreNoPaths) {
  _eib_control c = CamRecord("", Port());
  CopyText(c.Name, sizeof(c.Name), "../x");
  auto* cam = Make<CQFrame_Eib_Control_CAM>(c);
  cam->snapshot_dialog()->take_snapshot();
  EXPECT_EQ(cam->snapshot_dialog()->m_current, 0);
  EXPECT_EQ(cam->snapshot_dialog()->snapshot_file_name(3), Folder() + "_._x_3.png");
  EXPECT_EQ(cam->snapshot_dialog()->preview_file_name(3), Folder() + "_._x_pv_3.png");
  CopyText(c.Name, sizeof(c.Name), "");
  cam->set_eib_control(c);
  EXPECT_EQ(cam->snapshot_dialog()->snapshot_file_name(1), Folder() + "_1.png");
  EXPECT_EQ(cam->snapshot_dialog()->preview_file_name(1), Folder() + "_pv_1.png");
  // Blanks and umlauts stay, as in the control's name.
  CopyText(c.Name, sizeof(c.Name), "Haust\xfcr Kamera");
  cam->set_eib_control(c);
  EXPECT_EQ(cam->snapshot_dialog()->snapshot_file_name(2),
            Folder() + QString::fromUtf8("Haustür Kamera_2.png"));
  EXPECT_EQ(cam->snapshot_dialog()->preview_file_name(2),
            Folder() + QString::fromUtf8("Haustür Kamera_pv_2.png"));
}

}  // namespace

namespace {

// A camera at a new camera's size: after a picture came, its status line
// shows the end of the received and total bytes, elided at its start, and
// its tooltip the whole line.
TEST_F(PanelControlCam, TheStatusLineKeepsItsCountsInViewAtTheNewSize) {
  _eib_control fresh;
  FillNewControlRecord(fresh, CONTROL_TYP_CAM, 0, 0, QTime(12, 0), 0xFFFFFF);
  _eib_control c = CamRecord(m_server.url("/cam.png"), Port());
  c.w = fresh.w;
  c.h = fresh.h;
  auto* cam = Make<CQFrame_Eib_Control_CAM>(c);
  TickToFetch(cam);
  ASSERT_TRUE(Fetched(cam));
  auto* status = dynamic_cast<CQFrame_Eib_Control_CAM_Status*>(cam->m_label_status);
  ASSERT_NE(status, nullptr);
  const QString bytes = QString::number(Png(640, 480).size());
  const QString whole = QStringLiteral("dataReadProgress %1/%1").arg(bytes);
  EXPECT_EQ(status->text(), whole);
  cam->grab();  // drawn
  const QString shown = status->shown_text();
  EXPECT_NE(shown, whole) << "the new camera is narrower than the line";
  // The line's end, the counts, is what stays.
  ASSERT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(whole.endsWith(shown.mid(1))) << shown.toStdString();
  EXPECT_GE(shown.size(), 4) << shown.toStdString();
  EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), status->contentsRect().width());
  EXPECT_EQ(status->toolTip(), whole);
}

}  // namespace
