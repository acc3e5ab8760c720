// Shared fixture of the shell tests: a scripted prompt, a fake main window
// and a temporary base directory in g_config.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <cstring>
#include <vector>

#include "shell/base/main_services.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "test_support/config_dir.h"

// Replaces the services that shell code reaches through globals, so dialogs can run without the
// real main window. The fake counts or records the calls that change something and offers a plain
// widget as the main window. ShellTest registers it together with the scripted prompt and sets the
// configuration to fixed values; a derived fixture calls the base SetUp first and changes settings
// afterwards, and TearDown takes the registrations back.
class FakeMainServices : public CMainWindow_Services {
 public:
  QWidget* main_widget() override { return &widget; }
  void hide_screensaver() override { ++screensaver_hidden; }
  void update_top_bar_buttons() override { ++top_bar_updates; }
  void set_page(int page) override { pages.push_back(page); }
  QColor global_bg_color() override { return QColor(0x1e, 0x1e, 0x1e); }
  QColor global_font_color() override { return QColor(0xff, 0xff, 0xff); }

  QWidget widget;
  int screensaver_hidden = 0;
  int top_bar_updates = 0;
  std::vector<int> pages;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    SetPrompt(&m_prompt);
    SetMainServices(&m_main);
    ASSERT_TRUE(test_support::UseConfigDir(g_config, m_dir.path()));
    // Globals outlive a test, so values left by an earlier one are overwritten here.
    g_config.EditMode = 0;
    g_config.User = 0;
    g_config.ScreensaverSeconds = 0;
    g_config.ShowFullScreen = 0;
    g_config.m_system_config.UseInputDialog = 0;
    g_config.m_system_config.ScreenWidth = 1024;
    g_config.m_system_config.ScreenHeight = 768;
    g_keyboard_open = false;
    g_cmdline_override = false;
    g_screensaver_countdown = 0;
  }
  void TearDown() override {
    // An acknowledged notice can leave its hidden box in g_msgbox; with none left, deleting null
    // does nothing.
    delete g_msgbox;
    g_msgbox = nullptr;
    g_msgbox_seconds = 0;
    SetPrompt(nullptr);
    SetMainServices(nullptr);
  }

  QString base_path(const QString& name) const { return m_dir.path() + "/" + name; }

  // Clicks the push button of dlg whose text is label; false when none.
  static bool ClickButton(QDialog* dlg, const QString& label) {
    // Searches children at any depth; the first match ends the search.
    for (QPushButton* b : dlg->findChildren<QPushButton*>()) {
      if (b->text() == label) {
        b->click();
        return true;
      }
    }
    return false;
  }

  QTemporaryDir m_dir;
  CPrompt_Scripted m_prompt;
  FakeMainServices m_main;
};
