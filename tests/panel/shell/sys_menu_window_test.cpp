// The main window's system menu: page 250 shows it in the main window's
// page area, a user page hides it, every received telegram reaches its bus
// monitor.
#include <QApplication>
#include <functional>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QPushButton>
#include <QTabWidget>

#include "datapoints/dlg_config_eib_unit.h"
#include "datapoints/dlg_select_eib_unit_table.h"
#include "datapoints/dlg_eib_log.h"
#include "logging/log_page.h"
#include "logging/timer_page.h"
#include "logic/logic_gui_page.h"
#include "main_test_support.h"
#include "msg_header.h"
#include "settings/scene_page.h"
#include "settings/sys_main.h"
#include "shell/base/line_edit.h"
#include "shell/base/msgbox.h"
#include "shell/base/qtable.h"
#include "shell/top_bar.h"
#include "visu/qframe_eib_control_container.h"

namespace {

using PanelSysMenu = MainWindowTest;

TEST_F(PanelSysMenu, PageSystemShowsTheMenuAndTelegramsReachTheMonitor) {
  LoadConfig();
  CDlg_Quarzel_Main* window = Show();
  CQFrame_Sys_Main* menu = window->sys_main();
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->isVisible());
  window->SetPage(PAGE_SYSTEM);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_TRUE(m_prompt.asked().empty());
  const int top = window->top_bar()->minimumHeight();
  EXPECT_EQ(menu->geometry(), QRect(0, top, window->width(), window->height() - top));

  g_config.User = 0;
  menu->OnFKey(7);  // "KNX Monitor"
  CDlg_Eib_Log* monitor = menu->m_dlg_eib_log;
  ASSERT_NE(monitor, nullptr);
  EXPECT_TRUE(monitor->isVisible());
  monitor->OnFKey(1);  // "Start"
  _eib_telegram t(CMD_WRITE);
  t.set_dest_addr(1, 2, 3);
  window->OnLinkMsg(MSG_NETVAR, sizeof(t), reinterpret_cast<const char*>(&t));
  EXPECT_EQ(monitor->m_row, 1);

  window->SetPage(0);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_FALSE(monitor->isVisible());
}

TEST_F(PanelSysMenu, ClockAndSceneScreensOpenTheirPages) {
  LoadConfig();
  CDlg_Quarzel_Main* window = Show();
  window->SetPage(0);
  CQFrame_Sys_Main* menu = window->sys_main();

  g_config.User = 3;
  window->OnButtonLeft_Clock(0, nullptr);  // the clock screen: root only
  EXPECT_EQ(menu->m_dlg_timer, nullptr);
  // A page control opens time program 3, channel 6 for every user.
  QObject control;
  window->OnButtonLeft_Clock(8 * 2 + 5, &control);
  CQFrame_Timer* timers = menu->m_dlg_timer;
  ASSERT_NE(timers, nullptr);
  EXPECT_TRUE(timers->isVisible());
  EXPECT_EQ(timers->m_act_timer, 2);
  EXPECT_EQ(timers->m_tab->currentIndex(), 5);

  window->SetPage(PAGE_SCENES);
  EXPECT_EQ(menu->m_dlg_scene, nullptr) << "scenes are for root only";
  g_config.User = 0;
  window->SetPage(PAGE_SCENES);
  ASSERT_NE(menu->m_dlg_scene, nullptr);
  EXPECT_TRUE(menu->m_dlg_scene->isVisible());
  EXPECT_FALSE(timers->isVisible());
  window->SetPage(0);
  EXPECT_FALSE(menu->m_dlg_scene->isVisible());
}

// The time programs and the scenes are saved only by the installer: an
// automatic page switch sets both pages aside with their edits unsaved and
// unasked, and they show the edits again when they come back; the
// installer's page change asks "Änderungen speichern?", and his Yes saves.
TEST_F(PanelSysMenu, AnAutomaticPageSwitchSavesNeitherTimeProgramsNorScenes) {
  WriteFile("config_test/quarzel_timers.ini", "[Timer_0]\nUseIt=1\nOn_Off_Enable_0=1\n");
  const QByteArray scenes =
      "[Scene_0]\nName=Wohnen\nUseIt_0=1\nEibUnitName_0=Licht\nTimer_0=0\n"
      "Value_0=0.000000\n\n";
  WriteFile("config_test/quarzel_scene.ini", scenes);
  LoadConfig();
  g_config.m_system_config.ChangePage = 1;
  g_config.m_system_config.AutoSwitchPageTime = 60;
  CDlg_Quarzel_Main* window = Show();
  g_config.User = 0;
  auto file = [this](const char* name) {
    QFile f(ConfigPath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  auto automatic_switch = [window] {
    for (int i = 0; i < 60; ++i) window->OnSecondTick();
  };
  const QByteArray timers_before = file("quarzel_timers.ini");
  const QString question = QString::fromUtf8("Änderungen speichern?");

  window->OnButtonLeft_Clock(0, nullptr);
  CQFrame_Timer* timers = window->sys_main()->m_dlg_timer;
  ASSERT_NE(timers, nullptr);
  ASSERT_TRUE(timers->isVisible());
  QTest::keyClicks(timers->m_channel[0].caption, "Flur");
  ASSERT_TRUE(timers->m_channel[0].caption->text().endsWith("Flur"));
  ASSERT_TRUE(timers->HasUnsavedEdits());
  m_prompt.clear();
  automatic_switch();
  EXPECT_EQ(window->visible_page(), 0);
  EXPECT_FALSE(timers->isVisible());
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_EQ(file("quarzel_timers.ini"), timers_before) << "set aside unsaved";
  window->OnButtonLeft_Clock(0, nullptr);
  ASSERT_TRUE(timers->isVisible());
  EXPECT_TRUE(timers->m_channel[0].caption->text().endsWith("Flur")) << "the edit comes back";

  // The installer leaves the time programs: asked, No.
  m_prompt.push(QMessageBox::No);
  window->SetPage(PAGE_SCENES);
  CQFrame_Scene* scene = window->sys_main()->m_dlg_scene;
  ASSERT_EQ(Asked(PromptKind::Question), std::vector<QString>{question});
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(scene->isVisible());
  EXPECT_EQ(file("quarzel_timers.ini"), timers_before);
  QTest::mouseClick(scene->m_button_all_on, Qt::LeftButton);
  ASSERT_TRUE(scene->HasUnsavedEdits());
  m_prompt.clear();
  automatic_switch();
  EXPECT_FALSE(scene->isVisible());
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_EQ(file("quarzel_scene.ini"), scenes) << "set aside unsaved";
  window->SetPage(PAGE_SCENES);
  ASSERT_TRUE(scene->isVisible());
  EXPECT_EQ(scene->m_tab_scene_eib->text(0, CQFrame_Scene::COL_VALUE), "1.0");

  m_prompt.push(QMessageBox::Yes);
  window->SetPage(0);
  EXPECT_EQ(Asked(PromptKind::Question), std::vector<QString>{question});
  EXPECT_TRUE(file("quarzel_scene.ini").contains("Value_0=1.0"))
      << file("quarzel_scene.ini").constData();
}

TEST_F(PanelSysMenu, LoggerScreenOpensTheDataLoggerPageForEveryUser) {
  LoadConfig();
  CDlg_Quarzel_Main* window = Show();
  window->SetPage(0);
  CQFrame_Sys_Main* menu = window->sys_main();
  g_config.User = 3;
  window->SetPage(PAGE_LOGGER);
  EXPECT_TRUE(m_prompt.asked().empty()) << "no refusal outside test mode";
  CQFrame_Log* logger = menu->m_dlg_log;
  ASSERT_NE(logger, nullptr);
  EXPECT_TRUE(logger->isVisible());
  EXPECT_FALSE(window->page(0)->isVisible());
  EXPECT_EQ(window->top_bar()->m_button_page->text(), "Logger");
  const int top = window->top_bar()->minimumHeight();
  EXPECT_EQ(logger->geometry(), QRect(0, top, window->width(), window->height() - top));
  window->SetPage(0);
  EXPECT_FALSE(logger->isVisible());
}

// The top bar's caption names the screen shown, also when the system menu
// comes back from one of its pages; "Zurück" of the data-point list gives
// the focus to the system menu's first key.
TEST_F(PanelSysMenu, CaptionFollowsTheScreenAndTheListLeadsBackToTheMenuKeys) {
  WritePage(0, "Start", 0);
  LoadConfig();
  CDlg_Quarzel_Main* window = Show();
  CQFrame_Sys_Main* menu = window->sys_main();
  const auto caption = [window] { return window->top_bar()->m_button_page->text(); };
  g_config.User = 0;

  window->SetPage(PAGE_LOGIC);
  EXPECT_EQ(caption(), "Logiken");
  ASSERT_NE(menu->m_dlg_logic_gui, nullptr);
  menu->m_dlg_logic_gui->m_fkey[5]->click();  // "Zurück"
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(caption(), "System");

  const struct {
    int page;
    const char* caption;
  } screens[] = {{PAGE_SCENES, "Szenen"},
                 {PAGE_SETTINGS, "System"},
                 {PAGE_LOGGER, "Logger"},
                 {PAGE_SYSTEM, "System"}};
  for (const auto& screen : screens) {
    window->SetPage(0);
    EXPECT_EQ(caption(), "Start");
    window->SetPage(screen.page);
    EXPECT_EQ(caption(), screen.caption) << screen.page;
  }
  window->OnButtonLeft_Clock(0, nullptr);
  EXPECT_EQ(caption(), "Uhr");

  window->SetPage(PAGE_SYSTEM);
  menu->m_fkey[6]->click();  // "KNX Liste"
  CDlg_Config_Eib_Unit_List* list = menu->m_dlg_eib_unit_list;
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  list->m_eib_unit_table->m_table->setFocus();
  list->m_fkey[5]->click();  // "Zurück"
  EXPECT_FALSE(list->isVisible());
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(window->focusWidget(), menu->m_fkey[0]);
  EXPECT_EQ(caption(), "System");
}

// F6 on a keyboard is the "Zurück" key of every page behind the menu: it
// leads back to the menu, as a touch on the key does, not to an empty
// screen.
TEST_F(PanelSysMenu, F6OnTheKeyboardLeadsBackToTheMenu) {
  LoadConfig();
  CDlg_Quarzel_Main* window = Show();
  CQFrame_Sys_Main* menu = window->sys_main();
  g_config.User = 0;
  const struct {
    int menu_key;
    const char* page;
  } pages[] = {{6, "KNX list"}, {1, "settings"}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.page);
    window->SetPage(PAGE_SYSTEM);
    menu->m_fkey[p.menu_key]->click();
    CQFrame_FKey* page = nullptr;
    for (CQFrame_FKey* shown : window->findChildren<CQFrame_FKey*>()) {
      if (shown != menu && shown->isVisible()) page = shown;
    }
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(menu->isVisible());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F6, Qt::NoModifier);
    QCoreApplication::sendEvent(page, &release);
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(menu->isVisible());
  }
}

// In edit mode, without the link, every click on the time-program page
// saves and keeps the file: the installer is told once, by a note that
// takes no click, never by a box over the page.
TEST_F(PanelSysMenu, TenClicksOnTheTimeProgramsWithoutTheLinkRaiseNoBox) {
  WriteFile("config_test/quarzel_timers.ini", "");
  LoadConfig();
  g_config.EditMode = 1;
  CDlg_Quarzel_Main* window = Show();
  g_config.User = 0;
  window->OnButtonLeft_Clock(0, nullptr);
  CQFrame_Timer* timers = window->sys_main()->m_dlg_timer;
  ASSERT_NE(timers, nullptr);
  ASSERT_TRUE(timers->isVisible());
  m_prompt.clear();
  delete ShownNote();
  LogCapture log;
  CQFrame_Timer::Channel& channel = timers->m_channel[0];
  std::vector<QPushButton*> clicks = {timers->m_button_enable, channel.button_on_off};
  for (QPushButton* day : channel.weekday) clicks.push_back(day);
  clicks.push_back(channel.button_on_off);
  ASSERT_EQ(clicks.size(), 10u);
  QWidget* first_note = nullptr;
  for (QPushButton* button : clicks) {
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    // A moment for what a save would show after it.
    WaitFor([] { return false; }, 30);
    if (first_note == nullptr) first_note = ShownNote();
  }
  g_config.EditMode = 0;
  EXPECT_TRUE(log.contains("transver failed: quarzel_timers.ini\n")) << "the clicks saved";
  EXPECT_TRUE(m_prompt.asked().empty()) << "no box took a click";
  ASSERT_NE(first_note, nullptr);
  EXPECT_EQ(ShownNote(), first_note) << "told once";
  const QLabel* note = qobject_cast<QLabel*>(first_note);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), QString::fromUtf8("Die Datei quarzel_timers.ini ist hier gespeichert, "
                                            "aber nicht auf dem Server (keine Verbindung).\nSie "
                                            "wird gesendet, sobald die Verbindung wieder steht, "
                                            "oder wenn Sie erneut speichern."));
  EXPECT_TRUE(note->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(note->windowFlags().testFlag(Qt::WindowTransparentForInput));
  EXPECT_TRUE(note->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_NE(QApplication::activeWindow(), note);
}

}  // namespace
namespace {

// The note that a save went nowhere lies over none of a page's inputs at
// 1024 x 768 and beside the page editor at 1280 x 1024: not over the KNX
// list's Search row, not over any page's function keys, also on the logic
// sheet whose tall canvas has a scroll bar along its whole height.
TEST_F(PanelSysMenu, TheOfflineNoteLeavesThePagesInputsFree) {
  struct Case {
    const char* name;
    QSize window;
    // Shows the page, makes a save that reaches no server, returns the page.
    std::function<QWidget*(CQFrame_Sys_Main*)> save;
  };
  const auto knx_list = [](CQFrame_Sys_Main* menu) -> QWidget* {
    menu->m_fkey[6]->click();  // "KNX Liste"
    CDlg_Config_Eib_Unit_List* list = menu->m_dlg_eib_unit_list;
    if (list == nullptr) return nullptr;
    delete ShownNote();
    list->m_eib_unit_table->m_table->set_cell_text(0, CDlg_Select_Eib_Unit_Table::COL_NAME,
                                                   "Licht");
    list->m_fkey[4]->click();  // "Speichern"
    return list;
  };
  const auto logic_sheet = [](CQFrame_Sys_Main* menu) -> QWidget* {
    menu->ShowDlg_Logic_Gui();
    CQFrame_Logic_GUI* gui = menu->m_dlg_logic_gui;
    if (gui == nullptr) return nullptr;
    delete ShownNote();
    gui->m_fkey[LOGIC_KEY_SAVE]->click();
    return gui;
  };
  const std::vector<Case> cases = {
      {"KNX list", QSize(1024, 768), knx_list},
      {"logic sheet", QSize(1024, 768), logic_sheet},
      {"logic sheet", QSize(1280, 1024), logic_sheet},
  };
  LoadConfig();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.window.width()));
    // A panel started anew: it tells of unsent files once per link.
    CDlg_Quarzel_Main* window = Show();
    g_config.EditMode = 1;
    window->resize(c.window);
    g_config.User = 0;
    window->SetPage(PAGE_SYSTEM);
    QWidget* page = c.save(window->sys_main());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    g_config.EditMode = 0;
    ASSERT_TRUE(WaitFor([] { return ShownNote() != nullptr; }));
    QWidget* note = ShownNote();
    QApplication::processEvents();
    window->grab().save(QString("%1/note_%2_%3.png")
                            .arg(m_dir.path(), QString(c.name).replace(' ', '_'))
                            .arg(c.window.width()));
    const QRect lies(note->pos(), note->size());
    EXPECT_TRUE(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).contains(lies));
    int inputs = 0;
    for (QWidget* input : page->findChildren<QWidget*>()) {
      if (!input->isVisible() ||
          !(qobject_cast<QAbstractButton*>(input) || qobject_cast<QLineEdit*>(input))) {
        continue;
      }
      ++inputs;
      EXPECT_FALSE(QRect(input->mapToGlobal(QPoint(0, 0)), input->size()).intersects(lies))
          << input->metaObject()->className() << " "
          << input->property("text").toString().toStdString();
    }
    EXPECT_GT(inputs, 0);
    delete ShownNote();
  }
}

}  // namespace
