// Shared fixture of the data-logger tests: the visualisation fixture (a
// scripted prompt, a temporary base directory), a global progress dialog, a
// link that records what the page sends, a main window that records file
// transfers, a logging configuration with a few channels and a shown page.
#pragma once

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QDateTime>
#include <QDir>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "controls/control_services.h"
#include "shell/base/link_port.h"
#include "log_record.h"
#include "logging/log_page.h"
#include "panel/visu/visu_test_support.h"
#include "shell/base/dlg_progress.h"
#include "test_support/units.h"
#include "shell/base/panel_globals.h"
#include "shell/base/shell_globals.h"
#include "logging/log_options.h"

// Serves as message link and as main window services at once, so one object shows everything that
// leaves the page. Entry n of ids and entry n of payloads belong to the same message.
class FakeLogLink : public CLinkPort, public CControl_Main_Services {
 public:
  int send(int id, uint32_t size, const void* payload) override {
    ids.push_back(id);
    // The bytes are copied by length, since the sender's buffer need not outlive the call and may
    // contain zeros.
    payloads.emplace_back(static_cast<const char*>(payload), size);
    // Noted first, then passed on, so the lists are complete even if forwarding leads to further
    // sends.
    if (forward) forward(id, size, payload);
    return 1;
  }
  void open_timer_screen(int, QObject*) override {}
  int send_file(const char* name) override {
    transfers.push_back(name);
    return 1;
  }
  int count(int id) const {
    int n = 0;
    for (int i : ids) n += i == id ? 1 : 0;
    return n;
  }

  std::vector<int> ids;
  std::vector<std::string> payloads;
  std::vector<std::string> transfers;
  // Empty unless a test sets it, and then messages are only recorded. Whoever sets it has to clear
  // it before the objects it uses are gone.
  std::function<void(int, uint32_t, const void*)> forward;
};

// a, b and c form the group address, so LogRec(2, 0, 1, ...) matches the unit "Temp". The sender
// is fixed at 1.1.7 for all records.
inline _log_record LogRec(uint8_t a, uint8_t b, uint8_t c, double value, int64_t time) {
  _log_record r;
  r.dest[0] = a;
  r.dest[1] = b;
  r.dest[2] = c;
  r.src[0] = 1;
  r.src[1] = 1;
  r.src[2] = 7;
  r.cmd = 2;
  r.value = value;
  r.time = time;
  return r;
}

// Sets up the globals the page works with and takes them down again. The page itself is built only
// when a test first calls Page(), so a test can still change the configuration before that.
class LogTest : public VisuTest {
 protected:
  void SetUp() override {
    VisuTest::SetUp();
    // With the clock fixed at noon on 15 March 2026, "today" and the ranges counted from it are
    // the same on every run.
    SetClock(&m_clock);
    m_clock.set_local(2026, 3, 15, 12, 0, 0);
    m_progress = std::make_unique<QDlg_Progress>();
    g_dlg_progress = m_progress.get();
    SetLinkPort(&m_link);
    SetControlMainServices(&m_link);
    g_config.User = 0;
    g_server_is_local = false;
    g_server_version.clear();
    g_config.m_system_config.ScreenHeight = 768;
    g_config.m_system_config.ScreenWidth = 1024;
    ASSERT_TRUE(QDir().mkpath(base_path("config_default")));
    g_config.EibUnits().Replace({test_support::Unit("Licht", 1, 2, 3, 1),
                                 test_support::Unit("Temp", 2, 0, 1, 9),
                                 test_support::Unit("Leistung", 2, 0, 2, 9)});
    // Replaces whatever an earlier test left in the global configuration. It has to come before
    // the SetChannel calls, which it would otherwise undo.
    ReadLogging(g_config.BaseDir, g_config.PathConfig, Cfg());
    Cfg().MaxTabs = 3;
    SetChannel(0, 0, "Licht", "Licht an");
    SetChannel(0, 1, "Licht", "Licht inv");
    // The same unit as channel 0, so one record shows the plain and the inverted curve side by
    // side.
    Cfg().channels[0][1].Invert = 1;
    SetChannel(0, 2, "Temp", "Temperatur");
    SetChannel(1, 0, "Temp", "Temp 2");
    SetChannel(2, 0, "Leistung", "Leistung");
  }
  void TearDown() override {
    // The page goes first, while the link, the progress dialog and the clock it uses are still in
    // place.
    m_page.reset();
    g_config.EibUnits().Clear();
    ReadLogging(g_config.BaseDir, g_config.PathConfig, Cfg());
    g_server_version.clear();
    g_server_is_local = false;
    g_config.User = 0;
    SetLinkPort(nullptr);
    SetControlMainServices(nullptr);
    // The global pointer is cleared before the dialog it points to is destroyed.
    g_dlg_progress = nullptr;
    m_progress.reset();
    SetClock(nullptr);
    VisuTest::TearDown();
  }

  static _logging_config& Cfg() { return g_config.m_logging_config; }
  // strncpy fills the rest of the copied range with zeros, so a shorter name leaves nothing of a
  // longer one. The last byte of each field is not written and has to be zero already.
  static void SetChannel(int tab, int ch, const char* unit, const char* caption) {
    std::strncpy(Cfg().channels[tab][ch].EibUnitName, unit, LOG_TEXT_SIZE - 1);
    std::strncpy(Cfg().channels[tab][ch].Caption, caption, LOG_TEXT_SIZE - 1);
  }

  // The page, built now and shown.
  CQFrame_Log* Page() {
    // Built once per test; later calls give the same page and do not show it again.
    if (!m_page) {
      m_page = std::make_unique<CQFrame_Log>(nullptr);
      m_page->resize(1024, 700);
      m_page->ShowDlg();
    }
    return m_page.get();
  }
  QString ConfigFile(const char* name) const { return base_path("config_default/") + name; }
  void WriteRecords(const QString& path, const std::vector<_log_record>& records) {
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(WriteRecordFile(QFile::encodeName(path).toStdString(), records));
  }
  // Local seconds of a date and time.
  static int64_t Local(int y, int mo, int d, int h, int mi, int s) {
    // Uses the machine's time zone, as the page does, so the expected times hold in any zone.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toSecsSinceEpoch();
  }

  CManualClock m_clock;
  std::unique_ptr<QDlg_Progress> m_progress;
  FakeLogLink m_link;
  std::unique_ptr<CQFrame_Log> m_page;
};
