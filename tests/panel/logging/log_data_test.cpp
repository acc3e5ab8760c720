// The record table of the data-logger page: columns and rows of the two
// layouts, the range filter, search and the CSV file.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTableWidget>

#include "logging/log_data.h"
#include "logging/log_options.h"
#include "panel/logging/log_test_support.h"

namespace {

class LogData : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    std::vector<_log_record> records;
    // "Temp" is shown in tab 0 and in tab 1, "Leistung" only in tab 2. Across all tabs the table
    // thus has 5 + 5 + 3 values.
    for (int i = 0; i < 5; ++i) records.push_back(LogRec(2, 0, 1, 20 + i + 0.5, Time(i)));
    for (int i = 0; i < 3; ++i) records.push_back(LogRec(2, 0, 2, 121 + i, Time(i)));
    Page()->m_records = records;
    Page()->UpdateCurves(Page()->m_records);
    // Opens the time range to everything, so that no row is missing unless a test narrows the
    // range itself.
    Page()->m_options->slot_popup_zoom(LOG_RANGE_ALL);
  }
  static int64_t Time(int i) { return Local(2026, 3, 15, 10, i * 15, 0); }
  // The slot that runs decides what the table holds: the channels of all tabs, or only those of
  // the tab shown. m_log_data is read after the slot, which sets up the table.
  CQFrame_Log_Data* Table(bool all) {
    if (all) {
      Page()->m_options->slot_csv_export_all();
    } else {
      Page()->m_options->slot_csv_export_actual();
    }
    return Page()->m_options->m_log_data;
  }
  // A cell that was never filled has no item and gives an empty text, so a test can ask for cells
  // below the end of a short channel.
  static QString Cell(CQFrame_Log_Data* t, int row, int col) {
    QTableWidgetItem* item = t->m_table->item(row, col);
    return item ? item->text() : QString();
  }
  // The file is read under the name CsvPath makes of the chosen one, since that is where the slot
  // writes. A file that cannot be opened gives an empty array.
  QByteArray Export(CQFrame_Log_Data* t, const QString& chosen) {
    m_prompt.push_fn([chosen](QDialog* dlg) {
      static_cast<QFileDialog*>(dlg)->selectFile(chosen);
      return 1;
    });
    t->slot_csv_export();
    QFile file(CQFrame_Log_Data::CsvPath(chosen));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

TEST_F(LogData, SideBySideGivesOneBlockPerChannel) {
  CQFrame_Log_Data* t = Table(true);
  t->slot_update();
  // Tab 0: Temperatur (5); tab 1: Temp 2 (5); tab 2: Leistung (3).
  ASSERT_EQ(t->m_table->columnCount(), 9);
  EXPECT_EQ(t->m_table->rowCount(), 5);
  // Each block has three columns: date and time, running number, value. Column 2 is therefore the
  // first channel's value and column 8 the third's.
  EXPECT_EQ(t->m_header_labels[2], "Temperatur");
  EXPECT_EQ(Cell(t, 0, 0), "15.03.2026 10:00:00");
  EXPECT_EQ(Cell(t, 4, 1), "5");
  EXPECT_EQ(Cell(t, 4, 2), "24.5");
  EXPECT_EQ(Cell(t, 2, 8), "123");
  EXPECT_EQ(Cell(t, 3, 8), "") << "the shorter channel leaves empty rows";
  EXPECT_TRUE(t->isVisible());
}

TEST_F(LogData, StackedListsEveryChannelBelowTheOther) {
  CQFrame_Log_Data* t = Table(true);
  t->m_stacked->setChecked(true);
  t->m_addresses->setChecked(true);
  t->slot_update();
  EXPECT_EQ(t->m_header_labels, (QStringList{"Datum/Zeit", "Quelladresse", "Zieladresse",
                                             "Datensatz", "Name", "Wert"}));
  EXPECT_EQ(t->m_table->rowCount(), 13);
  EXPECT_EQ(Cell(t, 12, 3), "13") << "the running number counts through all channels";
  EXPECT_EQ(Cell(t, 12, 4), "Leistung");
  // Device addresses are written with dots and group addresses with slashes; 1.1.7 is the sender
  // LogRec gives to every record.
  EXPECT_EQ(Cell(t, 0, 1), "1.1.7");
  EXPECT_EQ(Cell(t, 0, 2), "2/0/1");
}

TEST_F(LogData, TheChartRangeFiltersBothEndsIncluded) {
  // The range is set on the chart itself. The rows at 10:15, 10:30 and 10:45 remain, the first and
  // last of them lying exactly on the limits.
  Page()->m_scope->m_time_from = Time(1);
  Page()->m_scope->m_time_to = Time(3);
  CQFrame_Log_Data* t = Table(false);
  t->m_stacked->setChecked(true);
  t->slot_update();
  EXPECT_EQ(t->m_table->rowCount(), 3);
  EXPECT_EQ(Cell(t, 0, 0), "15.03.2026 10:15:00");
  EXPECT_EQ(Cell(t, 2, 0), "15.03.2026 10:45:00");
}

TEST_F(LogData, SearchStepsThroughMatchesAndStartsOver) {
  CQFrame_Log_Data* t = Table(true);
  t->m_stacked->setChecked(true);
  t->slot_update();
  // Matches 21.5 in both "Temp" channels and 121 in "Leistung"; the dates and the running numbers
  // up to 13 do not contain it.
  t->m_search->setText("21");
  std::vector<QTableWidgetItem*> found;
  // One step more than there are matches, so that the fourth has to begin again.
  for (int i = 0; i < 4; ++i) {
    t->slot_find();
    found.push_back(t->m_table->currentItem());
  }
  QStringList texts;
  for (int i = 0; i < 3; ++i) texts << found[i]->text();
  // Sorted because the test fixes which cells are found, not in which order.
  texts.sort();
  EXPECT_EQ(texts, (QStringList{"121", "21.5", "21.5"})) << "in any column, any channel";
  EXPECT_EQ(found[3], found[0]) << "after the last match the first one again";
  // The table is filled anew, so the item pointers in found are not used after this.
  t->slot_update();
  t->slot_find();
  ASSERT_NE(t->m_table->currentItem(), nullptr) << "a rebuild forgets the old matches";
  EXPECT_TRUE(t->m_table->currentItem()->text().contains("21"));
}

TEST_F(LogData, CsvKeepsTheNamesCaseAndWritesEveryField) {
  // The suffix becomes lower case and a doubled one is reduced to one, while the name before it
  // keeps its capitals.
  EXPECT_EQ(CQFrame_Log_Data::CsvPath("/x/Export.CSV"), "/x/Export.csv");
  EXPECT_EQ(CQFrame_Log_Data::CsvPath("/x/daten"), "/x/daten.csv");
  EXPECT_EQ(CQFrame_Log_Data::CsvPath("/x/x.csv.csv"), "/x/x.csv");
  CQFrame_Log_Data* t = Table(false);
  // Date and time then take a column each, which is why the header below has four fields instead
  // of three.
  t->m_split_date->setChecked(true);
  t->slot_update();
  const QByteArray csv = Export(t, base_path("Export.CSV"));
  const QList<QByteArray> lines = csv.split('\n');
  EXPECT_EQ(lines[0], "Datum;Zeit;Datensatz;Temperatur;");
  EXPECT_EQ(lines[1], "15.03.2026;10:00:00;1;20.5;");
  // The last line also ends with a line break, and split() gives an empty part after it: 1 + 5 +
  // 1.
  EXPECT_EQ(lines.size(), 7) << "5 rows, a header and the end";
}

TEST_F(LogData, AnEmptyTableIsNotExported) {
  Page()->m_tab_widget->setCurrentIndex(1);
  // Channel 0 is the only one with a unit in tab 1, so hiding it leaves no column to build.
  Page()->m_checkbox_show[0]->setChecked(false);
  CQFrame_Log_Data* t = Table(false);
  t->slot_update();
  EXPECT_EQ(t->m_table->columnCount(), 0);
  // No answer for a file dialog is queued; the slot has to stop at its notice first.
  t->slot_csv_export();
  ASSERT_FALSE(m_prompt.asked().empty());
  EXPECT_EQ(m_prompt.asked().back().text, "Keine Daten vorhanden");
}

}  // namespace
