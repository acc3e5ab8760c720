// Fixture of the page widget tests: fakes of the main window's page
// services and of the page editor, page files in a temporary configuration
// directory, and page widgets built in run or edit mode.
#pragma once

#include <QDir>
#include <QMouseEvent>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ini_file.h"
#include "visu/control_factory.h"
#include "visu/visu_page_services.h"
#include "visu/qframe_eib_control_container.h"
#include "visu_test_support.h"

// A control that notes its name for every telegram the page hands it.
class TelegramLogControl : public CQFrame_Eib_Control {
 public:
  // The log belongs to the factory and is only borrowed here, so a control may be handed telegrams
  // only while that factory lives.
  TelegramLogControl(QWidget* parent, std::vector<std::string>* log)
      : CQFrame_Eib_Control(parent), m_log(log) {}
  // Logs first and then passes the telegram on, so the control behaves as a plain one and its
  // result reaches the page unchanged.
  int on_eib_telegram(_eib_telegram telegram) override {
    m_log->push_back(m_eib_control.Name);
    return CQFrame_Eib_Control::on_eib_telegram(telegram);
  }
  std::vector<std::string>* m_log;
};

// Registered while it lives: every control type is a Control (built with
// the factory's log).
template <class Control>
class LogControlFactory : public CControl_Factory {
 public:
  // The factory installs itself for the whole program, so it must exist before a page loads its
  // controls. The destructor sets none instead of restoring an earlier one, so two factories must
  // not be nested.
  LogControlFactory() { SetControlFactory(this); }
  ~LogControlFactory() override { SetControlFactory(nullptr); }
  CQFrame_Eib_Control* create(int, QWidget* parent) override { return new Control(parent, &m_log); }
  bool has_class(int) override { return false; }
  // The names the controls logged since the last call (a TelegramLogControl:
  // of those handed telegrams), in order.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    // Swapping with an empty list returns the entries and clears the log in one step, so each
    // check sees only what its own action caused.
    out.swap(m_log);
    return out;
  }
  std::vector<std::string> m_log;
};
using TelegramLogFactory = LogControlFactory<TelegramLogControl>;

class FakePageMain : public CPage_Main_Services {
 public:
  void send_unit_values(int page) override { unit_value_pages.push_back(page); }
  int top_bar_height() override { return 40; }
  void set_top_bar_caption(const QString& caption) override { top_caption = caption; }
  void set_top_bar_style(const QColor& bg, const QColor& font) override {
    top_bg = bg;
    top_font = font;
    ++styles;
  }
  std::vector<int> unit_value_pages;
  QColor top_bg;
  QColor top_font;
  int styles = 0;
  QString top_caption;
};

// The page editor's state as the page widgets use it.
class FakePageEditor : public CPage_Editor_Page_Services {
 public:
  CControl_Undo_List& undo_list() override { return list; }
  void set_undo_button(const QString& text, bool enabled) override {
    undo_tooltip = text;
    undo_enabled = enabled;
  }
  void show_options_entry() override {}
  void update_widgets() override { ++widget_updates; }

  CPage_Editor_Signals* page_signals() override { return &hub; }
  // A new current control drops the multiple selection, so the next add_selected_control starts
  // again from this control.
  void set_control(CQFrame_Eib_Control* control) override {
    current = control;
    selection.clear();
  }
  CQFrame_Eib_Control* current_control() override { return current; }
  // The first addition pulls in the current control as well: with A current and nothing selected,
  // adding B gives {A, B}, while adding A itself gives just {A}. A control already in the list is
  // not added twice.
  void add_selected_control(CQFrame_Eib_Control* control) override {
    if (std::find(selection.begin(), selection.end(), control) != selection.end()) return;
    if (current && selection.empty() && control != current) selection.push_back(current);
    selection.push_back(control);
  }
  void remove_selected_control(CQFrame_Eib_Control* control) override {
    selection.erase(std::remove(selection.begin(), selection.end(), control), selection.end());
  }
  int selected_count() override { return static_cast<int>(selection.size()); }
  // An index outside the selection yields null instead of reading past the list.
  CQFrame_Eib_Control* selected_control(int index) override {
    return index >= 0 && index < selected_count() ? selection[index] : nullptr;
  }
  // Without a current control the clipboard keeps its contents, though the call is still counted.
  // Two or more selected controls are copied in selection order; otherwise the list holds the
  // current record alone. The single record is the current control's in both cases.
  void button_copy() override {
    ++copies;
    if (!current) return;
    clipboard = current->m_eib_control;
    clip_list.clear();
    if (selection.size() > 1) {
      for (CQFrame_Eib_Control* c : selection) clip_list.push_back(c->m_eib_control);
    } else {
      clip_list.push_back(clipboard);
    }
  }
  void button_remove_widget() override {
    ++removes;
    // The removal signal goes out before the clearing one, and current is reset last, so directly
    // connected slots can still ask for the current control.
    emit hub.signal_button_remove_widget();
    emit hub.signal_clear_selection();
    current = nullptr;
  }
  void show_editor() override { ++editor_shows; }
  void set_current_page(int page) override { current_page = page; }
  QString caption_text() override { return caption; }
  void set_caption_text(const QString& text) override { caption = text; }
  void set_window_title(const QString& title) override { window_title = title; }
  void set_background_checks(bool c, bool k, bool q, bool s) override { checks = {c, k, q, s}; }
  bool tab_order_pressed() override { return tab_order; }
  bool keep_data_points() override { return keep_points; }
  void set_group_button_style(const QString& style) override { group_style = style; }
  _eib_control& clipboard_record() override { return clipboard; }
  std::vector<_eib_control>& clipboard_list() override { return clip_list; }

  CControl_Undo_List list;
  CPage_Editor_Signals hub;
  QString undo_tooltip;
  bool undo_enabled = false;
  int widget_updates = 0;
  CQFrame_Eib_Control* current = nullptr;
  // Plain pointers to controls owned elsewhere; a test must not use an entry after its control is
  // deleted.
  std::vector<CQFrame_Eib_Control*> selection;
  int copies = 0;
  int removes = 0;
  int editor_shows = 0;
  int current_page = -1;
  QString caption;
  QString window_title;
  std::vector<bool> checks;
  bool tab_order = false;
  bool keep_points = true;
  QString group_style;
  _eib_control clipboard;
  std::vector<_eib_control> clip_list;
};

// Tests build pages only after SetUp has installed the page services. The configuration is global,
// so SetUp puts the quick-start and full-screen switches back to 0, whatever an earlier test left
// there.
class PageTest : public VisuTest {
 protected:
  void SetUp() override {
    VisuTest::SetUp();
    SetPageMainServices(&m_page_main);
    g_config.QuickStart = 0;
    g_config.ShowFullScreen = 0;
    ASSERT_TRUE(QDir().mkpath(config_dir()));
  }
  void TearDown() override {
    // The pages go first, while the services they may call are still installed; only then are the
    // services withdrawn and the base fixture taken down.
    m_pages.clear();
    SetPageMainServices(nullptr);
    g_config.QuickStart = 0;
    VisuTest::TearDown();
  }

  QString config_dir() const { return base_path("config_default/"); }
  QString page_path(int page) const {
    return config_dir() + QString::fromLatin1(PageFileName(page).c_str());
  }

  // Edit mode with the fake editor; set before the pages are built.
  void EnableEditMode() {
    g_config.EditMode = 1;
    SetPageEditor(&m_editor);
  }

  // Writes a page file: [Global] keys (may be empty) and the records as
  // [Control_0], [Control_1] ...
  void WritePage(int page, const std::vector<_eib_control>& controls,
                 const std::vector<std::pair<std::string, std::string>>& global = {}) {
    CIniFile file(g_config.BaseDir, g_config.PathConfig, PageFileName(page));
    // Starts from an empty file, so a second call for the same page leaves no sections of the
    // first.
    file.Clear();
    for (const auto& kv : global) file.PutString("Global", kv.first, kv.second);
    int n = 0;
    for (_eib_control c : controls) WriteControl(c, file, n++);
    // A failed assertion leaves only this helper; the calling test carries on.
    ASSERT_EQ(file.Write(), 1);
    file.Open(g_config.BaseDir, g_config.PathConfig, PageFileName(page));
  }

  // A page widget 1024 x 600 for page n, loaded; shown when show is set.
  CQFrame_Eib_Control_Container* MakePage(int n, bool show = false) {
    // The widget has no parent and belongs to m_pages, so the returned pointer stays valid until
    // TearDown. A second call with the same number adds another widget and keeps the first.
    m_pages.push_back(std::make_unique<CQFrame_Eib_Control_Container>(nullptr, n));
    CQFrame_Eib_Control_Container* page = m_pages.back().get();
    page->hide_page();
    page->resize(1024, 600);
    // The load is not forced, so a quick-start page leaves its controls unbuilt until it is shown.
    page->load_page(n, false);
    if (show) page->show();
    return page;
  }

  static _eib_control Named(int typ, const char* name, int x, int y, int w = 100, int h = 50) {
    _eib_control c = Record(typ, x, y, w, h);
    CopyText(c.Name, sizeof(c.Name), name);
    return c;
  }

  static QString NameOf(const CQFrame_Eib_Control* c) {
    return QString::fromLatin1(c->m_eib_control.Name);
  }

  // The event is delivered before the call returns, so results can be checked at once. For a move,
  // button is NoButton and buttons holds what is pressed; for a release, buttons no longer
  // contains the released one.
  static void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                        Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, mods);
    QCoreApplication::sendEvent(w, &event);
  }

  FakePageMain m_page_main;
  FakePageEditor m_editor;
  std::vector<std::unique_ptr<CQFrame_Eib_Control_Container>> m_pages;
};
