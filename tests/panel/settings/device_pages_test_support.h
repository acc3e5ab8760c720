// Fixture of the device settings-page tests: a temporary base directory
// with a configuration folder, a scripted prompt, and a fake main window
// that records every message with its payload, the order of messages and
// file transfers, and the telegrams written; the page is the second tab of
// a tab widget, as in the settings container, and the global progress
// dialog exists.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config.h"
#include "controls/control_services.h"
#include "datapoints/datapoints_services.h"
#include "link_path.h"
#include "msg_ids.h"
#include "shell/base/dlg_progress.h"
#include "shell/base/main_services.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"

struct SentMsg {
  int id;
  QByteArray payload;
};

struct WrittenTelegram {
  uint8_t group[3];
  int eis;
  double value;
};

class RecordingSettingsMain : public CMainWindow_Services,
                              public CControl_Main_Services,
                              public CDatapoints_Main_Services {
 public:
  QWidget* main_widget() override { return nullptr; }
  void hide_screensaver() override {}
  void update_top_bar_buttons() override {}
  void set_page(int) override {}
  QColor global_bg_color() override { return Qt::black; }
  QColor global_font_color() override { return Qt::white; }
  void open_timer_screen(int, QObject*) override {}
  int send_link_msg(int id, uint32_t size, const void* payload) override {
    msgs.push_back({id, QByteArray(static_cast<const char*>(payload), static_cast<int>(size))});
    order.push_back(id);
    return 1;
  }
  int transfer_file(const char* name) override {
    order.push_back(MSG_FILE_PUT);
    sent_files.emplace_back(name);
    return 1;
  }
  int send_eib_write(const uint8_t* group, int eis, double value) override {
    writes.push_back({{group[0], group[1], group[2]}, eis, value});
    return 1;
  }
  // The ids of the messages sent, in order.
  std::vector<int> ids() const {
    std::vector<int> out;
    for (const SentMsg& m : msgs) out.push_back(m.id);
    return out;
  }

  std::vector<SentMsg> msgs;
  std::vector<int> order;  // message ids; MSG_FILE_PUT for a transfer
  std::vector<std::string> sent_files;
  std::vector<WrittenTelegram> writes;
};

inline QByteArray Bytes(std::initializer_list<int> bytes) {
  QByteArray out;
  for (int b : bytes) out.append(static_cast<char>(b));
  return out;
}

// A MSG_FILE payload naming file (the content is not looked at).
inline QByteArray FileMsg(const char* file, int size = FILE_HEADER_SIZE + 4) {
  QByteArray payload(FILE_HEADER_SIZE + 4, '\0');
  payload.replace(FILE_FIELD_SIZE, static_cast<int>(std::strlen(file)), file);
  return payload.left(size);
}

template <class Page>
class DevicePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    const QByteArray base = QFile::encodeName(m_dir.path()) + "/";
    std::memset(g_config.BaseDir, 0, sizeof(g_config.BaseDir));
    std::strncpy(g_config.BaseDir, base.constData(), sizeof(g_config.BaseDir) - 1);
    ASSERT_TRUE(g_config.SetPathConfig("config_default/"));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_default"));
    SetPrompt(&m_prompt);
    SetMainServices(&m_rec);
    SetControlMainServices(&m_rec);
    SetDatapointsMainServices(&m_rec);
    m_progress = std::make_unique<QDlg_Progress>();
    g_dlg_progress = m_progress.get();
    m_page = new Page(&m_tabs);
    m_tabs.addTab(new QWidget, "Online");
    m_tabs.addTab(m_page, "Page");
  }
  void TearDown() override {
    g_dlg_progress = nullptr;
    SetDatapointsMainServices(nullptr);
    SetControlMainServices(nullptr);
    SetMainServices(nullptr);
    SetPrompt(nullptr);
  }

  QByteArray ReadConfig(const char* name) const {
    QFile file(m_dir.path() + "/config_default/" + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void ShowPage() {
    m_tabs.setCurrentIndex(1);
    m_tabs.show();
    ASSERT_TRUE(m_page->isVisible());
  }
  void OtherTabAndBack() {
    m_tabs.setCurrentIndex(0);
    m_tabs.setCurrentIndex(1);
  }
  // A daemon-side configuration object reading the panel's folder.
  void DaemonConfig(CConfig& daemon) {
    std::memcpy(daemon.BaseDir, g_config.BaseDir, sizeof(daemon.BaseDir));
    daemon.SetPathConfig(g_config.PathConfig);
  }
  void SelectCell(QTableWidget* table, int row, int column) {
    if (table->item(row, column) == nullptr) table->setItem(row, column, new QTableWidgetItem);
    table->setCurrentCell(row, column);
  }
  void Msg(int id, const QByteArray& payload) {
    m_page->OnSvrMsg(id, static_cast<unsigned>(payload.size()), payload.constData());
  }

  QTemporaryDir m_dir;
  CPrompt_Scripted m_prompt;
  RecordingSettingsMain m_rec;
  std::unique_ptr<QDlg_Progress> m_progress;
  QTabWidget m_tabs;
  Page* m_page = nullptr;
};
