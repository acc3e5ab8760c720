// The data-logger page against the real quarzel_daemon: the daemon's
// logger loads a quarzel.log of one day with 2500 records, the page asks
// for them over the message link and draws them; cancelling and deleting
// the log reach the daemon. The page's link is a real client on 127.0.0.1
// whose messages the test hands to the page in the GUI thread, as the main
// window does.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

#include "msg_ids.h"
#include "network_client.h"
#include "panel/daemon_process.h"
#include "panel/logging/log_test_support.h"
#include "shell/base/panel_globals.h"
#include "test_support/log_capture.h"

namespace {

// At one record every 30 seconds the last one falls at 20:49:30, so the log stays within one day.
// The number is no multiple of 1000, which makes the last transfer block a short one.
constexpr int kRecords = 2500;
// Bytes per text field in the MSG_VERSION payload; the version is taken from the second field, at
// offset 32.
constexpr int kVersionField = 32;
constexpr double kPi = 3.14159265358979;

// A day of a temperature, a heating power and a light switch.
std::vector<_log_record> Day(int64_t midnight) {
  // The three channels take turns, so each gets a record every 90 seconds. Index 0 and index 2499
  // both belong to the temperature, which gives it 834 records and the other two 833 each.
  std::vector<_log_record> records;
  for (int i = 0; i < kRecords; ++i) {
    const int64_t t = midnight + i * 30;
    const double hours = i * 30 / 3600.0;
    switch (i % 3) {
      case 0:
        records.push_back(LogRec(2, 0, 1, 20 + 3 * std::sin(hours / 24 * 2 * kPi), t));
        break;
      case 1:
        // 4 between 6 and 18 o'clock, otherwise a slow rise, for example 12 + 20 / 4 = 17 at
        // 20:00.
        records.push_back(LogRec(2, 0, 2, hours < 6 || hours > 18 ? 12 + hours / 4 : 4, t));
        break;
      default:
        // The integer division makes the level change every 150 records, which is every 75
        // minutes: 0 for i below 150, 1 from 150 to 299, then 0 again.
        records.push_back(LogRec(1, 2, 3, (i / 150) % 2, t));
        break;
    }
  }
  return records;
}

// Messages take two steps here. The client's handler only puts them into m_inbox under m_lock;
// Until() takes them out in the test's thread and passes them to the page. What the page sends
// goes through m_link, which notes it and forwards it to the client.
class LogDaemon : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    // The port is chosen first because the daemon and the client both need it.
    m_port = test_support::FreeTcpPort();
    m_daemon = std::make_unique<DaemonProcess>(m_port);
    ASSERT_TRUE(m_daemon->WriteFile(
        "config_test/quarzel_eib_units.ini",
        "[Licht]\nEis_Typ=1\nAddr_Write=1:2:3\n\n[Temp]\nEis_Typ=9\nAddr_Write=2:0:1\n\n"
        "[Leistung]\nEis_Typ=9\nAddr_Write=2:0:2\n"));
    ASSERT_TRUE(m_daemon->WriteFile("config_test/quarzel_logging.ini",
                                    "[Global]\nMaxTabs=3\n\n[LogWindow_0]\nEibUnitName_0=Licht\n"
                                    "EibUnitName_1=Temp\nEibUnitName_2=Leistung\n"));
    const QDate today = QDate(2026, 3, 15);
    // The date is that of the fixture's clock, so that LOG_RANGE_TODAY on the page covers these
    // records. Midnight is local time, as on the page.
    const std::vector<_log_record> day = Day(QDateTime(today, QTime(0, 0)).toSecsSinceEpoch());
    // One buffer for the whole file: record i is written at byte i * LOG_RECORD_SIZE.
    QByteArray bytes(static_cast<int>(day.size() * LOG_RECORD_SIZE), '\0');
    for (size_t i = 0; i < day.size(); ++i)
      LogRecordToBytes(day[i], reinterpret_cast<uint8_t*>(bytes.data() + i * LOG_RECORD_SIZE));
    // The log has to be in place before Start, because the daemon loads it from there.
    ASSERT_TRUE(m_daemon->WriteFile("config_test/quarzel.log", bytes));
    ASSERT_TRUE(m_daemon->Start("config_test")) << m_daemon->Output().toStdString();

    // The panel's channels: tab 0 as the daemon's, with colours and a
    // stepped switch.
    SetChannel(0, 0, "Temp", "Temperatur");
    SetChannel(0, 1, "Leistung", "Heizleistung");
    SetChannel(0, 2, "Licht", "Licht");
    SetChannel(0, 3, "", "");
    NetworkClientHandlers handlers;
    // The logon starts as soon as the connection stands; the answer to it is dealt with in
    // Until().
    handlers.network_client_connected = [this](int) {
      const char password[64] = {};
      m_client.send_msg(MSG_PASSWORD, sizeof(password), password);
    };
    // The payload is binary and may hold zero bytes, so it is copied by its length. The page is
    // not touched here, only the queue.
    handlers.network_client_received = [this](int id, uint32_t size, const char* payload) {
      std::lock_guard<std::mutex> lock(m_lock);
      m_inbox.push_back({id, std::string(payload, size)});
    };
    m_client.set_handlers(handlers);
    m_client.set_reconnect_interval_ms(50);
    m_client.set_server("127.0.0.1", m_port);
    // The page's requests leave through the recording link, so a test can check them in m_link and
    // still get real answers.
    m_link.forward = [this](int id, uint32_t size, const void* payload) {
      m_client.send_msg(id, size, payload);
    };
    m_client.start();
    // The fixture has cleared the version, so a text here means that connection, logon and version
    // request have all gone through. No page exists yet at this point, so nothing is dispatched to
    // one.
    ASSERT_TRUE(Until([] { return !g_server_version.isEmpty(); }))
        << m_daemon->Output().toStdString();
    EXPECT_EQ(g_server_version, "4.251");
  }
  void TearDown() override {
    // The client goes first, so that nothing more is received for the inbox while the rest is
    // taken down. The forward function holds this object and is dropped before the base class
    // removes the page.
    m_client.close();
    m_link.forward = nullptr;
    m_daemon.reset();
    LogTest::TearDown();
  }

  // Hands the received messages to the page (and notes the version), as
  // the main window does, until done() holds.
  bool Until(const std::function<bool()>& done) {
    return test_support::wait_until([&] {
      std::deque<std::pair<int, std::string>> batch;
      {
        std::lock_guard<std::mutex> lock(m_lock);
        // Only the swap happens under the lock. The page handles the messages without it, so the
        // client can go on queueing meanwhile.
        batch.swap(m_inbox);
      }
      for (const auto& [id, payload] : batch) {
        // Noted before the dispatch, but done() is asked only after the whole batch. When a test
        // sees an id, the page has therefore already handled that message.
        m_received.push_back(id);
        if (id == MSG_PASSWORD_OK) {
          m_client.logon_succeeded();
          m_client.send_cmd(MSG_VERSION_GET);
        }
        // Both fields, 64 bytes, must be there before the second one is read.
        if (id == MSG_VERSION && payload.size() >= 2 * kVersionField)
          g_server_version = QString::fromLatin1(payload.c_str() + kVersionField);
        if (m_page) {
          m_link.dispatch(id, static_cast<uint32_t>(payload.size()), payload.data());
          // Read directly after the page has handled the block, so each entry is the progress that
          // this very block has led to.
          if (id == MSG_LOG_TRANSVER_BLOCK) m_block_progress.push_back(g_dlg_progress->value());
          if (id == MSG_LOG_TRANSVER_BLOCK && m_cancel_after_block) {
            // Reset before the click, so that later blocks do not press the button again.
            m_cancel_after_block = false;
            g_dlg_progress->cancel_button()->click();
          }
        }
      }
      // Lets Qt deliver timers, paint requests and queued signals, which would otherwise wait
      // while the test polls.
      QApplication::processEvents();
      return done();
    });
  }
  // Looks through everything received since SetUp; the list is never emptied, so an id that came
  // once counts for the rest of the test.
  bool Received(int id) const {
    return std::find(m_received.begin(), m_received.end(), id) != m_received.end();
  }

  int m_port = 0;
  std::unique_ptr<DaemonProcess> m_daemon;
  CNetwork_Client m_client;
  std::mutex m_lock;
  std::deque<std::pair<int, std::string>> m_inbox;
  std::vector<int> m_received;
  std::vector<int> m_block_progress;
  bool m_cancel_after_block = false;
};

TEST_F(LogDaemon, TodayComesInBlocksAndIsDrawn) {
  test_support::LogCapture log;
  Page()->UpdateOnline(LOG_RANGE_TODAY);
  ASSERT_EQ(m_link.ids.back(), MSG_LOG_TRANSVER_BLOCKS);
  EXPECT_EQ(m_link.payloads.back().size(), 16u);
  ASSERT_TRUE(Until([&] { return Received(MSG_LOG_TRANSVER_STOP); }))
      << m_daemon->Output().toStdString();
  EXPECT_EQ(Page()->m_records.size(), static_cast<size_t>(kRecords));
  // The daemon sends 1000 records per block, and the remaining 500 come in the third.
  EXPECT_EQ(m_block_progress, (std::vector<int>{1000, 2000, 2500}));
  EXPECT_TRUE(log.contains("count: 2500\n"));
  EXPECT_FALSE(g_dlg_progress->isVisible());
  EXPECT_EQ(Page()->m_points[0][0].size(), 834u);
  // The 833 switch records give a point each, and every change of level adds one more.
  EXPECT_GT(Page()->m_points[0][2].size(), 833u) << "the switch draws step points";

  // The picture a reviewer looks at: the day's chart on the page.
  Page()->resize(1024, 600);
  Page()->slot_tab_widget_currentChanged(0);
  QApplication::processEvents();
  const QString shot = QDir::current().absoluteFilePath("log_page_day.png");  // the test's folder
  EXPECT_TRUE(Page()->grab().save(shot, "PNG")) << shot.toStdString();
}

TEST_F(LogDaemon, CancelSendsOneCancelAndDrawsWhatArrived) {
  Page();
  m_cancel_after_block = true;
  Page()->UpdateOnline(LOG_RANGE_ALL);
  ASSERT_TRUE(Until([&] { return Received(MSG_LOG_TRANSVER_STOP); }));
  EXPECT_EQ(m_link.count(MSG_LOG_TRANSVER_CANCEL), 1);
  ASSERT_FALSE(Page()->m_records.empty());
  // How many blocks still arrive after the cancel depends on timing, so only the upper bound is
  // fixed.
  EXPECT_LE(Page()->m_records.size(), static_cast<size_t>(kRecords));
  size_t temperatures = 0;
  // Each comparison adds 0 or 1, so this counts the records for 2/0/1, which channel 0 of tab 0
  // draws with one point each.
  for (const _log_record& r : Page()->m_records) temperatures += r.dest[2] == 1 && r.dest[0] == 2;
  EXPECT_EQ(Page()->m_points[0][0].size(), temperatures) << "what arrived is drawn";
}

TEST_F(LogDaemon, DeletingTheLogEmptiesItInTheDaemon) {
  // This is the panel's own log; the daemon keeps a second one in its own folder. Deleting has to
  // reach both.
  WriteRecords(ConfigFile("quarzel.log"), {LogRec(2, 0, 1, 4, 100)});
  Page();
  m_prompt.push(QMessageBox::Yes);
  Page()->m_options->slot_delete_log();
  EXPECT_FALSE(QFile::exists(ConfigFile("quarzel.log")));
  EXPECT_EQ(m_link.ids.back(), MSG_LOG_CLEAR);
  // The daemon answers with the same id, so after this wait the clear request has been handled and
  // the next request meets the emptied log.
  ASSERT_TRUE(Until([&] { return Received(MSG_LOG_CLEAR); })) << m_daemon->Output().toStdString();
  Page()->UpdateOnline(LOG_RANGE_ALL);
  ASSERT_TRUE(Until([&] { return Received(MSG_LOG_TRANSVER_STOP); }));
  EXPECT_TRUE(Page()->m_records.empty());
  QFile daemon_log(m_daemon->Path("config_test/quarzel.log"));
  EXPECT_EQ(daemon_log.size(), 0);
}

// A ring-buffer file too big for one message: the installer is told on
// screen which file did not come, once all log files were sent.
TEST_F(LogDaemon, AFileTooBigToFetchIsNamedOnScreen) {
  const QString big = QStringLiteral("2026_03_14_00_00_00.cbuf.log");
  // Dividing and multiplying again rounds the size down to whole records.
  QByteArray records(static_cast<int>(5280000 / LOG_RECORD_SIZE * LOG_RECORD_SIZE), '\0');
  ASSERT_TRUE(m_daemon->WriteFile("config_test/" + big, records));
  Page()->UpdateOnline(LOG_RANGE_SERVER_FILES);
  ASSERT_EQ(m_link.ids.back(), MSG_LOG_FILES_GET);
  ASSERT_TRUE(Until([&] { return Received(MSG_LOG_FILES_DONE); }))
      << m_daemon->Output().toStdString();
  EXPECT_TRUE(Received(MSG_FILE)) << "quarzel.log still comes";
  QStringList notices;
  // The prompt keeps a record of everything it was asked, so the notices are picked out by their
  // kind.
  for (const PromptRecord& r : m_prompt.asked())
    if (r.kind == PromptKind::Notice) notices << r.text;
  ASSERT_EQ(notices.size(), 1) << notices.join("|").toStdString();
  EXPECT_TRUE(notices[0].contains(big)) << notices[0].toStdString();
  EXPECT_FALSE(notices[0].contains("quarzel.log\n")) << notices[0].toStdString();
}

}  // namespace
