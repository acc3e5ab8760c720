// The Online page's transfers against the real quarzel_daemon, which keeps
// a folder of its own: a configuration loaded from the daemon arrives
// byte for byte as the daemon keeps it, naming only the files the daemon has
// and could not send, and the transfers of the top bar's
// service menu put the panel's pages and pictures on the daemon byte for
// byte, one file after the other's acknowledgement.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

#include "daemon_process.h"
#include "settings/sys_main.h"
#include "settings/sys_settings.h"
#include "settings/sys_settings_online.h"
#include "shell/top_bar.h"

namespace {

// Latin-1 text, both line ends and bytes above 0x7f: nothing on the way may
// convert them. The page file is large enough to take several reads.
QByteArray PageText(int n) {
  QByteArray text =
      "[Global]\r\nCaption=K\xfc"
      "che " +
      QByteArray::number(n) + "\r\n\n";
  for (int i = 0; i < 4000; ++i) text += "; Zeile " + QByteArray::number(i) + " \xe4\xf6\xdf\xff\n";
  return text;
}

class OnlineTransfersDaemon : public DaemonWindowTest {
 protected:
  // Shows the settings screen; its first tab is the Online page.
  CQFrame_Sys_Settings_Online* ShowOnline() {
    g_config.User = 0;
    m_window->SetPage(PAGE_SETTINGS);
    CQFrame_Sys_Settings* settings = m_window->sys_main()->m_dlg_sys_settings;
    if (settings == nullptr) return nullptr;
    return settings->page<CQFrame_Sys_Settings_Online>();
  }
  // Chooses the entry text of the top bar's service menu (in its
  // "Datenübertragung -> Server" submenu).
  void RunServiceEntry(const QString& text) {
    QMenu menu;
    m_window->top_bar()->fill_service_menu(&menu);
    for (QAction* entry : menu.findChildren<QAction*>()) {
      if (entry->text() == text && entry->data().isValid()) {
        m_window->top_bar()->run_service_value(entry->data().toInt());
        return;
      }
    }
    ADD_FAILURE() << "no service entry " << text.toStdString();
  }
  QByteArray Local(const QString& name) const {
    QFile file(ConfigPath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
};

TEST_F(OnlineTransfersDaemon, LoadedConfigurationIsByteIdenticalToTheDaemons) {
  const QStringList names = {"quarzel_dlg_0.ini", "quarzel_dlg_5.ini", "quarzel_lua.lua",
                             "quarzel_herz.ini"};
  WriteFile("config_test/quarzel_dlg_0.ini", PageText(0));
  WriteFile("config_test/quarzel_dlg_5.ini", PageText(5));
  WriteFile("config_test/quarzel_lua.lua",
            "-- Schalter f\xfcr K\xfc"
            "che\r\nlocal a = 1\n");
  WriteFile("config_test/quarzel_herz.ini", "[Global]\nm_fuse_it=0\nm_comm_port=/dev/ttyS9\n");
  LoadConfig();
  ASSERT_NO_FATAL_FAILURE(StartConnected(names));
  // A page file the daemon lists but cannot send (a folder in its place);
  // the many other files a configuration may have, this one never had.
  ASSERT_TRUE(m_daemon->WriteConfigFile("config_test/quarzel_dlg_9.ini", "x", "1"));
  // The panel's copies drift from the daemon's: one edited, one lost.
  WriteFile("config_test/quarzel_dlg_5.ini", "[Global]\nCaption=lokal\n");
  ASSERT_TRUE(QFile::remove(ConfigPath("quarzel_herz.ini")));

  CQFrame_Sys_Settings_Online* online = ShowOnline();
  ASSERT_NE(online, nullptr);
  ASSERT_TRUE(online->isVisible());
  m_prompt.push(QMessageBox::Yes);
  online->m_action[5]->click();  // "2. Konfiguration vom Server laden"
  for (const QString& name : names) {
    const QByteArray daemon = m_daemon->ConfigFile("config_test", name);
    ASSERT_FALSE(daemon.isEmpty()) << name.toStdString();
    EXPECT_TRUE(WaitFor([&] { return Local(name) == daemon; })) << name.toStdString();
  }
  EXPECT_TRUE(online->m_received->text().startsWith("Datei empfangen: config_test/quarzel_"))
      << online->m_received->text().toStdString();
  // The box after the load names only the file the daemon has and could
  // not send.
  const QString head = "Diese Dateien konnten nicht vom Server geladen werden:\n";
  std::vector<QString> boxes;
  ASSERT_TRUE(WaitFor([&] {
    boxes.clear();
    for (const QString& text : Asked(PromptKind::Notice)) {
      if (text.startsWith(head)) boxes.push_back(text);
    }
    return !boxes.empty();
  }));
  EXPECT_EQ(boxes, std::vector<QString>{head + "config_test/quarzel_dlg_9.ini: nicht vorhanden "
                                               "oder nicht lesbar"})
      << boxes[0].toStdString();
}

TEST_F(OnlineTransfersDaemon, TopBarTransfersReachTheDaemonByteForByte) {
  for (int n : {0, 1, 5}) WriteFile(QString("config_test/quarzel_dlg_%1.ini").arg(n), PageText(n));
  ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_test/bg_dlg"));
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  png += QByteArray(70000, '\0') + QByteArray("\xff\x00\x7f", 3);
  WriteFile("config_test/bg_dlg/Wand.png", png);
  LoadConfig();
  ASSERT_NO_FATAL_FAILURE(StartConnected());

  m_prompt.push(QMessageBox::Yes);
  RunServiceEntry("Visualisierung");
  CQFrame_Sys_Settings_Online* online = ShowOnline();
  ASSERT_NE(online, nullptr);
  EXPECT_TRUE(online->isVisible()) << "the transfer runs on the shown Online page";
  ASSERT_TRUE(m_daemon->WaitOutput("CNetwork_Svr::Msg::Sync")) << DaemonOutput();
  const QByteArray out = m_daemon->Output();
  const int first = out.indexOf("got remote file: quarzel_dlg_0.ini");
  const int second = out.indexOf("got remote file: quarzel_dlg_1.ini");
  const int third = out.indexOf("got remote file: quarzel_dlg_5.ini");
  EXPECT_TRUE(first >= 0 && first < second && second < third &&
              third < out.indexOf("CNetwork_Svr::Msg::Sync"))
      << out.toStdString();
  for (int n : {0, 1, 5}) {
    const QString name = QString("quarzel_dlg_%1.ini").arg(n);
    EXPECT_EQ(m_daemon->ConfigFile("config_test", name), Local(name)) << n;
  }

  m_prompt.push(QMessageBox::Yes);
  RunServiceEntry("Grafiken");
  EXPECT_TRUE(WaitFor([&] {
    return m_daemon->ConfigFile("config_test", "bg_dlg/Wand.png") == png;
  })) << DaemonOutput();
}

}  // namespace
