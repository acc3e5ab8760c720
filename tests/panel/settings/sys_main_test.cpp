// The system menu: refusals by test mode and user, the keys that switch
// pages, the sub-pages (bus monitor, data-point list, clocks, scenes, logic
// editor and script page) built once on their first opening with the
// menu's geometry, messages and telegrams handed to them, and the way back
// to the menu.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <string>

#include "controls/control_menu_dialog.h"
#include "datapoints/dlg_config_eib_unit.h"
#include "datapoints/dlg_eib_log.h"
#include "datapoints/dlg_select_eib_unit_table.h"
#include "link_path.h"
#include "logging/log_page.h"
#include "logging/timer_page.h"
#include "logic/block_tools.h"
#include "logic/logic_gui_page.h"
#include "logic/logic_script.h"
#include "logic_record.h"
#include "msg_ids.h"
#include "panel/recording_link_port.h"
#include "panel/visu/visu_test_support.h"
#include "settings/scene_page.h"
#include "settings/sys_main.h"
#include "shell/base/qtable.h"
#include "shell/base/panel_globals.h"
#include "test_support/log_capture.h"

using test_support::LogCapture;

namespace {

// Press and ChooseLogic return the box texts as UTF-8 and the tests compare them whole, so both
// constants must match the menu's wording byte for byte, line break and umlaut included.
const char kRights[] = "Seite nicht freigeschaltet!\nBitte melden sie sich mit Benutzer root an.";
const char kTestMode[] = "Aufruf im Test- oder Editmode nicht möglich!";

// Gives each test a fresh, hidden menu with User 0 and test mode off. Tests drive it through
// OnFKey, whose index counts from zero (index 0 is F1), and read the outcome from the prompts
// recorded in m_prompt, the messages in m_link and the menu's own sub-page pointers.
class PanelSysMain : public VisuTest {
 protected:
  void SetUp() override {
    VisuTest::SetUp();
    // The port is set before the menu is constructed and taken away only after the menu is
    // deleted, so no menu of this fixture outlives the port it works with.
    SetLinkPort(&m_link);
    g_test_mode = false;
    g_config.User = 0;
    m_menu = new CQFrame_Sys_Main(&m_canvas);
    m_menu->HideDlg();
    // Set while no sub-page exists yet. The tests later expect a page built on demand to have
    // exactly this rectangle, which shows that the menu remembers it and hands it on.
    m_menu->SetGeometry(0, 40, 800, 560);
  }
  void TearDown() override {
    delete m_menu;
    SetLinkPort(nullptr);
    g_test_mode = false;
    g_config.User = 0;
    VisuTest::TearDown();
  }

  // The texts of the boxes the key asked, one per box.
  std::vector<std::string> Press(int index) {
    // Boxes of earlier presses are dropped first, so the returned list belongs to this key alone.
    // An empty list means that the key asked nothing, not that it opened something.
    m_prompt.clear();
    m_menu->OnFKey(index);
    std::vector<std::string> texts;
    for (const PromptRecord& r : m_prompt.asked()) texts.push_back(r.text.toStdString());
    return texts;
  }
  // Comparing with a list of one element checks the wording and also that exactly one box came up.
  static std::vector<std::string> Box(const char* text) { return {text}; }
  // F1 with the pop-up's entry number chosen; the texts of the boxes asked.
  std::vector<std::string> ChooseLogic(int entry) {
    m_prompt.clear();
    // Answers the pop-up from inside its own run: the entry is chosen on the real menu dialog and
    // 1 reports success. A dialog of another type makes the cast give null and is answered with 0,
    // as is an entry that choose() does not accept.
    m_prompt.push_fn([entry](QDialog* dlg) {
      auto* menu = qobject_cast<CControl_Menu_Dialog*>(dlg);
      return menu && menu->choose(entry) ? 1 : 0;
    });
    m_menu->OnFKey(0);
    std::vector<std::string> texts;
    for (const PromptRecord& r : m_prompt.asked()) {
      // The pop-up itself is recorded too, with kind Dialog. Leaving it out makes an empty result
      // mean that no message box appeared, whether or not the pop-up did.
      if (r.kind != PromptKind::Dialog) texts.push_back(r.text.toStdString());
    }
    return texts;
  }

  RecordingLinkPort m_link;
  CQFrame_Sys_Main* m_menu = nullptr;
};

TEST_F(PanelSysMain, KeysAndRefusals) {
  EXPECT_EQ(m_menu->m_fkey[1]->text(), QString("Einstellungen"));
  EXPECT_EQ(m_menu->m_fkey[7]->text(), QString("KNX Monitor"));
  EXPECT_TRUE(m_menu->m_fkey[3]->text().isEmpty());

  // Any user other than 0 serves for the refusals. Keys 9 and 11 are the contrast: they ask
  // nothing for the same user.
  g_config.User = 3;
  EXPECT_EQ(Press(1), Box(kRights));
  // Key 3 has no label, yet it still refuses this user, so a blank key is not a dead one. For User
  // 0 the same key passes without a box.
  EXPECT_EQ(Press(3), Box(kRights));
  EXPECT_EQ(Press(7), Box(kRights));
  EXPECT_EQ(Press(10), Box(kRights));
  EXPECT_TRUE(Press(9).empty());
  EXPECT_TRUE(Press(11).empty());
  EXPECT_EQ(m_menu->m_dlg_eib_log, nullptr) << "a refused opening creates nothing";

  g_config.User = 0;
  EXPECT_TRUE(Press(3).empty());
  // Both reasons for refusal now hold at once. Only the test mode text may appear, in a single
  // box, which fixes the order of the two checks for keys 6, 0 and 2.
  g_test_mode = true;
  g_config.User = 3;
  EXPECT_EQ(Press(6), Box(kTestMode)) << "test mode is checked before the user";
  EXPECT_EQ(Press(0), Box(kTestMode));
  EXPECT_EQ(Press(2), Box(kTestMode));
  g_config.User = 0;
  EXPECT_TRUE(Press(7).empty()) << "the monitor opens in test mode";
  EXPECT_NE(m_menu->m_dlg_eib_log, nullptr);
}

TEST_F(PanelSysMain, BackAndQuitSwitchPages) {
  EXPECT_TRUE(Press(5).empty());
  EXPECT_TRUE(Press(10).empty());
  // The main window records the page numbers in the order asked for: key 5 leads to page 0 and key
  // 10 to page 255. Key 10 gets through only because SetUp left User at 0.
  EXPECT_EQ(m_main.pages, (std::vector<int>{0, 255}));
}

TEST_F(PanelSysMain, MonitorIsBuiltOnceAndLeadsBack) {
  // The capture has to exist before the first opening, since the "init dialog" line counted below
  // is logged at that moment.
  LogCapture log;
  m_menu->ShowDlg();
  EXPECT_TRUE(m_menu->isVisible());
  EXPECT_EQ(g_screensaver_countdown, 0);
  m_menu->OnEibTelegram(_eib_telegram(CMD_WRITE));  // nothing built yet: nothing happens
  Press(7);
  CDlg_Eib_Log* monitor = m_menu->m_dlg_eib_log;
  ASSERT_NE(monitor, nullptr);
  EXPECT_TRUE(monitor->isVisible());
  EXPECT_FALSE(m_menu->isVisible());
  EXPECT_EQ(monitor->geometry(), QRect(0, 40, 800, 560));
  // OnFKey is called directly, so it works although the menu is hidden by now. The unchanged
  // pointer and the single log line together show that the second press reuses the monitor.
  Press(7);
  EXPECT_EQ(m_menu->m_dlg_eib_log, monitor);
  EXPECT_EQ(LogCapture::count_line("init dialog m_dlg_eib_log\n"), 1);

  monitor->OnFKey(1);  // "Start"
  _eib_telegram t(CMD_WRITE);
  t.set_dest_addr(1, 2, 3);
  // The telegram is given to the menu, not to the monitor. The row counter going to 1 shows that
  // the menu passed it on.
  m_menu->OnEibTelegram(t);
  EXPECT_EQ(monitor->m_row, 1);

  // A resize of the hidden menu must reach a page that is already built, not just one built
  // afterwards.
  m_menu->SetGeometry(0, 30, 640, 450);
  EXPECT_EQ(monitor->geometry(), QRect(0, 30, 640, 450));

  monitor->m_fkey[5]->click();  // "Zurück"
  EXPECT_FALSE(monitor->isVisible());
  EXPECT_TRUE(m_menu->isVisible());
  m_menu->HideDlg();
  EXPECT_FALSE(m_menu->isVisible());
}

TEST_F(PanelSysMain, DataPointListIsBuiltOnceFollowsTheDaemonAndLeadsBack) {
  LogCapture log;
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(g_config.GetConfigDir())));
  _eib_unit unit;
  unit.set_name("Licht");
  // The book is filled before the list is first opened, so the single row expected below comes
  // from this unit.
  g_config.EibUnits().Replace({unit});
  m_menu->ShowDlg();
  EXPECT_TRUE(Press(6).empty());
  CDlg_Config_Eib_Unit_List* list = m_menu->m_dlg_eib_unit_list;
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  EXPECT_FALSE(m_menu->isVisible());
  EXPECT_EQ(list->geometry(), QRect(0, 40, 800, 560));
  EXPECT_EQ(list->m_eib_unit_table->m_table->rowCount(), 1);
  Press(6);
  EXPECT_EQ(m_menu->m_dlg_eib_unit_list, list);
  EXPECT_EQ(LogCapture::count_line("init dialog m_dlg_eib_unit_list\n"), 1);

  // The daemon's data-point file reloads the list.
  g_config.EibUnits().Replace({unit, unit});
  // A file message cut down to its header: zero bytes throughout, with the file name placed at
  // offset FILE_FIELD_SIZE. The 21 is the exact length of the name, so replace() swaps equal
  // lengths and the payload keeps FILE_HEADER_SIZE bytes. Another name needs its own length here,
  // or the size shifts.
  QByteArray payload(FILE_HEADER_SIZE, '\0');
  payload.replace(FILE_FIELD_SIZE, 21, "quarzel_eib_units.ini");
  m_link.dispatch(MSG_FILE, static_cast<uint32_t>(payload.size()), payload.constData());
  // The book was changed behind the open list, so the count going from 1 to 2 can come only from
  // the message. Both units have the same name and still get a row each.
  EXPECT_EQ(list->m_eib_unit_table->m_table->rowCount(), 2);

  list->m_fkey[5]->click();  // "Zurück"
  EXPECT_FALSE(list->isVisible());
  EXPECT_TRUE(m_menu->isVisible());
  // g_config is global and outlives the test, so the units are taken out again.
  g_config.EibUnits().Clear();
}

// "Zurück" from the data-point list after an edit asks "Änderungen
// Speichern?": No drops the edit, Yes saves it; a list that cannot be saved
// stays shown with its edit.
TEST_F(PanelSysMain, BackFromTheEditedKnxListAsks) {
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(g_config.GetConfigDir())));
  _eib_unit unit;
  unit.set_name("Licht");
  unit.Addr_Write[0] = 1;
  // The middle part is left at its default of 0, which is why the stored address reads "1/0/1"
  // below.
  unit.Addr_Write[2] = 1;
  _eib_unit other;
  other.set_name("Heizung");
  g_config.EibUnits().Replace({unit, other});
  m_menu->ShowDlg();
  Press(6);
  CDlg_Config_Eib_Unit_List* list = m_menu->m_dlg_eib_unit_list;
  ASSERT_NE(list, nullptr);
  using Table = CDlg_Select_Eib_Unit_Table;
  auto* table = list->m_eib_unit_table->m_table;
  // Edits a cell as a user would: F2 opens the editor, Ctrl+A selects the old text so that typing
  // replaces it, and Return commits. The row is looked up by the unit's name instead of being
  // assumed from the order of the units.
  const auto type_into = [&](const char* name, int column, const QString& text) {
    table->setCurrentCell(list->m_eib_unit_table->find_unit_row(QString::fromLatin1(name)), column);
    QTest::keyClick(table, Qt::Key_F2);
    QLineEdit* editor = nullptr;
    // Qt deletes a closed cell editor later, so an old one may still be a child of the viewport.
    // Only a visible one is the editor just opened.
    for (QLineEdit* edit : table->viewport()->findChildren<QLineEdit*>()) {
      if (edit->isVisible()) editor = edit;
    }
    // Inside a lambda this assertion leaves the lambda only. The test itself runs on and would
    // then fail at its later checks.
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
  };
  // Reads the stored unit and not the table cell, so it tells a saved edit from one that is merely
  // shown.
  const auto book_write = [] {
    _eib_unit found;
    g_config.EibUnits().Find("Licht", found);
    return QStringLiteral("%1/%2/%3")
        .arg(found.Addr_Write[0])
        .arg(found.Addr_Write[1])
        .arg(found.Addr_Write[2]);
  };
  const QString question = QString::fromUtf8("Änderungen speichern?");

  type_into("Licht", Table::COL_WRITE, QStringLiteral("2/3/4"));
  m_prompt.clear();
  // The answer must be queued before the click, because the question is asked and answered while
  // click() is still running.
  m_prompt.push(QMessageBox::No);
  list->m_fkey[5]->click();  // "Zurück"
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].text, question);
  EXPECT_FALSE(list->isVisible());
  EXPECT_TRUE(m_menu->isVisible());
  EXPECT_EQ(book_write(), QStringLiteral("1/0/1"));
  // Dropping the edit must not send a file over the link either.
  EXPECT_TRUE(m_link.files.empty());

  Press(6);
  type_into("Licht", Table::COL_WRITE, QStringLiteral("2/3/4"));
  m_prompt.clear();
  m_prompt.push(QMessageBox::Yes);
  list->m_fkey[5]->click();
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_FALSE(list->isVisible());
  EXPECT_TRUE(m_menu->isVisible());
  EXPECT_EQ(book_write(), QStringLiteral("2/3/4"));

  // Two rows of one name cannot be saved: the list stays with its edit.
  Press(6);
  // Renames the second unit to the first one's name, which leaves two rows called "Licht". The row
  // is found under its old name before the text is set.
  table->set_cell_text(list->m_eib_unit_table->find_unit_row(QStringLiteral("Heizung")),
                       Table::COL_NAME, QStringLiteral("Licht"));
  m_prompt.clear();
  m_prompt.push(QMessageBox::Yes);
  list->m_fkey[5]->click();
  EXPECT_GE(m_prompt.asked().size(), 2u) << "the question and the reason";
  EXPECT_TRUE(list->isVisible());
  EXPECT_FALSE(m_menu->isVisible());
  // The failed save must not mark the edit as done; otherwise the next way back would leave
  // without asking.
  EXPECT_TRUE(list->m_eib_unit_table->has_unsaved_edits());
  g_config.EibUnits().Clear();
}

TEST_F(PanelSysMain, ClocksAndScenesAreBuiltOnceAndLeadBack) {
  LogCapture log;
  m_menu->ShowDlg();
  EXPECT_TRUE(Press(2).empty());
  CQFrame_Timer* timers = m_menu->m_dlg_timer;
  ASSERT_NE(timers, nullptr);
  EXPECT_TRUE(timers->isVisible());
  EXPECT_FALSE(m_menu->isVisible());
  EXPECT_EQ(timers->geometry(), QRect(0, 40, 800, 560));
  timers->m_fkey[5]->click();  // "Zurück"
  EXPECT_FALSE(timers->isVisible());
  EXPECT_TRUE(m_menu->isVisible());

  EXPECT_TRUE(Press(4).empty());
  CQFrame_Scene* scenes = m_menu->m_dlg_scene;
  ASSERT_NE(scenes, nullptr);
  EXPECT_TRUE(scenes->isVisible());
  Press(2);  // hides the scene editor, shows the clocks again
  EXPECT_FALSE(scenes->isVisible());
  EXPECT_EQ(m_menu->m_dlg_timer, timers);
  EXPECT_EQ(LogCapture::count_line("init dialog m_dlg_timer\n"), 1);
  m_menu->SetGeometry(0, 30, 640, 450);
  // The scene editor is hidden at this point, as the clocks are shown, and still takes the new
  // size.
  EXPECT_EQ(scenes->geometry(), QRect(0, 30, 640, 450));
  // Hiding the menu also hides the sub-page that stands in its place. This leaves the clocks
  // hidden, so the last check of the test proves that ShowDlg_Timer showed them.
  m_menu->HideDlg();
  EXPECT_FALSE(timers->isVisible());

  g_config.User = 3;
  EXPECT_EQ(Press(4), Box(kRights));
  EXPECT_EQ(Press(2), Box(kRights));
  // This call goes past the key's user check: the same User 3 was refused on key 2 just before.
  m_menu->ShowDlg_Timer(true);
  EXPECT_TRUE(timers->isVisible()) << "a page control may open the clocks for every user";
}

TEST_F(PanelSysMain, LogicKeyOffersEditorAndScript) {
  m_menu->HideDlg();
  std::vector<std::string> items;
  m_prompt.push_fn([&items](QDialog* dlg) {
    for (QAction* a : static_cast<CControl_Menu_Dialog*>(dlg)->menu()->actions()) {
      items.push_back(a->text().toStdString());
    }
    return 0;  // closed without a choice
  });
  // The menu is hidden beforehand, so its being visible afterwards is the work of the cancelled
  // pop-up.
  m_menu->OnFKey(0);
  EXPECT_EQ(items, (std::vector<std::string>{"Logik GUI", "Logik Script"}));
  EXPECT_TRUE(m_menu->isVisible()) << "a cancelled pop-up shows the menu again";
}

TEST_F(PanelSysMain, LogicEntriesOpenTheEditorAndTheScriptPage) {
  LogCapture log;
  // A sheet with a telegram monitor on the first page.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(g_config.GetConfigDir())));
  QFile sheet(QString::fromStdString(g_config.GetConfigDir() + LOGIC_FILE_NAME));
  ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
  sheet.write("[Control_0]\nUseIt=1\nTyp=54\nW=300\nH=195\n\n");
  // Closed before the editor is opened, so the text is flushed to disk by the time the editor
  // loads the sheet.
  sheet.close();
  m_menu->ShowDlg();

  EXPECT_TRUE(ChooseLogic(CQFrame_Sys_Main::MENU_LOGIC_GUI).empty());
  CQFrame_Logic_GUI* gui = m_menu->m_dlg_logic_gui;
  ASSERT_NE(gui, nullptr);
  EXPECT_TRUE(gui->isVisible());
  EXPECT_FALSE(m_menu->isVisible());
  EXPECT_EQ(gui->geometry(), QRect(0, 40, 800, 560));
  // Stops the test on any other count, since the next line takes element 0.
  ASSERT_EQ(gui->controls().size(), 1u) << "the editor loaded the sheet";
  auto* monitor = qobject_cast<CQFrame_Logic_GUI_Control_TGM_MON*>(gui->controls()[0].get());
  ASSERT_NE(monitor, nullptr);
  m_menu->OnEibTelegram(Telegram(CMD_WRITE, 1, 2, 3, EIS_SWITCH, 1));
  EXPECT_FALSE(monitor->m_monitor_text->toPlainText().isEmpty()) << "telegrams reach the editor";

  EXPECT_TRUE(ChooseLogic(CQFrame_Sys_Main::MENU_LOGIC_SCRIPT).empty());
  CQFrame_Logic_Script* script = m_menu->m_dlg_logic_script;
  ASSERT_NE(script, nullptr);
  EXPECT_TRUE(script->isVisible());
  EXPECT_FALSE(gui->isVisible());
  EXPECT_EQ(script->geometry(), QRect(0, 40, 800, 560));
  // The text sits at the start of a 256-byte block filled with zeros. Replacing four bytes by four
  // keeps the block at its full size.
  QByteArray line(256, '\0');
  line.replace(0, 4, "Wert");
  m_link.dispatch(MSG_SCRIPT_PRINT, static_cast<uint32_t>(line.size()), line.constData());
  EXPECT_EQ(script->m_table_output->numRows(), 1) << "server messages reach the script page";

  // Built once each; a resize reaches both.
  ChooseLogic(CQFrame_Sys_Main::MENU_LOGIC_GUI);
  ChooseLogic(CQFrame_Sys_Main::MENU_LOGIC_SCRIPT);
  EXPECT_EQ(m_menu->m_dlg_logic_gui, gui);
  EXPECT_EQ(m_menu->m_dlg_logic_script, script);
  EXPECT_EQ(LogCapture::count_line("init dialog m_dlg_logic_gui\n"), 1);
  EXPECT_EQ(LogCapture::count_line("init dialog m_dlg_logic_script\n"), 1);
  // Only the script page is visible here; the hidden editor must follow as well.
  m_menu->SetGeometry(0, 30, 640, 450);
  EXPECT_EQ(gui->geometry(), QRect(0, 30, 640, 450));
  EXPECT_EQ(script->geometry(), QRect(0, 30, 640, 450));

  // "Zurück" (not saving) brings the menu back from either page.
  m_prompt.push(QMessageBox::No);
  script->m_fkey[5]->click();
  EXPECT_FALSE(script->isVisible());
  EXPECT_TRUE(m_menu->isVisible());
  ChooseLogic(CQFrame_Sys_Main::MENU_LOGIC_GUI);
  // Queued after ChooseLogic, which clears m_prompt and queues its own answer for the pop-up.
  m_prompt.push(QMessageBox::No);
  gui->m_fkey[5]->click();
  EXPECT_FALSE(gui->isVisible());
  EXPECT_TRUE(m_menu->isVisible());
}

TEST_F(PanelSysMain, LogicPagesAreRefusedToOtherUsersAndByF1InTestMode) {
  m_menu->ShowDlg();
  g_config.User = 3;
  EXPECT_EQ(ChooseLogic(CQFrame_Sys_Main::MENU_LOGIC_GUI), Box(kRights));
  // ChooseLogic leaves pop-ups out of its result, so the raw record is counted here: one entry in
  // total means the refusal came before the pop-up.
  EXPECT_TRUE(m_prompt.asked().size() == 1) << "no pop-up for another user";
  m_prompt.clear();
  // The direct openings check the user themselves, so callers that bypass F1 are refused too, with
  // one box each.
  m_menu->ShowDlg_Logic_Gui();
  m_menu->ShowDlg_Logic_Script();
  ASSERT_EQ(m_prompt.asked().size(), 2u);
  EXPECT_EQ(m_prompt.asked()[1].text.toStdString(), kRights);
  EXPECT_EQ(m_menu->m_dlg_logic_gui, nullptr) << "a refused opening creates nothing";
  EXPECT_EQ(m_menu->m_dlg_logic_script, nullptr);
  EXPECT_TRUE(m_menu->isVisible()) << "the menu stays";

  // In test mode F1 is refused even to root; the two openings themselves
  // leave test mode to the main window.
  g_test_mode = true;
  g_config.User = 0;
  EXPECT_EQ(ChooseLogic(CQFrame_Sys_Main::MENU_LOGIC_SCRIPT), Box(kTestMode));
  EXPECT_EQ(m_menu->m_dlg_logic_script, nullptr);
  m_prompt.clear();
  // The same page that F1 just refused opens through the direct call with test mode still on.
  m_menu->ShowDlg_Logic_Script();
  EXPECT_TRUE(m_prompt.asked().empty());
  ASSERT_NE(m_menu->m_dlg_logic_script, nullptr);
  EXPECT_TRUE(m_menu->m_dlg_logic_script->isVisible());
}

TEST_F(PanelSysMain, LoggerOpensForEveryUserAndTakesDaemonMessages) {
  // Another user and test mode together would stop other keys; key 8 has to pass both.
  g_config.User = 3;
  g_test_mode = true;
  m_menu->ShowDlg();
  EXPECT_TRUE(Press(8).empty());
  CQFrame_Log* logger = m_menu->m_dlg_log;
  ASSERT_NE(logger, nullptr);
  EXPECT_TRUE(logger->isVisible());
  EXPECT_FALSE(m_menu->isVisible());
  EXPECT_EQ(logger->geometry(), QRect(0, 40, 800, 560));
  // The message carries no payload, so the logger has to take a null pointer with size 0.
  m_link.dispatch(MSG_SERVICE_RUNNING_LOGD, 0, nullptr);
  EXPECT_TRUE(logger->m_server_seen);
  logger->m_fkey[5]->click();  // "Zurück"
  EXPECT_FALSE(logger->isVisible());
  EXPECT_TRUE(m_menu->isVisible());
}

}  // namespace
