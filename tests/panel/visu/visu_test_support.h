// Shared fixture of the visualisation tests: a scripted prompt, fakes of
// the main window and the page editor, a recording system-command layer and
// sound factory, a shown page canvas and a temporary base directory.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QMessageBox>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "eib_telegram.h"
#include "shell/base/main_services.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "test_support/command_recorder.h"
#include "test_support/config_dir.h"
#include "test_support/control_records.h"
#include "visu/control_actions.h"
#include "visu/qframe_eib_control.h"
#include "visu/visu_services.h"

// Stands in for the program around a page control and records what the control asks of it. SetUp
// hands the addresses of the fixture's members to global setters, so code under test reaches the
// fakes through those globals and a test then reads their counters and lists. Controls are built
// on one shared canvas from records made by the helpers. TearDown has to clear the globals again,
// because the members they point to end with each test.
class FakeVisuMain : public CMainWindow_Services, public CVisu_Main_Services {
 public:
  QWidget* main_widget() override { return nullptr; }
  void hide_screensaver() override {}
  void update_top_bar_buttons() override {}
  void set_page(int page) override { pages.push_back(page); }
  QColor global_bg_color() override { return Qt::black; }
  QColor global_font_color() override { return Qt::white; }
  void reset_screensaver() override { ++screensaver_resets; }
  // Answers from the set the test fills; set_page() does not add to it, so a page counts as hidden
  // until the test inserts it.
  bool page_visible(int page) override { return visible_pages.count(page) > 0; }

  std::vector<int> pages;
  std::set<int> visible_pages;
  int screensaver_resets = 0;
};

class FakeEditor : public CPage_Editor_Services {
 public:
  CControl_Undo_List& undo_list() override { return list; }
  void set_undo_button(const QString& text, bool enabled) override {
    tooltip = text;
    undo_enabled = enabled;
  }
  void show_options_entry() override { ++options_entries; }
  void update_widgets() override { ++widget_updates; }

  CControl_Undo_List list;
  QString tooltip;
  bool undo_enabled = false;
  int options_entries = 0;
  int widget_updates = 0;
};

// Sounds that write what happens to them into one log.
class RecordingSound : public CControl_Sound {
 public:
  // The log is borrowed, and even the destructor writes to it, so it must outlive the sound.
  explicit RecordingSound(std::vector<std::string>* log) : m_log(log) {}
  ~RecordingSound() override { m_log->push_back("delete"); }
  void play() override { m_log->push_back("play"); }
  void stop() override { m_log->push_back("stop"); }

 private:
  std::vector<std::string>* m_log;
};

// A control that counts the calls of its action operations.
class TestControl : public CQFrame_Eib_Control {
 public:
  explicit TestControl(QWidget* parent) : CQFrame_Eib_Control(parent) {}
  void clicked() override {
    ++clicks;
    // The click is counted before the password check, so clicks goes up whatever the check does.
    if (password_on_click) check_password();
  }
  void pressed() override { ++presses; }
  void show_options() override { ++options; }
  int clicks = 0;
  int presses = 0;
  int options = 0;
  bool password_on_click = false;
};

class VisuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT here makes GoogleTest skip the test body, but TearDown still runs.
    ASSERT_TRUE(m_dir.isValid());
    SetPrompt(&m_prompt);
    SetMainServices(&m_main);
    SetVisuMainServices(&m_main);
    // No editor by default: a test that needs one installs its own FakeEditor.
    SetPageEditor(nullptr);
    SetSystemCommand(&m_commands);
    // The factory and its sounds write to the same list, so their order shows: path "a.wav" with 2
    // loops gives "create a.wav 2", then perhaps "play" and "delete".
    SetControlSoundFactory([this](const QString& path, int loops) {
      m_sounds.push_back("create " + path.toStdString() + " " + std::to_string(loops));
      return std::make_unique<RecordingSound>(&m_sounds);
    });
    ASSERT_TRUE(test_support::UseConfigDir(g_config, m_dir.path()));
    // These globals outlive a test, so each one starts from the same values.
    g_config.EditMode = 0;
    g_config.ShowTooltips = 1;
    g_config.MaxDlg = 32;
    g_config.ScreensaverSeconds = 0;
    g_controls_locked = false;
    g_password_entry_open = false;
    m_canvas.setGeometry(0, 0, 800, 600);
    // Qt counts a child widget as visible only while its parents are shown.
    m_canvas.show();
  }
  void TearDown() override {
    // A box the test left open must not reach the next one; deleting null does nothing.
    delete g_msgbox;
    g_msgbox = nullptr;
    g_msgbox_seconds = 0;
    SetPrompt(nullptr);
    SetMainServices(nullptr);
    SetVisuMainServices(nullptr);
    SetPageEditor(nullptr);
    SetSystemCommand(nullptr);
    SetControlSoundFactory(nullptr);
    g_config.EditMode = 0;
  }

  // A record with the page-file defaults, at (x, y) sized w x h.
  static _eib_control Record(int typ, int x = 10, int y = 20, int w = 100, int h = 50) {
    return test_support::ControlRecord(typ, x, y, w, h);
  }

  // Data-point slot `slot` (0..4) with a name, EIS type and write address.
  static void SetUnit(_eib_control& c, int slot, const char* name, uint8_t eis, uint8_t a,
                      uint8_t b, uint8_t d) {
    test_support::SetControlUnit(c, slot, name, eis, a, b, d);
  }

  static _eib_telegram Telegram(uint8_t cmd, uint8_t a, uint8_t b, uint8_t d, uint8_t eis,
                                double value) {
    return test_support::GroupTelegram(cmd, a, b, d, eis, value);
  }

  // A control of this test built in the current mode with the record.
  TestControl* MakeControl(const _eib_control& record) {
    // Not for the test to delete: the canvas is its parent. The record is set before the control
    // is shown.
    auto* control = new TestControl(&m_canvas);
    control->set_eib_control(record);
    control->show();
    return control;
  }

  QString base_path(const QString& name) const { return m_dir.path() + "/" + name; }

  QTemporaryDir m_dir;
  CPrompt_Scripted m_prompt;
  FakeVisuMain m_main;
  test_support::CommandRecorder m_commands;
  std::vector<std::string> m_sounds;
  // Declared last, so destroyed first: its child controls go while the sound log and the fakes
  // still exist.
  QWidget m_canvas;
};
