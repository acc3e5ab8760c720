// The remote-control page (key codes learned from MSG_IR_CODE, keyboard
// entry, clipboard and Delete keys, quarzel_logic_remote.ini as the daemon
// reads it) and the UPnP page (one entry at a time, stepping and choosing
// store the shown entry, Test writes one telegram, quarzel_upnp.ini as the
// daemon reads it).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <QTextEdit>
#include <QTimer>

#include "device_pages_test_support.h"
#include "panel/right_click.h"
#include "ini_file.h"
#include "settings/sys_settings_remote.h"
#include "settings/sys_settings_upnp.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "shell/base/keyboard.h"
#include "shell/base/qtable.h"
#include "test_support/units.h"
#include "test_support/wait.h"

namespace {

// ---- remote controls ----------------------------------------------------------

using Remote = CQFrame_Sys_Settings_Remote;

class RemotePage : public DevicePageTest<Remote> {
 protected:
  CQTable* Table() { return m_page->CurrentTable(); }
  QString Cell(int row, int column) { return Table()->text(row, column); }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(m_page, &event);
  }
  // Right-clicks the cell of the shown table as the user does: the press
  // makes the cell current and opens the page's menu.
  void RightClick(int row, int column) {
    m_tabs.resize(1200, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_tabs, test_support::kWaitMs));
    const QModelIndex cell = Table()->model()->index(row, column);
    Table()->scrollTo(cell);
    QCoreApplication::processEvents();  // the layout after the resize
    RealRightClick(Table()->viewport(), Table()->visualRect(cell).center());
  }
  // Right-clicks the cell, then chooses the menu's entry id (with the keys,
  // as a test's mouse click on the menu would leave the menu believing a
  // button is down when the entry runs a dialog).
  void Choose(int row, int column, int id) {
    RightClick(row, column);
    QMenu* menu = m_page->m_menu;
    ASSERT_TRUE(menu->isVisible()) << "a right click opens the menu";
    EXPECT_EQ(Table()->currentRow(), row);
    EXPECT_EQ(Table()->currentColumn(), column);
    QAction* entry = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->data().isValid() && a->data().toInt() == id) entry = a;
    }
    ASSERT_NE(entry, nullptr) << id;
    menu->setActiveAction(entry);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_FALSE(menu->isVisible());
  }
  void ReadRemotes(_logic_remote_config (&remotes)[REMOTE_COUNT]) {
    CConfig daemon;
    DaemonConfig(daemon);
    ReadLogicRemote(daemon.BaseDir, daemon.PathConfig, remotes, nullptr);
  }
};

// A left click opens no menu; a right click on a cell opens it for that
// cell, on every receiver's tab.
TEST_F(RemotePage, RightClickOnACellOpensTheMenuForIt) {
  ShowPage();
  for (int tab : {0, 5}) {
    m_page->m_tab_widget->setCurrentIndex(tab);
    const QModelIndex cell = Table()->model()->index(3, Remote::COL_NAME);
    QTest::mouseClick(Table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Table()->visualRect(cell).center());
    EXPECT_FALSE(m_page->m_menu->isVisible());
    RightClick(7, Remote::COL_KEY + 1);
    EXPECT_TRUE(m_page->m_menu->isVisible()) << tab;
    EXPECT_EQ(Table()->currentRow(), 7);
    EXPECT_EQ(Table()->currentColumn(), Remote::COL_KEY + 1);
    QTest::keyClick(m_page->m_menu, Qt::Key_Escape);
    EXPECT_FALSE(m_page->m_menu->isVisible());
  }
  // "Zelle löschen" from the menu empties the cell clicked.
  Table()->setCellText(7, Remote::COL_NAME, "Licht");
  Choose(7, Remote::COL_NAME, Remote::MENU_CLEAR_CELL);
  EXPECT_EQ(Cell(7, Remote::COL_NAME), "");
}

TEST_F(RemotePage, LearnedCodeGoesIntoTheCurrentCell) {
  ShowPage();
  const QByteArray code("1010");
  Msg(MSG_IR_CODE, code);                              // no wait dialog yet: ignored
  Choose(2, Remote::COL_KEY + 3, Remote::MENU_LEARN);  // "Taste 2"
  ASSERT_TRUE(m_page->m_progr->isVisible());
  EXPECT_EQ(m_page->m_progr->text1(), "Bitte Taste an der Fernbedienung betätigen...");
  Msg(MSG_IR_CODE, QByteArray("S0"));
  EXPECT_EQ(m_page->m_progr->text2(), "");
  Msg(MSG_IR_CODE, code);
  EXPECT_EQ(m_page->m_progr->text1(), "Code: 00000014");
  EXPECT_EQ(m_page->m_progr->text2(), "1010");
  m_page->m_progr->cancel_button()->click();  // "OK"
  EXPECT_FALSE(m_page->m_progr->isVisible());
  EXPECT_EQ(Cell(2, Remote::COL_KEY + 3), "1010");

  // Zeros only are a code too; without a code "OK" changes nothing.
  Choose(2, Remote::COL_KEY + 3, Remote::MENU_LEARN);
  Msg(MSG_IR_CODE, QByteArray("0000"));
  EXPECT_EQ(m_page->m_progr->text1(), "Code: 00000000");
  m_page->slot_progr_cancel();
  EXPECT_EQ(Cell(2, Remote::COL_KEY + 3), "0000");
  Choose(2, Remote::COL_KEY + 3, Remote::MENU_LEARN);
  m_page->slot_progr_cancel();
  EXPECT_EQ(Cell(2, Remote::COL_KEY + 3), "0000");
}

TEST_F(RemotePage, KeyboardEntryPutsHashOnlyIntoValues) {
  ShowPage();
  struct Case {
    int column;
    const char* typed;
    const char* cell;
  };
  const Case cases[] = {
      {Remote::COL_KEY + 2, "5", "#5"},          {Remote::COL_KEY + 2, "#7", "#7"},
      {Remote::COL_NAME, "Licht", "Licht"},      {Remote::COL_KEY, "1010", "1010"},
      {Remote::COL_KEY + 1, "Dimmer", "Dimmer"},
  };
  for (const Case& c : cases) {
    m_prompt.push_text(c.typed);
    Choose(0, c.column, Remote::MENU_KEYBOARD);
    EXPECT_EQ(Cell(0, c.column), c.cell) << c.typed;
  }
}

// "Wert eingeben" opens the keyboard with the cell's text: OK with nothing
// typed keeps the learned key, and the daemon's file holds it after the
// save; a typed character replaces the text as the first key does.
TEST_F(RemotePage, KeyboardEntryStartsFromTheCellsText) {
  std::strcpy(g_config.m_logic_remote_config[0].Key[0].Keycode[0], "POWER");
  g_config.m_logic_remote_config[0].Key[0].Value[1] = 2.5;
  ShowPage();
  auto ok_untyped = [this](QString& shown) {
    m_prompt.push_fn([&shown](QDialog* dlg) {
      auto* keyboard = qobject_cast<CDlg_Keyboard*>(dlg);
      shown = keyboard ? keyboard->m_edit->text() : QString();
      for (auto* key : dlg->findChildren<CDlg_Keyboard_Button*>()) {
        if (key->m_code == KEY_OK) key->click();
      }
      return dlg->result();
    });
  };
  QString shown;
  ok_untyped(shown);
  Choose(0, Remote::COL_KEY, Remote::MENU_KEYBOARD);  // "Taste 1"
  EXPECT_EQ(shown, "POWER");
  EXPECT_EQ(Cell(0, Remote::COL_KEY), "POWER");
  ok_untyped(shown);
  Choose(0, Remote::COL_KEY + 5, Remote::MENU_KEYBOARD);  // "Wert 2"
  EXPECT_EQ(shown, "#2.5");
  EXPECT_EQ(Cell(0, Remote::COL_KEY + 5), "#2.5");
  m_page->m_button_save->click();
  CIniFile file(ConfigPath("quarzel_logic_remote.ini").toStdString());
  EXPECT_EQ(file.GetString("Remote_0_0", "Keycode_0", ""), "POWER");
  EXPECT_DOUBLE_EQ(file.GetDouble("Remote_0_0", "Value_1", 0), 2.5);
}

// A value that is no number would be stored as 0: it is refused with a word
// and the cell keeps what it held; a comma reads as the decimal point.
TEST_F(RemotePage, KeyboardEntryOfAValueThatIsNoNumberIsRefused) {
  ShowPage();
  const int value = Remote::COL_KEY + 2;
  struct Case {
    const char* typed;
    const char* cell;
    bool refused;
  };
  const Case cases[] = {{"21,5", "#21.5", false},
                        {"abc", "#21.5", true},
                        {"#Licht", "#21.5", true},
                        {"#-2", "#-2", false},
                        {"nan", "#-2", true}};
  for (const Case& c : cases) {
    m_prompt.clear();
    m_prompt.push_text(c.typed);
    Choose(0, value, Remote::MENU_KEYBOARD);
    EXPECT_EQ(Cell(0, value), c.cell) << c.typed;
    if (c.refused) {
      EXPECT_EQ(Asked().back(), QString("Ungültiger Wert: %1").arg(c.typed));
    } else {
      EXPECT_EQ(Asked().size(), 1u) << c.typed;
    }
  }
  m_page->slot_save();
  EXPECT_EQ(g_config.m_logic_remote_config[0].Key[0].Value[0], -2.0);
}

TEST_F(RemotePage, ClipboardAndDeleteKeys) {
  ShowPage();
  SelectCell(Table(), 1, Remote::COL_ACTIVE);
  Key(Qt::Key_Delete);
  EXPECT_EQ(Cell(1, Remote::COL_ACTIVE), "Nein");
  Choose(1, Remote::COL_ACTIVE, Remote::MENU_CLEAR_CELL);
  EXPECT_EQ(Cell(1, Remote::COL_ACTIVE), "Nein");
  m_page->slot_tab_doubleClicked(1, Remote::COL_ACTIVE, Qt::LeftButton, QPoint());
  EXPECT_EQ(Cell(1, Remote::COL_ACTIVE), "Ja");
  Key(Qt::Key_C, Qt::ControlModifier);
  SelectCell(Table(), 1, Remote::COL_NAME);
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Cell(1, Remote::COL_NAME), "Ja");
  Key(Qt::Key_Delete);
  EXPECT_EQ(Cell(1, Remote::COL_NAME), "");
  SelectCell(Table(), 1, Remote::COL_FUNCTION);
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Cell(1, Remote::COL_FUNCTION), "");
}

TEST_F(RemotePage, AFileNamingRowThenReceiverShowsOnTheReceiversTab) {
  WriteConfig("quarzel_logic_remote.ini",
              "[Remote_3_1]\nActive=1\nName=Drei\n[Remote_12_0]\nActive=1\nName=Zwoelf\n");
  ASSERT_TRUE(g_config.ReadSettingsFile("quarzel_logic_remote.ini"));
  ShowPage();
  EXPECT_EQ(Cell(12, Remote::COL_NAME), "Zwoelf");
  EXPECT_EQ(Cell(12, Remote::COL_ACTIVE), "Ja");
  EXPECT_EQ(Cell(1, Remote::COL_ACTIVE), "Nein");
  m_page->m_tab_widget->setCurrentIndex(1);
  EXPECT_EQ(Cell(3, Remote::COL_ACTIVE), "Ja");
  EXPECT_EQ(Cell(3, Remote::COL_NAME), "Drei");
  m_page->m_tab_widget->setCurrentIndex(3);
  EXPECT_EQ(Cell(1, Remote::COL_ACTIVE), "Nein");
}

TEST_F(RemotePage, SaveWritesWhatTheDaemonReadsWithValuesUnrounded) {
  _logic_remote_config& second = g_config.m_logic_remote_config[1];
  second.Key[3].Active = 1;
  second.Key[3].Typ = 2;
  second.Key[3].Value[0] = 2.57;
  std::strcpy(second.Key[3].Keycode[1], "1100");
  ShowPage();
  m_page->m_tab_widget->setCurrentIndex(1);
  EXPECT_EQ(Cell(3, Remote::COL_ACTIVE), "Ja");
  EXPECT_EQ(Cell(3, Remote::COL_FUNCTION), "2: Dimmen, Taste 1=Minus Taste 2=Plus");
  EXPECT_EQ(Cell(3, Remote::COL_KEY + 2), "#2.57");
  EXPECT_EQ(Table()->cellColor(3, Remote::COL_NAME), QColor(Qt::green));
  m_page->m_ip[1]->setText("127.0.0.9");
  Choose(4, Remote::COL_NAME, Remote::MENU_TYP_FIRST + 1);
  m_page->slot_eib_unit_selected("Licht");
  Table()->setCellText(4, Remote::COL_ACTIVE, "Ja");
  SelectCell(Table(), 3, Remote::COL_FUNCTION);
  Key(Qt::Key_X, Qt::ControlModifier);  // an empty function saves as 0
  m_page->m_button_save->click();

  _logic_remote_config read[REMOTE_COUNT];
  ReadRemotes(read);
  EXPECT_STREQ(read[1].IP, "127.0.0.9");
  EXPECT_EQ(read[1].Key[3].Active, 1);
  EXPECT_EQ(read[1].Key[3].Typ, 0);
  EXPECT_DOUBLE_EQ(read[1].Key[3].Value[0], 2.57);
  EXPECT_STREQ(read[1].Key[3].Keycode[1], "1100");
  EXPECT_EQ(read[1].Key[4].Active, 1);
  EXPECT_EQ(read[1].Key[4].Typ, 1);
  EXPECT_STREQ(read[1].Key[4].Name, "Licht");
  // Row 3 of receiver 1 stands in [Remote_3_1]; [Remote_1_3] would be row 1
  // of receiver 3, which stays inactive.
  CIniFile file(ConfigPath("quarzel_logic_remote.ini").toStdString());
  EXPECT_EQ(file.GetInt("Remote_3_1", "Active", -1), 1);
  EXPECT_EQ(file.GetInt("Remote_1_3", "Active", -1), 0);
  EXPECT_EQ(file.GetString("Remote_4_1", "Name", ""), "Licht");
  EXPECT_EQ(m_rec.sent_files, std::vector<std::string>{"quarzel_logic_remote.ini"});
  // The save shows the store again: the active row turns green.
  EXPECT_EQ(Table()->cellColor(4, Remote::COL_NAME), QColor(Qt::green));
}

// Another panel saves the remote-control file: the page shows its key at
// once. With an edit here (a row's function), "Speichern" keeps the other
// panel's change of another row and writes the edit, unasked.
TEST_F(RemotePage, AnotherPanelsSaveIsShownAndKeptUnderTheNextSave) {
  ShowPage();
  m_page->m_button_save->click();  // the file as both panels write it
  m_rec.sent_files.clear();
  auto other_panel_saves = [this](const std::function<void(_logic_remote_key&)>& change) {
    static _logic_remote_config remotes[REMOTE_COUNT];
    ReadRemotes(remotes);
    change(remotes[0].Key[2]);
    ASSERT_TRUE(WriteLogicRemote(g_config.BaseDir, g_config.PathConfig, remotes));
    Msg(MSG_FILE, FileMsg("quarzel_logic_remote.ini"));
  };
  other_panel_saves([](_logic_remote_key& key) { std::strcpy(key.Keycode[0], "1010"); });
  EXPECT_EQ(Cell(2, Remote::COL_KEY), "1010") << "shown at once";

  Choose(5, Remote::COL_NAME, Remote::MENU_TYP_FIRST + 1);
  other_panel_saves([](_logic_remote_key& key) { std::strcpy(key.Name, "Fremd"); });
  EXPECT_EQ(Cell(2, Remote::COL_NAME), "") << "the edits stay";
  m_page->m_button_save->click();
  EXPECT_TRUE(Asked().empty());
  _logic_remote_config read[REMOTE_COUNT];
  ReadRemotes(read);
  EXPECT_STREQ(read[0].Key[2].Name, "Fremd");
  EXPECT_STREQ(read[0].Key[2].Keycode[0], "1010");
  EXPECT_EQ(read[0].Key[5].Typ, 1);
  EXPECT_EQ(m_rec.sent_files, std::vector<std::string>{"quarzel_logic_remote.ini"});
  EXPECT_EQ(Cell(2, Remote::COL_NAME), "Fremd") << "the file shown as saved";
}

// ---- UPnP -------------------------------------------------------------------

using Upnp = CQFrame_Sys_Settings_UPNP;

class UpnpPage : public DevicePageTest<Upnp> {
 protected:
  void SetUp() override {
    DevicePageTest::SetUp();
    ReadUpnp(g_config.BaseDir, g_config.PathConfig, g_config.m_upnp_config, nullptr);
  }
};

TEST_F(UpnpPage, StepsThroughEntriesStoringTheShownOne) {
  ShowPage();
  EXPECT_EQ(m_page->m_caption->text(), "Name");  // defaults of a missing file
  EXPECT_EQ(m_page->m_port->text(), "1400");
  EXPECT_EQ(m_page->m_use_it->text(), "Verwenden (0)");
  m_page->m_caption->setText("Radio");
  m_page->m_content->setPlainText("POST /\nHost: x %d");
  for (int i = 0; i < 31; ++i) m_page->m_button_next->click();
  EXPECT_EQ(m_page->m_index, 31);
  m_page->m_button_next->click();
  EXPECT_EQ(m_page->m_index, 31);
  EXPECT_EQ(m_page->m_use_it->text(), "Verwenden (31)");
  EXPECT_STREQ(g_config.m_upnp_config[0].Caption, "Radio");
  EXPECT_STREQ(g_config.m_upnp_config[0].Content, "POST /\\nHost: x %d");

  // The menu chooses an entry and keeps the edits of the shown one.
  m_page->m_port->setText("80a");
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menu->setActiveAction(menu->actions().at(0));
    QTest::keyClick(menu, Qt::Key_Return);
  });
  m_page->slot_sel();
  EXPECT_EQ(m_page->m_index, 0);
  EXPECT_EQ(g_config.m_upnp_config[31].Port, 0);  // no number
  EXPECT_EQ(m_page->m_content->toPlainText(), "POST /\nHost: x %d");
  m_page->m_button_prev->click();
  EXPECT_EQ(m_page->m_index, 0);

  m_page->m_use_it->click();
  EXPECT_EQ(g_config.m_upnp_config[0].UseIt, 1);
  m_page->m_protokoll->setCurrentIndex(1);
  m_page->m_edge->setCurrentIndex(3);
  m_page->m_save->click();
  CConfig daemon;
  DaemonConfig(daemon);
  ReadUpnp(daemon.BaseDir, daemon.PathConfig, daemon.m_upnp_config, nullptr);
  EXPECT_EQ(daemon.m_upnp_config[0].UseIt, 1);
  EXPECT_EQ(daemon.m_upnp_config[0].Protokoll, 1);
  EXPECT_EQ(daemon.m_upnp_config[0].Edge, 3);
  EXPECT_STREQ(daemon.m_upnp_config[0].Content, "POST /\\nHost: x %d");
  EXPECT_EQ(m_rec.sent_files, std::vector<std::string>{"quarzel_upnp.ini"});
}

// A text longer than its field is never cut: the entry stays shown when
// the installer steps on, and the save is refused with the limit; nothing
// goes to the file or the daemon.
TEST_F(UpnpPage, AContentLongerThanItsFieldKeepsTheEntryAndRefusesTheSave) {
  ShowPage();
  m_page->m_save->click();
  m_rec.sent_files.clear();
  const QByteArray before = ReadConfig("quarzel_upnp.ini");
  const QString content(UPNP_CONTENT_SIZE, QLatin1Char('c'));
  m_page->m_content->setFocus();
  QTest::keyClicks(m_page->m_content, content);
  ASSERT_EQ(m_page->m_content->toPlainText(), content);
  const QString note =
      QString::fromUtf8("Eingabe zu lang (höchstens %1 Zeichen), nichts gespeichert:\n%2")
          .arg(UPNP_CONTENT_SIZE - 1)
          .arg(content);
  m_page->m_button_next->click();
  EXPECT_EQ(m_page->m_index, 0);
  EXPECT_EQ(Asked(), std::vector<QString>{note});
  EXPECT_EQ(m_page->m_content->toPlainText(), content);

  m_prompt.clear();
  m_page->m_save->click();
  EXPECT_EQ(Asked(), std::vector<QString>{note});
  EXPECT_TRUE(m_rec.sent_files.empty());
  EXPECT_EQ(ReadConfig("quarzel_upnp.ini"), before);
}

// An entry in use that sends its text needs a port: one that is no number
// or out of range refuses the save and shows the entry; a shell command
// needs none.
TEST_F(UpnpPage, AnEntryInUseWithAPortOutOfRangeIsRefused) {
  ShowPage();
  m_page->m_caption->setText("Radio");
  m_page->m_use_it->click();
  for (const char* port : {"abc", "0", "65536", "-80"}) {
    m_prompt.clear();
    m_page->m_port->setText(port);
    EXPECT_FALSE(m_page->slot_save()) << port;
    EXPECT_EQ(Asked(), std::vector<QString>{
                           QString("Ungültige Portnummer (1-65535): Radio (0): %1").arg(port)});
  }
  EXPECT_TRUE(m_rec.sent_files.empty());
  m_page->m_as_cmd->setChecked(true);
  EXPECT_TRUE(m_page->slot_save()) << "a command sends nothing";
  m_page->m_as_cmd->setChecked(false);
  m_page->m_port->setText("8080");

  // Another entry in use: the save shows it.
  m_page->m_button_next->click();
  m_page->m_caption->setText("TV");
  m_page->m_use_it->click();
  m_page->m_port->setText("70000");
  m_page->m_button_prev->click();
  m_prompt.clear();
  EXPECT_FALSE(m_page->slot_save());
  EXPECT_EQ(Asked(), std::vector<QString>{"Ungültige Portnummer (1-65535): TV (1): 70000"});
  EXPECT_EQ(m_page->m_index, 1);
  m_page->m_port->setText("1400");
  EXPECT_TRUE(m_page->slot_save());
  CConfig daemon;
  DaemonConfig(daemon);
  ReadUpnp(daemon.BaseDir, daemon.PathConfig, daemon.m_upnp_config, nullptr);
  EXPECT_EQ(daemon.m_upnp_config[0].Port, 8080);
  EXPECT_EQ(daemon.m_upnp_config[1].Port, 1400);
}

TEST_F(UpnpPage, EditsOfTheShownEntrySurviveATabChange) {
  ShowPage();
  m_page->m_button_next->click();
  m_page->m_caption->setText("Radio");
  m_page->m_content->setPlainText("GET /");
  OtherTabAndBack();
  EXPECT_EQ(m_page->m_index, 1);
  EXPECT_EQ(m_page->m_caption->text(), "Radio");
  EXPECT_EQ(m_page->m_content->toPlainText(), "GET /");
  EXPECT_TRUE(m_page->slot_save());
  CConfig daemon;
  DaemonConfig(daemon);
  ReadUpnp(daemon.BaseDir, daemon.PathConfig, daemon.m_upnp_config, nullptr);
  EXPECT_STREQ(daemon.m_upnp_config[1].Caption, "Radio");
}

TEST_F(UpnpPage, TestWritesOneTelegramToTheEntrysDataPoint) {
  ShowPage();
  m_page->m_button_test->click();  // no data point: nothing
  EXPECT_TRUE(m_rec.writes.empty());
  g_config.EibUnits().Replace({test_support::Unit("Radio", 1, 2, 3, 1)});
  m_prompt.push_fn([](QDialog* dlg) {
    auto* select = static_cast<CDlg_Select_Eib_Unit*>(dlg);
    select->m_eib_unit_name = "Radio";
    return 1;
  });
  m_page->m_button_eib_sel->click();
  EXPECT_EQ(m_page->m_eib_unit->text(), "Radio");
  m_page->m_test_value->setValue(42);
  m_page->m_button_test->click();
  // A switch carries 42 as 1.
  EXPECT_EQ(m_rec.writes, std::vector<SentValue>{WireValue(1, 2, 3, 1, 42)});

  m_page->m_button_eib_clr->click();
  EXPECT_EQ(m_page->m_eib_unit->text(), "");
  m_page->m_button_next->click();  // stores the empty name
  EXPECT_STREQ(g_config.m_upnp_config[0].EIB_Unit.Name, "");
  g_config.EibUnits().Clear();
}

}  // namespace
