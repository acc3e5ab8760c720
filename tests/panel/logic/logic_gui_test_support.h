// Fixture of the logic editor and script page tests: the visualisation
// fixture (scripted prompt, temporary base directory), a main window fake
// that records the messages and file transfers the pages send in one list,
// log capture and helpers to write a logic file and build the editor.
#pragma once

#include <QDir>
#include <QByteArray>
#include <QFile>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controls/control_services.h"
#include "logic/logic_gui_page.h"
#include "panel/file_ask_record.h"
#include "shell/base/link_port.h"
#include "msg_ids.h"
#include "panel/visu/visu_test_support.h"
#include "test_support/log_capture.h"

// A MSG_FILE payload naming the file.
inline QByteArray FileMessage(const char* name) {
  QByteArray payload(128, '\0');
  std::strcpy(payload.data(), "config_default/");
  std::strcpy(payload.data() + 64, name);
  return payload + "content";
}

// Sent messages in order; a file transfer is recorded as MSG_FILE_PUT.
class RecordingLogicMain : public CLinkPort, public CControl_Main_Services {
 public:
  int send(int id, uint32_t size, const void* payload) override {
    if (RecordFileAsk(id, size, payload, asked)) return 1;
    sent.push_back(id);
    return 1;
  }
  void open_timer_screen(int, QObject*) override {}
  int send_file(const char* name) override {
    sent.push_back(MSG_FILE_PUT);
    files.push_back(name);
    return 1;
  }
  std::vector<int> sent;
  std::vector<std::string> files;
  // The files asked of the daemon.
  std::vector<std::string> asked;
};

class LogicGuiTest : public VisuTest {
 protected:
  void SetUp() override {
    VisuTest::SetUp();
    SetLinkPort(&m_main_logic);
    SetControlMainServices(&m_main_logic);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(g_config.GetConfigDir())));
    g_config.EibUnits().Clear();
  }
  void TearDown() override {
    m_gui.reset();
    SetLinkPort(nullptr);
    SetControlMainServices(nullptr);
    VisuTest::TearDown();
  }

  std::string config_path(const char* name) const { return g_config.GetConfigDir() + name; }
  void WriteConfigFile(const char* name, const QByteArray& content) {
    QFile file(QString::fromStdString(config_path(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
  }
  QByteArray ReadConfigFile(const char* name) const {
    QFile file(QString::fromStdString(config_path(name)));
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
  }
  // The editor, built (it loads the logic file) and shown on screen size.
  CQFrame_Logic_GUI* MakeGui() {
    m_gui = std::make_unique<CQFrame_Logic_GUI>(nullptr);
    m_gui->setGeometry(0, 0, 1024, 700);
    m_gui->hide_page();
    m_gui->show_page();
    m_main_logic.sent.clear();
    return m_gui.get();
  }

  RecordingLogicMain m_main_logic;
  test_support::LogCapture m_log;
  std::unique_ptr<CQFrame_Logic_GUI> m_gui;
};
