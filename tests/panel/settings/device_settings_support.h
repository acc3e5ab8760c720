// The settings fixture with every device record at its defaults and a tab
// widget in which a settings page is shown the way the settings container
// shows it.
#pragma once

#include <QCoreApplication>
#include <QTabWidget>
#include <cstring>
#include <memory>

#include "settings_test_support.h"

class DeviceSettingsTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    g_config.ReadDeviceSettings();  // no files: every record at its defaults
    m_tabs.addTab(new QWidget, "Online");
  }

  // Writes a file and reads it into g_config, as the main window does.
  void Put(const char* file, const QByteArray& text) {
    WriteConfig(file, text);
    ASSERT_TRUE(g_config.ReadSettingsFile(file));
  }
  // What the daemon reads from the written file.
  std::unique_ptr<CConfig> DaemonReads(const char* file) const {
    auto daemon = std::make_unique<CConfig>();
    std::memcpy(daemon->BaseDir, g_config.BaseDir, sizeof(daemon->BaseDir));
    daemon->SetPathConfig(g_config.PathConfig);
    daemon->ReadSettingsFile(file);
    return daemon;
  }
  // Adds page as the second tab and shows it (first show builds it).
  void Show(QWidget* page) {
    m_tabs.addTab(page, "Page");
    m_tabs.setCurrentIndex(1);
    m_tabs.show();
    // Widgets built while the page is being shown appear once the layout's
    // queued show ran.
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->isVisible());
  }
  // Shows the other tab and the page again (the page reloads).
  void ShowAgain() {
    m_tabs.setCurrentIndex(0);
    m_tabs.setCurrentIndex(1);
  }

  QTabWidget m_tabs;
};
