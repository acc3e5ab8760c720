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
#include <memory>

#include "editor/dlg_config_control.h"
#include "shell/base/keyboard.h"
#include "panel/visu/page_test_support.h"
#include "test_support/units.h"

class EditorTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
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

  std::unique_ptr<CDlg_Config_Control> m_dlg;
};
