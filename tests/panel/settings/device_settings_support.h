// A configuration folder of its own, g_config pointed at it, a recording
// main window and a tab widget in which a settings page is shown the way the
// settings container shows it.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config.h"
#include "device_pages_test_support.h"
#include "controls/control_services.h"
#include "link_path.h"
#include "shell/base/shell_globals.h"

class DeviceSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    const QByteArray base = QFile::encodeName(m_dir.path()) + "/";
    std::memset(g_config.BaseDir, 0, sizeof(g_config.BaseDir));
    std::strncpy(g_config.BaseDir, base.constData(), sizeof(g_config.BaseDir) - 1);
    ASSERT_TRUE(g_config.SetPathConfig("config_default/"));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_default"));
    g_config.ReadDeviceSettings();  // no files: every record at its defaults
    SetControlMainServices(&m_main);
    m_tabs.addTab(new QWidget, "Online");
  }
  void TearDown() override { SetControlMainServices(nullptr); }

  QString Path(const char* file) const {
    return m_dir.path() + "/config_default/" + QString::fromLatin1(file);
  }
  // Writes a file and reads it into g_config, as the main window does.
  void Put(const char* file, const QByteArray& text) {
    QFile out(Path(file));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    out.close();
    ASSERT_TRUE(g_config.ReadSettingsFile(file));
  }
  QByteArray Text(const char* file) const {
    QFile in(Path(file));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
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

  QTemporaryDir m_dir;
  RecordingSettingsMain m_main;
  QTabWidget m_tabs;
};
