// The logic editor against the real quarzel_daemon: a sheet drawn on the
// panel (an AND block from the toolbox, its pins bound from the overview
// tree) is saved with "Speichern", transferred (message 60) and announced
// (13); the daemon reloads it and its AND block answers two writes of a
// second panel, and the block's live value comes back to the editor.
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>

#include "daemon_process.h"
#include "eis_codec.h"
#include "logic/block_widget.h"
#include "logic/logic_gui_page.h"
#include "logic/logic_script.h"
#include "logic_editor_support.h"
#include "main_test_support.h"
#include "shell/base/msgbox.h"
#include "settings/sys_main.h"

namespace {

const char kUnits[] =
    "[Taster1]\nEis_Typ=1\nAddr_Write=20:0:1\n"
    "[Taster2]\nEis_Typ=1\nAddr_Write=20:0:2\n"
    "[Licht]\nEis_Typ=1\nAddr_Write=20:0:3\n";

class LogicEditorDaemon : public DaemonWindowTest {
 protected:
  void SetUp() override {
    DaemonWindowTest::SetUp();
    WriteFile("config_test/quarzel_eib_units.ini", kUnits);
    LoadConfig();
    g_server_is_local = true;
  }

  // Binds pin entry `child` of the block entry to name through the pin
  // menu's "Interne Variable oder #Wert" and the keyboard.
  void BindPin(CQFrame_Logic_GUI* gui, int child, const QString& name) {
    QTreeWidgetItem* block = gui->m_tree->topLevelItem(0)->child(0);
    ASSERT_NE(block, nullptr);
    gui->m_tree->setCurrentItem(block->child(child));
    m_prompt.push_text(name);
    gui->slot_popup_tree(POPUP_IO_NAME);
  }
};

TEST_F(LogicEditorDaemon, ASheetDrawnAndSavedOnThePanelRunsInTheDaemon) {
  StartConnected({QStringLiteral("quarzel_eib_units.ini")});
  CQFrame_Sys_Main* menu = m_window->sys_main();
  menu->ShowDlg_Logic_Gui();
  CQFrame_Logic_GUI* gui = menu->m_dlg_logic_gui;
  ASSERT_NE(gui, nullptr);
  EXPECT_TRUE(gui->isVisible());

  QAction* entry = ToolboxEntry(gui, "UND 2E");
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  ASSERT_EQ(gui->controls().size(), 1u);
  BindPin(gui, 0, "Taster1");
  BindPin(gui, 1, "Taster2");
  BindPin(gui, 2, "Licht");
  const _logic_gui_control& rec = gui->controls()[0]->m_control;
  EXPECT_STREQ(rec.EibUnitOut[0].Name, "Licht");
  EXPECT_EQ(rec.EibUnitOut[0].Addr_Write[2], 3) << "resolved in the data-point table";

  LogCapture log;
  gui->m_fkey[LOGIC_KEY_SAVE]->click();
  // The sheet goes once the daemon answered the editor's ask for its copy.
  EXPECT_TRUE(WaitFor([] { return LogCapture::contains("transver: quarzel_logic_gui.ini"); }));
  ASSERT_TRUE(WaitFor(
      [&] { return m_daemon->Output().contains("quarzel_logic_gui.ini changed, reloading..."); },
      2 * test_support::kWaitMs))
      << DaemonOutput();

  const uint8_t source[3] = {1, 1, 251};
  for (uint8_t sub : {1, 2}) {
    const uint8_t group[3] = {20, 0, sub};
    _eib_telegram write;
    write.init(CMD_WRITE, group, source, EIS_SWITCH, 1);
    m_other->send(write);
  }
  // The block's output, switched on once both inputs are.
  const auto lamp_on = [&] {
    for (_eib_telegram t : m_other->telegrams()) {
      if (t.dest[0] == 20 && t.dest[1] == 0 && t.dest[2] == 3 && t.cmd == CMD_WRITE &&
          DecodeEisValue(t.eis, t.data) == 1.0) {
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(WaitFor(lamp_on)) << DaemonOutput();
  // The editor shows the block's live output.
  EXPECT_TRUE(WaitFor([&] { return gui->controls()[0]->m_control.OutputValue[0] == 1.0; }));
}

// The sheet and the script saved while the daemon is down: each save tells
// the installer that the file is saved here but not on the server; once the
// daemon is back both files reach it without an edit, and each "Speichern"
// without an edit sends and announces them again.
TEST_F(LogicEditorDaemon, LogicAndScriptSavedWhileTheDaemonIsDownReachItOnceItIsBack) {
  StartConnected({QStringLiteral("quarzel_eib_units.ini")});
  CQFrame_Sys_Main* menu = m_window->sys_main();
  menu->ShowDlg_Logic_Gui();
  CQFrame_Logic_GUI* gui = menu->m_dlg_logic_gui;
  ASSERT_NE(gui, nullptr);
  QAction* entry = ToolboxEntry(gui, "UND 2E");
  ASSERT_NE(entry, nullptr);
  entry->trigger();

  m_daemon->Stop();
  ASSERT_TRUE(WaitFor([&] { return !m_client->is_connected(); }));
  m_prompt.clear();
  delete ShownNote();
  gui->m_fkey[LOGIC_KEY_SAVE]->click();
  ASSERT_TRUE(WaitFor([&] { return ShownNote() != nullptr; }));
  QWidget* note = ShownNote();
  ASSERT_NE(qobject_cast<QLabel*>(note), nullptr);
  EXPECT_EQ(qobject_cast<QLabel*>(note)->text(),
            QString::fromUtf8(
                "Die Datei quarzel_logic_gui.ini ist hier gespeichert, aber nicht auf dem Server "
                "(keine Verbindung).\nSie wird gesendet, sobald die Verbindung wieder steht, oder "
                "wenn Sie erneut speichern."));
  menu->ShowDlg_Logic_Script();
  CQFrame_Logic_Script* script = menu->m_dlg_logic_script;
  ASSERT_NE(script, nullptr);
  script->m_edit->setPlainText("g_var_1 = 1\n");
  script->m_fkey[SCRIPT_KEY_SAVE]->click();
  ASSERT_TRUE(WaitFor([&] { return QFile(ConfigPath("quarzel_lua.lua")).size() > 0; }));
  WaitFor([] { return false; }, 50);
  EXPECT_EQ(ShownNote(), note) << "said once while the daemon is down";

  // Back: both files arrive as the panel saved them, without an edit.
  g_server_version.clear();
  ASSERT_TRUE(m_daemon->Start("config_test")) << DaemonOutput();
  ASSERT_TRUE(WaitFor([] { return !g_server_version.isEmpty(); })) << DaemonOutput();
  ASSERT_TRUE(m_daemon->WaitOutput("got remote file: quarzel_logic_gui.ini")) << DaemonOutput();
  ASSERT_TRUE(m_daemon->WaitOutput("got remote file: quarzel_lua.lua")) << DaemonOutput();
  const auto local = [&](const char* name) {
    QFile file(ConfigPath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  EXPECT_EQ(m_daemon->ConfigFile("config_test", "quarzel_logic_gui.ini"),
            local("quarzel_logic_gui.ini"));
  EXPECT_EQ(m_daemon->ConfigFile("config_test", "quarzel_lua.lua"), QByteArray("g_var_1 = 1\n"));

  // "Speichern" again without an edit: each file goes again.
  const auto received = [&](const char* name) {
    return m_daemon->Output().count(QByteArray("got remote file: ") + name);
  };
  script->m_fkey[SCRIPT_KEY_SAVE]->click();
  EXPECT_TRUE(WaitFor([&] { return received("quarzel_lua.lua") == 2; })) << DaemonOutput();
  menu->ShowDlg_Logic_Gui();
  gui->m_fkey[LOGIC_KEY_SAVE]->click();
  EXPECT_TRUE(WaitFor([&] { return received("quarzel_logic_gui.ini") == 2; })) << DaemonOutput();
  for (const QString& text : Asked(PromptKind::Notice))
    EXPECT_FALSE(text.contains("hier gespeichert")) << "no box";
}

TEST_F(LogicEditorDaemon, SpecialScreensOpenTheEditorAndTheScriptPage) {
  Show();
  CQFrame_Sys_Main* menu = m_window->sys_main();
  g_test_mode = true;
  for (int page : {PAGE_LOGIC, PAGE_SCRIPT}) {
    m_prompt.clear();
    m_window->SetPage(page);
    EXPECT_EQ(Asked(PromptKind::Notice),
              std::vector<QString>{"Aufruf im Test- oder Editmode nicht möglich!"})
        << page;
  }
  g_test_mode = false;
  g_config.User = 3;
  for (int page : {PAGE_LOGIC, PAGE_SCRIPT}) {
    m_prompt.clear();
    m_window->SetPage(page);
    EXPECT_EQ(Asked(PromptKind::Notice),
              std::vector<QString>{QString::fromUtf8(
                  "Seite nicht freigeschaltet!\nBitte melden sie sich mit Benutzer root an.")})
        << page;
  }
  EXPECT_EQ(menu->m_dlg_logic_gui, nullptr);
  EXPECT_EQ(menu->m_dlg_logic_script, nullptr);
  g_config.User = 0;
  m_prompt.clear();
  m_window->SetPage(PAGE_LOGIC);
  EXPECT_TRUE(m_prompt.asked().empty());
  ASSERT_NE(menu->m_dlg_logic_gui, nullptr);
  EXPECT_TRUE(menu->m_dlg_logic_gui->isVisible());
  EXPECT_EQ(menu->m_dlg_logic_gui->geometry(), menu->geometry());
  m_window->SetPage(PAGE_SCRIPT);
  ASSERT_NE(menu->m_dlg_logic_script, nullptr);
  EXPECT_TRUE(menu->m_dlg_logic_script->isVisible());
  EXPECT_FALSE(menu->m_dlg_logic_gui->isVisible());
  // "Zurück" on the script page brings the menu back.
  m_prompt.push(QMessageBox::No);
  menu->m_dlg_logic_script->m_fkey[5]->click();
  EXPECT_FALSE(menu->m_dlg_logic_script->isVisible());
  EXPECT_TRUE(menu->isVisible());
}

}  // namespace
