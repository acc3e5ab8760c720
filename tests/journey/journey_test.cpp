// The installer's journey on a new building, each step on the panel's own
// screens against the real daemon: data points, pages, logic, time program
// and scene, the KNX tunnel, a user at the page; then both programs restart
// and it all is still there and works.
#include <QComboBox>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>
#include <QLineEdit>
#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>

#include "controls/control_menu_dialog.h"
#include "controls/control_slider.h"
#include "datapoints/dlg_config_eib_unit.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "editor/dlg_config_control.h"
#include "logging/dlg_config_logger.h"
#include "logging/log_page.h"
#include "logging/timer_page.h"
#include "logic/block_pins.h"
#include "logic/block_widget.h"
#include "logic/logic_gui_page.h"
#include "panel/shell/logic_editor_support.h"
#include "settings/scene_page.h"
#include "settings/sys_settings_online.h"
#include "shell/base/keyboard.h"
#include "shell/base/qtable.h"
#include "visu/qframe_eib_control.h"
#include "visu/qframe_eib_control_container.h"
#include "datapoints/dlg_select_eib_unit_table.h"
#include "eis_codec.h"
#include "journey_fixture.h"
#include "settings/sys_settings.h"
#include "settings/sys_settings_eib.h"

namespace {

using Table = CDlg_Select_Eib_Unit_Table;

// The building's data points: a switch, a dimmer value and a temperature
// on the bus (main group 1).
struct Point {
  const char* name;
  int eis;
  const char* address;
  bool scene;
};
const Point kPoints[] = {
    {"Licht", EIS_SWITCH, "1/1/1", false},
    {"Dimmer", EIS_PERCENT, "1/1/2", true},
    {"Temperatur", EIS_FLOAT2, "1/1/3", false},
};

// Function of a button that changes the page.
constexpr int kTogglePage = 5;
// Keys of the data-logger page.
constexpr int kLogKeyUpdateOnline = 2;
constexpr int kLogKeySetup = 4;
constexpr int kLogKeyBack = 5;
// Tree item of the off delay's output pin (after its inputs).
constexpr int kDelayOutputItem = 2;

class InstallerJourney : public Journey {
 protected:
  // Step 1: the data-point book ("KNX Liste" of the system menu): three new
  // rows, their addresses and types, "Speichern".
  void CreateDataPoints() {
    CQFrame_Sys_Main* sys = OpenSystemMenu();
    Click(sys->m_fkey[6]);  // "KNX Liste"
    CDlg_Config_Eib_Unit_List* list = sys->m_dlg_eib_unit_list;
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    Table* table = list->m_eib_unit_table;
    ASSERT_EQ(table->m_table->rowCount(), 0);
    for (const Point& p : kPoints) {
      // "Neu" of the table's menu asks for the name.
      m_prompt.push_text(p.name);
      table->run_menu_action(Table::MENU_NEW);
      const int row = table->find_unit_row(p.name);
      ASSERT_GE(row, 0) << p.name;
      table->m_table->setCurrentCell(row, Table::COL_WRITE);
      table->m_table->item(row, Table::COL_WRITE)->setText(p.address);
      table->m_table->setCurrentCell(row, Table::COL_EIS);
      table->run_menu_action(p.eis);
      if (p.scene) table->run_menu_action(Table::MENU_SCENE);
    }
    Shot("01_data_points");
    Click(list->m_fkey[4]);  // "Speichern"
  }

  // Step 2, one control: a double click on its entry in the editor's list
  // "Neu", placed at x, y, captioned, bound to data point unit (none when
  // empty) with a double click in the table "GrAdr verknüpfen".
  CQFrame_Eib_Control* Draw(const QString& entry, int x, int y, const QString& caption,
                            const QString& unit) {
    CDlg_Config_Control* editor = g_dlg_config_control;
    CQFrame_Eib_Control_Container* page = m_window->page(m_window->visible_page());
    EXPECT_NE(page, nullptr);
    if (!page) return nullptr;
    const size_t before = page->m_controls.size();
    ClickTab(editor->m_tab, "Neu");
    DoubleClickRow(editor->m_listbox_controls, entry);
    EXPECT_EQ(page->m_controls.size(), before + 1) << entry.toStdString();
    if (page->m_controls.size() != before + 1) return nullptr;
    CQFrame_Eib_Control* control = page->m_controls.back();
    EXPECT_EQ(editor->current_control(), control);
    editor->m_spinbox_pos_x->setValue(x);
    editor->m_spinbox_pos_y->setValue(y);
    editor->m_edit_caption_off->clear();
    QTest::keyClicks(editor->m_edit_caption_off, caption);
    if (!unit.isEmpty()) {
      ClickTab(editor->m_tab, "GrAdr verknüpfen");
      auto* table = qobject_cast<Table*>(editor->m_table_eib_unit);
      const int row = table->find_unit_row(unit);
      EXPECT_GE(row, 0) << unit.toStdString();
      if (row < 0) return control;
      QTableWidgetItem* item = table->m_table->item(row, Table::COL_NAME);
      table->m_table->scrollToItem(item);
      const QPoint at = table->m_table->visualItemRect(item).center();
      QTest::mouseClick(table->m_table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
      QTest::mouseDClick(table->m_table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
      EXPECT_EQ(QString::fromLatin1(control->m_eib_control.Eib_Unit_Name[0]), unit);
    }
    return control;
  }

  // Step 2: in edit mode page 0 "Wohnen" gets a button, a slider and a
  // label on the data points and a button to page 1 "Keller", which gets a
  // label; "Speichern", then the panel restarts outside edit mode and the
  // pages go to the daemon from the online page.
  void DrawPages() {
    ASSERT_NO_FATAL_FAILURE(ClosePanel());
    ASSERT_NO_FATAL_FAILURE(StartPanel(true));
    CDlg_Config_Control* editor = g_dlg_config_control;
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    ASSERT_EQ(m_window->visible_page(), 0);
    editor->m_edit_dialog_caption->clear();
    QTest::keyClicks(editor->m_edit_dialog_caption, "Wohnen");
    ASSERT_NE(Draw("Button", 20, 20, "Licht", "Licht"), nullptr);
    ASSERT_NE(Draw("Schiebebalken", 20, 80, "Dimmer", "Dimmer"), nullptr);
    ASSERT_NE(Draw("Beschriftungsfeld / Anzeige", 20, 140, "Temperatur", "Temperatur"), nullptr);
    CQFrame_Eib_Control* to_cellar = Draw("Button", 300, 20, "Keller", QString());
    ASSERT_NE(to_cellar, nullptr);
    // Function "page change"; the control's own choice button picks page 1
    // from its menu.
    ClickTab(editor->m_tab, "Format");
    ASSERT_NO_FATAL_FAILURE(Choose(editor->m_combo_toggle, kTogglePage));
    QPushButton* choice = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      choice = to_cellar->findChild<QPushButton*>();
      return choice != nullptr;
    }));
    Click(choice, [&] {
      m_prompt.push_fn([](QDialog* dlg) {
        auto* menu = qobject_cast<CControl_Menu_Dialog*>(dlg);
        return menu && menu->choose(1) ? 1 : 0;
      });
    });
    EXPECT_EQ(to_cellar->m_eib_control.Toggle, kTogglePage);
    EXPECT_EQ(to_cellar->m_eib_control.Param_Float[0], 1.0);
    Shot("02_page_wohnen_edit");
    Shot("02_page_editor", editor);

    Click(m_window->top_bar()->m_button_right);
    ASSERT_EQ(m_window->visible_page(), 1);
    editor->m_edit_dialog_caption->clear();
    QTest::keyClicks(editor->m_edit_dialog_caption, "Keller");
    ASSERT_NE(Draw("Beschriftungsfeld / Anzeige", 20, 20, "Kellerseite", QString()), nullptr);
    Click(editor->m_button_save);
    EXPECT_TRUE(File("config_test/quarzel_dlg_0.ini").contains("Caption=Wohnen"));
    EXPECT_TRUE(File("config_test/quarzel_dlg_1.ini").contains("Caption=Keller"));

    // Out of edit mode (saved just now: no question); the pages to the
    // daemon.
    ASSERT_NO_FATAL_FAILURE(ClosePanel(false));
    ASSERT_NO_FATAL_FAILURE(StartPanel(false));
    ASSERT_EQ(m_window->page(0)->m_controls.size(), 4u);
    CQFrame_Sys_Main* sys = OpenSystemMenu();
    Click(sys->m_fkey[1]);  // "Einstellungen"
    ASSERT_NO_FATAL_FAILURE(ClickTab(sys->m_dlg_sys_settings->m_tab, "Online"));
    auto* online = sys->m_dlg_sys_settings->page<CQFrame_Sys_Settings_Online>();
    ASSERT_NE(online, nullptr);
    // "Nur Visualisierung auf Server übertragen", yes to its question.
    Click(online->m_action[2], [&] { m_prompt.push(QMessageBox::Yes); });
    ASSERT_TRUE(DaemonSays("got remote file: quarzel_dlg_1.ini"));
    EXPECT_TRUE(WaitFor([&] {
      return DaemonFile("quarzel_dlg_1.ini") == File("config_test/quarzel_dlg_1.ini") &&
             DaemonFile("quarzel_dlg_0.ini") == File("config_test/quarzel_dlg_0.ini");
    })) << DaemonOutput();
    Click(sys->m_dlg_sys_settings->m_fkey[5]);  // "Zurück"
  }

  // Step 3: the logic editor (system menu "Logik", "Logik GUI"): an AND of
  // the switch and the dimmer drives an off delay that writes the
  // temperature point; "Speichern" writes, transfers and announces it.
  CQFrame_Logic_GUI* OpenLogicEditor() {
    CQFrame_Sys_Main* sys = OpenSystemMenu();
    Click(sys->m_fkey[0], [&] {  // "Logik", then "Logik GUI" in its menu
      m_prompt.push_fn([](QDialog* dlg) {
        auto* menu = qobject_cast<CControl_Menu_Dialog*>(dlg);
        return menu && menu->choose(CQFrame_Sys_Main::MENU_LOGIC_GUI) ? 1 : 0;
      });
    });
    CQFrame_Logic_GUI* gui = sys->m_dlg_logic_gui;
    EXPECT_TRUE(gui && gui->isVisible());
    return gui;
  }
  // Binds pin item child of block item block to name ("Interne Variable
  // oder #Wert" of the tree's pin menu, typed on the keyboard).
  void BindPin(CQFrame_Logic_GUI* gui, int block, int child, const QString& name) {
    QTreeWidgetItem* item = gui->m_tree->topLevelItem(0)->child(block);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->child(child), nullptr);
    gui->m_tree->setCurrentItem(item->child(child));
    m_prompt.push_text(name);
    gui->slot_popup_tree(POPUP_IO_NAME);
  }
  void WireLogic() {
    CQFrame_Logic_GUI* gui = OpenLogicEditor();
    ASSERT_NE(gui, nullptr);
    for (const char* entry : {"UND 2E", "Ausschaltverzögerung"}) {
      QAction* action = ToolboxEntry(gui, QString::fromUtf8(entry));
      ASSERT_NE(action, nullptr) << entry;
      action->trigger();
    }
    ASSERT_EQ(gui->controls().size(), 2u);
    CQFrame_Logic_GUI_Control* gate = gui->controls()[0].get();
    CQFrame_Logic_GUI_Control* delay = gui->controls()[1].get();
    // The delay is dropped on the gate: drawn beside it by its title bar.
    const QPoint before = delay->pos();
    Drag(delay, QPoint(delay->width() / 2, 6), QPoint(gate->width() + 60, 40));
    EXPECT_GT(delay->x(), before.x() + gate->width()) << delay->x();
    // "Verbinden" (its menu closed without a choice: one connection), then
    // the gate's output pin and the delay's input pin.
    QTimer::singleShot(0, [] {
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    Click(gui->m_fkey[LOGIC_KEY_CONNECT]);
    ASSERT_EQ(gui->m_connect_state, CONNECT_WAIT_OUTPUT);
    gui->slot_io_clicked(gate, PIN_ROW_OUTPUTS, 0);
    gui->slot_io_clicked(delay, PIN_ROW_INPUTS, 0);
    EXPECT_TRUE(logic_is_wire(gate->m_control, 0, delay->m_control, 0));
    ASSERT_NO_FATAL_FAILURE(BindPin(gui, 0, 0, "Licht"));
    ASSERT_NO_FATAL_FAILURE(BindPin(gui, 0, 1, "Dimmer"));
    ASSERT_NO_FATAL_FAILURE(BindPin(gui, 1, kDelayOutputItem, "Temperatur"));
    EXPECT_STREQ(delay->m_control.EibUnitOut[0].Name, "Temperatur");
    Shot("03_logic_sheet");
    Click(gui->m_fkey[LOGIC_KEY_SAVE]);
    ASSERT_TRUE(DaemonSays("quarzel_logic_gui.ini changed, reloading..."));
    EXPECT_EQ(DaemonFile("quarzel_logic_gui.ini"), File("config_test/quarzel_logic_gui.ini"));
    Click(gui->m_fkey[LOGIC_KEY_BACK]);
  }

  // The control of page whose first data point is unit.
  static CQFrame_Eib_Control* ControlOn(CQFrame_Eib_Control_Container* page, const char* unit) {
    for (CQFrame_Eib_Control* c : page->m_controls) {
      if (qstrcmp(c->m_eib_control.Eib_Unit_Name[0], unit) == 0) return c;
    }
    return nullptr;
  }
  // Group telegrams knxd's monitor heard for address.
  int Heard(const char* address) {
    return File("monitor.log").count(QByteArray(" to ") + address + ":");
  }

  // Step 6 (and again after the restart): page "Wohnen" as a user sees it:
  // the button switches the light on, the slider is pushed to its end; the
  // telegrams reach knxd's group monitor and the logic's output (AND, then
  // the off delay) comes back to the label.
  void OperateAsUser(const QString& shot) {
    CQFrame_Eib_Control_Container* page = m_window->page(0);
    ASSERT_TRUE(WaitFor([&] { return page->isVisible(); }));
    CQFrame_Eib_Control* button = ControlOn(page, "Licht");
    auto* slider = qobject_cast<CQFrame_Eib_Control_Slider*>(ControlOn(page, "Dimmer"));
    CQFrame_Eib_Control* label = ControlOn(page, "Temperatur");
    ASSERT_TRUE(button && slider && label);
    const int switch_heard = Heard("1/1/1");
    const int dimmer_heard = Heard("1/1/2");
    const int output_heard = Heard("1/1/3");
    // The button toggles: when its light is on already, one press puts it
    // off first.
    if (button->m_state) {
      QTest::mouseClick(button, Qt::LeftButton);
      ASSERT_TRUE(WaitFor([&] { return !button->m_state; })) << DaemonOutput();
    }
    QTest::mouseClick(button, Qt::LeftButton);
    slider->m_slider->setFocus();
    QTest::keyClick(slider->m_slider, Qt::Key_Home);
    QTest::keyClick(slider->m_slider, Qt::Key_End);
    EXPECT_TRUE(
        WaitFor([&] { return Heard("1/1/1") > switch_heard && Heard("1/1/2") > dimmer_heard; },
                3 * test_support::kWaitMs))
        << File("monitor.log").toStdString() << DaemonOutput();
    EXPECT_TRUE(WaitFor([&] { return button->m_state; }));
    // The logic's output: on the bus and in the label.
    EXPECT_TRUE(WaitFor(
        [&] {
          return Heard("1/1/3") > output_heard && label->m_state &&
                 label->m_eib_control.EibUnit[0].get_value() == 1.0;
        },
        3 * test_support::kWaitMs))
        << File("monitor.log").toStdString() << DaemonOutput();
    Shot(shot);
  }

  // Step 7: both programs restart as after a power cut; what was drawn,
  // wired and set is still there and works.
  void RestartBoth() {
    ASSERT_NO_FATAL_FAILURE(ClosePanel());
    m_daemon->Stop();
    ASSERT_TRUE(m_daemon->Start("config_test")) << DaemonOutput();
    ASSERT_NO_FATAL_FAILURE(StartPanel(false));

    // The pages: their controls and the page button to "Keller".
    CQFrame_Eib_Control_Container* page = m_window->page(0);
    ASSERT_EQ(page->m_controls.size(), 4u);
    EXPECT_EQ(m_window->page_caption(0), "Wohnen");
    EXPECT_EQ(m_window->page_caption(1), "Keller");
    CQFrame_Eib_Control* to_cellar = nullptr;
    for (CQFrame_Eib_Control* c : page->m_controls) {
      if (c->m_eib_control.Toggle == kTogglePage) to_cellar = c;
    }
    ASSERT_NE(to_cellar, nullptr);
    QTest::mouseClick(to_cellar, Qt::LeftButton);
    ASSERT_EQ(m_window->visible_page(), 1);
    EXPECT_EQ(m_window->page(1)->m_controls.size(), 1u);
    Shot("07_page_keller");
    Click(m_window->top_bar()->m_button_left);
    ASSERT_EQ(m_window->visible_page(), 0);

    // The daemon's bus access is up again (the KNX/EIB page shows it), and
    // the sheet runs again.
    ASSERT_NO_FATAL_FAILURE(WaitTunnelUp());
    Click(m_window->sys_main()->m_dlg_sys_settings->m_fkey[5]);  // "Zurück"
    Click(m_window->sys_main()->m_fkey[5]);                      // "Zurück" to page 0
    ASSERT_NO_FATAL_FAILURE(OperateAsUser("07_page_wohnen_after_restart"));

    // The time program and the scene.
    EXPECT_STREQ(g_timers[0].Eib_Unit[0], "Licht");
    CQFrame_Sys_Main* sys = OpenSystemMenu();
    Click(sys->m_fkey[4]);  // "Szenen"
    CQFrame_Scene* scenes = sys->m_dlg_scene;
    ASSERT_NE(scenes, nullptr);
    EXPECT_EQ(scenes->m_tab_scene_name->text(0, 0), "Abend");
    ASSERT_EQ(scenes->m_tab_scene_eib->numRows(), 1);
    EXPECT_EQ(scenes->m_tab_scene_eib->text(0, CQFrame_Scene::COL_NAME), "Dimmer");
    EXPECT_EQ(scenes->m_tab_scene_eib->text(0, CQFrame_Scene::COL_VALUE).toDouble(), 40.0);
  }

  CQFrame_Log* OpenLogger() {
    CQFrame_Sys_Main* sys = OpenSystemMenu();
    Click(sys->m_fkey[CQFrame_Sys_Main::KEY_LOGGER]);  // "Logger"
    CQFrame_Log* log = sys->m_dlg_log;
    EXPECT_TRUE(log && log->isVisible());
    return log;
  }
  // The data logger's setup ("Konfiguration"): its first tab records the
  // switch and the dimmer. (The daemon's logger records from a minute
  // after it took the setup on.)
  void SetUpLogger() {
    CQFrame_Log* log = OpenLogger();
    ASSERT_NE(log, nullptr);
    Click(log->m_fkey[kLogKeySetup], [&] {
      m_prompt.push_fn([&](QDialog* dlg) {
        auto* setup = qobject_cast<CDlg_Config_Logger*>(dlg);
        if (!setup) return 0;
        const char* const units[] = {"Licht", "Dimmer"};
        for (int ch = 0; ch < 2; ++ch) {
          AnswerUnitChoice(units[ch]);
          QTest::mouseClick(setup->m_button_sel[ch], Qt::LeftButton);
          if (!setup->m_activ[ch]->isChecked())
            QTest::mouseClick(setup->m_activ[ch], Qt::LeftButton);
        }
        QTest::mouseClick(setup->m_button_ok, Qt::LeftButton);
        return setup->result();
      });
    });
    ASSERT_TRUE(DaemonSays("quarzel_logging.ini changed, reloading..."));
    Click(log->m_fkey[kLogKeyBack]);
  }
  // "Update Online", "Heute": the daemon's records of the switch and the
  // dimmer reach the chart.
  void LoggerShowsTheValues() {
    CQFrame_Log* log = OpenLogger();
    ASSERT_NE(log, nullptr);
    // The key's menu: "Heute" chosen.
    QTimer::singleShot(0, [] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* a : menu->actions()) {
        if (a->data().toInt() != LOG_RANGE_TODAY) continue;
        menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
        return;
      }
      menu->close();
    });
    Click(log->m_fkey[kLogKeyUpdateOnline]);
    EXPECT_TRUE(
        WaitFor([&] { return !log->m_points[0][0].empty() && !log->m_points[0][1].empty(); },
                3 * test_support::kWaitMs))
        << log->m_records.size() << " records\n"
        << DaemonOutput();
    Shot("06_data_logger");
    Click(log->m_fkey[kLogKeyBack]);
  }

  // Step 4: a channel of time program 1 for the switch, and scene 1 with
  // the dimmer.
  void SetTimeProgramAndScene() {
    CQFrame_Sys_Main* sys = OpenSystemMenu();
    Click(sys->m_fkey[2]);  // "Uhren"
    CQFrame_Timer* timers = sys->m_dlg_timer;
    ASSERT_NE(timers, nullptr);
    ASSERT_TRUE(timers->isVisible());
    CQFrame_Timer::Channel& channel = timers->m_channel[0];
    // The program ("Gruppe Ein/Aus") and its first channel ("Uhr Ein/Aus") on.
    if (!timers->m_timer_copy[timers->m_act_timer].UseIt) Click(timers->m_button_enable);
    if (!timers->m_timer_copy[timers->m_act_timer].On_Off_Enable[0]) Click(channel.button_on_off);
    Click(channel.sel_unit, [&] { AnswerUnitChoice("Licht"); });
    EXPECT_EQ(channel.unit->text(), "Licht");
    channel.on_hour->setValue(7);
    channel.off_hour->setValue(21);
    Shot("04_time_program");
    Click(timers->m_fkey[CQFrame_Timer::KEY_SAVE]);
    ASSERT_TRUE(DaemonSays("quarzel_timers.ini changed, reloading..."));
    const QByteArray saved = DaemonFile("quarzel_timers.ini");
    EXPECT_TRUE(saved.contains("Eib_Unit_0=Licht")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("Time_On_0=07:00:00")) << saved.toStdString();
    Click(timers->m_fkey[CQFrame_Timer::KEY_BACK]);

    sys = OpenSystemMenu();
    Click(sys->m_fkey[4]);  // "Szenen"
    CQFrame_Scene* scenes = sys->m_dlg_scene;
    ASSERT_NE(scenes, nullptr);
    ASSERT_TRUE(scenes->isVisible());
    // The dimmer is marked for scenes.
    const QList<QTableWidgetItem*> dimmer =
        scenes->m_tab_eib_unit->findItems("Dimmer", Qt::MatchExactly);
    ASSERT_EQ(dimmer.size(), 1);
    scenes->m_tab_eib_unit->setCurrentItem(dimmer.first());
    Click(scenes->m_button_add);
    ASSERT_EQ(scenes->m_tab_scene_eib->numRows(), 1);
    scenes->m_tab_scene_eib->setText(0, CQFrame_Scene::COL_VALUE, "40");
    Click(scenes->m_button_name, [&] { m_prompt.push_text("Abend"); });
    Shot("04_scene");
    Click(scenes->m_fkey[CQFrame_Scene::KEY_BACK]);
    // The daemon reads the scenes when it recalls one. Its file is looked
    // at, not its log: the pages sent again at the logon before filled the
    // bound of the daemon's "got remote file" line.
    ASSERT_TRUE(WaitFor([&] {
      const QByteArray scene = DaemonFile("quarzel_scene.ini");
      return scene.contains("[Scene_0]\nName=Abend\n") && scene.contains("EibUnitName_0=Dimmer\n");
    })) << DaemonFile("quarzel_scene.ini").left(400).toStdString();
  }

  // Step 5: the KNX/EIB page of the settings: tunnelling to knxd.
  void ConnectKnxd(int knxd_port) {
    CQFrame_Sys_Main* sys = OpenSystemMenu();
    Click(sys->m_fkey[1]);  // "Einstellungen"
    CQFrame_Sys_Settings* settings = sys->m_dlg_sys_settings;
    ASSERT_NE(settings, nullptr);
    ASSERT_NO_FATAL_FAILURE(ClickTab(settings->m_tab, "KNX/EIB"));
    auto* eib = settings->page<CQFrame_Sys_Settings_Eib>();
    ASSERT_NE(eib, nullptr);
    ASSERT_TRUE(eib->isVisible());
    ASSERT_TRUE(WaitFor([&] { return eib->m_use_it->isVisible(); }));
    if (!eib->m_use_it->isChecked()) Click(eib->m_use_it);
    ASSERT_NO_FATAL_FAILURE(Choose(eib->m_mode, CQFrame_Sys_Settings_Eib::kModeKnxNetIp));
    eib->m_gateway_addr->clear();
    QTest::keyClicks(eib->m_gateway_addr, "127.0.0.1");
    eib->m_gateway_port->clear();
    QTest::keyClicks(eib->m_gateway_port, QString::number(knxd_port));
    if (!eib->m_gateway_use->isChecked()) Click(eib->m_gateway_use);
    Click(eib->m_save);
    ASSERT_TRUE(DaemonSays("quarzel_eibd.ini changed, reloading..."));
    ASSERT_NO_FATAL_FAILURE(WaitTunnelUp());
    Shot("05_knx_tunnel");
  }
  // The KNX/EIB page of the settings until it shows the tunnel connected
  // (the container's status requests bring the state).
  void WaitTunnelUp() {
    CQFrame_Sys_Main* sys = m_window->sys_main();
    if (!sys->m_dlg_sys_settings || !sys->m_dlg_sys_settings->isVisible()) {
      sys = OpenSystemMenu();
      Click(sys->m_fkey[1]);  // "Einstellungen"
    }
    CQFrame_Sys_Settings* settings = sys->m_dlg_sys_settings;
    ASSERT_NE(settings, nullptr);
    ASSERT_NO_FATAL_FAILURE(ClickTab(settings->m_tab, "KNX/EIB"));
    auto* eib = settings->page<CQFrame_Sys_Settings_Eib>();
    ASSERT_TRUE(
        WaitFor([&] { return eib->m_state->text().startsWith("4("); }, 6 * test_support::kWaitMs))
        << eib->m_state->text().toStdString() << DaemonOutput() << File("knxd.log").toStdString();
  }
};

TEST_F(InstallerJourney, NewBuildingFromDataPointsToTheBus) {
  const int knxd_port = StartKnxd();
  ASSERT_TRUE(m_daemon->Start("config_test")) << DaemonOutput();

  // 1. Root logs on; the data points are created, saved and reloaded by
  // the daemon.
  ASSERT_NO_FATAL_FAILURE(StartPanel(false, true));
  EXPECT_EQ(g_config.User, 0);
  ASSERT_NO_FATAL_FAILURE(CreateDataPoints());
  ASSERT_TRUE(DaemonSays("quarzel_eib_units.ini changed, reloading..."));
  const QByteArray units = DaemonFile("quarzel_eib_units.ini");
  EXPECT_TRUE(units.contains("[Dimmer]")) << units.toStdString();
  EXPECT_TRUE(units.contains("Addr_Write=1:1:3")) << units.toStdString();

  // The data logger is set up now: the daemon's logger takes a minute
  // before it records (step 6 shows its values).
  ASSERT_NO_FATAL_FAILURE(SetUpLogger());
  Click(m_window->sys_main()->m_fkey[5]);  // "Zurück"

  // 2. The pages.
  ASSERT_NO_FATAL_FAILURE(DrawPages());
  // 3. The logic.
  ASSERT_NO_FATAL_FAILURE(WireLogic());
  // 4. Time program and scene.
  ASSERT_NO_FATAL_FAILURE(SetTimeProgramAndScene());
  // 5. The bus: tunnelling to knxd.
  ASSERT_NO_FATAL_FAILURE(ConnectKnxd(knxd_port));
  Click(m_window->sys_main()->m_dlg_sys_settings->m_fkey[5]);  // "Zurück"

  // 6. A user on page "Wohnen" (once the daemon's logger records); the
  // logic editor shows the live values, the data logger the values.
  ASSERT_TRUE(DaemonSays("Logger activated", 9 * test_support::kWaitMs));
  Click(m_window->sys_main()->m_fkey[5]);  // "Zurück" to page 0
  ASSERT_NO_FATAL_FAILURE(OperateAsUser("06_page_wohnen"));
  CQFrame_Logic_GUI* gui = OpenLogicEditor();
  ASSERT_NE(gui, nullptr);
  EXPECT_TRUE(WaitFor([&] {
    return gui->controls()[0]->m_control.OutputValue[0] == 1.0 &&
           gui->controls()[1]->m_control.OutputValue[0] == 1.0;
  })) << DaemonOutput();
  Shot("06_logic_live");
  Click(gui->m_fkey[LOGIC_KEY_BACK]);
  ASSERT_NO_FATAL_FAILURE(LoggerShowsTheValues());
  Click(m_window->sys_main()->m_fkey[5]);  // "Zurück" to page 0

  // 7. Both restart.
  ASSERT_NO_FATAL_FAILURE(RestartBoth());
}

}  // namespace
