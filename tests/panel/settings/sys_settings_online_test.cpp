// The Online page: link and version display, the daemon's time, network
// texts and file list, the date it sends, and the transfer queue going on
// while another tab is shown.
#include <algorithm>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "shell/base/link_text.h"
#include "link_path.h"
#include "msg_header.h"
#include "msg_ids.h"
#include "settings/sys_settings_online.h"
#include "settings/sys_settings_online_dialogs.h"
#include "settings_test_support.h"
#include "panel/shipped_language.h"
#include "shell/base/keyboard.h"
#include "shell/base/line_edit.h"
#include "shell/base/msgbox.h"
#include "test_support/command_recorder.h"
#include "shell/base/panel_globals.h"

namespace {

using Page = CQFrame_Sys_Settings_Online;

class OnlinePage : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    g_config.EditMode = 0;
    g_config.MaxDlg = 32;
    m_page = new Page(&m_tabs);
    m_tabs.addTab(m_page, "Online");
    m_tabs.addTab(new QWidget, "Debug");
    m_tabs.show();
  }
  std::vector<int> Ids() const { return m_main.sent_ids; }
  std::string Payload(int id) const {
    for (const auto& m : m_main.sent_msgs) {
      if (m.first == id) return m.second;
    }
    return "<none>";
  }
  void Msg(int id, const std::string& payload) {
    LinkPort()->dispatch(id, static_cast<unsigned>(payload.size()), payload.data());
  }
  static std::string Fields(std::initializer_list<const char*> texts, size_t width) {
    std::string out;
    for (const char* t : texts) {
      std::string f(width, '\0');
      f.replace(0, std::strlen(t), t);
      out += f;
    }
    return out;
  }

  QTabWidget m_tabs;
  Page* m_page = nullptr;
};

TEST_F(OnlinePage, ShowingAsksTheDaemonAndShowsItsAnswers) {
  ASSERT_TRUE(m_page->IsCreated());
  EXPECT_EQ(Ids(), (std::vector<int>{MSG_NETWORK_CONFIG_GET, MSG_VERSION_GET, MSG_TIME_GET}));
  EXPECT_EQ(m_page->m_status->text(), QString("Server Status: OK"));
  EXPECT_FALSE(m_page->m_save->isVisible());

  Msg(MSG_VERSION, Fields({"LINUX_ARM", "4.251", "09092013", ""}, 32));
  EXPECT_EQ(m_page->m_version->text(), QString("Host:LINUX_ARM, Version: 4.251, Build: 09092013"));
  EXPECT_EQ(m_page->m_version->styleSheet(), QString("background-color: rgb(0,255,0);"));
  Msg(MSG_TIME, "13.12.2026 23:50");
  EXPECT_EQ(m_page->m_time->text(), QString("Serverzeit (DD.MM.yyyy HH:mm): 13.12.2026 23:50"));

  Msg(MSG_NETWORK_CONFIG,
      Fields({"10.0.0.5", "255.0.0.0", "", "10.0.0.1", "8.8.8.8", ""}, 32).substr(0, 191));
  EXPECT_NE(m_page->m_net[Page::NET_ADDRESS], QString("10.0.0.5")) << "191 bytes change nothing";
  Msg(MSG_NETWORK_CONFIG, Fields({"10.0.0.5", "255.0.0.0", "", "10.0.0.1", "8.8.8.8", ""}, 32));
  EXPECT_EQ(m_page->m_net[Page::NET_ADDRESS], QString("10.0.0.5"));
  EXPECT_EQ(m_page->m_net[Page::NET_BROADCAST], QString());

  m_main.connected = false;
  m_page->OnTimer();
  EXPECT_EQ(m_page->m_status->text(), QString("Server Status: nicht verbunden"));
}

// In edit mode every online action is disabled as drawn, the switch of the
// server to this panel's configuration too: a click on it sends nothing.
TEST_F(OnlinePage, InEditModeTheConfigurationSwitchIsDisabledLikeEveryAction) {
  g_server_config = QStringLiteral("config_other/");
  g_config.EditMode = 1;
  auto* page = new Page(&m_tabs);
  m_tabs.addTab(page, "Online (edit)");
  m_tabs.setCurrentWidget(page);
  ASSERT_TRUE(page->isVisible());
  ASSERT_EQ(page->m_config_select->text(),
            QString::fromUtf8("Konfiguration auf Server setzen und neu laden"));
  for (QPushButton* button : page->m_action)
    EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
  m_main.sent_ids.clear();
  QTest::mouseClick(page->m_config_select, Qt::LeftButton);
  EXPECT_TRUE(Ids().empty());
  // Out of edit mode, the page shown again offers it.
  g_config.EditMode = 0;
  m_tabs.setCurrentIndex(1);
  m_tabs.setCurrentWidget(page);
  EXPECT_TRUE(page->m_config_select->isEnabled());
  g_server_config.clear();
}

// The link's state reads in the panel's language, the German panel showing
// no English word.
TEST_F(OnlinePage, TheLinkStateSpeaksThePanelsLanguage) {
  const struct {
    const char* table;
    const char* down;
    const char* up;
  } cases[] = {
      {"deutsch.txt", "Server Status: nicht verbunden", "Server Status: OK"},
      {"english.txt", "Server status: not connected", "Server status: OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    const ShippedLanguage language(c.table);
    ASSERT_TRUE(language.loaded());
    m_main.connected = false;
    auto* page = new Page(&m_tabs);
    m_tabs.addTab(page, "Online");
    m_tabs.setCurrentWidget(page);
    ASSERT_TRUE(page->IsCreated());
    EXPECT_EQ(page->m_status->text(), QString::fromLatin1(c.down));
    EXPECT_EQ(page->m_version->text(), QString::fromLatin1(c.down));
    m_main.connected = true;
    page->OnTimer();
    EXPECT_EQ(page->m_status->text(), QString::fromLatin1(c.up));
  }
}

// The daemon refuses the switch to this panel's configuration: the page
// says so with the daemon's reason.
TEST_F(OnlinePage, ARefusedConfigurationSwitchNamesTheReason) {
  uint8_t reason[CONFIG_SELECT_REASON_SIZE];
  _msg_header::put32(reason, static_cast<uint32_t>(CONFIG_SELECT_REFUSED_NO_CONFIG));
  Msg(MSG_CONFIG_SELECT_ERROR, std::string(reinterpret_cast<const char*>(reason), sizeof(reason)));
  ASSERT_FALSE(Asked().empty());
  EXPECT_TRUE(
      Asked().back().endsWith(QString::fromUtf8("\ndas Verzeichnis enthält keine Konfiguration")))
      << Asked().back().toStdString();
}

TEST_F(OnlinePage, SynchronisingSendsTheHundredByteDateText) {
  Msg(MSG_VERSION, Fields({"LINUX_ARM", "4.251", "09092013", ""}, 32));
  m_page->m_action[9]->click();  // "Zeit mit Host synchronisieren"
  const std::string payload = Payload(MSG_TIME_SET);
  ASSERT_EQ(payload.size(), 100u);
  EXPECT_EQ(std::strlen(payload.c_str()), 12u);
  EXPECT_TRUE(Asked().empty()) << "a Linux host passes the platform check";
  LinkPort()->dispatch(MSG_VERSION, 0, nullptr);  // wrong size: the label stays
  EXPECT_EQ(Page::DateArgument(5, 3, 2026, 7, 9), QString("030507092026"));
  EXPECT_TRUE(Page::DateArgument(31, 2, 2026, 7, 9).isEmpty());
  EXPECT_TRUE(Page::DateArgument(1, 1, 2026, 24, 0).isEmpty());
  EXPECT_TRUE(Page::DateArgument(1, 1, 2026, 0, 60).isEmpty());
}

// The hand-set time goes to this machine's clock through the system-command
// layer (recorded here, never run) and then to the daemon; an impossible
// date or a cancelled dialog changes no clock.
TEST_F(OnlinePage, SettingTheDateSetsThisMachineAndTheDaemon) {
  test_support::CommandRecorder recorder;
  SetSystemCommand(&recorder);
  Msg(MSG_VERSION, Fields({"LINUX_ARM", "4.251", "09092013", ""}, 32));
  const auto type_date = [this](int day, int month) {
    m_prompt.push_fn([day, month](QDialog* dlg) {
      using T = CQFrame_Sys_Settings_Online_Remote_Time;
      auto* time = static_cast<T*>(dlg);
      const int values[T::FIELD_COUNT] = {day, month, 2028, 15, 30};
      for (int i = 0; i < T::FIELD_COUNT; ++i) time->m_spin[i]->setValue(values[i]);
      return 1;
    });
  };
  m_main.sent_ids.clear();
  type_date(29, 2);
  m_page->m_action[10]->click();  // "Zeit auf Server setzen"
  EXPECT_EQ(recorder.Runs(),
            (std::vector<std::vector<std::string>>{{"date", "022915302028"}, {"hwclock", "-w"}}));
  EXPECT_EQ(recorder.Waits(), (std::vector<bool>{true, false}));
  EXPECT_EQ(Ids(), std::vector<int>{MSG_TIME_SET});
  EXPECT_EQ(Payload(MSG_TIME_SET), std::string("022915302028") + std::string(88, '\0'));
  EXPECT_EQ(m_page->m_time->styleSheet(), QString("background-color: rgb(255,0,0);"));

  m_main.sent_ids.clear();
  type_date(30, 2);
  m_page->slot_set_date();
  ASSERT_FALSE(Asked().empty());
  EXPECT_EQ(Asked().back(), QString("Ungültiges Datum"));
  m_prompt.push(0);  // "Abbrechen"
  m_page->slot_set_date();
  EXPECT_EQ(recorder.Runs().size(), 2u);
  EXPECT_TRUE(Ids().empty());
  SetSystemCommand(nullptr);
}

TEST_F(OnlinePage, LongTextsAndEndlessListsOfTheDaemonAreCut) {
  const std::string huge(1 << 20, '7');
  Msg(MSG_TIME, huge);
  EXPECT_EQ(m_page->m_time->text(),
            "Serverzeit (DD.MM.yyyy HH:mm): " + QString(static_cast<int>(LINK_NAME_MAX), '7'));
  Msg(MSG_FILE_LIST_ENTRY, huge + ".ini");
  ASSERT_EQ(m_page->m_files->rowCount(), 0) << "cut, the name has no .ini any more";
  for (int i = 0; i < Page::kMaxFileRows + 5; ++i)
    Msg(MSG_FILE_LIST_ENTRY, "quarzel_dlg_" + std::to_string(i) + ".ini");
  EXPECT_EQ(m_page->m_files->rowCount(), Page::kMaxFileRows);
}

TEST_F(OnlinePage, FileListRowsAndDeletion) {
  for (const char* entry : {"quarzel_herz.ini", "bg_dlg/a.png", "quarzel.log", "bg_dlg", ".ini"})
    Msg(MSG_FILE_LIST_ENTRY, std::string(entry) + '\0');
  ASSERT_EQ(m_page->m_files->rowCount(), 3);
  EXPECT_TRUE(m_page->m_files->item(0, 0)->icon().isNull());
  m_page->m_files->item(0, 0)->setSelected(true);
  m_page->m_files->item(2, 0)->setSelected(true);
  m_main.sent_ids.clear();
  m_prompt.push(QMessageBox::Yes);
  m_page->slot_filelist_delete();
  EXPECT_EQ(Ids(), (std::vector<int>{MSG_FILE_REMOVE, MSG_FILE_REMOVE, MSG_FILE_LIST_GET}));
  EXPECT_EQ(Payload(MSG_FILE_REMOVE), std::string("quarzel_herz.ini") + '\0');
  EXPECT_EQ(m_page->m_files->rowCount(), 0);
}

TEST_F(OnlinePage, RemoteNetworkRefusesLongFieldsAndSendsTheTypedTexts) {
  Msg(MSG_VERSION, Fields({"LINUX_ARM", "4.251", "09092013", ""}, 32));
  std::strcpy(g_config.IpAdressServer, "127.0.0.1");
  std::strcpy(g_config.m_network_config.Gateway, "10.0.0.1");
  // The daemon's settings as 67 brought them: the dialog's presets.
  Msg(MSG_NETWORK_CONFIG, Fields({"10.0.0.5", "255.0.0.0", "", "10.0.0.1", "", ""}, 32));
  // What the daemon would not take changes nothing here either, and says why.
  const struct {
    int field;
    QString text;
    const char* answer;
  } refused[] = {
      {0, QString(32, '1'), "Eingabe zu lang"},
      {0, "192.168.1.300", "Keine gültige IP Adresse"},
      {3, "router", "Keine gültige IP Adresse"},
  };
  for (const auto& r : refused) {
    m_prompt.clear();
    m_prompt.push_fn([&r](QDialog* dlg) {
      auto* net = static_cast<CQFrame_Sys_Settings_Online_Remote_Net*>(dlg);
      net->m_edit[r.field]->setText(r.text);
      return 1;
    });
    m_main.sent_ids.clear();
    m_page->slot_set_remote_ip();
    EXPECT_TRUE(Ids().empty()) << r.text.toStdString();
    ASSERT_FALSE(Asked().empty());
    EXPECT_TRUE(Asked().back().startsWith(QString::fromUtf8(r.answer)))
        << Asked().back().toStdString();
    EXPECT_STREQ(g_config.IpAdressServer, "127.0.0.1");
    EXPECT_STREQ(g_config.m_network_config.Gateway, "10.0.0.1");
  }
  m_prompt.clear();
  m_prompt.push_fn([](QDialog* dlg) {
    auto* net = static_cast<CQFrame_Sys_Settings_Online_Remote_Net*>(dlg);
    net->m_edit[0]->setText(" 10.0.0.7 ");
    net->m_edit[3]->setText("");
    return 1;
  });
  m_page->slot_set_remote_ip();
  EXPECT_EQ(Ids(),
            (std::vector<int>{MSG_NETWORK_CONFIG_SET, MSG_NETWORK_CONFIG_GET, MSG_VERSION_GET}));
  const std::string payload = Payload(MSG_NETWORK_CONFIG_SET);
  ASSERT_EQ(payload.size(), 192u);
  EXPECT_EQ(payload.substr(0, 11), std::string(" 10.0.0.7 ") + '\0');
  EXPECT_EQ(payload[96], '\0') << "the empty gateway is sent empty";
  EXPECT_STREQ(g_config.m_network_config.Gateway, "127.0.0.1");
  EXPECT_STREQ(g_config.IpAdressServer, "10.0.0.7");
}

// The daemon asks for its restart again and again while the question is
// open (its loop reads on): one question, whose answer stands for them all.
TEST_F(OnlinePage, ARestartAskedForAgainWhileTheQuestionIsOpenIsAskedOnce) {
  m_prompt.push_fn([&](QDialog*) {
    for (int i = 0; i < 20; ++i) Msg(MSG_RESTART_REQUIRED, std::string());
    return QMessageBox::Yes;
  });
  Msg(MSG_RESTART_REQUIRED, std::string());
  EXPECT_EQ(m_prompt.asked().size(), 1u);
  const std::vector<int> ids = Ids();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), MSG_REBOOT), 1);
  // Closed, the next one asks again.
  m_prompt.push(QMessageBox::No);
  Msg(MSG_RESTART_REQUIRED, std::string());
  EXPECT_EQ(m_prompt.asked().size(), 2u);
}

TEST_F(OnlinePage, TheQueueGoesOnWhileAnotherTabIsShown) {
  for (const char* name : {"quarzel_dlg_0.ini", "quarzel_dlg_1.ini", "quarzel_dlg_5.ini"})
    WriteConfig(name, "[Global]\n");
  m_prompt.push(QMessageBox::Yes);
  m_page->m_action[2]->click();  // "Nur Visualisierung auf Server übertragen"
  m_tabs.setCurrentIndex(1);
  LinkPort()->dispatch(MSG_FILE_PUT_ACK, 0, nullptr);
  LinkPort()->dispatch(MSG_FILE_PUT_ACK, 0, nullptr);
  LinkPort()->dispatch(MSG_FILE_PUT_ACK, 0, nullptr);
  EXPECT_EQ(m_main.sent_files.size(), 3u);
  EXPECT_EQ(Ids().back(), MSG_SYNC);
}

// A file the daemon did not store is answered with 79 in place of 61: the
// queue goes on with the next file and names it among those not
// transferred at the end.
TEST_F(OnlinePage, AFileTheDaemonDidNotStoreIsNamedAndTheQueueGoesOn) {
  for (const char* name : {"quarzel_dlg_0.ini", "quarzel_dlg_1.ini"})
    WriteConfig(name, "[Global]\n");
  m_prompt.push(QMessageBox::Yes);
  m_page->m_action[2]->click();  // "Nur Visualisierung auf Server übertragen"
  const size_t asked = Asked().size();
  Msg(MSG_FILE_NOT_STORED,
      Fields({"config_test/", "quarzel_dlg_0.ini"}, 64) +
          std::string({static_cast<char>(FILE_NOT_STORED_WRITE_FAILED), '\0', '\0', '\0'}));
  EXPECT_EQ(m_main.sent_files.size(), 2u) << "the next one goes";
  Msg(MSG_FILE_PUT_ACK, std::string());
  EXPECT_EQ(Ids().back(), MSG_SYNC);
  ASSERT_EQ(Asked().size(), asked + 1);
  EXPECT_EQ(Asked().back(), QString::fromUtf8("Nicht übertragen:\nquarzel_dlg_0.ini"));
}

// Every file the daemon could not send while a load runs is named once the
// load is done; a 64 outside a load says nothing.
TEST_F(OnlinePage, FilesTheDaemonCouldNotSendAreNamedOnceTheLoadIsDone) {
  Msg(MSG_FILE_NOT_AVAILABLE, Fields({"log/", "early.dat"}, 64));
  m_prompt.push(QMessageBox::Yes);
  m_page->m_action[6]->click();  // "Log Daten vom Server laden"
  EXPECT_EQ(Ids().back(), MSG_LOG_FILES_GET);
  const size_t asked = Asked().size();
  // Why follows the header; an empty file is no failure and not named.
  const auto why = [](FileUnavailable reason) {
    return std::string({static_cast<char>(reason), '\0', '\0', '\0'});
  };
  Msg(MSG_FILE_NOT_AVAILABLE, Fields({"log/", "buffer_0.dat"}, 64) + why(FILE_UNAVAILABLE_MISSING));
  Msg(MSG_FILE_NOT_AVAILABLE, Fields({"log/", "buffer_1.dat"}, 64) + why(FILE_UNAVAILABLE_EMPTY));
  Msg(MSG_FILE_NOT_AVAILABLE, Fields({"log/", "buffer_2.dat"}, 64));
  EXPECT_EQ(Asked().size(), asked) << "one notice, at the end";
  Msg(MSG_LOG_FILES_DONE, "");
  ASSERT_EQ(Asked().size(), asked + 1);
  EXPECT_EQ(Asked().back(), QString("Diese Dateien konnten nicht vom Server geladen werden:\n"
                                    "log/buffer_0.dat: nicht vorhanden oder nicht lesbar\n"
                                    "log/buffer_2.dat: Grund unbekannt"));
  Msg(MSG_FILE_NOT_AVAILABLE, Fields({"log/", "late.dat"}, 64));
  Msg(MSG_LOG_FILES_DONE, "");
  EXPECT_EQ(Asked().size(), asked + 1);
}

TEST_F(OnlinePage, TheDialogsRunTheirOwnLoop) {
  CQFrame_Sys_Settings_Online_Remote_Time time_dialog(m_page);
  EXPECT_EQ(time_dialog.value(CQFrame_Sys_Settings_Online_Remote_Time::YEAR),
            QDate::currentDate().year());
  QTimer::singleShot(0, [&] {
    for (QPushButton* b : time_dialog.findChildren<QPushButton*>()) {
      if (b->text() == "Ok") b->click();
    }
  });
  EXPECT_EQ(time_dialog.exec(), QDialog::Accepted);
  const QString texts[5] = {"1", "2", "3", "4", "5"};
  CQFrame_Sys_Settings_Online_Remote_Net net_dialog(m_page, texts);
  EXPECT_EQ(net_dialog.m_edit[4]->text(), QString("5"));
  QTimer::singleShot(0, [&] {
    for (QPushButton* b : net_dialog.findChildren<QPushButton*>()) {
      if (b->text() == "Abbrechen") b->click();
    }
  });
  EXPECT_EQ(net_dialog.exec(), QDialog::Rejected);
}

}  // namespace

// Without a link to the server no action of the page goes nowhere unseen:
// each is said not sent, sends nothing and waits for no answer.
TEST_F(OnlinePage, AnActionWithoutALinkIsSaidNotSentAndWaitsForNothing) {
  struct Case {
    int action;
    const char* said;
  };
  const Case cases[] = {
      {3, "Konfiguration umschalten"},  // "Konfiguration auf Server setzen und neu laden"
      {5, "Dateiliste laden"},          // "2. Konfiguration vom Server laden"
      {6, "Laden vom Server"},          // "Log Daten vom Server laden"
      {8, "Server neu starten"},       {9, "Zeit setzen"},  // "Zeit mit Host synchronisieren"
  };
  Msg(MSG_VERSION, Fields({"LINUX_ARM", "4.251", "09092013", ""}, 32));
  m_main.sent_ids.clear();
  m_main.connected = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    m_prompt.clear();
    m_prompt.push(QMessageBox::Yes);
    m_page->m_action[c.action]->click();
    ASSERT_FALSE(Asked().empty());
    EXPECT_EQ(Asked().back(),
              QString("Keine Verbindung zum Server: %1 nicht gesendet").arg(c.said));
    EXPECT_FALSE(ProgressIsVisible());
  }
  EXPECT_TRUE(Ids().empty());
  EXPECT_EQ(m_main.relinks, 0);
}
