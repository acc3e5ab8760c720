// CQFrame_Log_Data: the record table of the data-logger page, a non-modal
// dialog. "Aktualisieren" lists the points of the page's shown channels
// (of the current tab or of all tabs) within the chart's shown range, side
// by side (one column block per channel) or one below the other; the user
// can search the cells, sort by a column and write the table to a CSV file.
//
// The table is built from copies of the page's point lists, so records
// that arrive while it is filled (pending events run every 502 rows) do not
// change what is being listed.
//
// GUI thread only. The options panel creates it at its first CSV export and
// keeps it.
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>
#include <cstdint>

#include "log_record.h"

class CQFrame_Log;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;

class CQFrame_Log_Data : public QDialog {
  Q_OBJECT

 public:
  explicit CQFrame_Log_Data(QWidget* parent);

  // The export path of a chosen CSV name: every ".csv" (any letter case)
  // removed, then ".csv" appended; the name's own case is kept.
  static QString CsvPath(const QString& chosen);

  QTableWidget* m_table;
  QStringList m_header_labels;
  QLineEdit* m_search;
  QCheckBox* m_addresses;
  QCheckBox* m_split_date;
  QCheckBox* m_stacked;
  QCheckBox* m_sorting;
  QComboBox* m_separator;
  QList<QTableWidgetItem*> m_found;
  QString m_last_search;
  int m_next_match = 0;
  int m_tab = -1;
  CQFrame_Log* m_page = nullptr;

 public slots:
  void slot_sort_on();
  void slot_update();
  void slot_find();
  void slot_csv_export();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // One counted channel with records: its tab, caption and a copy of its points.
  struct Channel {
    int tab;
    QString caption;
    std::vector<_log_record> points;
  };
  std::vector<Channel> CountedChannels() const;
  // Titles of one column block.
  QStringList BlockTitles(const QString& caption) const;
  int BlockWidth() const;
  // Writes one point into row from column; the running number is row + 1.
  void SetRecordRow(int row, int column, const _log_record& record, const QString& caption);
  bool InRange(const _log_record& record) const;
  // Shows the 32 000-row question; false on No.
  bool AskGoOn(int total);
  void FillStacked(const std::vector<Channel>& channels, int total);
  void FillSideBySide(const std::vector<Channel>& channels, int total);
  // The progress step every 502 rows.
  void FillProgress(int& counter, int row);

  uint32_t m_range_from = 0;
  uint32_t m_range_to = 0;
};
