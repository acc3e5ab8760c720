// Fixture of the settings-page tests: a temporary base directory with a
// configuration folder, a scripted prompt, and a fake main window that
// records the messages and file transfers the pages send.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWidget>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config.h"
#include "controls/control_services.h"
#include "link_path.h"
#include "settings/settings_main_services.h"
#include "shell/base/main_services.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "test_support/config_dir.h"

class FakeSettingsMain : public CMainWindow_Services,
                         public CControl_Main_Services,
                         public CSettings_Main_Services,
                         public CLinkPort {
 public:
  QWidget* main_widget() override { return window; }
  void hide_screensaver() override {}
  void update_top_bar_buttons() override { ++top_bar_updates; }
  void set_page(int) override {}
  QColor global_bg_color() override { return Qt::black; }
  QColor global_font_color() override { return Qt::white; }
  void open_timer_screen(int, QObject*) override {}
  int send_file(const char* name) override {
    if (refused_files.count(name)) return 0;
    sent_files.emplace_back(name);
    sent_order.push_back(std::string("file ") + name);
    return 1;
  }
  int send(int id, uint32_t size, const void* payload) override {
    if (!connected) return 0;  // a link that is down sends nothing
    sent_ids.push_back(id);
    sent_order.push_back("msg " + std::to_string(id));
    sent_msgs.emplace_back(id, std::string(static_cast<const char*>(payload), payload ? size : 0));
    return 1;
  }
  void set_user_switch_countdown(int seconds) override { user_countdown = seconds; }
  bool link_connected() override { return connected; }
  void relink() override {
    ++relinks;
    sent_order.push_back("relink");
  }
  void update_link_password() override { ++password_updates; }

  QWidget* window = nullptr;
  int top_bar_updates = 0;
  std::vector<std::string> sent_files;
  std::set<std::string> refused_files;  // send_file fails for these
  std::vector<int> sent_ids;
  std::vector<std::pair<int, std::string>> sent_msgs;
  // Messages ("msg <id>"), transfers ("file <name>") and relinks, in order.
  std::vector<std::string> sent_order;
  int user_countdown = -1;
  bool connected = true;
  int relinks = 0;
  int password_updates = 0;
};

// A MSG_FILE payload naming file (the content is not looked at).
inline QByteArray FileMsg(const char* file, int size = FILE_HEADER_SIZE + 4) {
  QByteArray payload(FILE_HEADER_SIZE + 4, '\0');
  payload.replace(FILE_FIELD_SIZE, static_cast<int>(std::strlen(file)), file);
  return payload.left(size);
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_TRUE(test_support::UseConfigDir(g_config, m_dir.path()));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_default"));
    g_stored_settings = StoredSettings();
    SetPrompt(&m_prompt);
    SetMainServices(&m_main);
    SetControlMainServices(&m_main);
    SetSettingsMainServices(&m_main);
    SetLinkPort(&m_main);
  }
  void TearDown() override {
    SetLinkPort(nullptr);
    SetSettingsMainServices(nullptr);
    SetControlMainServices(nullptr);
    SetMainServices(nullptr);
    SetPrompt(nullptr);
    delete g_msgbox;
    g_msgbox = nullptr;
  }

  QString ConfigPath(const char* name) const {
    return m_dir.path() + "/config_default/" + QString::fromLatin1(name);
  }
  void WriteConfig(const char* name, const QByteArray& text) {
    QFile file(ConfigPath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  QByteArray ReadConfig(const char* name) const {
    QFile file(ConfigPath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Notices and questions the prompt was asked, in order.
  std::vector<QString> Asked() const {
    std::vector<QString> out;
    for (const PromptRecord& r : m_prompt.asked()) out.push_back(r.text);
    return out;
  }

  QTemporaryDir m_dir;
  CPrompt_Scripted m_prompt;
  FakeSettingsMain m_main;
};

// A settings page as the second tab of a tab widget, as in the settings
// container (the first tab stands for the Online page).
template <class Page>
class PageTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    AddPage();
  }
  void TearDown() override {
    DeletePage();
    SettingsTest::TearDown();
  }
  void AddPage() {
    m_page = new Page(&m_tabs);
    m_tabs.addTab(new QWidget, "Online");
    m_tabs.addTab(m_page, "Page");
  }
  // The page goes before the services it may reach.
  void DeletePage() {
    delete m_page;
    m_page = nullptr;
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
  void SelectCell(QTableWidget* table, int row, int column = 0) {
    if (table->item(row, column) == nullptr) table->setItem(row, column, new QTableWidgetItem);
    table->setCurrentCell(row, column);
  }

  QTabWidget m_tabs;
  Page* m_page = nullptr;
};
