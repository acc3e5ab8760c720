// The queued transfers: the file lists, one file per acknowledgement, then
// MSG_SYNC; a file that cannot be sent or is never acknowledged does not
// stop the queue and is reported at the end.
#include "msg_ids.h"
#include "settings/sys_settings_transfer.h"
#include "settings_test_support.h"
#include "test_support/wait.h"

namespace {

class SettingsTransfer : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    g_config.MaxDlg = 32;
    for (const char* dir : {"bg_dlg", "controls", "preview"})
      ASSERT_TRUE(QDir(ConfigPath(dir)).mkpath("."));
  }
  int Sent(int id) const {
    return static_cast<int>(std::count(m_main.sent_ids.begin(), m_main.sent_ids.end(), id));
  }

  CSettings_Transfer m_transfer;
};

TEST_F(SettingsTransfer, FileListsLeaveOutThePanelsOwnFiles) {
  for (const char* name : {"quarzel_system.ini", "quarzel_debit_values.ini", "quarzel.log.ini",
                           "B.ini", "a.ini.bak", "quarzel_lua.lua", "notes.txt", "bg_dlg/x.PNG",
                           "controls/k.png", "preview/p.png", "bg_dlg/readme.txt"}) {
    WriteConfig(name, "");
  }
  EXPECT_EQ(CSettings_Transfer::BuildFileList(false),
            QStringList({"a.ini.bak", "B.ini", "quarzel_lua.lua"}));
  EXPECT_EQ(CSettings_Transfer::BuildFileList(true),
            QStringList({"bg_dlg/x.PNG", "controls/k.png", "preview/p.png", "a.ini.bak", "B.ini",
                         "quarzel_lua.lua"}));
}

TEST_F(SettingsTransfer, VisualisationPagesGoOneByOneThenSync) {
  for (const char* name : {"quarzel_dlg_0.ini", "quarzel_dlg_1.ini", "quarzel_dlg_5.ini"})
    WriteConfig(name, "[Global]\n");
  m_prompt.push(QMessageBox::Yes);
  m_transfer.StartConfigQzl();
  EXPECT_EQ(m_main.sent_files, std::vector<std::string>{"quarzel_dlg_0.ini"});
  m_transfer.OnAck();
  m_transfer.OnAck();
  EXPECT_EQ(m_main.sent_files, (std::vector<std::string>{"quarzel_dlg_0.ini", "quarzel_dlg_1.ini",
                                                         "quarzel_dlg_5.ini"}));
  EXPECT_EQ(Sent(MSG_SYNC), 0);
  m_transfer.OnAck();
  EXPECT_EQ(Sent(MSG_SYNC), 1);
  EXPECT_EQ(Asked(),
            std::vector<QString>{"Konfiguration wird überschrieben, wirklich übertragen?"});
}

TEST_F(SettingsTransfer, RefusedWithoutLinkOrOnNoAndWithoutPictures) {
  m_main.connected = false;
  m_transfer.StartConfigAll();
  m_main.connected = true;
  m_prompt.push(QMessageBox::No);
  m_transfer.StartConfigAll();
  m_prompt.push(QMessageBox::Yes);
  m_transfer.StartImages();
  EXPECT_EQ(Asked(), (std::vector<QString>{"Keine Verbindung zum Server",
                                           "Konfiguration wird überschrieben, wirklich übertragen?",
                                           "Konfiguration wird überschrieben, wirklich übertragen?",
                                           "Keine Grafiken zum Übertragen vorhanden"}));
  EXPECT_TRUE(m_main.sent_files.empty());
  EXPECT_FALSE(m_transfer.active());
}

TEST_F(SettingsTransfer, UnsentAndUnacknowledgedFilesAreSkippedAndReported) {
  for (const char* name : {"a.ini", "b.ini", "c.ini"}) WriteConfig(name, "x");
  m_main.refused_files = {"b.ini"};
  m_prompt.set_time_divisor(1000);  // 30 s become 30 ms
  m_prompt.push(QMessageBox::Yes);
  m_transfer.StartConfigAll();
  EXPECT_EQ(m_main.sent_files, std::vector<std::string>{"a.ini"});
  // No acknowledgement for a.ini: the queue goes on; b.ini cannot be sent.
  EXPECT_TRUE(test_support::wait_until(
      [&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return m_main.sent_files.size() == 2;
      },
      test_support::kWaitMs));
  EXPECT_EQ(m_main.sent_files.back(), "c.ini");
  m_transfer.OnAck();
  EXPECT_EQ(Sent(MSG_SYNC), 1);
  ASSERT_FALSE(Asked().empty());
  EXPECT_EQ(Asked().back(), QString("Nicht übertragen:\na.ini\nb.ini"));
}

// A picture whose name the transfer cannot carry (more than 63 characters
// with its folder) is not sent and does not stop the queue with a notice of its own:
// the end names it once, with the reason.
TEST_F(SettingsTransfer, PictureNamesTooLongAreNamedOnceAtTheEnd) {
  const std::string long_name = "controls/" + std::string(51, 'k') + ".png";  // 64 characters
  const std::string fits = "controls/" + std::string(50, 'k') + ".png";       // 63 characters
  for (const std::string& name : {long_name, fits, std::string("bg_dlg/b.png")})
    WriteConfig(name.c_str(), "x");
  m_prompt.push(QMessageBox::Yes);
  m_transfer.StartImages();
  m_transfer.OnAck();
  m_transfer.OnAck();
  EXPECT_EQ(m_main.sent_files, (std::vector<std::string>{"bg_dlg/b.png", fits}));
  EXPECT_EQ(Sent(MSG_SYNC), 1);
  EXPECT_EQ(Asked(), (std::vector<QString>{
                         "Konfiguration wird überschrieben, wirklich übertragen?",
                         QString("Dateiname zu lang (höchstens 63 Zeichen), nicht übertragen:\n") +
                             QString::fromStdString(long_name)}));
}

}  // namespace
