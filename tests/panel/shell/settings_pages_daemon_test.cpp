// The settings container against the real quarzel_daemon: the main
// window's settings screen asks for the status of the daemon's parts and
// lights their lamps; the debug, mail and FIAS pages write their files,
// send them (message 60) and the daemon takes and reloads them; the
// presence simulation's reset is answered by the daemon.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "msg_ids.h"
#include "real_daemon_test.h"
#include "settings/sys_main.h"
#include "shell/base/editor_file.h"
#include "shell/base/msgbox.h"
#include "settings/sys_settings.h"
#include "settings/sys_settings_aw_sim.h"
#include "settings/sys_settings_daemon.h"
#include "settings/sys_settings_eib.h"
#include "settings/sys_settings_fias.h"
#include "settings/sys_settings_mail.h"
#include "settings/sys_settings_online.h"
#include "settings/sys_settings_user.h"

namespace {

class SettingsPagesDaemon : public RealDaemonTest {
 protected:
  void SetUp() override {
    RealDaemonTest::SetUp();
    WriteFile("config_test/quarzel_aw_sim.ini", "[Global]\nm_enable=1\nm_record_days=2\n");
    // Panel and daemon share the folder here. A page that finds no copy of
    // its file asks the daemon for one when it is first shown, and the
    // daemon's answer could read what the page has saved meanwhile; the
    // panel, finding it the same, rightly sends nothing. So every file a
    // test saves is there from the start.
    for (const char* file :
         {"quarzel_daemon.ini", "quarzel_mail.ini", "quarzel_fias.ini", "quarzel_users.ini"}) {
      WriteFile(QString("config_test/") + file, "[Global]\n");
    }
    StartDaemon();
    ShowConnected();
    g_config.User = 0;
    m_window->SetPage(PAGE_SETTINGS);
    m_settings = m_window->sys_main()->m_dlg_sys_settings;
  }
  void ShowTab(const QString& caption) {
    for (int i = 0; i < m_settings->m_tab->count(); ++i) {
      if (m_settings->m_tab->tabText(i) == caption) m_settings->m_tab->setCurrentIndex(i);
    }
  }

  CQFrame_Sys_Settings* m_settings = nullptr;
};

TEST_F(SettingsPagesDaemon, LampsDebugMailFiasAndPresenceReset) {
  LogCapture log;
  ASSERT_NE(m_settings, nullptr);
  ASSERT_TRUE(m_settings->isVisible());
  // The logic part always runs: its lamp turns green on the daemon's answer.
  EXPECT_TRUE(WaitFor([&] {
    return m_settings->m_lamp[2]->styleSheet() == "background-color: rgb(0,255,0);";
  })) << DaemonLog();

  ShowTab("Debug");
  auto* debug = m_settings->page<CQFrame_Sys_Settings_Daemon>();
  debug->m_switch[2]->setChecked(true);
  debug->slot_save();
  EXPECT_TRUE(WaitForDaemonLog("got remote file: quarzel_daemon.ini")) << DaemonLog();
  EXPECT_TRUE(WaitFor([] { return LogCapture::contains("transver: ok"); }));
  EXPECT_TRUE(WaitForDaemonLog("quarzel_daemon.ini changed, reloading...")) << DaemonLog();

  ShowTab("Mail");
  auto* mail = m_settings->page<CQFrame_Sys_Settings_Mail>();
  mail->m_table->item(0, 4)->setText("Alarm");
  mail->m_save->click();
  EXPECT_TRUE(WaitForDaemonLog("got remote file: quarzel_mail.ini")) << DaemonLog();

  ShowTab("FIAS");
  auto* fias = m_settings->page<CQFrame_Sys_Settings_FIAS>();
  m_prompt.push(QMessageBox::Yes);
  fias->m_reset->click();
  fias->m_save->click();
  EXPECT_TRUE(WaitForDaemonLog("got remote file: quarzel_fias.ini")) << DaemonLog();
  EXPECT_TRUE(WaitForDaemonLog("quarzel_fias.ini changed, reloading...")) << DaemonLog();

  ShowTab("Benutzer");
  auto* users = m_settings->page<CQFrame_Sys_Settings_User>();
  users->m_name[1]->setText("Gast");
  users->m_password[1]->setText("Tor");
  users->m_save->click();
  EXPECT_TRUE(WaitForDaemonLog("got remote file: quarzel_users.ini")) << DaemonLog();
  EXPECT_TRUE(WaitForDaemonLog("quarzel_users.ini changed, reloading...")) << DaemonLog();

  ShowTab("Anwesenheitssimulation");
  auto* aw_sim = m_settings->page<CQFrame_Sys_Settings_AW_Sim>();
  m_prompt.clear();
  m_prompt.push(QMessageBox::Yes);
  aw_sim->m_reset->click();
  EXPECT_TRUE(WaitFor([&] {
    for (const PromptRecord& r : m_prompt.asked()) {
      if (r.text == "Aufzeichnung gelöscht!") return true;
    }
    return false;
  })) << DaemonLog();
}

// In the settings screen: another tab asks about gateway edits; a save
// whose file cannot be written (a folder stands in its place, which stops
// every user) says so and keeps the installer on the page with the edits,
// and the daemon never gets the file.
TEST_F(SettingsPagesDaemon, GatewayEditsSurviveAFailedSaveOnATabChangeAndSendNothing) {
  ShowTab("KNX/EIB");
  auto* eib = m_settings->page<CQFrame_Sys_Settings_Eib>();
  ASSERT_TRUE(eib->isVisible());
  eib->m_gateway_addr->setText("127.0.0.9");
  eib->m_gateway_port->setText("13999");

  ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_test/quarzel_eibd.ini"));
  m_prompt.clear();
  m_prompt.push(QMessageBox::Yes);
  ShowTab("CAN");
  ASSERT_EQ(m_prompt.asked().size(), 2u);
  EXPECT_EQ(m_prompt.asked()[0].text, QString::fromUtf8("Änderungen speichern?"));
  EXPECT_EQ(m_prompt.asked()[1].text, "Fehler beim Speichern der Datei:\nquarzel_eibd.ini");
  EXPECT_TRUE(eib->isVisible()) << "stays on the page";
  EXPECT_EQ(eib->m_gateway_addr->text(), "127.0.0.9");
  EXPECT_EQ(eib->m_gateway_port->text(), "13999");

  // A later save of another page reaches the daemon; the failed one never
  // did, and the edits left unsaved go.
  m_prompt.push(QMessageBox::No);
  ShowTab("Debug");
  m_settings->page<CQFrame_Sys_Settings_Daemon>()->slot_save();
  EXPECT_TRUE(WaitForDaemonLog("got remote file: quarzel_daemon.ini")) << DaemonLog();
  EXPECT_EQ(DaemonLog().find("got remote file: quarzel_eibd.ini"), std::string::npos)
      << DaemonLog();
  EXPECT_FALSE(eib->HasUnsavedEdits());
}

// A page saved while the daemon is stopped: the file is saved here, and the
// installer is told once in the time without the daemon, by a note that
// takes no click, that the server did not get it and when it goes; once the
// daemon is back the file waits no more without another save.
TEST_F(SettingsPagesDaemon, ASaveWhileTheDaemonIsStoppedIsSaidAndSentOnceItIsBack) {
  ShowTab("Mail");
  auto* mail = m_settings->page<CQFrame_Sys_Settings_Mail>();
  m_daemon.kill();
  m_daemon.waitForFinished(10000);
  ASSERT_TRUE(WaitFor([&] { return !m_client->is_connected(); }));
  m_prompt.clear();
  delete ShownNote();
  const QString notice = QString::fromUtf8(
      "Die Datei quarzel_mail.ini ist hier gespeichert, aber nicht auf dem Server (keine "
      "Verbindung).\nSie wird gesendet, sobald die Verbindung wieder steht, oder wenn Sie "
      "erneut speichern.");
  QWidget* note = nullptr;
  for (const char* subject : {"Alarm", "Feuer"}) {
    mail->m_table->item(0, 4)->setText(subject);
    mail->m_save->click();
    ASSERT_TRUE(WaitFor([&] { return ShownNote() != nullptr; }));
    if (note == nullptr) note = ShownNote();
    EXPECT_EQ(ShownNote(), note) << "said once";
  }
  ASSERT_NE(qobject_cast<QLabel*>(note), nullptr);
  EXPECT_EQ(qobject_cast<QLabel*>(note)->text(), notice);
  EXPECT_TRUE(Asked(PromptKind::Notice).empty()) << "no box";
  QFile saved(ConfigPath("quarzel_mail.ini"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(saved.readAll().contains("Feuer")) << "saved here";

  g_server_version.clear();
  StartDaemon();
  ASSERT_TRUE(WaitFor([] { return !g_server_version.isEmpty(); }, 20000)) << DaemonLog();
  // The daemon works in the panel's own folder here: asked for its copy at
  // the logon, it holds the saved file already, which then waits no more.
  EXPECT_TRUE(WaitFor([&] { return m_window->m_unsent_files.names().isEmpty(); })) << DaemonLog();
  EXPECT_TRUE(Asked(PromptKind::Notice).empty());
  EXPECT_TRUE(Asked(PromptKind::Question).empty());
}

TEST_F(SettingsPagesDaemon, OnlinePageShowsTheDaemonAndSendsThePagesOneByOne) {
  ShowTab("Online");
  auto* online = m_settings->page<CQFrame_Sys_Settings_Online>();
  ASSERT_TRUE(online->isVisible());
  EXPECT_TRUE(WaitFor([&] { return online->m_version->text().startsWith("Host:"); }))
      << DaemonLog();
  EXPECT_TRUE(online->m_version->text().contains("Version: 4.251"));
  EXPECT_TRUE(WaitFor([&] { return online->m_time->text().startsWith("Serverzeit"); }));
  for (int n : {0, 1, 5})
    WriteFile(QString("config_test/quarzel_dlg_%1.ini").arg(n), "[Global]\nCaption=x\n");
  m_prompt.push(QMessageBox::Yes);
  online->m_action[2]->click();  // "Nur Visualisierung auf Server übertragen"
  ASSERT_TRUE(WaitForDaemonLog("CNetwork_Svr::Msg::Sync")) << DaemonLog();
  const std::string log = DaemonLog();
  const size_t first = log.find("got remote file: quarzel_dlg_0.ini");
  const size_t second = log.find("got remote file: quarzel_dlg_1.ini");
  const size_t third = log.find("got remote file: quarzel_dlg_5.ini");
  const size_t sync = log.find("CNetwork_Svr::Msg::Sync");
  EXPECT_TRUE(first < second && second < third && third < sync) << log;
}

// With the daemon stopped the online page and the lamps show it not
// connected, as before the first connection: no host and version, no
// server time, no lamp green.
TEST_F(SettingsPagesDaemon, TheDaemonStoppedShowsTheOnlinePageAndTheLampsNotConnected) {
  ShowTab("Online");
  auto* online = m_settings->page<CQFrame_Sys_Settings_Online>();
  ASSERT_TRUE(online->isVisible());
  const QString green = "background-color: rgb(0,255,0);";
  ASSERT_TRUE(WaitFor([&] {
    return online->m_version->text().startsWith("Host:") &&
           online->m_time->text().startsWith("Serverzeit") &&
           m_settings->m_lamp[2]->styleSheet() == green;
  })) << DaemonLog();
  m_daemon.kill();
  m_daemon.waitForFinished(10000);
  ASSERT_TRUE(WaitFor([&] { return !m_client->is_connected(); }));
  const auto shown_down = [&] {
    for (QLabel* lamp : m_settings->m_lamp) {
      if (lamp->styleSheet() == green) return false;
    }
    return online->m_status->text() == "Server Status: nicht verbunden" &&
           online->m_version->text() == "Server Status: nicht verbunden" &&
           online->m_time->text() == "Server Zeit: " && online->m_version->styleSheet() != green &&
           online->m_time->styleSheet() != green;
  };
  EXPECT_TRUE(WaitFor(shown_down, 20000))
      << online->m_version->text().toStdString() << " / " << online->m_time->text().toStdString();
  // Drawn so: no green on the version's and the time's fields.
  for (QLabel* label : {online->m_version, online->m_time, m_settings->m_lamp[2]}) {
    EXPECT_NE(label->grab().toImage().pixelColor(2, 2), QColor(0, 255, 0))
        << label->text().toStdString();
  }
}

}  // namespace
