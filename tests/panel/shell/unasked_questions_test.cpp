// The questions the panel asks by itself (on connecting, for a daemon
// message), not as the answer to the installer's own click: he may be
// typing meanwhile, so each has No, the answer that loses nothing, as its
// default button, and a Return meant for something else deletes, overwrites
// or restarts nothing.
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "main_test_support.h"
#include "panel/modal_driver.h"
#include "settings/sys_main.h"
#include "settings/sys_settings.h"
#include "settings/sys_settings_online.h"
#include "shell/base/dlg_config_start.h"

namespace {

const char* const kSwitch = "Server auf lokale Konfiguration umschalten?";
const char* const kSwitchReally =
    "Server wirklich auf lokale Konfiguration umschalten?\nVorsicht: Server wird dadurch neu "
    "gestartet!";
const char* const kDeletePictures = "Lokale Grafiken vorher löschen?";
const char* const kLoadReally =
    "Konfiguration wirklich laden?\nLokale Konfiguration wird dadurch mit den Daten vom Server "
    "überschrieben.";
const char* const kRestart =
    "Einstellungen geändert, Server muss neu gestartet werden.\nServer neu starten?";

class PanelUnaskedQuestions : public MainWindowTest {
 protected:
  // A new main window over the settings read anew: the configuration is
  // checked on connecting, its load is chosen, the system pages are open.
  void Start() {
    m_window.reset();
    LoadConfig();
    g_config.LoadQzlCfgOnConnect = 1;
    g_config.AutoLoadConfig = 0;
    g_config.User = 0;
    Show();
  }
  void Msg(int id, const std::string& payload) {
    m_window->OnLinkMsg(id, static_cast<uint32_t>(payload.size()),
                        payload.empty() ? nullptr : payload.data());
  }
  // The load choice on connecting, all four groups chosen, with OK.
  static void ChooseEverything(CDlg_Config_Start_Sel_Load_Cfg* choice) {
    for (QCheckBox* box : {choice->m_check_settings, choice->m_check_logic, choice->m_check_pages,
                           choice->m_check_images}) {
      box->setChecked(true);
    }
    choice->m_button_ok->click();
  }
};

// How each flow comes about, and the questions it asks in turn (each
// answered Yes, so that the next comes).
struct UnaskedCase {
  const char* flow;
  std::function<void(CDlg_Quarzel_Main&)> arrange;
  bool choice;  // the load choice comes before the questions
  int id;
  std::string payload;
  std::vector<std::string> questions;
};

TEST_F(PanelUnaskedQuestions, EveryQuestionOfADaemonMessageDefaultsToNo) {
  const std::vector<UnaskedCase> cases = {
      {"the daemon runs another configuration",
       nullptr,
       false,
       MSG_CONFIG_NAME,
       std::string("config_daemon/") + '\0',
       {kSwitch, kSwitchReally}},
      {"the configuration is loaded on connecting",
       [](CDlg_Quarzel_Main&) { g_config.ShowStartDlg = 1; },
       true,
       MSG_CONFIG_NAME,
       std::string("config_test/") + '\0',
       {kDeletePictures, kLoadReally}},
      {"the daemon asks for its restart",
       [](CDlg_Quarzel_Main& window) { window.SetPage(PAGE_SETTINGS); },
       false,
       MSG_RESTART_REQUIRED,
       std::string(),
       {kRestart}},
  };
  for (const UnaskedCase& c : cases) {
    SCOPED_TRACE(c.flow);
    m_prompt.clear();
    Start();
    if (c.arrange) c.arrange(*m_window);
    if (c.choice) {
      m_prompt.push_fn([](QDialog* dlg) {
        auto* choice = qobject_cast<CDlg_Config_Start_Sel_Load_Cfg*>(dlg);
        if (choice) ChooseEverything(choice);
        return choice ? 1 : 0;
      });
    }
    std::vector<std::string> asked;
    for (size_t i = 0; i < c.questions.size(); ++i) {
      m_prompt.push_fn([&asked](QDialog* dlg) {
        auto* box = qobject_cast<QMessageBox*>(dlg);
        if (box == nullptr) return 0;
        if (box->defaultButton() == box->button(QMessageBox::No))
          asked.push_back(box->text().toStdString());
        return static_cast<int>(QMessageBox::Yes);
      });
    }
    Msg(c.id, c.payload);
    EXPECT_EQ(asked, c.questions) << "each asked, with No as its default button";
    EXPECT_EQ(m_prompt.pending(), 0u);
  }
}

// The load on connecting in the real modal loops: the installer chooses
// everything, then two Returns (meant, say, for a field) answer the two
// questions: no picture is deleted, nothing is fetched to overwrite the
// configuration, and the decision stays open.
TEST_F(PanelUnaskedQuestions, ReturnOnTheLoadQuestionsDeletesAndFetchesNothing) {
  ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_test/bg_dlg"));
  WriteFile("config_test/bg_dlg/bg_dlg_0.png", "picture");
  FakeDaemon daemon;
  Start();
  g_config.ShowStartDlg = 1;
  Connect(daemon);
  CPrompt_Default loop;
  SetPrompt(&loop);
  std::vector<std::string> asked;
  const auto press_return = [&asked](QMessageBox* box) {
    if (box->defaultButton() == box->button(QMessageBox::No))
      asked.push_back(box->text().toStdString());
    box->activateWindow();
    QApplication::processEvents();
    QTest::keyClick(box, Qt::Key_Return);
  };
  // Each step waits for its own question: the events the first Return lets
  // through must not hand the second step to the box still open.
  const auto question = [](const char* text) {
    return [text](QMessageBox* box) { return box->text() == QString::fromUtf8(text); };
  };
  ModalDriver driver({ModalDriver::On<CDlg_Config_Start_Sel_Load_Cfg>(&ChooseEverything),
                      ModalDriver::On<QMessageBox>(press_return, question(kDeletePictures)),
                      ModalDriver::On<QMessageBox>(press_return, question(kLoadReally))});
  daemon.clear();
  Msg(MSG_CONFIG_NAME, std::string("config_test/") + '\0');
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(driver.timed_out());
  EXPECT_EQ(asked, (std::vector<std::string>{kDeletePictures, kLoadReally}));
  EXPECT_TRUE(QFile::exists(ConfigPath("bg_dlg/bg_dlg_0.png"))) << "no picture deleted";
  EXPECT_FALSE(m_window->m_config_loaded);
  EXPECT_TRUE(m_window->m_download_list.isEmpty());
  // What the flow sent went out on the link before this marker.
  m_client->send_cmd(MSG_VERSION);
  ASSERT_TRUE(daemon.wait_msg(MSG_VERSION));
  for (const ReceivedMsg& m : daemon.got()) {
    EXPECT_NE(m.id, MSG_IMAGES_GET);
    EXPECT_NE(m.id, MSG_FILE);
  }
}

}  // namespace
