// Start dialog, server list file, language and load-choice dialogs.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest/QTest>
#include <sys/stat.h>

#include "ini_file.h"
#include "panel/modal_driver.h"
#include "shell/base/dlg_config_start.h"
#include "shell_test_support.h"

namespace {

// Checks the start dialog, which offers the configuration directories and the servers used with
// them, and two smaller dialogs for the language and for what to load. State passes through two
// places: g_config, which OK fills with the choice, and the ini file kServersFile in the base
// directory, which keeps server history, password and load choice. The tests therefore prepare
// directories, settings and ini entries before they build a dialog, act on its widgets, and then
// compare the widgets, g_config and the file.
class PanelShellStartDialog : public ShellTest {
 protected:
  // ASSERT_TRUE needs a void function, and a failure leaves this helper, not the test that called
  // it.
  void MakeDirs(const QStringList& names) {
    for (const QString& n : names) ASSERT_TRUE(QDir(m_dir.path()).mkpath(n));
  }
  QStringList Rows(const CDlg_Config_Start& dlg) {
    QStringList rows;
    for (int i = 0; i < dlg.m_listbox->count(); ++i) rows << dlg.m_listbox->item(i)->text();
    return rows;
  }
  QStringList Combo(const CDlg_Config_Start& dlg) {
    QStringList items;
    for (int i = 0; i < dlg.m_combo_server->count(); ++i) items << dlg.m_combo_server->itemText(i);
    return items;
  }
  std::string ServersIni(const std::string& section, const std::string& key) {
    CIniFile ini(g_config.BaseDir, "", kServersFile);
    return ini.GetString(section, key, "<none>");
  }
};

TEST_F(PanelShellStartDialog, NoConfigurationGivesDefaultRowAndDirectories) {
  CDlg_Config_Start dlg;
  EXPECT_EQ(Rows(dlg), QStringList({"config_default/"}));
  // Building the dialog is enough to create the default directory with its bg_dlg. The controls
  // directory comes with a configuration made through slot_new.
  EXPECT_TRUE(QDir(base_path("config_default/bg_dlg")).exists());
  EXPECT_FALSE(QDir(base_path("config_default/controls")).exists());
  EXPECT_EQ(Combo(dlg), QStringList({"127.0.0.1", "", "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(dlg.m_combo_server->currentText(), "127.0.0.1");
  EXPECT_EQ(dlg.m_edit_password->text(), "");
  EXPECT_EQ(dlg.m_edit_password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dlg.windowTitle(), "Start");
  EXPECT_FALSE(dlg.windowIcon().isNull());
}

TEST_F(PanelShellStartDialog, ListsConfigDirectoriesAndPreselectsCurrent) {
  // Config_x is left out for its capital C and "other" for lacking the prefix. The rest appear
  // sorted, with a slash at the end, the same form that PathConfig uses, so "config_b/" selects
  // row 1 and not config_b2.
  MakeDirs({"config_b", "Config_x", "config_A", "other", "config_b2"});
  strcpy(g_config.PathConfig, "config_b/");
  g_config.EditMode = 1;
  CDlg_Config_Start dlg;
  EXPECT_EQ(Rows(dlg), QStringList({"config_A/", "config_b/", "config_b2/"}));
  EXPECT_EQ(dlg.m_listbox->currentRow(), 1);
  EXPECT_TRUE(dlg.m_check_config_mode->isChecked());
}

TEST_F(PanelShellStartDialog, FindSelectsFirstMatchInAnyCase) {
  MakeDirs({"config_haus", "config_test", "config_testb"});
  CDlg_Config_Start dlg;
  dlg.m_edit_find->setText("TEST");
  EXPECT_EQ(dlg.m_listbox->currentItem()->text(), "config_test/");
  // Without a match the selection goes back to row 0; it does not stay on row 1, where the search
  // before had put it.
  dlg.m_edit_find->setText("gibtsnicht");
  EXPECT_EQ(dlg.m_listbox->currentRow(), 0);
}

TEST_F(PanelShellStartDialog, NewConfigurationNames) {
  // Names become lower case, umlauts two letters, a slash is dropped, and blanks and the other
  // marks turn into underscores. A leading "config_" is not doubled, but it is compared with its
  // case: "Config_Test" does not count as having it and gets a second one.
  const std::pair<const char*, const char*> cases[] = {
      {"Küche 2", "config_kueche_2/"},
      {"config_Test", "config_test/"},
      {"Config_Test", "config_config_test/"},
      {"a/b", "config_ab/"},
      {"config_", "config_/"},
      {"Ä-Ö:Ü&x\\y", "config_ae_oe_ue_x_y/"},
  };
  for (const auto& c : cases) EXPECT_EQ(NewConfigRow(QString::fromUtf8(c.first)), c.second);
}

TEST_F(PanelShellStartDialog, ServerHistoryRule) {
  const QStringList abc = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
  // C at position 2 changes places with A at position 0, and B stays at 1.
  EXPECT_EQ(UpdateServerHistory(abc, "C"),
            QStringList({"C", "B", "A", "D", "E", "F", "G", "H", "I", "J"}))
      << "a swap, not a move to the front";
  // An unknown address goes to the front and the last one, J, drops out, so the list keeps its ten
  // places.
  EXPECT_EQ(UpdateServerHistory(abc, "N"),
            QStringList({"N", "A", "B", "C", "D", "E", "F", "G", "H", "I"}));
  EXPECT_EQ(UpdateServerHistory(abc, "A"), abc);
  const QStringList with_empty = {"A", "B", "", "", "", "", "", "", "", ""};
  // An empty text is looked up like any other: the first empty place is 2, so A moves there.
  EXPECT_EQ(UpdateServerHistory(with_empty, ""),
            QStringList({"", "B", "A", "", "", "", "", "", "", ""}));
  EXPECT_EQ(UpdateServerHistory(abc, "c").first(), "c") << "compared case-sensitively";
}

TEST_F(PanelShellStartDialog, OkStoresChoiceAndWritesServerListPrivately) {
  MakeDirs({"config_haus"});
  {
    // The scope ends ini before the dialog reads the same file.
    CIniFile ini(g_config.BaseDir, "", kServersFile);
    // A key is the directory name without its slash, two underscores and the position, 0 to 9; the
    // password has Pwd in place of the position.
    ini.PutString("IpAdressServer_Remote", "config_haus__0", "A");
    ini.PutString("IpAdressServer_Remote", "config_haus__1", "B");
    ini.PutString("IpAdressServer_Remote", "config_haus__2", "C");
    ini.PutString("Url_1", "0", "http://x");
  }
  strcpy(g_config.IpAdressServer, "old");
  CDlg_Config_Start dlg;
  EXPECT_EQ(Combo(dlg).mid(0, 4), QStringList({"A", "B", "C", ""}));
  dlg.m_combo_server->setCurrentIndex(2);
  dlg.m_edit_password->setText("geheim");
  dlg.m_check_config_mode->setChecked(true);
  m_prompt.push_fn([](QDialog* d) {
    QTest::mouseClick(static_cast<CDlg_Config_Start*>(d)->m_button_ok, Qt::LeftButton);
    return d->result();
  });
  EXPECT_EQ(dlg.exec(), 1);
  EXPECT_STREQ(g_config.PathConfig, "config_haus/");
  EXPECT_EQ(g_config.EditMode, 1);
  EXPECT_STREQ(g_config.IpAdressServer, "C");
  EXPECT_STREQ(g_config.PasswordServer, "geheim");
  // Choosing C at position 2 swapped it with A. Unused places are written as empty values, not
  // left out.
  EXPECT_EQ(ServersIni("IpAdressServer_Remote", "config_haus__0"), "C");
  EXPECT_EQ(ServersIni("IpAdressServer_Remote", "config_haus__1"), "B");
  EXPECT_EQ(ServersIni("IpAdressServer_Remote", "config_haus__2"), "A");
  EXPECT_EQ(ServersIni("IpAdressServer_Remote", "config_haus__9"), "");
  EXPECT_EQ(ServersIni("IpAdressServer_Remote", "config_haus__Pwd"), "geheim");
  EXPECT_EQ(ServersIni("Url_1", "0"), "http://x") << "other sections are kept";
}

TEST_F(PanelShellStartDialog, NewServerListFileIsOwnerOnly) {
  CDlg_Config_Start dlg;
  dlg.m_combo_server->setEditText("");
  strcpy(g_config.IpAdressServer, "unchanged");
  dlg.slot_ok();
  EXPECT_EQ(dlg.result(), 1);
  EXPECT_STREQ(g_config.IpAdressServer, "unchanged") << "an empty server field keeps the address";
  EXPECT_EQ(ServersIni("IpAdressServer_Remote", "config_default__0"), "")
      << "the empty text was swapped to the front";
  EXPECT_EQ(ServersIni("IpAdressServer_Remote", "config_default__1"), "127.0.0.1");
  struct stat st {};
  ASSERT_EQ(stat((m_dir.path() + "/" + kServersFile).toLocal8Bit().constData(), &st), 0);
  // The file also takes the password, so just its owner may read and write it. The mask removes
  // the file type bits from st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PanelShellStartDialog, NewConfigurationIsCreatedAndSelected) {
  CDlg_Config_Start dlg;
  // Has to be queued first, because slot_new asks for the name at once.
  m_prompt.push_text(QString::fromUtf8("Küche 2"));
  dlg.slot_new();
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].kind, PromptKind::TextInput);
  EXPECT_EQ(m_prompt.asked()[0].title, "Neue Konfiguration");
  EXPECT_EQ(m_prompt.asked()[0].text, "Name");
  EXPECT_EQ(dlg.m_listbox->currentItem()->text(), "config_kueche_2/");
  for (const char* sub : {"config_kueche_2", "config_kueche_2/bg_dlg", "config_kueche_2/controls"})
    EXPECT_TRUE(QDir(base_path(sub)).exists()) << sub;
  // A new configuration switches edit mode on immediately, in the check box and in g_config,
  // without waiting for OK.
  EXPECT_TRUE(dlg.m_check_config_mode->isChecked());
  EXPECT_EQ(g_config.EditMode, 1);

  m_prompt.push_text("", 1);  // an empty answer changes nothing
  dlg.slot_new();
  // The two rows are config_default and config_kueche_2.
  EXPECT_EQ(dlg.m_listbox->count(), 2);
}

TEST_F(PanelShellStartDialog, ANewNameOfAnExistingConfigurationSelectsItAndSaysSo) {
  MakeDirs({"config_haus", "config_test"});
  g_config.EditMode = 0;
  CDlg_Config_Start dlg;
  dlg.m_check_config_mode->setChecked(false);
  // "Haus" turns into "config_haus/", which is already a row.
  m_prompt.push_text("Haus");
  dlg.slot_new();
  EXPECT_EQ(Rows(dlg), QStringList({"config_haus/", "config_test/"})) << "no second row";
  EXPECT_EQ(dlg.m_listbox->currentItem()->text(), "config_haus/");
  // Two entries: the input of the name, then the notice that names the existing row.
  ASSERT_EQ(m_prompt.asked().size(), 2u);
  EXPECT_EQ(m_prompt.asked()[1].kind, PromptKind::Notice);
  EXPECT_TRUE(m_prompt.asked()[1].text.contains("config_haus/"));
  EXPECT_FALSE(dlg.m_check_config_mode->isChecked()) << "not opened as a new configuration";
  EXPECT_EQ(g_config.EditMode, 0);
}

TEST_F(PanelShellStartDialog, EscapeKeepsItOpenCloseEndsWithZero) {
  CDlg_Config_Start dlg;
  bool open_after_escape = false;
  m_prompt.push_fn([&](QDialog* d) {
    // QDialog by itself rejects on Escape; here that must have no effect, while close() still ends
    // the dialog with 0.
    QTest::keyClick(d, Qt::Key_Escape);
    open_after_escape = d->isVisible();
    d->close();
    return d->result();
  });
  EXPECT_EQ(dlg.exec(), 0);
  EXPECT_TRUE(open_after_escape);
}

TEST_F(PanelShellStartDialog, LoadChoiceDefaultsAndSaving) {
  CDlg_Config_Start_Sel_Load_Cfg dlg;
  EXPECT_TRUE(dlg.m_check_settings->isChecked());
  EXPECT_TRUE(dlg.m_check_logic->isChecked());
  EXPECT_FALSE(dlg.m_check_pages->isChecked());
  EXPECT_FALSE(dlg.m_check_images->isChecked());
  dlg.m_check_images->setChecked(true);
  dlg.m_check_logic->setChecked(false);
  m_prompt.push_fn([](QDialog* d) {
    // Stricter than the start dialog: here close() is refused as well as Escape.
    QTest::keyClick(d, Qt::Key_Escape);
    d->close();
    EXPECT_TRUE(d->isVisible()) << "only the buttons close it";
    static_cast<CDlg_Config_Start_Sel_Load_Cfg*>(d)->m_button_ok->click();
    return d->result();
  });
  EXPECT_EQ(dlg.exec(), 1);
  CIniFile ini(g_config.BaseDir, "", kServersFile);
  // Load_Cfg is the first section of the new file. Its four keys are read by index, so their order
  // counts too, and a check box is stored as the text "0" or "1".
  CIniSection* section = ini.GetSection(0);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->GetName(), "Load_Cfg");
  ASSERT_EQ(section->GetKeyCount(), 4);
  EXPECT_EQ(section->GetKey(0), "Logic");
  EXPECT_EQ(section->GetValueAt(0), "0");
  EXPECT_EQ(section->GetKey(1), "Settings");
  EXPECT_EQ(section->GetKey(2), "Qzl");
  EXPECT_EQ(section->GetKey(3), "Images");
  EXPECT_EQ(section->GetValueAt(3), "1");

  // A second dialog starts from the saved choice, not from the defaults tested above.
  CDlg_Config_Start_Sel_Load_Cfg again;
  EXPECT_TRUE(again.m_check_images->isChecked());
  EXPECT_FALSE(again.m_check_logic->isChecked());
}

TEST_F(PanelShellStartDialog, LanguageDialogClosesOnlyThroughOk) {
  CDlg_Config_Start_Sel_Language dlg;
  EXPECT_EQ(dlg.windowTitle(), "Language/Sprache");
  ASSERT_EQ(dlg.m_combo_language->count(), 2);
  EXPECT_EQ(dlg.m_combo_language->itemText(1), "English");
  m_prompt.push_fn([](QDialog* d) {
    QTest::keyClick(d, Qt::Key_Escape);
    d->close();
    EXPECT_TRUE(d->isVisible());
    auto* language = static_cast<CDlg_Config_Start_Sel_Language*>(d);
    language->m_combo_language->setCurrentIndex(1);
    language->m_button_ok->click();
    return d->result();
  });
  // The result says just that OK was pressed; the chosen language is read from the combo box
  // afterwards.
  EXPECT_EQ(dlg.exec(), 1);
  EXPECT_EQ(dlg.m_combo_language->currentIndex(), 1);
}

TEST_F(PanelShellStartDialog, RealLoopsIgnoreEscapeAndEndThroughTheirButtons) {
  SetPrompt(nullptr);
  MakeDirs({"config_haus"});
  using Start = CDlg_Config_Start;
  using LoadChoice = CDlg_Config_Start_Sel_Load_Cfg;
  using Language = CDlg_Config_Start_Sel_Language;
  auto escape_and_close = [](QDialog* dlg) {
    QTest::keyClick(dlg, Qt::Key_Escape);
    dlg->close();
  };
  // The steps run in this order, each inside the loop of a dialog of its type. The click on
  // m_button_new opens a second loop within the first, so the QInputDialog step runs while that
  // click has not yet returned.
  ModalDriver driver({
      ModalDriver::On<Start>([](Start* dlg) { QTest::keyClick(dlg, Qt::Key_Escape); }),
      // "Neu" asks for the name in a text input of its own.
      ModalDriver::On<Start>(
          [](Start* dlg) { QTest::mouseClick(dlg->m_button_new, Qt::LeftButton); }),
      ModalDriver::On<QInputDialog>([](QInputDialog* input) {
        input->setTextValue("Garten");
        input->accept();
      }),
      ModalDriver::On<Start>(
          [](Start* dlg) { QTest::mouseClick(dlg->m_button_ok, Qt::LeftButton); }),
      ModalDriver::On<LoadChoice>(escape_and_close),
      ModalDriver::On<LoadChoice>(
          [](LoadChoice* dlg) { QTest::mouseClick(dlg->m_button_cancel, Qt::LeftButton); }),
      ModalDriver::On<Language>(escape_and_close),
      ModalDriver::On<Language>([](Language* dlg) {
        dlg->m_combo_language->setCurrentIndex(1);
        QTest::mouseClick(dlg->m_button_ok, Qt::LeftButton);
      }),
  });
  Start start;
  EXPECT_EQ(start.exec(), 1);
  // The new directory became the selected row, so OK stores it although config_haus existed first.
  EXPECT_STREQ(g_config.PathConfig, "config_garten/");
  LoadChoice load;
  EXPECT_EQ(load.exec(), 0);
  Language language;
  EXPECT_EQ(language.exec(), 1);
  EXPECT_EQ(language.m_combo_language->currentIndex(), 1);
  // Four steps up to the OK of the start dialog, two for the load choice and two for the language.
  // A dialog that gave way to Escape or close() would leave its next step undone, so the full
  // count shows that they stayed open.
  EXPECT_EQ(driver.steps_done(), 8u);
  EXPECT_FALSE(driver.timed_out());
}

}  // namespace
