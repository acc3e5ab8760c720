// The users, their passwords and rights in force on a panel linked to the
// real quarzel_daemon are the daemon's: a panel that was ended while
// another changed them takes them when it logs on, even when it loads no
// configuration on connecting. Offline it keeps its own.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "daemon_process.h"
#include "main_test_support.h"
#include "shell/base/dlg_user_logon.h"
#include "shell/base/keyboard.h"
#include "shell/top_bar.h"

namespace {

struct LogonCase {
  const char* name;
  bool linked;
  const char* typed;
  bool logged_on;
};

void PrintTo(const LogonCase& c, std::ostream* os) { *os << c.name; }

class UserLogonDaemon : public DaemonWindowTest, public ::testing::WithParamInterface<LogonCase> {
 protected:
  void SetUp() override {
    DaemonWindowTest::SetUp();
    WriteFile("config_test/quarzel_users.ini",
              "[User_1]\nUserName=hans\nPassword=geheim\nShowDlg_2=1\nOperateDlg_2=1\n");
    LoadConfig();
    // The daemon runs the same configuration on this machine: the panel
    // loads nothing from it on connecting.
    g_server_is_local = true;
    g_config.User = 0;
  }

  // Logs on as user name with the password typed on the keyboard, through
  // the top bar's user button as the installer does.
  void LogOn(const QString& name, const QString& typed) {
    m_prompt.push_fn([name](QDialog* dlg) {
      auto* logon = static_cast<CDlg_Config_User_Logon*>(dlg);
      const auto rows = logon->m_listbox->findItems(name, Qt::MatchExactly);
      EXPECT_EQ(rows.size(), 1);
      if (!rows.isEmpty()) logon->m_listbox->setCurrentItem(rows.first());
      logon->m_button_ok->click();
      return logon->result();
    });
    m_prompt.push_fn([typed](QDialog* dlg) {
      auto* keyboard = static_cast<CDlg_Keyboard*>(dlg);
      keyboard->m_edit->setText(typed);
      keyboard->accept();
      return 1;
    });
    m_window->top_bar()->m_button_user->click();
  }
};

TEST_P(UserLogonDaemon, TheDaemonsUsersAreInForceWhenLinkedAndTheOwnOffline) {
  const LogonCase& c = GetParam();
  if (c.linked) {
    // Another panel changed hans's password and his rights while this one
    // was ended: the daemon holds that save.
    ASSERT_NO_FATAL_FAILURE(StartConnected(
        {}, {{"quarzel_users.ini",
              "[User_1]\nUserName=hans\nPassword=neu123\nShowDlg_2=0\nOperateDlg_2=0\n"}}));
    ASSERT_TRUE(WaitFor([] { return g_config.m_users_config.ShowDlg[1][2] == 0; }))
        << DaemonOutput();
    EXPECT_EQ(g_config.m_users_config.OperateDlg[1][2], 0);
  } else {
    Show();
  }
  m_prompt.clear();
  LogOn("hans", c.typed);
  EXPECT_EQ(g_config.User, c.logged_on ? 1 : 0);
  const std::vector<QString> told;
  EXPECT_EQ(Asked(PromptKind::Notice),
            c.logged_on ? told : std::vector<QString>{"Falsches Passwort"});
}

INSTANTIATE_TEST_SUITE_P(Cases, UserLogonDaemon,
                         ::testing::Values(LogonCase{"LinkedNewPassword", true, "neu123", true},
                                           LogonCase{"LinkedOldPassword", true, "geheim", false},
                                           LogonCase{"OfflineOwnPassword", false, "geheim", true}),
                         [](const ::testing::TestParamInfo<LogonCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
