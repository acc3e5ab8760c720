// CSV and ESF files of the data-point list: the exports write the book,
// the imports add rows to the table. Every file is written by the test
// itself (or by our own export).
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <cstring>

#include "datapoints/dlg_config_eib_unit.h"
#include "eib_unit_test_support.h"
#include "link_path.h"
#include "msg_ids.h"
#include "panel/arriving_file_question.h"
#include "panel/right_click.h"
#include "shell/base/eis_type_text.h"

namespace {

using Table = CDlg_Select_Eib_Unit_Table;

class PanelEibUnitFiles : public PanelEibUnitTable {
 protected:
  void SetUp() override {
    PanelEibUnitTable::SetUp();
    m_files = QString::fromStdString(g_config.GetConfigDir()) + "Dateien";
    ASSERT_TRUE(QDir().mkpath(m_files));
  }
  // Answers the next file dialog with path.
  void ChooseFile(const QString& path) {
    m_prompt.push_fn([path](QDialog* dlg) {
      static_cast<QFileDialog*>(dlg)->selectFile(path);
      return 1;
    });
  }
  QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  QString LastNotice() {
    for (auto it = m_prompt.asked().rbegin(); it != m_prompt.asked().rend(); ++it) {
      if (it->kind == PromptKind::Notice) return it->text;
    }
    return QString();
  }
  int Row(const char* name) { return m_frame->find_unit_row(QString::fromUtf8(name)); }

  QString m_files;
};

// The summary box of an import; existing_label names the second count.
QString Summary(const char* existing_label, int ignored, int existing, int imported) {
  return QString::fromUtf8("Geräteimport:\n\nIgnoriert:\t\t\t%1\n%2:\t%3\nGesamt importiert:\t\t%4")
      .arg(ignored)
      .arg(QString::fromUtf8(existing_label))
      .arg(existing)
      .arg(imported);
}
QString CsvSummary(int ignored, int existing, int imported) {
  return Summary("Vorhandene übersprungen", ignored, existing, imported);
}
QString EsfSummary(int ignored, int existing, int imported) {
  return Summary("Vorhandene übersprungen/aktualisiert", ignored, existing, imported);
}

TEST_F(PanelEibUnitFiles, CsvExportWritesTheBookAndReimportSkipsEveryLine) {
  WriteConfigFile(Table::NAMES_FILE, "[Name_HG]\n1=Licht\n\n");
  Edit();
  // An unsaved edit is not exported.
  m_frame->m_table->set_cell_text(0, Table::COL_NAME, QStringLiteral("Neu"));
  ChooseFile(m_files + "/Liste");
  m_frame->export_csv();
  // The letter case stays; the suffix is added as it was missing.
  const QByteArray csv = ReadFile(m_files + "/Liste.csv");
  const QList<QByteArray> lines = csv.split('\n');
  ASSERT_EQ(lines.size(), 5) << csv.toStdString();
  EXPECT_EQ(lines[0],
            "Hauptgruppe\tMittelgruppe\tName\tAdresse\tMith_1\tMith_2\tMith_3\tMith_4\tLesen\tEIS "
            "Typ\tSzene\t");
  EXPECT_EQ(lines[1],
            "Licht\tMittelgruppe\tLicht Flur\t  1/  2/  3\t  0/  0/  0\t  1/  5/  7\t  0/  0/  0\t"
            "  0/  0/  0\t1\t1\t0\t");
  EXPECT_EQ(lines[2].left(31), "Hauptgruppe\tMittelgruppe\tTemper");
  EXPECT_TRUE(lines[2].endsWith("\t0\t5\t1\t"));
  EXPECT_TRUE(lines[4].isEmpty());

  // A path that holds the suffix is kept as it is.
  ChooseFile(m_files + "/liste.csv.txt");
  m_frame->export_csv();
  EXPECT_TRUE(QFile::exists(m_files + "/liste.csv.txt"));

  m_frame->reload_units();
  ChooseFile(m_files + "/Liste.csv");
  m_frame->import_csv();
  EXPECT_EQ(LastNotice(), CsvSummary(0, 3, 0));
  EXPECT_EQ(m_frame->m_table->rowCount(), 3);
}

TEST_F(PanelEibUnitFiles, CsvImportTakesWholeLinesWithTheirNamesAsTheyAre) {
  Edit();
  // Names in the file are 8-bit ("\xe4" is a-umlaut).
  WriteFile(m_files + "/import.csv",
            "kein Kopf\n"
            "Aussen\tWetter\tWind St\xe4rke\t3/1/1\t3/1/2\t\t\t\t2\tabc\t1\n"  // 11 fields
            "Aussen\tWetter\tRegen\t3/1/3\t\t\t\t\t0\t1\r\n"                   // 10 fields
            "\n"                                                               // empty
            "Aussen\tWetter\tWind St\xe4rke\t3/1/9\t\t\t\t\t0\t1\t0\t\n"       // repeated
            "Aussen\tSonne\tLux\t300/1/1\t\t\t\t\t0\t9\t0\t\r\n"               // CR LF
            "Aussen\tSonne\tA\x01"
            "B\t3/2/2\t\t\t\t\t0\t1\t0\t\n"                    // control char
            "Licht\tEG\tDimmer\t1/2/9\t\t\t\t\t0\t1\t0\t\n");  // in the book
  ChooseFile(m_files + "/import.csv");
  m_frame->import_csv();
  EXPECT_EQ(LastNotice(), CsvSummary(3, 2, 2));
  ASSERT_EQ(m_frame->m_table->rowCount(), 5);
  EXPECT_EQ(Cell(3, Table::COL_NAME), QString::fromUtf8("Wind Stärke"));
  EXPECT_EQ(Cell(3, Table::COL_WRITE), Addr(3, 1, 1));
  EXPECT_EQ(Cell(3, Table::COL_LISTEN_1), Addr(3, 1, 2));
  EXPECT_EQ(Cell(3, Table::COL_LISTEN_2), Addr(0, 0, 0));
  EXPECT_EQ(Cell(3, Table::COL_READ), QStringLiteral("Ja"));
  EXPECT_EQ(Cell(3, Table::COL_EIS), EisCellText(0));
  EXPECT_EQ(Cell(3, Table::COL_SCENE), QStringLiteral("Ja"));
  EXPECT_TRUE(Cell(3, Table::COL_VALUE).isEmpty());
  // A number above 255 is no address: shown as the file has it, marked, and
  // the save refuses it until it is mended (never 0/0/0).
  EXPECT_EQ(Cell(4, Table::COL_NAME), QStringLiteral("Lux"));
  EXPECT_EQ(Cell(4, Table::COL_WRITE), QStringLiteral("300/1/1"));
  EXPECT_EQ(m_frame->m_table->item(4, Table::COL_WRITE)->background().color(),
            Table::refused_cell_color());
  EXPECT_EQ(m_frame->middle_group_name(0, 0), QStringLiteral("Mittelgruppe")) << "no group named";
  EXPECT_EQ(Cell(4, Table::COL_EIS), EisCellText(9));
  // The group names wait for the save.
  EXPECT_EQ(m_frame->main_group_name(3), QStringLiteral("Aussen"));
  EXPECT_EQ(m_frame->middle_group_name(3, 1), QStringLiteral("Wetter"));

  // A file that cannot be opened.
  m_prompt.push_fn([this](QDialog* dlg) {
    static_cast<QFileDialog*>(dlg)->selectFile(m_files + "/import.csv");
    QFile(m_files + "/import.csv").remove();
    return 1;
  });
  m_frame->import_csv();
  EXPECT_TRUE(LastNotice().startsWith(QString::fromUtf8("Fehler beim Öffnen der Datei:\n")));
}

// An address with a sign or a part left out in front is refused as every
// other text that is no address: shown as the file has it, marked, and the
// save names it once and writes nothing.
TEST_F(PanelEibUnitFiles, CsvImportRefusesAnAddressWithASignAndTheSaveNamesItOnce) {
  Edit();
  WriteFile(m_files + "/import.csv",
            "Kopf\n"
            "Aussen\tWetter\tWind\t-1/2/3\t\t\t\t\t0\t1\t0\t\n"
            "Aussen\tWetter\tRegen\t3/1/3\t/2/4\t\t\t\t0\t1\t0\t\n");
  ChooseFile(m_files + "/import.csv");
  m_frame->import_csv();
  EXPECT_EQ(LastNotice(), CsvSummary(0, 0, 2));
  const int wind = Row("Wind");
  const int regen = Row("Regen");
  EXPECT_EQ(Cell(wind, Table::COL_WRITE), QStringLiteral("-1/2/3"));
  EXPECT_EQ(m_frame->m_table->item(wind, Table::COL_WRITE)->background().color(),
            Table::refused_cell_color());
  EXPECT_EQ(Cell(regen, Table::COL_LISTEN_1), QStringLiteral("/2/4"));

  m_prompt.clear();
  const QString units = QString::fromStdString(g_config.GetConfigDir()) + Table::UNITS_FILE;
  const QByteArray before = ReadFile(units);
  QTest::mouseClick(m_frame->m_button_save, Qt::LeftButton);
  const std::vector<QString> notices = NoticeTexts(m_prompt);
  ASSERT_EQ(notices.size(), 1u);
  const QString notice = notices[0];
  EXPECT_EQ(notice.count(QStringLiteral("-1/2/3")), 1) << notice.toStdString();
  EXPECT_EQ(notice.count(QStringLiteral("/2/4")), 1) << notice.toStdString();
  EXPECT_EQ(ReadFile(units), before) << "nothing written";
}

// The shipped configuration's list, exported and imported into an empty
// book, comes back under the same names (the pages name them so).
TEST_F(PanelEibUnitFiles, CsvOfTheShippedListImportsWithTheSameNames) {
  QFile shipped(QStringLiteral(QUARZEL_SOURCE_DIR "/config_default/") +
                QString::fromLatin1(Table::UNITS_FILE));
  ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
  WriteConfigFile(Table::UNITS_FILE, shipped.readAll().constData());
  g_config.ReadEibUnits();
  Edit();
  QStringList names;
  for (int row = 0; row < m_frame->m_table->rowCount(); ++row) names << Cell(row, Table::COL_NAME);
  ASSERT_GE(names.size(), 10);
  ASSERT_TRUE(names.contains(QStringLiteral("Licht Wohnzimmer")));
  ChooseFile(m_files + "/shipped.csv");
  m_frame->export_csv();

  g_config.EibUnits().Replace({});
  Edit();
  ASSERT_EQ(m_frame->m_table->rowCount(), 0);
  ChooseFile(m_files + "/shipped.csv");
  m_frame->import_csv();
  EXPECT_EQ(LastNotice(), CsvSummary(0, 0, names.size()));
  QStringList imported;
  for (int row = 0; row < m_frame->m_table->rowCount(); ++row)
    imported << Cell(row, Table::COL_NAME);
  EXPECT_EQ(imported, names);
}

TEST_F(PanelEibUnitFiles, EsfImportTableAndImportingRows) {
  WriteFile(m_files + "/gruppen.esf",
            "Projekt\n"
            "Licht.EG.1/2/3\tLampe\tEIS 12 Uncertain (4 Byte)\tLow\t1/2/4 1/2/5\n"
            "; Kommentar\n"
            "\n"
            "Heizung.OG.Bad.2/1/1\tBad Temp\tUncertain (2 Byte)\tLow\t2/1/2\t2/1/3\n"
            "Kurz\tx\n"
            "NurEinTeil\tTor\t1 Bit\tLow\n"
            "Licht.EG.1/2/7\tTemperatur\t1 Bit\tLow\n");
  Edit();
  ChooseFile(m_files + "/gruppen.esf");
  m_frame->run_menu_action(Table::MENU_ESF_IMPORT);
  EXPECT_FALSE(m_frame->m_frame_import->isHidden());
  CDlg_Select_Eib_Unit_TableWidget* imp = m_frame->m_table_import;
  ASSERT_EQ(imp->rowCount(), 5);
  EXPECT_EQ(imp->item(0, Table::IMP_MAIN)->text(), QStringLiteral("Licht"));
  EXPECT_EQ(imp->item(0, Table::IMP_WRITE)->text(), QStringLiteral("1/2/3"));
  EXPECT_EQ(imp->item(0, Table::IMP_LISTEN_2)->text(), QStringLiteral("1/2/5"));
  // A "." in a group name does not shift the address.
  EXPECT_EQ(imp->item(1, Table::IMP_MIDDLE)->text(), QStringLiteral("OG.Bad"));
  EXPECT_EQ(imp->item(1, Table::IMP_WRITE)->text(), QStringLiteral("2/1/1"));
  EXPECT_EQ(imp->item(1, Table::IMP_LISTEN_2)->text(), QStringLiteral("2/1/3"));
  EXPECT_EQ(imp->item(2, Table::IMP_NAME), nullptr);
  EXPECT_EQ(imp->item(3, Table::IMP_MAIN), nullptr);
  EXPECT_FALSE(imp->item(0, Table::IMP_NAME)->flags() & Qt::ItemIsEditable);

  // Nothing selected.
  m_frame->slot_import_sel();
  EXPECT_EQ(LastNotice(), QString::fromUtf8("Keine Elemente markiert"));

  // All rows, keeping the bus addresses.
  m_prompt.push(QMessageBox::No);
  m_frame->slot_import_all();
  EXPECT_EQ(LastNotice(), EsfSummary(2, 0, 3));
  const int lamp = Row("Lampe_1/2/3");
  ASSERT_GE(lamp, 0);
  EXPECT_EQ(Cell(lamp, Table::COL_EIS), EisCellText(12));
  // Shown in the table's form once the edit-mode rules are applied again.
  EXPECT_EQ(Cell(lamp, Table::COL_WRITE), Addr(1, 2, 3));
  EXPECT_EQ(Cell(lamp, Table::COL_LISTEN_1), Addr(1, 2, 4));
  EXPECT_EQ(Cell(lamp, Table::COL_LISTEN_3), Addr(0, 0, 0));
  EXPECT_EQ(Cell(lamp, Table::COL_SCENE), QStringLiteral("Nein"));
  EXPECT_EQ(Item(lamp, Table::COL_EIS)->background().color(), QColor(Qt::lightGray));
  EXPECT_EQ(Cell(Row("Bad_Temp_2/1/1"), Table::COL_EIS), EisCellText(5));
  EXPECT_GE(Row("Temperatur_1/2/7"), 0);
  EXPECT_EQ(m_frame->middle_group_name(2, 1), QStringLiteral("OG.Bad"));
  EXPECT_EQ(m_frame->m_table->rowCount(), 6);

  // Without the address appended, an existing name is updated.
  m_frame->m_check_append_addr->setChecked(false);
  m_frame->m_table_import->setRangeSelected(QTableWidgetSelectionRange(4, 0, 4, 3), true);
  m_frame->slot_import_sel();
  EXPECT_EQ(LastNotice(), EsfSummary(0, 1, 0));
  EXPECT_EQ(Cell(1, Table::COL_WRITE), QStringLiteral("  1/  2/  7"));
  EXPECT_EQ(Cell(1, Table::COL_READ), QStringLiteral("Nein"));
  EXPECT_EQ(Cell(1, Table::COL_EIS), EisCellText(5));  // kept
  EXPECT_EQ(Cell(1, Table::COL_SCENE), QStringLiteral("Ja"));

  // A double click asks for the name and writes the group names at once,
  // which are sent as every saved file.
  m_prompt.push_text(QStringLiteral("Tor auf"));
  m_main.log.clear();
  m_frame->slot_tab_import_cellDoubleClicked(1, 0);
  EXPECT_GE(Row("Tor_auf"), 0);
  EXPECT_NE(ConfigFile(Table::NAMES_FILE).find("2_1=OG.Bad"), std::string::npos);
  EXPECT_EQ(m_main.log, std::vector<std::string>{std::string("file ") + Table::NAMES_FILE});

  // All rows after deleting the bus addresses: only internal ones stay.
  m_frame->m_table->set_cell_text(0, Table::COL_WRITE, Addr(16, 0, 1));
  m_frame->m_table->set_cell_text(2, Table::COL_WRITE, Addr(1, 16, 1));
  m_frame->m_check_append_addr->setChecked(true);
  m_prompt.push(QMessageBox::Yes);
  m_frame->slot_import_all();
  EXPECT_EQ(Row("Licht Flur"), 0);
  EXPECT_EQ(Row("Dimmer"), 1);
  EXPECT_EQ(Row("Temperatur"), -1);
  EXPECT_EQ(m_frame->m_table->rowCount(), 5);
}

// Rows whose addresses the bus cannot carry (middle group 8 to 15 under a
// main group up to 15) are imported as the file has them and named in the
// one box after the import; bus and internal addresses are not named.
TEST_F(PanelEibUnitFiles, ImportsNameTheRowsThatCannotReachTheBus) {
  CDlg_Config_Eib_Unit dlg(&m_canvas);
  dlg.show();
  Table* table = dlg.m_eib_unit_table;
  const auto notices = [this] { return NoticeTexts(m_prompt); };
  WriteFile(m_files + "/bus.csv",
            "Kopf\n"
            "Aussen\tWetter\tWind\t1/9/5\t\t\t\t\t0\t1\t0\t\n"
            "Aussen\tWetter\tRegen\t1/2/5\t1/2/6\t\t\t\t0\t1\t0\t\n"
            "Intern\tMerker\tSperre\t20/1/1\t16/9/1\t\t\t\t0\t1\t0\t\n"
            "Aussen\tSonne\tLux\t3/1/1\t3/12/1\t3/1/2\t15/8/0\t\t0\t9\t0\t\n");
  m_prompt.clear();
  ChooseFile(m_files + "/bus.csv");
  QTest::mouseClick(dlg.m_button_csv_import, Qt::LeftButton);
  ASSERT_EQ(notices().size(), 1u) << "one box for the whole import";
  EXPECT_EQ(notices()[0], CsvSummary(0, 0, 4) + QStringLiteral("\n\n") +
                              OffBusNotice({QStringLiteral("Wind: 1/9/5"),
                                            QStringLiteral("Lux: 3/12/1, 15/8/0")}));
  EXPECT_EQ(
      table->m_table->cell_text(table->find_unit_row(QStringLiteral("Wind")), Table::COL_WRITE),
      Addr(1, 9, 5));

  WriteFile(m_files + "/bus.esf",
            "Projekt\n"
            "Licht.EG.1/10/3\tLampe\t1 Bit\tLow\n"
            "Licht.EG.1/2/8\tTaster\t1 Bit\tLow\t1/8/1\n"
            "Licht.EG.1/2/9\tStatus\t1 Bit\tLow\t1/2/10\n"
            "Intern.Merker.16/9/1\tMerker\t1 Bit\tLow\n");
  m_prompt.clear();
  ChooseFile(m_files + "/bus.esf");
  QTest::mouseClick(dlg.m_button_esf_import, Qt::LeftButton);
  // The installer drags the splitter to see the import table.
  table->m_splitter->setSizes({100, 300, 400});
  m_prompt.push(QMessageBox::No);  // keep the bus addresses
  QTest::mouseClick(table->m_button_import_all, Qt::LeftButton);
  ASSERT_EQ(notices().size(), 1u) << "one box for the whole import";
  EXPECT_EQ(notices()[0], EsfSummary(0, 0, 4) + QStringLiteral("\n\n") +
                              OffBusNotice({QStringLiteral("Lampe_1/10/3: 1/10/3"),
                                            QStringLiteral("Taster_1/2/8: 1/8/1")}));

  // A double click imports one row and tells at once.
  m_prompt.clear();
  m_prompt.push_text(QStringLiteral("Lampe neu"));
  const QRect cell = table->m_table_import->visualItemRect(table->m_table_import->item(0, 0));
  QTest::mouseClick(table->m_table_import->viewport(), Qt::LeftButton, Qt::NoModifier,
                    cell.center());
  QTest::mouseDClick(table->m_table_import->viewport(), Qt::LeftButton, Qt::NoModifier,
                     cell.center());
  ASSERT_EQ(notices().size(), 1u);
  EXPECT_EQ(notices()[0], OffBusNotice({QStringLiteral("Lampe_neu: 1/10/3")}));
}

// The imports' work on a file's bytes asks nothing and shows nothing: the
// counts the summary box shows are returned, the rows land as the menu's
// imports put them.
TEST_F(PanelEibUnitFiles, ImportsOfBytesAskNothingAndReturnTheCounts) {
  Edit();
  m_prompt.clear();
  const int rows = m_frame->m_table->rowCount();
  const Table::ImportCounts csv = m_frame->import_csv_bytes(
      "Kopf\n"
      "Aussen\tWetter\tWind\t3/1/1\t\t\t\t\t0\t1\t0\t\n"
      "Aussen\tWetter\tKurz\t3/1/3\n"
      "Licht\tEG\tDimmer\t1/2/9\t\t\t\t\t0\t1\t0\t\n");
  EXPECT_EQ(csv.ignored, 1);
  EXPECT_EQ(csv.existing, 1);
  EXPECT_EQ(csv.imported, 1);
  EXPECT_EQ(Cell(Row("Wind"), Table::COL_WRITE), Addr(3, 1, 1));

  m_frame->read_esf_bytes(
      "Projekt\n"
      "Licht.EG.1/2/3\tLampe\tEIS 12 Uncertain (4 Byte)\tLow\t1/2/4\n"
      "Kurz\tx\n");
  ASSERT_EQ(m_frame->m_table_import->rowCount(), 2);
  const Table::ImportCounts esf = m_frame->import_esf_row_list({0, 1});
  EXPECT_EQ(esf.ignored, 1);
  EXPECT_EQ(esf.existing, 0);
  EXPECT_EQ(esf.imported, 1);
  EXPECT_EQ(Cell(Row("Lampe_1/2/3"), Table::COL_LISTEN_1), QStringLiteral("1/2/4"));
  EXPECT_EQ(m_frame->m_table->rowCount(), rows + 2);

  // Bus addresses go, internal ones stay.
  m_frame->m_table->set_cell_text(0, Table::COL_WRITE, Addr(16, 0, 1));
  m_frame->delete_bus_rows();
  EXPECT_EQ(m_frame->m_table->rowCount(), 1);
  EXPECT_EQ(Row("Licht Flur"), 0);
  EXPECT_TRUE(m_prompt.asked().empty());
}

TEST_F(PanelEibUnitFiles, EsfExportReadsBackWithoutDuplicates) {
  WriteConfigFile(Table::NAMES_FILE, "[Name_HG]\n1=Licht\n\n[Name_MG]\n1_2=EG\n\n");
  Edit();
  ChooseFile(m_files + "/Export.ESF");
  m_frame->export_esf();
  const QByteArray esf = ReadFile(m_files + "/Export.ESF");
  const QList<QByteArray> lines = esf.split('\n');
  ASSERT_EQ(lines.size(), 5) << esf.toStdString();
  EXPECT_EQ(lines[0], QByteArray(g_config.PathConfig));
  EXPECT_EQ(lines[1],
            "Licht.EG.1/2/3\tLicht Flur\tEIS 1 'Switching' (1 Bit)\tLow\t0/0/0\t1/5/7\t0/0/0\t"
            "0/0/0\t");
  EXPECT_EQ(lines[2],
            "Hauptgruppe.Mittelgruppe.2/0/10\tTemperatur\tEIS 5 Uncertain (2 Byte)\tLow\t0/0/0\t"
            "0/0/0\t0/0/0\t0/0/0\t");
  EXPECT_TRUE(lines[3].contains("\tEIS 6 Uncertain (1 Byte)\t"));

  // Read back with the address appended (the default): every line finds
  // its data point; the listen addresses of every field are read.
  ChooseFile(m_files + "/Export.ESF");
  m_frame->read_esf_file();
  EXPECT_EQ(m_frame->m_table_import->item(0, Table::IMP_LISTEN_2)->text(), QStringLiteral("1/5/7"));
  m_prompt.push(QMessageBox::No);
  m_frame->slot_import_all();
  EXPECT_EQ(LastNotice(), EsfSummary(0, 3, 0));
  EXPECT_EQ(m_frame->m_table->rowCount(), 3);
  EXPECT_EQ(Row("Licht Flur"), 0);
}

// Imported texts: valid UTF-8 is UTF-8 whether or not a byte-order mark
// leads it; anything else is 8-bit (Windows-1252).
TEST_F(PanelEibUnitFiles, ImportsReadUtf8AndEightBitFiles) {
  struct Case {
    const char* what;
    QByteArray mark;
    QByteArray a_umlaut;
    QByteArray sharp_s;
  };
  const Case cases[] = {
      {"UTF-8", QByteArray(), QByteArray("\xc3\xa4"), QByteArray("\xc3\x9f")},
      {"UTF-8 with mark", QByteArray("\xef\xbb\xbf"), QByteArray("\xc3\xa4"),
       QByteArray("\xc3\x9f")},
      {"8-bit", QByteArray(), QByteArray("\xe4"), QByteArray("\xdf")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Edit();
    // The second line names the same data point.
    WriteFile(m_files + "/import.csv",
              c.mark + "Kopf\n" + "Au" + c.sharp_s + "en\tWetter\tWind St" + c.a_umlaut +
                  "rke\t3/1/1\t\t\t\t\t0\t1\t0\t\n" + "Aussen\tWetter\tWind St" + c.a_umlaut +
                  "rke\t3/1/2\t\t\t\t\t0\t1\t0\t\n");
    ChooseFile(m_files + "/import.csv");
    m_frame->import_csv();
    EXPECT_EQ(LastNotice(), CsvSummary(0, 1, 1));
    EXPECT_EQ(m_frame->m_table->rowCount(), 4);
    EXPECT_EQ(Row("Wind Stärke"), 3);
    EXPECT_EQ(m_frame->main_group_name(3), QString::fromUtf8("Außen"));

    WriteFile(m_files + "/gruppen.esf",
              c.mark + "Projekt\n" + "Licht.EG.1/2/9\tK" + c.a_umlaut + "che\t1 Bit\tLow\n");
    ChooseFile(m_files + "/gruppen.esf");
    m_frame->read_esf_file();
    ASSERT_EQ(m_frame->m_table_import->rowCount(), 1);
    EXPECT_EQ(m_frame->m_table_import->item(0, Table::IMP_NAME)->text(),
              QString::fromUtf8("Käche"));
    m_prompt.push(QMessageBox::No);
    m_frame->slot_import_all();
    EXPECT_GE(Row("Kaeche_1/2/9"), 0);
  }
}

// Every save of the group names (one ESF row imported by a double click, a
// group renamed in the tree, the book's "Speichern") writes the installer's
// names over the names file as it lies then: the names another panel saved
// meanwhile (its file kept under the book's unsaved edits) stay. A name
// both gave differently is asked about, naming it; Return keeps both (the
// file stays the other panel's, the tree shows his name, nothing is sent),
// and the book's save asks again.
TEST_F(PanelEibUnitFiles, EveryNamesSaveGoesOverAnotherPanelsNames) {
  WriteConfigFile(Table::NAMES_FILE, "[Name_HG]\n1=Licht\n2=Heizung\n\n[Name_MG]\n1_2=EG\n\n");
  CDlg_Config_Eib_Unit dlg(&m_canvas);
  dlg.show();
  Table* table = dlg.m_eib_unit_table;
  const auto names = [this] { return ConfigFile(Table::NAMES_FILE); };
  const auto has = [&names](const char* line) {
    return names().find(std::string(line) + "\n") != std::string::npos;
  };
  const auto names_sent = [this] {
    return std::count(m_main.log.begin(), m_main.log.end(),
                      std::string("file ") + Table::NAMES_FILE);
  };
  // Another panel saves the names; the book holds unsaved rows, and the
  // installer keeps them (No).
  const auto other_panel_saves = [&](const char* text) {
    WriteConfigFile(Table::NAMES_FILE, text);
    QByteArray payload(FILE_HEADER_SIZE + 4, '\0');
    payload.replace(FILE_FIELD_SIZE, static_cast<int>(std::strlen(Table::NAMES_FILE)),
                    Table::NAMES_FILE);
    const size_t asked = m_prompt.asked().size();
    m_prompt.push(QMessageBox::No);
    m_main.dispatch(MSG_FILE, static_cast<uint32_t>(payload.size()), payload.constData());
    ASSERT_EQ(m_prompt.asked().size(), asked + 1);
    EXPECT_EQ(m_prompt.asked().back().text, ArrivingFileQuestion(Table::NAMES_FILE));
  };
  const auto import_row = [table](int row) {
    return table->m_table_import->visualItemRect(table->m_table_import->item(row, 0)).center();
  };

  WriteFile(m_files + "/gruppen.esf",
            "Projekt\n"
            "Aussen.Wetter.3/1/1\tWind\t1 Bit\tLow\n"
            "Keller.Raum.4/2/1\tLampe\t1 Bit\tLow\n");
  ChooseFile(m_files + "/gruppen.esf");
  QTest::mouseClick(dlg.m_button_esf_import, Qt::LeftButton);
  table->m_splitter->setSizes({100, 300, 400});
  ASSERT_EQ(table->m_table_import->rowCount(), 2);
  QTest::mouseClick(table->m_table_import->viewport(), Qt::LeftButton, Qt::NoModifier,
                    import_row(0));
  QTest::mouseClick(table->m_button_import_sel, Qt::LeftButton);
  ASSERT_GE(table->find_unit_row(QStringLiteral("Wind_3/1/1")), 0);
  ASSERT_TRUE(table->has_unsaved_edits());

  other_panel_saves("[Name_HG]\n1=Licht\n2=Waerme\n\n[Name_MG]\n1_2=EG\n2_0=Keller\n\n");
  m_main.log.clear();
  m_prompt.push_text(QStringLiteral("Lampe"));
  QTest::mouseClick(table->m_table_import->viewport(), Qt::LeftButton, Qt::NoModifier,
                    import_row(1));
  QTest::mouseDClick(table->m_table_import->viewport(), Qt::LeftButton, Qt::NoModifier,
                     import_row(1));
  ASSERT_EQ(table->m_table->rowCount(), 5) << "the row imported";
  EXPECT_EQ(names_sent(), 1);
  for (const char* line : {"2=Waerme", "2_0=Keller", "4=Keller", "4_2=Raum", "3=Aussen"})
    EXPECT_TRUE(has(line)) << line << "\n" << names();
  EXPECT_EQ(table->middle_group_name(2, 0), QStringLiteral("Keller")) << "the file shown";

  // The same group renamed here and by the other panel.
  other_panel_saves(
      "[Name_HG]\n1=Fremd\n2=Waerme\n3=Aussen\n4=Keller\n\n"
      "[Name_MG]\n1_2=EG\n2_0=Keller\n3_1=Wetter\n4_2=Raum\n\n");
  m_main.log.clear();
  QTreeWidgetItem* main = table->m_tree->topLevelItem(0);
  ASSERT_TRUE(main->text(0).startsWith(QStringLiteral("  1 - "))) << main->text(0).toStdString();
  const QRect item = table->m_tree->visualItemRect(main);
  const QPoint at(item.left() + 10, item.center().y());
  QTest::mouseClick(table->m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* rename = nullptr;
    for (QAction* action : menu->actions()) {
      if (action->text() == QStringLiteral("Name Bearbeiten")) rename = action;
    }
    if (rename == nullptr) {
      menu->close();
      FAIL() << "not the tree's menu";
    }
    menu->setActiveAction(rename);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  m_prompt.push_text(QStringLiteral("Beleuchtung"));
  m_prompt.push_fn(PressReturnOnTheBox);
  RealRightClick(table->m_tree->viewport(), at);
  ASSERT_GE(m_prompt.asked().size(), 1u);
  EXPECT_TRUE(m_prompt.asked().back().text.contains(QStringLiteral("[Name_HG] 1")))
      << m_prompt.asked().back().text.toStdString();
  EXPECT_EQ(names_sent(), 0) << "both kept: nothing sent";
  EXPECT_TRUE(has("1=Fremd")) << names();
  EXPECT_EQ(table->main_group_name(1), QStringLiteral("Beleuchtung")) << "his name stays";
  EXPECT_TRUE(table->has_unsaved_edits());

  // The book's save: his name, asked again (Yes), and every other name of
  // the other panel.
  other_panel_saves(
      "[Name_HG]\n1=Fremd\n2=Waerme\n3=Aussen\n4=Keller\n5=Garten\n\n"
      "[Name_MG]\n1_2=EG\n2_0=Keller\n3_1=Wetter\n4_2=Raum\n\n");
  m_prompt.push(QMessageBox::Yes);
  QTest::mouseClick(dlg.m_button_save, Qt::LeftButton);
  EXPECT_EQ(names_sent(), 1);
  for (const char* line : {"1=Beleuchtung", "2=Waerme", "5=Garten", "2_0=Keller", "4_2=Raum"})
    EXPECT_TRUE(has(line)) << line << "\n" << names();
  EXPECT_FALSE(table->has_unsaved_edits());
}

}  // namespace
