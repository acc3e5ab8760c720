// Fixture of the page editor tests: the real editor registered as page
// editor in edit mode, page widgets built on page files of a temporary
// configuration, a few data points and helpers to drive the editor.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <functional>
#include <memory>
#include <utility>

#include "editor/dlg_config_control.h"
#include "editor/editor_services.h"
#include "shell/base/keyboard.h"
#include "panel/visu/page_test_support.h"
#include "test_support/units.h"

// The main window as the editor uses it: a stand-in data-point table that
// hands on what the test chooses, a data-point editor with a set result and
// the page list exchanges it was asked for.
class FakeEditorMain : public CPage_Editor_Main_Services {
 public:
  QWidget* create_unit_table(QWidget* parent,
                             std::function<void(const QString&)> on_selected) override {
    table = new QWidget(parent);
    choose = std::move(on_selected);
    return table;
  }
  void reload_unit_table(QWidget* t) override { reloads += t == table ? 1 : 0; }
  int exec_unit_editor(QWidget*) override {
    ++editor_runs;
    if (during_editor) during_editor();
    return editor_result;
  }
  void swap_pages(int a, int b) override { swaps.emplace_back(a, b); }

  QWidget* table = nullptr;
  std::function<void(const QString&)> choose;
  int reloads = 0;
  int editor_runs = 0;
  int editor_result = 0;
  std::function<void()> during_editor;
  std::vector<std::pair<int, int>> swaps;
};

class EditorTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    SetPageEditorMainServices(&m_editor_main);
    g_config.EditMode = 1;
    g_config.m_system_config.ScreenWidth = 1024;
    g_config.m_system_config.ScreenHeight = 768;
    g_config.EibUnits().Replace(
        {test_support::Unit("Licht", 1, 2, 3, 1), test_support::Unit("Temperatur", 2, 0, 7, 9)});
    m_dlg = std::make_unique<CDlg_Config_Control>(nullptr);
    SetPageEditor(m_dlg.get());
  }
  void TearDown() override {
    m_pages.clear();
    m_dlg.reset();
    SetPageEditorMainServices(nullptr);
    g_config.EibUnits().Clear();
    PageTest::TearDown();
  }

  // Page n shown with the given controls.
  CQFrame_Eib_Control_Container* ShownPage(const std::vector<_eib_control>& controls, int n = 0) {
    WritePage(n, controls);
    return MakePage(n, true);
  }

  // Makes control current as a click does (the page widget's selection).
  void Select(CQFrame_Eib_Control* control) { emit control->signal_selected(control); }
  // Adds control to the selection as a Ctrl-click does.
  void SelectMore(CQFrame_Eib_Control* control) { emit control->signal_selected_multi(control); }

  std::vector<QString> Notices() const {
    std::vector<QString> out;
    for (const PromptRecord& r : m_prompt.asked()) {
      if (r.kind == PromptKind::Notice) out.push_back(r.text);
    }
    return out;
  }

  FakeEditorMain m_editor_main;
  std::unique_ptr<CDlg_Config_Control> m_dlg;
};
