// User logon: choice of user, password on the keyboard, effects.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <cstring>

#include "ini_file.h"
#include "panel/modal_driver.h"
#include "shell/base/dlg_user_logon.h"
#include "shell/base/keyboard.h"
#include "shell_test_support.h"

namespace {

// Logs users on through the real dialog in a temporary working directory, checking the result,
// g_config.User, the page shown and whether the main ini file was written. SetUp reads the
// configuration and then replaces its users with four known ones that leave gaps in the numbering
// and share a name. In most tests m_prompt answers the keyboard and the messages from steps queued
// beforehand; they must be queued before slot_ok(), which opens those dialogs before it returns.
// The last test switches m_prompt off and lets a driver click through real modal loops.
class PanelShellUserLogon : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_default"));
    // quarzel.ini lives in the working directory, as at the panel's start.
    m_old_cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    g_config.ReadMainIni();
    // Comes after ReadMainIni, so that users read from a file cannot mix with the ones set below.
    g_config.m_users_config = _users_config();
    SetUser(0, "root", "Geheim");
    SetUser(1, "anna", "");
    SetUser(3, "bob", "Pass");
    // The second bob has another password, and numbers 2 and 4 stay unnamed, so a row in the list
    // is not the user's number.
    SetUser(5, "bob", "other");
    g_config.User = 0;
  }
  void TearDown() override {
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    QDir::setCurrent(m_old_cwd);
    ShellTest::TearDown();
  }
  static void SetUser(int n, const char* name, const char* password) {
    strcpy(g_config.m_users_config.UserName[n], name);
    strcpy(g_config.m_users_config.Password[n], password);
  }
  // Answers the keyboard with text and checks it asked for a password.
  void TypePassword(const QString& text) {
    // The step runs after this function has returned, so the text is captured by value.
    m_prompt.push_fn([this, text](QDialog* dlg) {
      auto* keyboard = static_cast<CDlg_Keyboard*>(dlg);
      echo_modes.push_back(keyboard->m_edit->echoMode());
      // Reads m_logon while the keyboard is open, so Logon() has to set it before slot_ok().
      logon_hidden.push_back(!m_logon->isVisible() && !m_logon->isEnabled());
      keyboard->m_edit->setText(text);
      keyboard->accept();
      return dlg->result();
    });
  }
  bool MainIniWritten() const { return QFile::exists(base_path("quarzel.ini")); }
  int Logon(const QString& row, const QString& password) {
    CDlg_Config_User_Logon dlg(&m_main.widget, "logon");
    m_logon = &dlg;
    dlg.show();
    const auto rows = dlg.m_listbox->findItems(row, Qt::MatchExactly);
    // -1 tells that no row has this name; nothing has been queued by then.
    if (rows.isEmpty()) return -1;
    // With two rows named bob this selects the second one, user 5. The test of equal names depends
    // on that.
    dlg.m_listbox->setCurrentItem(rows.last());
    TypePassword(password);
    dlg.slot_ok();
    // Noted here because the dialog is gone when Logon() returns.
    visible_after = dlg.isVisible();
    enabled_after = dlg.isEnabled();
    m_logon = nullptr;
    return dlg.result();
  }

  // These two lists grow with every keyboard answered in a test; the two flags below hold the
  // latest logon only.
  std::vector<QLineEdit::EchoMode> echo_modes;
  std::vector<bool> logon_hidden;
  bool visible_after = false;
  bool enabled_after = false;
  CDlg_Config_User_Logon* m_logon = nullptr;
  QString m_old_cwd;
};

TEST_F(PanelShellUserLogon, ListsNamedUsersAndPreselectsCurrent) {
  g_config.User = 3;
  CDlg_Config_User_Logon dlg;
  QStringList rows;
  for (int i = 0; i < dlg.m_listbox->count(); ++i) rows << dlg.m_listbox->item(i)->text();
  EXPECT_EQ(rows, QStringList({"root", "anna", "bob", "bob"}));
  // Users 0, 1, 3 and 5 fill rows 0 to 3, so user 3 is in row 2.
  EXPECT_EQ(dlg.m_listbox->currentRow(), 2);
  EXPECT_EQ(dlg.windowTitle(), "Anmelden");

  g_config.m_users_config = _users_config();
  SetUser(0, "root", "");
  CDlg_Config_User_Logon only_root;
  ASSERT_EQ(only_root.m_listbox->count(), 1);
  EXPECT_EQ(only_root.m_listbox->item(0)->text(), "root");
}

TEST_F(PanelShellUserLogon, WrongPasswordShowsMessageAndStaysOpen) {
  // A user other than SetUp's 0, so that the check for an unchanged user also notices a reset to
  // 0.
  g_config.User = 1;
  EXPECT_NE(Logon("bob", "falsch"), 1);
  // The keyboard comes first and the message second; the next lines read entry 1, so the test
  // stops here if it is absent.
  ASSERT_EQ(m_prompt.asked().size(), 2u);
  EXPECT_EQ(m_prompt.asked()[1].kind, PromptKind::Notice);
  EXPECT_EQ(m_prompt.asked()[1].text, "Falsches Passwort");
  EXPECT_EQ(g_msgbox_seconds, 60);
  EXPECT_TRUE(visible_after);
  EXPECT_TRUE(enabled_after);
  EXPECT_EQ(g_config.User, 1);
  EXPECT_TRUE(m_main.pages.empty());
  EXPECT_FALSE(MainIniWritten());
  EXPECT_EQ(echo_modes, std::vector<QLineEdit::EchoMode>({QLineEdit::Password}));
  EXPECT_EQ(logon_hidden, std::vector<bool>({true}));
}

TEST_F(PanelShellUserLogon, RightPasswordInAnyCaseLogsOnAndShowsPageZero) {
  EXPECT_EQ(Logon("bob", "pASS"), 1);
  EXPECT_EQ(g_config.User, 3);
  EXPECT_EQ(m_main.pages, std::vector<int>({0}));
  EXPECT_EQ(m_main.top_bar_updates, 1);
  // Read from the file by a new object, so the value in g_config cannot stand in for it. The
  // default -1 would show a missing entry.
  CIniFile ini(g_config.BaseDir, "", "quarzel.ini");
  EXPECT_EQ(ini.GetInt("Global", "User", -1), 3) << "stored for the next start";
}

TEST_F(PanelShellUserLogon, SameNameLogsOnTheLowerUser) {
  // Row 3 is selected, but the name leads to user 3, whose password is "Pass", so "other" is
  // wrong.
  EXPECT_NE(Logon("bob", "other"), 1) << "the second bob's password is never asked for";
  EXPECT_EQ(Logon("bob", "pass"), 1);
  EXPECT_EQ(g_config.User, 3);
}

TEST_F(PanelShellUserLogon, EmptyPasswordNeedsNoKeyboard) {
  CDlg_Config_User_Logon dlg;
  // Row 1 is anna, whose password is empty.
  dlg.m_listbox->setCurrentRow(1);
  dlg.slot_ok();
  EXPECT_EQ(dlg.result(), 1);
  EXPECT_EQ(g_config.User, 1);
  EXPECT_TRUE(m_prompt.asked().empty());
}

TEST_F(PanelShellUserLogon, CancelledKeyboardKeepsDialogOpen) {
  CDlg_Config_User_Logon dlg;
  dlg.show();
  dlg.m_listbox->setCurrentRow(0);
  // Queued as the keyboard's result: 0 is a cancel.
  m_prompt.push(0);
  dlg.slot_ok();
  EXPECT_NE(dlg.result(), 1);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(dlg.isEnabled());
  EXPECT_EQ(m_prompt.asked().size(), 1u) << "no message after a cancel";
}

TEST_F(PanelShellUserLogon, FallbackPasswordIsASettingForRootOnly) {
  EXPECT_EQ(Logon("root", "6094"), 1) << "default of the setting";
  EXPECT_NE(Logon("bob", "6094"), 1);

  {
    // The block ends this object's life before the next logon looks the setting up.
    CIniFile users(g_config.BaseDir, g_config.PathConfig, "quarzel_users.ini");
    users.PutString("User_0", kFallbackPasswordKey, "Wartung");
  }
  // A stored value replaces the default instead of being accepted beside it.
  EXPECT_NE(Logon("root", "6094"), 1);
  EXPECT_EQ(Logon("root", "WARTUNG"), 1);

  {
    CIniFile users(g_config.BaseDir, g_config.PathConfig, "quarzel_users.ini");
    users.PutString("User_0", kFallbackPasswordKey, "");
  }
  // A missing entry means the default, an empty one means no fallback. Without that difference an
  // empty input would match the empty setting and log root on.
  EXPECT_NE(Logon("root", ""), 1) << "an empty setting switches the fallback off";
  // Root's own password still works, again in any case.
  EXPECT_EQ(Logon("root", "geheim"), 1);
}

TEST_F(PanelShellUserLogon, CommandLineOverrideLeavesMainIniAlone) {
  g_cmdline_override = true;
  EXPECT_EQ(Logon("bob", "Pass"), 1);
  EXPECT_EQ(g_config.User, 3);
  EXPECT_FALSE(MainIniWritten());
}

TEST_F(PanelShellUserLogon, ExecDialogUsesStyleColours) {
  CDlg_Config_User_Logon dlg(&m_main.widget);
  QColor list_bg;
  // Runs inside exec_dialog(), so the list's colour is taken while the dialog is open. slot_exit()
  // then ends it with result 0.
  m_prompt.push_fn([&](QDialog*) {
    list_bg = dlg.m_listbox->palette().color(dlg.m_listbox->backgroundRole());
    dlg.slot_exit();
    return dlg.result();
  });
  EXPECT_EQ(dlg.exec_dialog(), 0);
  EXPECT_EQ(list_bg, m_main.global_bg_color());
  EXPECT_EQ(dlg.palette().color(dlg.foregroundRole()), m_main.global_font_color());
}

TEST_F(PanelShellUserLogon, RealLoopStaysOpenAfterCancelAndWrongPassword) {
  SetPrompt(nullptr);  // every dialog runs its own modal loop
  auto choose_bob = [](CDlg_Config_User_Logon* dlg) {
    // Takes the first bob, user 3, where Logon() takes the last.
    dlg->m_listbox->setCurrentItem(dlg->m_listbox->findItems("bob", Qt::MatchExactly).first());
    dlg->m_button_ok->click();
  };
  auto type = [](const QString& text) {
    return [text](CDlg_Keyboard* keyboard) {
      // Each character is clicked as the key with that caption, so the text may hold only
      // characters the keyboard shows as keys; hence the capitals.
      for (const QChar c : text) ModalDriver::Click(keyboard, QString(c));
      ModalDriver::Click(keyboard, "OK");
    };
  };
  using Logon = CDlg_Config_User_Logon;
  // Has to exist before exec_dialog(), which does not return until the dialog ends. The steps
  // follow the order in which the dialogs open.
  ModalDriver driver({
      ModalDriver::On<Logon>(choose_bob),
      ModalDriver::On<CDlg_Keyboard>([](CDlg_Keyboard* k) { ModalDriver::Click(k, "Abbrechen"); }),
      ModalDriver::On<Logon>(choose_bob),  // still open after the cancel
      ModalDriver::On<CDlg_Keyboard>(type("FALSCH")),
      ModalDriver::On<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->text(), "Falsches Passwort");
        box->button(QMessageBox::Ok)->click();
      }),
      ModalDriver::On<Logon>(choose_bob),  // still open after the wrong password
      ModalDriver::On<CDlg_Keyboard>(type("PASS")),
  });
  CDlg_Config_User_Logon dlg(&m_main.widget);
  EXPECT_EQ(dlg.exec_dialog(), 1);
  // Three times the logon, three times the keyboard and one message.
  EXPECT_EQ(driver.steps_done(), 7u);
  EXPECT_FALSE(driver.timed_out());
  EXPECT_EQ(g_config.User, 3);
  EXPECT_FALSE(dlg.isVisible());
}

}  // namespace
