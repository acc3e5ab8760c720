// The settings pages of presence simulation, FIAS and mail: shown from
// CConfig, saved into files exactly as the daemon's own readers read them,
// sent to the daemon, and their table menus, resets and refusals.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include "panel/cell_typing.h"
#include "panel/test_translator.h"
#include "ini_file.h"
#include "msg_ids.h"
#include "settings/sys_settings_aw_sim.h"
#include "settings/sys_settings_fias.h"
#include "settings/sys_settings_mail.h"
#include "settings/sys_settings_net.h"
#include "settings/sys_settings_user.h"
#include "settings_test_support.h"

namespace {

// ---- presence simulation ---------------------------------------------------------

class AwSimPage : public PageTest<CQFrame_Sys_Settings_AW_Sim> {
 protected:
  // The base SetUp runs first because the write and the read both go through the config paths it
  // prepares. Three values are chosen for the first test: 40 days lies beyond what the spin box
  // takes, Unit_5 is longer than its field, and Keep is a key foreign to the page. ReadAwSim then
  // fills g_config, from which the page is shown.
  void SetUp() override {
    PageTest::SetUp();
    WriteConfig("quarzel_aw_sim.ini",
                "[Global]\nm_enable=0\nm_record_days=40\nUnit_0=Start\nUnit_5=" +
                    QByteArray(70, 'L') + "\nKeep=1\n");
    ReadAwSim(g_config.BaseDir, g_config.PathConfig, g_config.m_aw_sim_config, nullptr);
  }
};

TEST_F(AwSimPage, ShowsDisablesAndSavesWhatTheDaemonReads) {
  ShowPage();
  EXPECT_FALSE(m_page->m_enable->isChecked());
  EXPECT_FALSE(m_page->m_table->isEnabled());
  EXPECT_FALSE(m_page->m_record_days->isEnabled());
  EXPECT_TRUE(m_page->m_save->isEnabled());
  // The clamp also reaches the file: the page is never told 28, yet the save below writes it in
  // place of 40 and the daemon's reader returns it.
  EXPECT_EQ(m_page->m_record_days->value(), 28) << "40 is shown at the end of the range";
  EXPECT_EQ(m_page->m_table->item(0, 0)->text(), QString("Start"));
  // Row 2 is headed with the number 1, so the header numbers do not follow the row index. The
  // checks below address rows by index, which is also the index into EibUnit.
  EXPECT_EQ(m_page->m_table->verticalHeaderItem(2)->text(), QString("Gerät 1"));
  // The cell cannot be typed into; a name gets in through the chooser slot and out through the
  // clear action, the two routes used below.
  EXPECT_FALSE(m_page->m_table->item(1, 0)->flags() & Qt::ItemIsEditable);

  m_page->m_enable->click();
  EXPECT_TRUE(m_page->m_table->isEnabled());
  // Clear row 0, choose a data point for row 65 through the chooser.
  SelectCell(m_page->m_table, 0);
  // The menu action takes no row argument. It works on the selected cell, so SelectCell has to
  // come before it.
  m_page->RunMenuAction(CQFrame_Sys_Settings_AW_Sim::MENU_CLEAR);
  SelectCell(m_page->m_table, 65);
  // Calling the slot directly stands in for the chooser's answer. The name lands in the row
  // selected just before, which the check on EibUnit[65] confirms.
  m_page->slot_aw_sim_eib_unit_selected("Licht");
  m_page->m_save->click();

  // A second CConfig, filled by the same reader from the saved file, takes the daemon's place.
  // Checking g_config instead would pass even if the save had changed memory and left the file
  // alone.
  CConfig daemon;
  DaemonConfig(daemon);
  ReadAwSim(daemon.BaseDir, daemon.PathConfig, daemon.m_aw_sim_config, nullptr);
  const _aw_sim_config& got = daemon.m_aw_sim_config;
  EXPECT_EQ(got.m_enable, 1);
  EXPECT_EQ(got.m_record_days, 28);
  EXPECT_STREQ(got.EibUnit[0].Name, "");
  EXPECT_STREQ(got.EibUnit[65].Name, "Licht");
  EXPECT_EQ(std::strlen(got.EibUnit[5].Name), 63u) << "a long name is cut to its field";
  const QByteArray text = ReadConfig("quarzel_aw_sim.ini");
  // A cleared row is written as a key with an empty value, not left out. The raw text is checked
  // because the reader's empty name alone would not tell the two apart.
  EXPECT_TRUE(text.contains("Unit_0=\n")) << text.constData();
  EXPECT_TRUE(text.contains("Keep=1")) << "keys the page does not know stay";
  // Comparing the whole list also catches a second transfer of the same file.
  EXPECT_EQ(m_main.sent_files, std::vector<std::string>{"quarzel_aw_sim.ini"});
}

// What was chosen or typed stays when the installer looks at another tab
// and comes back; a save then writes it.
TEST_F(AwSimPage, UnsavedChoicesStayWhenShownAgain) {
  ShowPage();
  m_page->m_enable->click();
  SelectCell(m_page->m_table, 3);
  m_page->slot_aw_sim_eib_unit_selected("Licht");
  OtherTabAndBack();
  EXPECT_EQ(m_page->m_table->item(3, 0)->text(), QString("Licht"));
  EXPECT_TRUE(m_page->m_enable->isChecked());
  // The raw file is searched here, so a page that wrote its choices when the tab changed would
  // fail before the real save.
  EXPECT_FALSE(ReadConfig("quarzel_aw_sim.ini").contains("Licht")) << "nothing saved yet";
  m_page->m_save->click();
  CConfig daemon;
  DaemonConfig(daemon);
  ReadAwSim(daemon.BaseDir, daemon.PathConfig, daemon.m_aw_sim_config, nullptr);
  EXPECT_STREQ(daemon.m_aw_sim_config.EibUnit[3].Name, "Licht");
  EXPECT_EQ(daemon.m_aw_sim_config.m_enable, 1);
}

TEST_F(AwSimPage, ResetAsksAndOnlyYesSendsTheClear) {
  ShowPage();
  // An answer is queued before the click that raises the question, since the click runs the whole
  // handler before it returns.
  m_prompt.push(QMessageBox::No);
  m_page->m_reset->click();
  EXPECT_TRUE(m_main.sent_ids.empty());
  m_prompt.push(QMessageBox::Yes);
  m_page->m_reset->click();
  EXPECT_EQ(m_main.sent_ids, std::vector<int>{MSG_AW_SIM_CLEAR});
  // The dispatched message plays the daemon's answer. It adds the third text below, after one
  // question for No and one for Yes.
  LinkPort()->dispatch(MSG_AW_SIM_CLEARED, 0, nullptr);
  EXPECT_EQ(Asked(),
            (std::vector<QString>{"Aufzeichnung wirklich löschen?",
                                  "Aufzeichnung wirklich löschen?", "Aufzeichnung gelöscht!"}));
  // The reset concerns the recording, so the table of units keeps its names.
  EXPECT_EQ(m_page->m_table->item(0, 0)->text(), QString("Start"));
}

// Answered Yes while the daemon is down, the reset is said not sent.
TEST_F(AwSimPage, AResetWithoutALinkIsSaidNotSent) {
  ShowPage();
  // The link is taken away after the page is shown, so the reset itself has to notice it.
  m_main.connected = false;
  m_prompt.push(QMessageBox::Yes);
  m_page->m_reset->click();
  EXPECT_TRUE(m_main.sent_ids.empty());
  // The order of the texts matters: the question still comes first, and the note about the missing
  // link follows the Yes.
  EXPECT_EQ(Asked(), (std::vector<QString>{
                         "Aufzeichnung wirklich löschen?",
                         "Keine Verbindung zum Server: Aufzeichnung löschen nicht gesendet"}));
}

TEST_F(AwSimPage, AFailedWriteIsReportedAndNotTransferred) {
  ShowPage();
  // The folder is switched to one that does not exist after the page has loaded, so loading
  // succeeds and the write is what fails. It is an ASSERT because with the old folder still set
  // the save would go through and the rest would test nothing.
  ASSERT_TRUE(g_config.SetPathConfig("missing_folder/"));
  m_page->slot_save();
  EXPECT_TRUE(m_main.sent_files.empty());
  EXPECT_EQ(Asked(), std::vector<QString>{"Fehler beim Speichern der Datei:\nquarzel_aw_sim.ini"});
}

// ---- FIAS ---------------------------------------------------------------------------

class FiasPage : public PageTest<CQFrame_Sys_Settings_FIAS> {
 protected:
  // Port 0 is below what the spin box takes, and room 0 has a number and a data point unlike those
  // a reset gives, so the tests can tell a loaded row from a reset one.
  void SetUp() override {
    PageTest::SetUp();
    WriteConfig("quarzel_fias.ini",
                "[Global]\nm_enable=1\nm_port=0\nm_str_ip_addr=10.0.0.9\nm_protokol=2\n"
                "[Room_0]\nName=Suite\nRoomNr=101\nEIB_Unit=Zimmer101\n");
    ReadFias(g_config.BaseDir, g_config.PathConfig, g_config.m_fias_config, nullptr);
  }
};

TEST_F(FiasPage, ResetFillsTheRoomsAndSaveSendsWhatTheDaemonReads) {
  ShowPage();
  EXPECT_EQ(m_page->m_port->value(), 1) << "port 0 is shown at the end of the range";
  // Value 2 has to survive both directions: shown as this entry, and read back as 2 after the
  // save.
  EXPECT_EQ(m_page->m_protokol->currentText(), QString("Reserve 2"));
  EXPECT_EQ(m_page->m_table->item(0, 2)->text(), QString("Zimmer101"));

  m_prompt.push(QMessageBox::No);
  m_page->m_reset->click();
  // After No, row 0 still holds 101 from the file; a reset would have made it 001.
  EXPECT_EQ(m_page->m_table->item(0, 1)->text(), QString("101"));
  m_prompt.push(QMessageBox::Yes);
  m_page->m_reset->click();
  OtherTabAndBack();  // the reset is in CConfig already
  // Numbers count from one with three digits: row 0 gets 001 and ROOM_001, row 63 gets 064 and
  // ROOM_064. The names are emptied.
  for (int i : {0, 63}) {
    EXPECT_EQ(m_page->m_table->item(i, 0)->text(), QString());
    EXPECT_EQ(m_page->m_table->item(i, 1)->text(), QString::asprintf("%03d", i + 1));
    EXPECT_EQ(m_page->m_table->item(i, 2)->text(), QString::asprintf("ROOM_%03d", i + 1));
  }
  // Column 1 is selected on purpose: the clear empties the data point in column 2 wherever in the
  // row the cell is, and the room number stays 002.
  SelectCell(m_page->m_table, 1, 1);
  m_page->RunMenuAction(CQFrame_Sys_Settings_FIAS::MENU_CLEAR);
  EXPECT_EQ(m_page->m_table->item(1, 1)->text(), QString("002")) << "only column 2 is emptied";
  // These are the longest texts the two fields take, 63 and 31 characters. They must come back at
  // full length; one character more is refused in the next test.
  m_page->m_table->item(2, 0)->setText(QString(63, 'N'));
  m_page->m_table->item(2, 1)->setText(QString(31, '7'));
  m_page->m_save->click();

  CConfig daemon;
  DaemonConfig(daemon);
  ReadFias(daemon.BaseDir, daemon.PathConfig, daemon.m_fias_config, nullptr);
  const _fias_config& got = daemon.m_fias_config;
  // The file held port 0, the page showed 1, and the shown value is what gets saved.
  EXPECT_EQ(got.m_port, 1);
  EXPECT_EQ(got.m_protokol, 2);
  EXPECT_STREQ(got.m_str_ip_addr, "10.0.0.9");
  EXPECT_STREQ(got.RoomNr[63], "064");
  EXPECT_STREQ(got.EIB_Unit[63].Name, "ROOM_064");
  EXPECT_STREQ(got.EIB_Unit[1].Name, "");
  EXPECT_EQ(std::strlen(got.Name[2]), 63u);
  EXPECT_EQ(std::strlen(got.RoomNr[2]), 31u);
  EXPECT_EQ(m_main.sent_files, std::vector<std::string>{"quarzel_fias.ini"});
}

// A room's name or number longer than its field refuses the save, naming
// the row and the limit; nothing is written or sent.
TEST_F(FiasPage, ATextLongerThanItsFieldRefusesTheSave) {
  ShowPage();
  const QByteArray before = ReadConfig("quarzel_fias.ini");
  // The limit is the longest text still accepted, so each case types one character more: 64 for
  // the name, 32 for the number.
  const struct { int column, limit; } cases[] = {{0, 63}, {1, 31}};
  for (const auto& c : cases) {
    m_prompt.clear();
    // A refused text stays in the table. Loading again drops it, so the second case is refused for
    // its own column and not for the name left over from the first.
    m_page->slot_load();
    const QString text(c.limit + 1, QLatin1Char('7'));
    // The text is typed and the button clicked with the mouse, so the cell's editor is part of the
    // test, which setText would bypass.
    TypeIntoCell(m_page->m_table, 2, c.column, text);
    QTest::mouseClick(m_page->m_save, Qt::LeftButton);
    // It is an ASSERT because front() on an empty list is undefined.
    ASSERT_EQ(Asked().size(), 1u) << c.column;
    const QString note = Asked().front();
    // Row index 2 is named Zeile 3. The check covers the start and the end of the note and leaves
    // out the column title between them, which differs in the two cases.
    EXPECT_TRUE(note.startsWith(QString::fromUtf8("Eingabe zu lang (höchstens %1 Zeichen), nichts "
                                                  "gespeichert:\nZeile 3, ")
                                    .arg(c.limit)))
        << note.toStdString();
    EXPECT_TRUE(note.endsWith(text)) << note.toStdString();
    EXPECT_TRUE(m_main.sent_files.empty()) << c.column;
    EXPECT_EQ(ReadConfig("quarzel_fias.ini"), before) << c.column;
  }
}

TEST_F(FiasPage, TypedRoomsStayWhenShownAgain) {
  ShowPage();
  m_page->m_table->item(2, 0)->setText("Blaue Suite");
  m_page->m_table->item(2, 1)->setText("203");
  OtherTabAndBack();
  EXPECT_EQ(m_page->m_table->item(2, 0)->text(), QString("Blaue Suite"));
  EXPECT_EQ(m_page->m_table->item(2, 1)->text(), QString("203"));
  // Row 0 was not touched and must still show the file's name: keeping typed rows may not blank or
  // shift the others.
  EXPECT_EQ(m_page->m_table->item(0, 0)->text(), QString("Suite"));
  m_page->m_save->click();
  CConfig daemon;
  DaemonConfig(daemon);
  ReadFias(daemon.BaseDir, daemon.PathConfig, daemon.m_fias_config, nullptr);
  EXPECT_STREQ(daemon.m_fias_config.Name[2], "Blaue Suite");
  EXPECT_STREQ(daemon.m_fias_config.RoomNr[2], "203");
}

TEST_F(FiasPage, ReloadsOnlyOnItsOwnFile) {
  ShowPage();
  // The port is changed in CConfig behind the page's back. The page goes on showing 1 until it
  // loads again, which makes a reload visible.
  g_config.m_fias_config.m_port = 7000;
  const QByteArray other = FileMsg("quarzel_mail.ini");
  LinkPort()->dispatch(MSG_FILE, other.size(), other.constData());
  // A message about another page's file leaves the shown value alone. Reacting to it would show
  // 7000 here already.
  EXPECT_EQ(m_page->m_port->value(), 1);
  const QByteArray own = FileMsg("quarzel_fias.ini");
  LinkPort()->dispatch(MSG_FILE, own.size(), own.constData());
  EXPECT_EQ(m_page->m_port->value(), 7000);
}

// A room name typed into the table, then another panel's save of the
// page's file (another name in room 1): kept unasked, the typed name stays
// unsaved.
TEST_F(FiasPage, ATypedRoomNameIsKeptWhenTheFileComes) {
  ShowPage();
  QTableWidget* table = m_page->m_table;
  table->item(1, 0)->setText("Gartenzimmer");

  // The steps follow the arrival of a file: it is on disk and read into CConfig before the message
  // reaches the page. Room 1 now has a name there that differs from the typed one, so a reload of
  // that row would show up.
  WriteConfig("quarzel_fias.ini", "[Global]\nm_enable=1\n[Room_1]\nName=Turmzimmer\n");
  ReadFias(g_config.BaseDir, g_config.PathConfig, g_config.m_fias_config, nullptr);
  const QByteArray own = FileMsg("quarzel_fias.ini");
  LinkPort()->dispatch(MSG_FILE, own.size(), own.constData());
  EXPECT_TRUE(Asked().empty());
  EXPECT_EQ(table->item(1, 0)->text(), QString("Gartenzimmer"));
  // Keeping the text is not enough: the page must still count it as unsaved, or the typed name
  // could be lost without notice.
  EXPECT_TRUE(m_page->HasUnsavedEdits());
  EXPECT_TRUE(m_main.sent_files.empty());
}

// ---- mail ------------------------------------------------------------------------------

class MailPage : public PageTest<CQFrame_Sys_Settings_Mail> {
 protected:
  // Rule 0 carries Typ 7, which matches none of the four triggers, and rule 1 carries Typ 3. Rule
  // 2 is left out of the file, so tests can build it from nothing.
  void SetUp() override {
    PageTest::SetUp();
    WriteConfig("quarzel_mail.ini",
                "[Global]\nAuthPass=geheim\n[Mail_0]\nEIBUnit=Alarm\nTyp=7\nAddrFrom=a@b.de\n"
                "AddrTo=c@d.de\nSubject=Einbruch\nBody=Fenster\n[Mail_1]\nTyp=3\n");
    // One call fills two targets: the relay settings of the Global section and the array of rules.
    ReadMail(g_config.BaseDir, g_config.PathConfig, g_config.m_mail_config, g_config.m_mail_entries,
             nullptr);
  }
};

TEST_F(MailPage, ShowsThePasswordHiddenAndSavesWhatTheDaemonReads) {
  ShowPage();
  // The relay fields are reached by index. Index 2 is the password, as the label checked below at
  // the same index shows.
  QLineEdit* pass = m_page->m_relay[2];
  EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
  EXPECT_EQ(pass->text(), QString("geheim"));
  // Every label on the page is searched, so the text that the user page masks in root's password
  // field cannot appear here in readable form.
  for (QLabel* label : m_page->findChildren<QLabel*>()) {
    EXPECT_FALSE(label->text().contains("tolvabrik")) << label->text().toStdString();
  }
  EXPECT_EQ(m_page->m_relay_label[2]->text(), QString("AuthPass:"));
  EXPECT_EQ(m_page->m_relay_label[3]->text(), QString("UseSTARTTLS (YES):"));
  EXPECT_EQ(m_page->m_relay_label[6]->text(), QString("rewriteDomain:"));
  EXPECT_EQ(m_page->m_table->rowCount(), MAIL_ENTRY_COUNT);
  // Typ 7 is shown as the first trigger, and after the save rule 0 is read back as 0, not 7.
  EXPECT_EQ(m_page->m_table->item(0, 1)->text(), QString("Steigende Flanke"));
  EXPECT_EQ(m_page->m_table->item(1, 1)->text(), QString("Immer"));
  // The data point in column 0 comes from the chooser and cannot be typed, while column 4 is free
  // text.
  EXPECT_FALSE(m_page->m_table->item(0, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(m_page->m_table->item(0, 4)->flags() & Qt::ItemIsEditable);

  // The advanced group starts hidden and toggles.
  EXPECT_FALSE(m_page->m_relay[4]->isVisible());
  m_page->m_more->click();
  EXPECT_TRUE(m_page->m_relay[4]->isVisible());
  m_page->m_more->click();
  EXPECT_FALSE(m_page->m_relay[4]->isVisible());

  SelectCell(m_page->m_table, 2);
  // The trigger actions are numbered in a row from MENU_TRIGGER_FIRST, and the offset is the Typ
  // stored: plus 2 is read back as Typ 2. The chooser slot after it uses the same selected row.
  m_page->RunMenuAction(CQFrame_Sys_Settings_Mail::MENU_TRIGGER_FIRST + 2);
  m_page->slot_mbus_eib_unit_selected("Rauchmelder");
  m_page->m_table->item(2, 3)->setText("hausmeister@example.org");
  pass->setText("neu");
  m_page->m_save->click();

  CConfig daemon;
  DaemonConfig(daemon);
  ReadMail(daemon.BaseDir, daemon.PathConfig, daemon.m_mail_config, daemon.m_mail_entries, nullptr);
  EXPECT_STREQ(daemon.m_mail_config.AuthPass, "neu");
  EXPECT_EQ(daemon.m_mail_entries[0].Typ, 0);
  // Saving one changed rule writes the others as well, so the untouched rule 0 must keep its
  // subject.
  EXPECT_STREQ(daemon.m_mail_entries[0].Subject, "Einbruch");
  EXPECT_EQ(daemon.m_mail_entries[1].Typ, 3);
  EXPECT_EQ(daemon.m_mail_entries[2].Typ, 2);
  EXPECT_STREQ(daemon.m_mail_entries[2].EIBUnit, "Rauchmelder");
  EXPECT_STREQ(daemon.m_mail_entries[2].AddrTo, "hausmeister@example.org");
  EXPECT_EQ(m_main.sent_files, std::vector<std::string>{"quarzel_mail.ini"});
}

TEST_F(MailPage, LineBreaksAndImplausibleAddressesAreRefused) {
  ShowPage();
  const QByteArray before = ReadConfig("quarzel_mail.ini");
  // Each case spoils one cell of the otherwise empty rule 3. A line break in a subject could start
  // a further mail header such as Bcc. The addresses fail in different ways: a leading dash, no at
  // sign, no dot after the at sign, and a space, which separates recipients and so leaves a lone
  // "a".
  const struct {
    int row, column;
    const char* text;
  } cases[] = {
      {3, 4, "Betreff\nBcc: x@y.de"},
      {3, 3, "-oQ/tmp/x@y.de"},
      {3, 2, "kein-at.de"},
      {3, 3, "a@b"},
      {3, 3, "a b@c.de"},
  };
  for (const auto& c : cases) {
    m_prompt.clear();
    // Without loading again, the refused text of one case would still be in the table and could
    // cause the next refusal.
    m_page->slot_load();
    m_page->m_table->item(c.row, c.column)->setText(c.text);
    m_page->m_save->click();
    EXPECT_EQ(Asked().size(), 1u) << c.text;
    EXPECT_TRUE(m_main.sent_files.empty()) << c.text;
    EXPECT_EQ(ReadConfig("quarzel_mail.ini"), before) << c.text;
  }
  m_prompt.clear();
  m_page->slot_load();
  m_page->m_relay[0]->setText("relay\r\nx");
  m_page->m_save->click();
  // The relay fields are checked for line breaks too, and the note names the field by its key.
  EXPECT_EQ(Asked(), std::vector<QString>{"Zeilenumbruch nicht erlaubt: mailhub"});
  EXPECT_TRUE(m_main.sent_files.empty());
}

// A text longer than its field is never cut on the save: typed into a
// cell of the rules, it refuses the save with a note naming the row, the
// column and the limit; the file and the daemon keep what they had, and the
// table keeps what was typed, unsaved.
TEST_F(MailPage, ATextLongerThanItsFieldRefusesTheSave) {
  ShowPage();
  const QByteArray before = ReadConfig("quarzel_mail.ini");
  // The size includes the terminating null, so the longest text is one character shorter.
  const int limit = MAIL_TEXT_SIZE - 1;
  // The parts add up to 32 + 30 + 23 = 85 characters.
  const QString address =
      QStringLiteral("facility.management.night.shift.%1@department.example.com")
          .arg(QString(30, QLatin1Char('x')));
  ASSERT_GT(address.size(), limit);
  TypeIntoCell(m_page->m_table, 0, CQFrame_Sys_Settings_Mail::COL_TO, address);
  // This makes sure the cell's editor took the whole address. If it had cut the text to the limit,
  // the save would have nothing to refuse.
  ASSERT_EQ(m_page->m_table->item(0, CQFrame_Sys_Settings_Mail::COL_TO)->text(), address);
  QTest::mouseClick(m_page->m_save, Qt::LeftButton);

  EXPECT_EQ(Asked(),
            std::vector<QString>{
                QString::fromUtf8("Eingabe zu lang (höchstens %1 Zeichen), nichts gespeichert:\n"
                                  "Zeile 1, Empfänger Mail Adresse:\n%2")
                    .arg(limit)
                    .arg(address)});
  EXPECT_TRUE(m_main.sent_files.empty());
  EXPECT_EQ(ReadConfig("quarzel_mail.ini"), before);
  // Reading the file as the daemon does shows that the recipient from SetUp is still in force,
  // neither emptied nor replaced by a cut address.
  CConfig daemon;
  DaemonConfig(daemon);
  ReadMail(daemon.BaseDir, daemon.PathConfig, daemon.m_mail_config, daemon.m_mail_entries, nullptr);
  EXPECT_STREQ(daemon.m_mail_entries[0].AddrTo, "c@d.de");
  EXPECT_EQ(m_page->m_table->item(0, CQFrame_Sys_Settings_Mail::COL_TO)->text(), address);
  EXPECT_TRUE(m_page->HasUnsavedEdits());

  // At the limit it fits and goes.
  m_prompt.clear();
  // "@abcd.de" has 8 characters, so limit - 8 letters before it give exactly the limit.
  const QString fits = QString(limit - 8, QLatin1Char('s')) + QStringLiteral("@abcd.de");
  ASSERT_EQ(fits.size(), limit);
  TypeIntoCell(m_page->m_table, 0, CQFrame_Sys_Settings_Mail::COL_TO, fits);
  QTest::mouseClick(m_page->m_save, Qt::LeftButton);
  EXPECT_TRUE(Asked().empty());
  // The list holds one entry after two clicks on save: the refused one added none.
  EXPECT_EQ(m_main.sent_files, std::vector<std::string>{"quarzel_mail.ini"});
  ReadMail(daemon.BaseDir, daemon.PathConfig, daemon.m_mail_config, daemon.m_mail_entries, nullptr);
  EXPECT_EQ(QString::fromLatin1(daemon.m_mail_entries[0].AddrTo), fits);
}

// A rule's recipients may be a list: each address is checked, and the one
// refused is named.
TEST_F(MailPage, RecipientListsAreCheckedAddressByAddress) {
  ShowPage();
  // The list mixes the separators: comma with space, semicolon, and space alone. It must be read
  // back exactly as typed, so checking the parts may not rewrite the text.
  const QString list = QStringLiteral("a@b.de, c@d.de;e@f.de g@h.de");
  m_page->m_table->item(0, CQFrame_Sys_Settings_Mail::COL_TO)->setText(list);
  m_page->m_save->click();
  EXPECT_TRUE(Asked().empty());
  CConfig daemon;
  DaemonConfig(daemon);
  ReadMail(daemon.BaseDir, daemon.PathConfig, daemon.m_mail_config, daemon.m_mail_entries, nullptr);
  EXPECT_EQ(QString::fromLatin1(daemon.m_mail_entries[0].AddrTo), list);

  m_prompt.clear();
  // Both records are emptied so that the checks below see the second save alone.
  m_main.sent_files.clear();
  // The bad address stands between two good ones. The note has to name it and not the whole cell,
  // and one bad part holds back the entire save.
  m_page->m_table->item(0, CQFrame_Sys_Settings_Mail::COL_TO)->setText("a@b.de, kaputt c@d.de");
  m_page->m_save->click();
  EXPECT_EQ(Asked(),
            std::vector<QString>{QString::fromUtf8("Ungültige Mail Adresse in Zeile 1: kaputt")});
  EXPECT_TRUE(m_main.sent_files.empty());
}

TEST_F(MailPage, TypedRulesStayWhenShownAgain) {
  ShowPage();
  m_page->m_relay[0]->setText("mail.example.net:587");
  m_page->m_table->item(1, CQFrame_Sys_Settings_Mail::COL_SUBJECT)->setText("Wasser im Keller");
  OtherTabAndBack();
  EXPECT_EQ(m_page->m_relay[0]->text(), QString("mail.example.net:587"));
  EXPECT_EQ(m_page->m_table->item(1, CQFrame_Sys_Settings_Mail::COL_SUBJECT)->text(),
            QString("Wasser im Keller"));
  EXPECT_EQ(m_page->m_table->item(0, CQFrame_Sys_Settings_Mail::COL_SUBJECT)->text(),
            QString("Einbruch"));
  // slot_save is called directly here; its result tells whether the save went through.
  EXPECT_TRUE(m_page->slot_save());
  CConfig daemon;
  DaemonConfig(daemon);
  ReadMail(daemon.BaseDir, daemon.PathConfig, daemon.m_mail_config, daemon.m_mail_entries, nullptr);
  EXPECT_STREQ(daemon.m_mail_config.mailhub, "mail.example.net:587");
  EXPECT_STREQ(daemon.m_mail_entries[1].Subject, "Wasser im Keller");
}

// The trigger cells speak the panel's language; the file keeps each rule's
// Typ, also one chosen from the menu.
TEST_F(MailPage, TriggersShownTranslatedAreSavedAsTheirTyp) {
  // The translator has to exist before the page is shown, because the trigger texts are fetched
  // when the cells are filled. A text outside the map yields a null QString.
  TestTranslator english([](const QString& text) {
    static const QMap<QString, QString> edges = {{"Steigende Flanke", "Rising edge"},
                                                 {"Fallende Flanke", "Falling edge"},
                                                 {"Flankenwechsel", "Any edge"},
                                                 {"Immer", "Always"}};
    return edges.value(text);
  });
  ShowPage();
  EXPECT_EQ(m_page->m_table->item(0, CQFrame_Sys_Settings_Mail::COL_TRIGGER)->text(),
            QString("Rising edge"));
  EXPECT_EQ(m_page->m_table->item(1, CQFrame_Sys_Settings_Mail::COL_TRIGGER)->text(),
            QString("Always"));
  SelectCell(m_page->m_table, 2);
  // The row chosen from the menu also shows an English text. If the save looked the cell text up
  // among the German names, rules 1 and 2 would lose their Typ.
  m_page->RunMenuAction(CQFrame_Sys_Settings_Mail::MENU_TRIGGER_FIRST + 1);
  EXPECT_TRUE(m_page->slot_save());
  CConfig daemon;
  DaemonConfig(daemon);
  ReadMail(daemon.BaseDir, daemon.PathConfig, daemon.m_mail_config, daemon.m_mail_entries, nullptr);
  EXPECT_EQ(daemon.m_mail_entries[0].Typ, 0);
  EXPECT_EQ(daemon.m_mail_entries[1].Typ, 3);
  EXPECT_EQ(daemon.m_mail_entries[2].Typ, 1);
}

TEST_F(MailPage, ReloadsOnlyOnItsOwnFile) {
  ShowPage();
  // Only CConfig is changed, not the page, so the new value appears in the field when the page
  // loads again and not before.
  std::strcpy(g_config.m_mail_config.mailhub, "other:25");
  const QByteArray other = FileMsg("quarzel_fias.ini");
  LinkPort()->dispatch(MSG_FILE, other.size(), other.constData());
  EXPECT_NE(m_page->m_relay[0]->text(), QString("other:25"));
  const QByteArray own = FileMsg("quarzel_mail.ini");
  LinkPort()->dispatch(MSG_FILE, own.size(), own.constData());
  EXPECT_EQ(m_page->m_relay[0]->text(), QString("other:25"));
}

// ---- users ------------------------------------------------------------------------------

class UserPage : public PageTest<CQFrame_Sys_Settings_User> {
 protected:
  // The entries contradict what the page must show: User_0 is not called root, and user 1 has page
  // 1 switched off. User 1's name and password are in mixed case, to be lowered by the save. No
  // reader is called here, unlike in the other fixtures.
  void SetUp() override {
    PageTest::SetUp();
    WriteConfig("quarzel_users.ini",
                "[User_0]\nUserName=chef\n[User_1]\nUserName=Anna\nPassword=Geheim\n"
                "ShowDlg_0=0\nShowDlg_3=0\nOperateDlg_4=0\n");
  }
};

TEST_F(UserPage, ShowsRootFixedAndSavesLowerCaseWhatTheDaemonReads) {
  ShowPage();
  // The file calls this user chef. The fixed name wins on the page, and the save writes it back,
  // as the check on the start of the file shows.
  EXPECT_EQ(m_page->m_name[0]->text(), QString("root"));
  EXPECT_FALSE(m_page->m_name[0]->isEnabled());
  EXPECT_EQ(m_page->m_password[0]->text(), QString("tolvabrik"));
  for (QLineEdit* pass : m_page->m_password) EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
  // The file says ShowDlg_0=0 for this user. The box is checked all the same, cannot be changed,
  // and is saved as 1.
  EXPECT_TRUE(m_page->m_show[1][0]->isChecked()) << "page 1 is always open";
  EXPECT_FALSE(m_page->m_show[1][0]->isEnabled());
  EXPECT_FALSE(m_page->m_show[1][3]->isChecked());
  EXPECT_FALSE(m_page->m_operate[1][4]->isChecked());
  EXPECT_TRUE(m_page->m_show[1][5]->isChecked()) << "a missing key loads as set";
  // The box labels count from one, so index 15 reads A.16.
  EXPECT_EQ(m_page->m_show[2][15]->text(), QString("A.16"));

  m_page->m_name[2]->setText("Hausmeister");
  m_page->m_password[2]->setText("PassWort");
  m_page->m_operate[2][7]->setChecked(false);
  m_page->m_save->click();

  CConfig daemon;
  DaemonConfig(daemon);
  daemon.ReadUsers();
  const _users_config& got = daemon.m_users_config;
  EXPECT_STREQ(got.UserName[0], "root");
  // This user was never edited. A save lowers the case of every name and password, not just of
  // those typed now.
  EXPECT_STREQ(got.UserName[1], "anna");
  EXPECT_STREQ(got.Password[1], "geheim");
  EXPECT_STREQ(got.UserName[2], "hausmeister");
  EXPECT_STREQ(got.Password[2], "passwort");
  EXPECT_EQ(got.ShowDlg[1][0], 1);
  EXPECT_EQ(got.ShowDlg[1][3], 0);
  EXPECT_EQ(got.OperateDlg[2][7], 0);
  EXPECT_TRUE(ReadConfig("quarzel_users.ini").startsWith("[User_0]\nUserName=root\n"));
  EXPECT_EQ(m_main.sent_files, std::vector<std::string>{"quarzel_users.ini"});
}

// Names are stored in lower case and the logon takes the first user of a
// name: names alike but for the case, and a password without a name, refuse
// the save with the rows named; a save shows the names as stored.
TEST_F(UserPage, NamesAlikeButForTheCaseOrAPasswordWithoutANameRefuseTheSave) {
  ShowPage();
  const QByteArray before = ReadConfig("quarzel_users.ini");
  // The cases build on each other, as nothing is reloaded between them. The first is never saved;
  // it leaves Hans in row 3 for the second to collide with. The third collides with Anna from the
  // file, and the last has a password but no name. Rows in the notes are the user index plus one.
  const struct {
    int user;
    const char* name;
    const char* password;
    const char* refused;
  } cases[] = {
      {2, "Hans", "2", nullptr},
      {3, "hans", "3", "Benutzername doppelt in Zeile 3 und 4: Hans und hans"},
      {3, "ANNA", "", "Benutzername doppelt in Zeile 2 und 4: Anna und ANNA"},
      {3, "", "3", "Passwort ohne Benutzername in Zeile 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fields are emptied by key presses, as by hand, so nothing of the previous case stays in
    // front of the new text.
    for (QLineEdit* field : {m_page->m_name[c.user], m_page->m_password[c.user]}) {
      field->setFocus();
      field->selectAll();
      QTest::keyClick(field, Qt::Key_Backspace);
    }
    QTest::keyClicks(m_page->m_name[c.user], c.name);
    QTest::keyClicks(m_page->m_password[c.user], c.password);
    m_prompt.clear();
    if (c.refused == nullptr) continue;
    m_page->m_save->click();
    EXPECT_EQ(Asked(), std::vector<QString>{QString::fromUtf8(c.refused)});
    EXPECT_EQ(ReadConfig("quarzel_users.ini"), before);
    EXPECT_TRUE(m_main.sent_files.empty());
  }
  // The last case left a password without a name in this row. Typing a name removes the last
  // reason to refuse, so the save must now pass.
  m_page->m_name[3]->setFocus();
  QTest::keyClicks(m_page->m_name[3], "Grete");
  m_prompt.clear();
  m_page->m_save->click();
  EXPECT_TRUE(Asked().empty());
  CConfig daemon;
  DaemonConfig(daemon);
  daemon.ReadUsers();
  EXPECT_STREQ(daemon.m_users_config.UserName[2], "hans");
  EXPECT_STREQ(daemon.m_users_config.UserName[3], "grete");
  // The page held Hans as typed. After the save it shows the stored form, so what is seen is what
  // the logon compares.
  EXPECT_EQ(m_page->m_name[2]->text(), QString("hans"));
  EXPECT_EQ(m_page->m_name[1]->text(), QString("anna"));
  EXPECT_FALSE(m_page->HasUnsavedEdits());
}

// What was typed stays when the page is shown again, and only a save puts
// it where the logon looks; the file coming back from the daemon keeps it,
// unasked.
TEST_F(UserPage, ShowingAgainKeepsWhatWasTypedAndTheOwnFileIsRead) {
  ShowPage();
  m_page->m_name[3]->setText("Ungespeichert");
  m_page->m_operate[3][2]->setChecked(false);
  OtherTabAndBack();
  EXPECT_EQ(m_page->m_name[3]->text(), QString("Ungespeichert"));
  EXPECT_FALSE(m_page->m_operate[3][2]->isChecked());
  EXPECT_STREQ(g_config.m_users_config.UserName[3], "") << "the logon sees the saved users";
  // Hiding and showing the whole tab widget is a second way for the page to be shown again,
  // besides changing tabs.
  m_tabs.hide();
  m_tabs.show();
  EXPECT_EQ(m_page->m_name[3]->text(), QString("Ungespeichert"));

  // The file now holds another name for the very user being edited, so a reload would be seen at
  // once.
  WriteConfig("quarzel_users.ini", "[User_3]\nUserName=neu\n");
  const QByteArray own = FileMsg("quarzel_users.ini");
  LinkPort()->dispatch(MSG_FILE, own.size(), own.constData());
  EXPECT_TRUE(Asked().empty());
  EXPECT_EQ(m_page->m_name[3]->text(), QString("Ungespeichert"));
  EXPECT_FALSE(m_page->m_operate[3][2]->isChecked());
  // Showing the page once more after the message guards against a reload that is merely put off
  // until the next show.
  OtherTabAndBack();
  EXPECT_EQ(m_page->m_name[3]->text(), QString("Ungespeichert"));
}

// ---- network ------------------------------------------------------------------------------

class NetPage : public PageTest<CQFrame_Sys_Settings_Net> {
 protected:
  // The page works on two files: quarzel.ini in the base folder holds the server address, the
  // network file most of the rest. MaxDlg belongs to neither the page nor the network section and
  // shows whether a save spares foreign keys. The server address is put into g_config by hand.
  void SetUp() override {
    PageTest::SetUp();
    QFile main(m_dir.path() + "/quarzel.ini");
    ASSERT_TRUE(main.open(QIODevice::WriteOnly));
    main.write("[Global]\nMaxDlg=12\n[Network]\nIpAdressServer=10.0.0.1\nServerPort=19001\n");
    // Closing writes out the buffered text, so that later readers find the complete file.
    main.close();
    std::strcpy(g_config.IpAdressServer, "10.0.0.1");
    WriteConfig("quarzel_network.ini",
                "[Network]\nServerPort=19001\nPortBroadcast=16001\nPasswordServer=alt\n"
                "Gateway=10.0.0.254\nBroadcastIpAdress=10.0.0.255\nUpdate_Ok=1\n");
    g_config.ReadNetwork();
  }
  // The file is opened anew on each call, so a value written by the last save is seen. The
  // fallback text tells a missing key from one of another value.
  std::string MainIni(const char* section, const char* key) {
    CIniFile ini(std::string(g_config.BaseDir) + "quarzel.ini");
    return ini.GetString(section, key, "<none>");
  }
};

TEST_F(NetPage, SaveReinitialisesThenSendsTheFileThenMovesTheLink) {
  ShowPage();
  EXPECT_EQ(m_page->m_server_password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(m_page->m_server_ip->text(), QString("10.0.0.1"));
  // The port differs from the 19001 in the files, which is what makes this save move the link.
  m_page->m_server_port->setText("19002");
  m_page->m_broadcast_send->setChecked(true);
  m_page->m_save->click();
  // The one list keeps messages, files and link changes in order. The link moves last, after both
  // the message and the file have been handed over.
  const std::vector<std::string> moved = {"msg " + std::to_string(MSG_REINIT),
                                          "file quarzel_network.ini", "relink"};
  EXPECT_EQ(m_main.sent_order, moved);
  // Acknowledgements, of this file or of any other, send nothing more.
  LinkPort()->dispatch(MSG_FILE_PUT_ACK, 0, nullptr);
  LinkPort()->dispatch(MSG_FILE_PUT_ACK, 0, nullptr);
  EXPECT_EQ(m_main.sent_order, moved);

  CConfig daemon;
  DaemonConfig(daemon);
  daemon.ReadNetwork();
  EXPECT_EQ(daemon.m_network_config.ServerPort, 19002);
  EXPECT_EQ(daemon.m_network_config.BroadcastSend, 1);
  // The password was not touched in this save and must come back as it was, not empty.
  EXPECT_STREQ(daemon.m_network_config.PasswordServer, "alt");
  EXPECT_STREQ(daemon.m_network_config.Gateway, "10.0.0.254");
  EXPECT_EQ(MainIni("Global", "MaxDlg"), "12") << "other keys of quarzel.ini stay";

  // Only the password changed: the link stays, and logs on with it next.
  m_main.sent_order.clear();
  // The count so far is taken as a base, so that one further update can be asserted whatever
  // happened before.
  const int password_updates = m_main.password_updates;
  m_page->m_server_password->setText("neu");
  m_page->m_save->click();
  EXPECT_EQ(m_main.sent_order, (std::vector<std::string>{"msg " + std::to_string(MSG_REINIT),
                                                         "file quarzel_network.ini"}));
  // The counter runs over the whole test: still 1 from the first save, and 2 after the address
  // changes.
  EXPECT_EQ(m_main.relinks, 1);
  EXPECT_EQ(m_main.password_updates, password_updates + 1);
  // A new address without a link: the same order, the link moves.
  m_main.connected = false;
  m_page->m_server_ip->setText("10.0.0.2");
  m_page->m_save->click();
  EXPECT_EQ(m_main.relinks, 2);
  // The address is looked up in quarzel.ini, not in the network file.
  EXPECT_EQ(MainIni("Network", "IpAdressServer"), "10.0.0.2");
}

TEST_F(NetPage, PortsOutsideTheRangeAreRefused) {
  ShowPage();
  const QByteArray before = ReadConfig("quarzel_network.ini");
  // The values lie just below and just above the range 1 to 65535, are no number, or are empty.
  for (const char* port : {"0", "65536", "abc", ""}) {
    m_prompt.clear();
    // Loading puts the valid port back, so each case is refused for its own text.
    m_page->slot_load();
    m_page->m_server_port->setText(port);
    m_page->m_save->click();
    EXPECT_EQ(Asked().size(), 1u) << port;
  }
  // The server port is valid again here, so the broadcast port alone has to stop the save.
  m_page->slot_load();
  m_page->m_broadcast_port->setText("70000");
  m_page->m_save->click();
  EXPECT_TRUE(m_main.sent_files.empty());
  EXPECT_EQ(ReadConfig("quarzel_network.ini"), before);
}

// The daemon sends its telegrams to the broadcast address: a mistyped one
// is refused while sending is on; with sending off it is kept as typed.
TEST_F(NetPage, ABroadcastAddressThatIsNoIpIsRefusedWhileSending) {
  ShowPage();
  const QByteArray before = ReadConfig("quarzel_network.ini");
  m_page->m_broadcast_send->setChecked(true);
  // The cases are a last part above 255, a letter in place of a number, and nothing at all. For
  // the empty one the note ends right after the colon and space.
  for (const char* typed : {"192.168.0.256", "192.168.0.x", ""}) {
    m_prompt.clear();
    m_page->m_broadcast_ip->setText(typed);
    EXPECT_FALSE(m_page->slot_save()) << typed;
    EXPECT_EQ(Asked(),
              std::vector<QString>{QString("Ungültige IP Adresse in Broadcast IP: %1").arg(typed)});
  }
  EXPECT_TRUE(m_main.sent_files.empty());
  EXPECT_EQ(ReadConfig("quarzel_network.ini"), before);
  // A valid address passes while sending is still on, which shows that the refusals came from the
  // text and not from the check box.
  m_page->m_broadcast_ip->setText("192.168.0.255");
  EXPECT_TRUE(m_page->slot_save());
  m_page->m_broadcast_send->setChecked(false);
  m_page->m_broadcast_ip->setText("noch offen");
  EXPECT_TRUE(m_page->slot_save());
  CConfig daemon;
  DaemonConfig(daemon);
  daemon.ReadNetwork();
  EXPECT_STREQ(daemon.m_network_config.BroadcastIpAdress, "noch offen");
}

}  // namespace
