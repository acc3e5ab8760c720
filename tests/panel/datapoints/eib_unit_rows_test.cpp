// Row operations of the data-point table: new with the next name and
// address, the name rule, rename into every file that names the data point
// with the save, copy and
// paste of cells, delete of rows and addresses.
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <cstring>

#include "datapoints/unit_name_notice.h"
#include "eib_unit_test_support.h"
#include "settings_files.h"
#include "shell/base/unsaved_edits.h"
#include "panel/right_click.h"
#include "shell/base/eis_type_text.h"
#include "shell/base/panel_globals.h"
#include "visu/visu_page_services.h"
#include "visu/qframe_eib_control_container.h"

namespace {

using Table = CDlg_Select_Eib_Unit_Table;

class PanelEibUnitRows : public PanelEibUnitTable {
 protected:
  // A book of ten switches P0 .. P9 at 1/1/1 .. 1/1/10, in edit mode.
  void TenRows() {
    std::vector<_eib_unit> units;
    for (int i = 0; i < 10; ++i) {
      units.push_back(
          Unit(("P" + std::to_string(i)).c_str(), 1, 1, 1, static_cast<uint8_t>(i + 1)));
    }
    g_config.EibUnits().Replace(units);
    Edit();
  }
  void Select(int row, int column) {
    m_frame->m_table->setRangeSelected(QTableWidgetSelectionRange(row, column, row, column), true);
  }
  std::vector<QString> Names() {
    std::vector<QString> out;
    for (int row = 0; row < m_frame->m_table->rowCount(); ++row) out.push_back(Cell(row, 0));
    return out;
  }
  std::vector<QString> Notices() {
    std::vector<QString> out;
    for (const PromptRecord& r : m_prompt.asked()) {
      if (r.kind == PromptKind::Notice) out.push_back(r.text);
    }
    return out;
  }
};

TEST_F(PanelEibUnitRows, NewSuggestsTheNextNameAndCopiesTheRowOneAddressOn) {
  Edit();
  struct Case {
    const char* name;
    const char* next;
  };
  const Case cases[] = {{"Licht09", "Licht10"},         {"Licht9", "Licht10"},
                        {"Licht99", "Licht100"},        {"007", "008"},
                        {"Raum2_Licht", "Raum3_Licht"}, {"Licht", "Licht1"}};
  for (const Case& c : cases) {
    m_frame->m_table->set_cell_text(2, Table::COL_NAME, QString::fromLatin1(c.name));
    QString suggested;
    m_prompt.push_fn([&](QDialog* dlg) {
      suggested = static_cast<QInputDialog*>(dlg)->textValue();
      return 0;
    });
    m_frame->slot_set_new(2);
    EXPECT_EQ(suggested, QString::fromLatin1(c.next)) << c.name;
  }
  EXPECT_EQ(m_frame->m_table->rowCount(), 3);

  // Ctrl+N on the current row copies it, one sub address on.
  m_frame->m_table->set_cell_text(2, Table::COL_WRITE, Addr(1, 2, 255));
  m_frame->m_table->set_cell_text(2, Table::COL_LISTEN_1, Addr(7, 7, 7));
  m_frame->m_table->setCurrentCell(2, Table::COL_WRITE);
  m_prompt.push_text(QStringLiteral("Dimmer2"));
  Key(Qt::Key_N);
  ASSERT_EQ(m_frame->m_table->rowCount(), 4);
  EXPECT_EQ(Cell(3, Table::COL_NAME), QStringLiteral("Dimmer2"));
  EXPECT_EQ(Cell(3, Table::COL_WRITE), Addr(1, 3, 0));
  EXPECT_EQ(Cell(3, Table::COL_EIS), EisCellText(6));
  EXPECT_EQ(Cell(3, Table::COL_LISTEN_1), Addr(0, 0, 0));
  EXPECT_EQ(Cell(3, Table::COL_VALUE), Cell(2, Table::COL_VALUE));
  EXPECT_EQ(Item(3, Table::COL_NAME)->background().color(), QColor(Qt::lightGray));
  EXPECT_TRUE(Item(3, Table::COL_WRITE)->flags() & Qt::ItemIsEditable);
  EXPECT_EQ(m_frame->m_table->currentRow(), 3);
  m_frame->m_table->set_cell_text(3, Table::COL_WRITE, Addr(1, 255, 255));
  m_prompt.push_text(QStringLiteral("Dimmer3"));
  m_frame->run_menu_action(Table::MENU_NEW);
  EXPECT_EQ(Cell(4, Table::COL_WRITE), Addr(1, 0, 0));

  // Select mode knows no keys.
  m_frame->set_select_mode(true);
  Key(Qt::Key_N);
  Key(Qt::Key_Delete, Qt::NoModifier);
  EXPECT_EQ(m_frame->m_table->rowCount(), 5);
}

// "New" from the row's context menu, as the user picks it: the copy gets
// the next address that no data point writes or listens to, and the saved
// book holds it.
TEST_F(PanelEibUnitRows, NewFromTheMenuProposesTheNextAddressNoDataPointUses) {
  _eib_unit listener = Unit("Anzeige", 1, 3, 0, 1);
  listener.Addr_Listen[2][0] = 20;
  listener.Addr_Listen[2][1] = 1;
  listener.Addr_Listen[2][2] = 5;
  g_config.EibUnits().Replace({Unit("Licht_Wohnzimmer", 1, 20, 1, 3),
                               Unit("Betriebsart", 14, 20, 1, 4), listener,
                               Unit("Licht_Ende", 1, 20, 255, 255)});
  Edit();
  const struct {
    const char* model;
    const char* name;
    QString proposed;
  } cases[] = {
      {"Licht_Wohnzimmer", "Licht_Wohnzimmer_2", Addr(20, 1, 6)},
      // Counting on from the copy just made.
      {"Licht_Wohnzimmer_2", "Licht_Wohnzimmer_3", Addr(20, 1, 7)},
      // The middle group wraps to 0, where 20/0/0 is free.
      {"Licht_Ende", "Licht_Ende_2", Addr(20, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const int row = m_frame->find_unit_row(QString::fromLatin1(c.model));
    ASSERT_GE(row, 0);
    const QRect cell = m_frame->m_table->visualItemRect(Item(row, Table::COL_NAME));
    m_frame->m_table->setCurrentCell(row, Table::COL_NAME);
    QTimer::singleShot(0, [] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      for (QAction* action : menu->actions()) {
        if (action->data().toInt() == Table::MENU_NEW) menu->setActiveAction(action);
      }
      QTest::keyClick(menu, Qt::Key_Return);
    });
    m_prompt.push_text(QString::fromLatin1(c.name));
    RealRightClick(m_frame->m_table->viewport(), cell.center());
    const int added = m_frame->find_unit_row(QString::fromLatin1(c.name));
    ASSERT_GE(added, 0);
    EXPECT_EQ(Cell(added, Table::COL_WRITE).toStdString(), c.proposed.toStdString());
  }
  ASSERT_TRUE(m_frame->save_units());
  const std::string book = ConfigFile("quarzel_eib_units.ini");
  EXPECT_NE(book.find("[Licht_Wohnzimmer_2]"), std::string::npos) << book;
  EXPECT_NE(book.find("Addr_Write=20:1:6"), std::string::npos) << book;
}

TEST_F(PanelEibUnitRows, NamesFollowTheRuleAndStayUnique) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {{"Küche Licht-1", "Kueche_Licht_1"},
                        {"Äpfel", "aepfel"},
                        {"Öl Über Maß", "Oel_Ueber_Mass"},
                        {"a=b:c&d\\e", "a_b_c_d_e"},
                        {"1/2.3", "1/2.3"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Table::normalize_unit_name(QString::fromUtf8(c.typed)), QString::fromUtf8(c.stored))
        << c.typed;
  }

  // A blank book: Ctrl+N without a current row makes a blank data point.
  g_config.EibUnits().Clear();
  Edit();
  m_prompt.push_text(QString::fromUtf8("Küche Licht-1"));
  m_frame->slot_set_new(-1);
  ASSERT_EQ(m_frame->m_table->rowCount(), 1);
  EXPECT_EQ(Cell(0, Table::COL_NAME), QStringLiteral("Kueche_Licht_1"));
  EXPECT_EQ(Cell(0, Table::COL_READ), QStringLiteral("Nein"));
  EXPECT_EQ(Cell(0, Table::COL_SCENE), QStringLiteral("Nein"));
  EXPECT_EQ(Cell(0, Table::COL_WRITE), Addr(0, 0, 0));
  EXPECT_EQ(Cell(0, Table::COL_LISTEN_4), Addr(0, 0, 0));
  EXPECT_EQ(Cell(0, Table::COL_EIS), EisCellText(1));
  EXPECT_EQ(Cell(0, Table::COL_VALUE), QStringLiteral("0.0"));

  // A name that is there already, and one the data-point file cannot hold.
  m_prompt.push_text(QString::fromUtf8("Küche_Licht_1"));
  m_frame->slot_set_new(-1);
  m_prompt.push_text(QString(70, QLatin1Char('x')));
  m_frame->slot_set_new(-1);
  EXPECT_EQ(m_frame->m_table->rowCount(), 1);
  const std::vector<QString> notices = Notices();
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0], UnitNameNoticeText(QString::fromUtf8("Küche Licht-1"),
                                           QStringLiteral("Kueche_Licht_1")));
  EXPECT_EQ(notices[1], QString::fromUtf8("Gerät bereits vorhanden"));
}

// A typed name the rule changes is taken after the installer was told the
// name that will be stored and why; a name kept as typed goes in without a
// word. New and rename alike.
TEST_F(PanelEibUnitRows, ATypedNameTheRuleChangesIsToldBeforeItIsTaken) {
  g_config.EibUnits().Clear();
  Edit();
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {{"Küche Licht", "Kueche_Licht"},
                        {"Licht_EG", "Licht_EG"},
                        {"Zone:1 & 2", "Zone_1___2"},
                        {"1/2.3", "1/2.3"},
                        {"Straße", "Strasse"}};
  for (const Case& c : cases) {
    const QString typed = QString::fromUtf8(c.typed);
    const QString stored = QString::fromUtf8(c.stored);
    m_prompt.clear();
    // The row is not there yet while the notice is up.
    int rows_while_told = -1;
    m_prompt.push_text(typed);
    m_prompt.push_notice([&](QDialog*) {
      rows_while_told = m_frame->m_table->rowCount();
      return 1;
    });
    const int rows = m_frame->m_table->rowCount();
    m_frame->slot_set_new(-1);
    ASSERT_EQ(m_frame->m_table->rowCount(), rows + 1) << c.typed;
    EXPECT_EQ(Cell(rows, Table::COL_NAME), stored);
    const std::vector<QString> notices = Notices();
    if (typed == stored) {
      EXPECT_TRUE(notices.empty()) << c.typed;
      continue;
    }
    ASSERT_EQ(notices.size(), 1u) << c.typed;
    EXPECT_EQ(rows_while_told, rows) << c.typed;
    EXPECT_TRUE(notices[0].contains("\"" + stored + "\"")) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains("\"" + typed + "\"")) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains(QStringLiteral("Leerzeichen"))) << "says why";
  }

  m_prompt.clear();
  m_frame->m_table->setCurrentCell(0, Table::COL_NAME);
  m_prompt.push_text(QString::fromUtf8("Flur Süd"));
  m_frame->slot_set_rename(0);
  EXPECT_EQ(Cell(0, Table::COL_NAME), QStringLiteral("Flur_Sued"));
  EXPECT_EQ(Notices(), std::vector<QString>{UnitNameNoticeText(QString::fromUtf8("Flur Süd"),
                                                               QStringLiteral("Flur_Sued"))});
}

// Every file that names a data point, with the keys that name it and one
// that only looks alike.
struct NamingFile {
  const char* name;
  const char* content;
};
const NamingFile kNamingFiles[] = {
    {"quarzel_timers.ini",
     "[Timer_3]\nUseIt=1\nCaption=Dimmer\nEib_Unit_0=Dimmer\nEib_Unit_Sperre_0=Dimmer\n"
     "Eib_Unit_5=Dimmer\n\n"},
    {"quarzel_dlg_1.ini",
     "[Global]\nCaption=Dimmer\n\n[Control_0]\nUseIt=1\nName=Dimmer\nEib_Unit_Name=Dimmer\n"
     "Eib_Unit_Name_2=Dimmer\n\n"},
    {"quarzel_scene.ini", "[Scene_0]\nName=Dimmer\nUseIt_3=1\nEibUnitName_3=Dimmer\n\n"},
    {"quarzel_logic_gui.ini",
     "[Control_0]\nUseIt=1\nName=Dimmer\nEibUnitIn_2=Dimmer\nEibUnitOut_15=Dimmer\n"
     "EibUnitSperre=Dimmer\n\n"},
    {"quarzel_aw_sim.ini", "[Global]\nm_enable=1\nUnit_3=Dimmer\n\n"},
    {"quarzel_mail.ini", "[Mail_2]\nTyp=1\nEIBUnit=Dimmer\nSubject=Dimmer\n\n"},
    {"quarzel_logging.ini", "[LogWindow_4]\nCaption_1=Dimmer\nEibUnitName_1=Dimmer\n\n"},
    {"quarzel_eibd.ini", "[EIBAddr]\nSceneAddress=Dimmer\n\n"},
};

TEST_F(PanelEibUnitRows, RenameAsksAgainForATakenNameAndFollowsIntoEveryFileWithTheSave) {
  for (const NamingFile& f : kNamingFiles) WriteConfigFile(f.name, f.content);
  ASSERT_NE(g_config.ReadTimersFile(), 0);
  g_config.ReadDeviceSettings();
  CQFrame_Eib_Control_Container page(&m_canvas, 0);
  _eib_control record;
  record.UseIt = 1;
  record.Typ = 0;
  std::strcpy(record.Eib_Unit_Name[0], "Dimmer");
  std::strcpy(record.Eib_Unit_Name[1], "Dimmer");
  record.EibUnit[0].set_name("Dimmer");
  record.EibUnit[1].set_name("Dimmer");
  CQFrame_Eib_Control* control = page.create_control(record);

  Edit();
  m_frame->m_table->setCurrentCell(2, Table::COL_WRITE);
  m_prompt.push_text(QStringLiteral("Temperatur"));
  m_prompt.push_text(QString::fromUtf8("Dimmer Küche"));
  Key(Qt::Key_R);
  EXPECT_EQ(Cell(2, Table::COL_NAME), QStringLiteral("Dimmer_Kueche"));
  const std::vector<QString> notices = Notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], QString::fromUtf8("Gerät bereits vorhanden, bitte anderen Namen angeben"));
  EXPECT_EQ(notices[1],
            UnitNameNoticeText(QString::fromUtf8("Dimmer Küche"), QStringLiteral("Dimmer_Kueche")));

  // Its own name is taken too: asked again until cancelled.
  m_prompt.clear();
  m_prompt.push_text(QStringLiteral("Dimmer_Kueche"));
  m_prompt.push(0);
  m_frame->slot_set_rename(2);
  EXPECT_EQ(m_prompt.asked().size(), 3u);
  EXPECT_EQ(Cell(2, Table::COL_NAME), QStringLiteral("Dimmer_Kueche"));

  // Unsaved, the rename changes nothing outside the table.
  for (const NamingFile& f : kNamingFiles) EXPECT_EQ(ConfigFile(f.name), f.content) << f.name;
  EXPECT_STREQ(control->m_eib_control.Eib_Unit_Name[0], "Dimmer");
  EXPECT_TRUE(m_main.log.empty());

  ASSERT_TRUE(m_frame->save_units());
  // Every value "Dimmer" of a data-point key now names the new data point;
  // Caption, Name and Subject keep it.
  for (const NamingFile& f : kNamingFiles) {
    const std::string content = ConfigFile(f.name);
    const std::string before = f.content;
    for (size_t at = 0; (at = before.find("=Dimmer\n", at)) != std::string::npos; ++at) {
      const size_t line = before.rfind('\n', at) + 1;
      const std::string key = before.substr(line, at - line);
      const bool kept = key.rfind("Caption", 0) == 0 || key == "Name" || key == "Subject";
      const std::string expected = "\n" + key + (kept ? "=Dimmer\n" : "=Dimmer_Kueche\n");
      EXPECT_NE(content.find(expected), std::string::npos) << f.name << ": " << key << " in\n"
                                                           << content;
    }
  }
  // The records in memory follow: the loaded page control (every data
  // point of it), the time programs and the settings.
  for (int slot : {0, 1}) {
    EXPECT_STREQ(control->m_eib_control.Eib_Unit_Name[slot], "Dimmer_Kueche");
    EXPECT_STREQ(control->m_eib_control.EibUnit[slot].Name, "Dimmer_Kueche");
    EXPECT_EQ(control->m_eib_control.EibUnit[slot].Addr_Write[2], 4);
  }
  EXPECT_STREQ(g_timers[3].Eib_Unit[5], "Dimmer_Kueche");
  EXPECT_STREQ(g_config.m_aw_sim_config.EibUnit[3].Name, "Dimmer_Kueche");
  EXPECT_STREQ(g_config.m_mail_entries[2].EIBUnit, "Dimmer_Kueche");
  EXPECT_STREQ(g_config.m_logging_config.channels[4][1].EibUnitName, "Dimmer_Kueche");

  // Every renamed file travels ahead of the data-point files, and all
  // before the daemon is asked to reload.
  const std::vector<std::string> tail = {"file quarzel_eib_units.ini",
                                         "file quarzel_eib_units_name.ini", "msg 503"};
  ASSERT_EQ(m_main.log.size(), std::size(kNamingFiles) + tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), m_main.log.end() - 3));
  for (const NamingFile& f : kNamingFiles) {
    EXPECT_NE(std::find(m_main.log.begin(), m_main.log.end() - 3, std::string("file ") + f.name),
              m_main.log.end() - 3)
        << f.name;
  }

  // A rename dropped by a reload is never carried out.
  m_main.log.clear();
  m_frame->m_table->setCurrentCell(2, Table::COL_NAME);
  m_prompt.push_text(QStringLiteral("Dimmer_Bad"));
  m_frame->slot_set_rename(2);
  m_frame->reload_units();
  ASSERT_TRUE(m_frame->save_units());
  EXPECT_NE(ConfigFile("quarzel_dlg_1.ini").find("Eib_Unit_Name=Dimmer_Kueche\n"),
            std::string::npos);
  EXPECT_EQ(m_main.log, (std::vector<std::string>{"file quarzel_eib_units.ini",
                                                  "file quarzel_eib_units_name.ini", "msg 503"}));
}

// Another panel saved every file that names the data point, after this
// panel read them: the rename saved here keeps what it saved and renames
// the references.
TEST_F(PanelEibUnitRows, ARenameKeepsAnotherPanelsSaveOfTheFilesItRenamesIn) {
  for (const NamingFile& f : kNamingFiles) WriteConfigFile(f.name, f.content);
  ASSERT_NE(g_config.ReadTimersFile(), 0);
  g_config.ReadDeviceSettings();
  Edit();
  for (const NamingFile& f : kNamingFiles) {
    WriteConfigFile(f.name, (std::string(f.content) + "[Fremd]\nVon=B\n\n").c_str());
    // Read as the main window reads a file the daemon sends.
    const SettingsFileId id = FindSettingsFile(f.name);
    if (id == SETTINGS_FILE_TIMERS) {
      g_config.ReadTimersFile();
    } else if (id != SETTINGS_FILE_COUNT) {
      ReadArrivingSettingsFile(id);
    }
  }
  m_frame->m_table->setCurrentCell(2, Table::COL_NAME);
  m_prompt.push_text(QStringLiteral("Dimmer_Bad"));
  Key(Qt::Key_R);
  ASSERT_TRUE(m_frame->save_units());
  for (const NamingFile& f : kNamingFiles) {
    const std::string content = ConfigFile(f.name);
    EXPECT_NE(content.find("[Fremd]\nVon=B\n"), std::string::npos) << f.name << ":\n" << content;
    EXPECT_NE(content.find("=Dimmer_Bad\n"), std::string::npos) << f.name << ":\n" << content;
  }
}

// An editor holds unsaved edits in the records of a file the rename
// changes (a settings page's entry it switched away from stands in
// CConfig): the rename saved in the book renames the file and leaves those
// records as they are, edits and all; a file no editor holds edits in is
// read again with the new name.
TEST_F(PanelEibUnitRows, ARenameKeepsTheUnsavedEditsOfAnEditorOfTheRenamedFile) {
  for (const NamingFile& f : kNamingFiles) WriteConfigFile(f.name, f.content);
  ASSERT_NE(g_config.ReadTimersFile(), 0);
  g_config.ReadDeviceSettings();
  QWidget page;
  CUnsavedEdits edits(
      &page, {[] { return true; }, [] { return true; }, [] {},
              [](const char* file) { return std::strcmp(file, "quarzel_aw_sim.ini") == 0; }, true});
  g_config.m_aw_sim_config.m_record_days = 9;  // typed, not saved
  Edit();
  m_frame->m_table->setCurrentCell(2, Table::COL_NAME);
  m_prompt.push_text(QStringLiteral("Dimmer_Bad"));
  Key(Qt::Key_R);
  ASSERT_TRUE(m_frame->save_units());
  EXPECT_NE(ConfigFile("quarzel_aw_sim.ini").find("Unit_3=Dimmer_Bad\n"), std::string::npos)
      << ConfigFile("quarzel_aw_sim.ini");
  EXPECT_EQ(g_config.m_aw_sim_config.m_record_days, 9) << "the edit stays";
  EXPECT_STREQ(g_config.m_mail_entries[2].EIBUnit, "Dimmer_Bad") << "read again";
}

TEST_F(PanelEibUnitRows, PasteKeepsTheShapeOfTheCopiedCells) {
  TenRows();
  m_frame->m_table->item(3, Table::COL_LISTEN_1)->setText(QStringLiteral("3.3.3"));
  m_frame->m_table->item(4, Table::COL_LISTEN_1)->setText(QStringLiteral("4.4.4"));
  Select(3, Table::COL_LISTEN_1);
  Select(4, Table::COL_LISTEN_1);
  Key(Qt::Key_C);
  m_frame->m_table->clearSelection();
  m_frame->m_table->setCurrentCell(7, Table::COL_LISTEN_2);
  Key(Qt::Key_V);
  EXPECT_EQ(Cell(7, Table::COL_LISTEN_2), Addr(3, 3, 3));
  EXPECT_EQ(Cell(8, Table::COL_LISTEN_2), Addr(4, 4, 4));
  EXPECT_EQ(Cell(9, Table::COL_LISTEN_2), Addr(0, 0, 0));
  // Off the bottom of the table: skipped.
  m_frame->m_table->setCurrentCell(9, Table::COL_LISTEN_3);
  Key(Qt::Key_V);
  EXPECT_EQ(Cell(9, Table::COL_LISTEN_3), Addr(3, 3, 3));
  EXPECT_EQ(m_frame->m_table->rowCount(), 10);

  // Copied cells of a removed row are not pasted; after a reload none are.
  m_frame->m_table->clearSelection();
  Select(9, Table::COL_WRITE);
  m_frame->slot_set_copy(9);
  m_frame->m_table->removeRow(9);
  m_frame->m_table->setCurrentCell(0, Table::COL_WRITE);
  m_frame->slot_set_paste(0);
  EXPECT_EQ(Cell(0, Table::COL_WRITE), Addr(1, 1, 1));
  Select(5, Table::COL_WRITE);
  m_frame->slot_set_copy(5);
  m_frame->reload_units();
  m_frame->m_table->setCurrentCell(0, Table::COL_WRITE);
  m_frame->slot_set_paste(0);
  EXPECT_EQ(Cell(0, Table::COL_WRITE), Addr(1, 1, 1));

  // A copied name cell asks for a new data point after that row.
  m_frame->m_table->clearSelection();
  Select(4, Table::COL_NAME);
  m_frame->slot_set_copy(4);
  QString suggested;
  m_prompt.push_fn([&](QDialog* dlg) {
    suggested = static_cast<QInputDialog*>(dlg)->textValue();
    return 0;
  });
  m_frame->slot_set_paste(0);
  EXPECT_EQ(suggested, QStringLiteral("P5"));
}

TEST_F(PanelEibUnitRows, DeleteRemovesSelectedRowsOrClearsAddresses) {
  TenRows();
  // Name cells of rows 8 and 2, in that order.
  Select(8, Table::COL_NAME);
  Select(2, Table::COL_NAME);
  Key(Qt::Key_Delete, Qt::NoModifier);
  EXPECT_EQ(Names(), (std::vector<QString>{"P0", "P1", "P3", "P4", "P5", "P6", "P7", "P9"}));
  EXPECT_EQ(m_frame->m_table->currentRow(), 7);

  // First cell in "EIS Typ": only selected address cells are cleared.
  m_frame->m_table->clearSelection();
  m_frame->m_table->set_cell_text(1, Table::COL_LISTEN_4, Addr(9, 9, 9));
  Select(1, Table::COL_EIS);
  Select(1, Table::COL_LISTEN_4);
  m_frame->run_menu_action(Table::MENU_DELETE);
  EXPECT_EQ(m_frame->m_table->rowCount(), 8);
  EXPECT_EQ(Cell(1, Table::COL_LISTEN_4), Addr(0, 0, 0));
  EXPECT_EQ(Cell(1, Table::COL_EIS), EisCellText(1));
  EXPECT_EQ(Cell(1, Table::COL_WRITE), Addr(1, 1, 2));

  // Delete while a cell editor is open deletes nothing.
  m_frame->m_table->clearSelection();
  m_frame->m_table->setCurrentCell(0, Table::COL_WRITE);
  m_frame->m_table->editItem(Item(0, Table::COL_WRITE));
  ASSERT_TRUE(m_frame->m_table->is_editing());
  Key(Qt::Key_Delete, Qt::NoModifier);
  EXPECT_EQ(m_frame->m_table->rowCount(), 8);
  EXPECT_EQ(Cell(0, Table::COL_WRITE), Addr(1, 1, 1));
}

}  // namespace
