/*
 * Builds a table of logged records from the page's channels, lets the user search and sort it, and
 * writes it out as separated text. An update gathers the shown channels, sizes the table for all
 * their points, then fills it either with one channel below the other or with one block of columns
 * per channel, leaving out records beyond the scope's time range. Header titles and cells come
 * from separate methods that read the same checkboxes, so both must follow one column order.
 * Search and export work on the finished table only, so changed column options show in them after
 * the next update.
 */
#include "log_data.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTextStream>

#include "log_page.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "visu/control_info.h"

namespace {

constexpr int kMaxAskedRows = 32000;
constexpr int kProgressEvery = 500;
constexpr int kMargin = 2;
const char kButtonStyle[] = "background: lightgray; ";

QPushButton* Button(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setStyleSheet(kButtonStyle);
  return button;
}

QGridLayout* FrameGrid(QFrame* frame) {
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  return grid;
}

}  // namespace

CQFrame_Log_Data::CQFrame_Log_Data(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint) {
  setStyleSheet(
      "QFrame, QLabel{ border: 1px solid black; border-style: outset; border-radius: 3px; "
      "text-align: center;}; ");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(kMargin, kMargin, kMargin, kMargin);

  auto* top = new QFrame(this);
  QGridLayout* top_grid = FrameGrid(top);
  auto* update = Button(tr("Aktualisieren"), top);
  // The empty first column takes all spare width, which pushes the button to the right edge.
  top_grid->setColumnStretch(0, 1);
  top_grid->addWidget(update, 0, 10);
  grid->addWidget(top, 0, 0, 1, 10);

  m_table = new QTableWidget(0, 0, this);
  m_table->setSortingEnabled(false);
  grid->addWidget(m_table, 1, 0, 9, 10);

  auto* bottom = new QFrame(this);
  QGridLayout* bottom_grid = FrameGrid(bottom);
  m_addresses = new QCheckBox(tr("Quell- Zieladresse exportieren"), bottom);
  bottom_grid->addWidget(m_addresses, 0, 0, 1, 3);
  m_split_date = new QCheckBox(tr("Datum Zeit in getrennten Spalten"), bottom);
  bottom_grid->addWidget(m_split_date, 0, 3, 1, 2);
  m_stacked = new QCheckBox(tr("Alle Adressen untereinander"), bottom);
  bottom_grid->addWidget(m_stacked, 1, 0, 1, 3);
  m_sorting = new QCheckBox(tr("Sortierung Einschalten"), bottom);
  bottom_grid->addWidget(m_sorting, 1, 3, 1, 2);
  bottom_grid->addWidget(new QLabel(tr("Trennzeichen"), bottom), 2, 0, 1, 3);
  m_separator = new QComboBox(bottom);
  // The order matters: slot_csv_export takes index 1 as the tab and everything else as the
  // semicolon.
  m_separator->addItems({tr("Semikolon"), tr("Tabulator")});
  bottom_grid->addWidget(m_separator, 2, 3, 1, 2);
  bottom_grid->addWidget(new QLabel(tr("Suchen"), bottom), 3, 0);
  m_search = new QLineEdit(bottom);
  bottom_grid->addWidget(m_search, 3, 1);
  auto* find = Button(tr("Suchen (weitersuchen)"), bottom);
  bottom_grid->addWidget(find, 3, 2);
  auto* save = Button(tr("Speichern"), bottom);
  bottom_grid->addWidget(save, 3, 3);
  auto* close = Button(tr("Beenden"), bottom);
  bottom_grid->addWidget(close, 3, 4);
  grid->addWidget(bottom, 10, 0, 1, 10);

  connect(update, &QAbstractButton::clicked, this, &CQFrame_Log_Data::slot_update);
  connect(find, &QAbstractButton::clicked, this, &CQFrame_Log_Data::slot_find);
  connect(save, &QAbstractButton::clicked, this, &CQFrame_Log_Data::slot_csv_export);
  // Closing only hides the dialog, so the table, the options and the search position are still
  // there when it is shown again.
  connect(close, &QAbstractButton::clicked, this, &QWidget::hide);
  connect(m_sorting, &QAbstractButton::clicked, this, &CQFrame_Log_Data::slot_sort_on);
}

// slot_update and slot_csv_export hide the dialog and show it again, so this placement also runs
// after each of them and a position the user dragged it to is lost.
void CQFrame_Log_Data::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
  }
}

// Switching on sorts at once by the header's current sort column; switching off leaves the rows in
// the order they have then.
void CQFrame_Log_Data::slot_sort_on() { m_table->setSortingEnabled(m_sorting->isChecked()); }

// Gives the channels that get rows or columns. A negative m_tab stands for all configured tabs,
// otherwise just that one tab is read; both ways the index stays below LOG_WINDOW_COUNT. Without a
// page the list is empty, and the update ends with an empty table.
std::vector<CQFrame_Log_Data::Channel> CQFrame_Log_Data::CountedChannels() const {
  std::vector<Channel> channels;
  if (m_page == nullptr) return channels;
  const int max_tabs = qBound(0, g_config.m_logging_config.MaxTabs, LOG_WINDOW_COUNT);
  const int first = m_tab < 0 ? 0 : m_tab;
  const int last = m_tab < 0 ? max_tabs - 1 : qMin(m_tab, LOG_WINDOW_COUNT - 1);
  for (int t = first; t <= last; ++t) {
    for (int c = 0; c < LOG_CHANNEL_COUNT; ++c) {
      // Hidden channels and those without points are dropped here, so they take up no block of
      // columns.
      if (!m_page->m_show[t][c] || m_page->m_points[t][c].empty()) continue;
      channels.push_back(
          {t, Latin1Field(g_config.m_logging_config.channels[t][c].Caption, LOG_TEXT_SIZE),
           m_page->m_points[t][c]});
    }
  }
  return channels;
}

// The titles of one block, in the order in which SetRecordRow puts its cells; a column added or
// moved here must change there too. With split date and addresses on, a block has 2 + 2 + 1 + 1 =
// 6 columns side by side, or 7 when stacked, where name and value replace the caption column.
QStringList CQFrame_Log_Data::BlockTitles(const QString& caption) const {
  QStringList titles;
  if (m_split_date->isChecked()) {
    titles << tr("Datum") << tr("Zeit");
  } else {
    titles << tr("Datum/Zeit");
  }
  if (m_addresses->isChecked()) titles << tr("Quelladresse") << tr("Zieladresse");
  titles << tr("Datensatz");
  if (m_stacked->isChecked()) {
    titles << tr("Name") << tr("Wert");
  } else {
    titles << caption;
  }
  return titles;
}

// The caption changes only the text of a title, never their number, so an empty one will do for
// counting.
int CQFrame_Log_Data::BlockWidth() const { return static_cast<int>(BlockTitles(QString()).size()); }

// Both ends belong to the range: with 100 to 200, records at 100 and at 200 stay. A bound of 0 on
// either side switches the filter off.
bool CQFrame_Log_Data::InRange(const _log_record& record) const {
  if (m_range_from == 0 || m_range_to == 0) return true;
  const uint32_t t = static_cast<uint32_t>(record.time);
  return m_range_from <= t && t <= m_range_to;
}

void CQFrame_Log_Data::SetRecordRow(int row, int column, const _log_record& record,
                                    const QString& caption) {
  // Each call moves column on by one, so the order of the put calls below is the column order.
  auto put = [&](const QString& text) {
    m_table->setItem(row, column++, new QTableWidgetItem(text));
  };
  // The same unsigned conversion as in InRange, so the time shown is the one that was filtered by.
  const QDateTime time = QDateTime::fromSecsSinceEpoch(static_cast<uint32_t>(record.time));
  if (m_split_date->isChecked()) {
    put(time.toString(QStringLiteral("dd.MM.yyyy")));
    put(time.toString(QStringLiteral("hh:mm:ss")));
  } else {
    put(time.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
  }
  if (m_addresses->isChecked()) {
    put(QStringLiteral("%1.%2.%3").arg(record.src[0]).arg(record.src[1]).arg(record.src[2]));
    put(QStringLiteral("%1/%2/%3").arg(record.dest[0]).arg(record.dest[1]).arg(record.dest[2]));
  }
  put(QString::number(row + 1));
  if (m_stacked->isChecked()) put(caption);
  put(QStringLiteral("%1").arg(record.value));
}

// The caller owns counter, which runs on across channels. It climbs from 0 to 501 in 501 calls,
// and the next call refreshes the display and resets it, so one call in 502 pays for the event
// processing.
void CQFrame_Log_Data::FillProgress(int& counter, int row) {
  if (counter > kProgressEvery) {
    ProgressSetValue(row);
    ProgressSetText1(QStringLiteral("Record %1").arg(row));
    QCoreApplication::processEvents();
    counter = 0;
  } else {
    ++counter;
  }
}

// The progress display makes way for the question. After a yes it returns at the row reached and
// the dialog is hidden again; after a no the caller cuts the table and slot_update shows the
// dialog.
bool CQFrame_Log_Data::AskGoOn(int total) {
  ProgressHide();
  if (AskYesNo(tr("Mehr als 32.000 Datensätze, Weiter?")) != QMessageBox::Yes) return false;
  ProgressShow(kMaxAskedRows, total, QStringLiteral("Update Data"), QString());
  hide();
  return true;
}

void CQFrame_Log_Data::FillStacked(const std::vector<Channel>& channels, int total) {
  int row = 0;
  int counter = 0;
  // Lets the question come up once per build at most.
  bool armed = true;
  for (const Channel& ch : channels) {
    ProgressSetText2(QStringLiteral("%1-%2").arg(CQFrame_Log::TabName(ch.tab), ch.caption));
    for (const _log_record& record : ch.points) {
      if (!InRange(record)) continue;
      SetRecordRow(row, 0, record, ch.caption);
      // A cancel ends the whole build with the rows filled so far.
      if (ProgressIsCancelled()) {
        // The current row is filled but not yet counted in row: a cancel at index 7 keeps 8 rows.
        m_table->setRowCount(row + 1);
        return;
      }
      FillProgress(counter, row);
      ++row;
      if (row == kMaxAskedRows && armed) {
        armed = false;
        if (!AskGoOn(total)) {
          m_table->setRowCount(row);
          return;
        }
      }
    }
  }
  // The table was sized before the range filter, so skipped records leave blank rows at the end
  // that are cut off here.
  if (row < total) m_table->setRowCount(row);
}

void CQFrame_Log_Data::FillSideBySide(const std::vector<Channel>& channels, int total) {
  // The most rows filled by any channel so far; row itself starts again at 0 for each channel.
  int used = 0;
  int counter = 0;
  int column = 0;
  bool armed = true;
  const int width = BlockWidth();
  for (const Channel& ch : channels) {
    ProgressSetText2(QStringLiteral("%1-%2").arg(CQFrame_Log::TabName(ch.tab), ch.caption));
    int row = 0;
    for (const _log_record& record : ch.points) {
      if (!InRange(record)) continue;
      SetRecordRow(row, column, record, ch.caption);
      if (ProgressIsCancelled()) {
        // An earlier, longer channel must not lose rows: with 40 rows used and a cancel at index 9
        // of the next channel, max(40, 10) keeps 40.
        m_table->setRowCount(qMax(used, row + 1));
        return;
      }
      FillProgress(counter, row);
      ++row;
      used = qMax(used, row);
      if (row == kMaxAskedRows && armed) {
        armed = false;
        if (!AskGoOn(total)) {
          m_table->setRowCount(used);
          return;
        }
      }
    }
    // Moves on even when no record of the channel was in range, because its titles already occupy
    // these columns.
    column += width;
  }
  m_table->setRowCount(used);
}

void CQFrame_Log_Data::slot_update() {
  ProgressShow(5, 10, QStringLiteral("Update Data"), QString());
  hide();
  m_table->clear();
  m_table->setRowCount(0);
  m_table->setColumnCount(0);
  // setChecked does not emit clicked, so slot_sort_on does not run and sorting has to be turned
  // off separately. With sorting on, setItem could move a row while its other cells are still
  // being filled.
  m_sorting->setChecked(false);
  m_table->setSortingEnabled(false);
  m_header_labels.clear();
  // The items of an earlier search go with the old table.
  m_found.clear();
  // Forgetting the text makes slot_find search the new table even when the same words are still
  // entered.
  m_last_search.clear();
  m_next_match = 0;
  m_range_from = 0;
  m_range_to = 0;
  if (m_page != nullptr) {
    m_range_from = static_cast<uint32_t>(m_page->m_scope->m_time_from);
    m_range_to = static_cast<uint32_t>(m_page->m_scope->m_time_to);
  }

  const std::vector<Channel> channels = CountedChannels();
  const bool stacked = m_stacked->isChecked();
  int total = 0;
  for (const Channel& ch : channels) {
    const int size = static_cast<int>(ch.points.size());
    // An upper limit, as the range is not applied yet. Channels of 100 and 40 points need 140 rows
    // stacked, but 100 side by side.
    total = stacked ? total + size : qMax(total, size);
  }
  for (const Channel& ch : channels) {
    m_header_labels << BlockTitles(ch.caption);
    // Stacked channels share one set of columns, so the first block of titles serves them all.
    if (stacked) break;
  }
  m_table->setColumnCount(m_header_labels.size());
  // The rows and columns must exist before the fill, since setItem does not enlarge the table.
  m_table->setRowCount(total);
  m_table->setHorizontalHeaderLabels(m_header_labels);
  ProgressShow(0, total, QStringLiteral("Update Data"), QString());
  if (stacked) {
    FillStacked(channels, total);
  } else {
    FillSideBySide(channels, total);
  }
  ProgressHide();
  show();
}

// A new text searches the whole table once; the same text again steps through the kept matches.
// With 3 matches, the clicks select 0, 1, 2 and then 0 again.
void CQFrame_Log_Data::slot_find() {
  const QString text = m_search->text();
  if (text != m_last_search) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_last_search = text;
    m_found = m_table->findItems(text, Qt::MatchContains | Qt::MatchWrap);
    m_next_match = 0;
    QApplication::restoreOverrideCursor();
  }
  if (m_next_match >= m_found.size()) m_next_match = 0;
  if (m_found.isEmpty()) {
    m_next_match = 1;
    return;
  }
  m_table->setCurrentItem(m_found.at(m_next_match));
  ++m_next_match;
}

QString CQFrame_Log_Data::CsvPath(const QString& chosen) {
  QString path = chosen;
  // Removed regardless of case before it is added, so both "a" and "a.CSV" become "a.csv".
  path.remove(QStringLiteral(".csv"), Qt::CaseInsensitive);
  return path + QStringLiteral(".csv");
}

void CQFrame_Log_Data::slot_csv_export() {
  if (m_table->rowCount() == 0) {
    ShowInfoBox(tr("Keine Daten vorhanden"), 60);
    return;
  }
  QString chosen;
  if (!PromptSaveFile(this, tr("Dateiname für Ausgabe"), CQFrame_Log::ConfigPath(""),
                      QStringLiteral("CSV Files (*.csv)"), chosen)) {
    return;
  }
  const QString path = CsvPath(chosen);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    // Cuts the four characters of ".csv" that CsvPath appended.
    ShowInfoBox(tr("Fehler beim Öffnen der Datei") + ":\n" + path.left(path.size() - 4), 60);
    return;
  }
  const int rows = m_table->rowCount();
  ProgressShow(0, rows, QStringLiteral("Exporting Data"), QString());
  hide();
  const QString separator =
      m_separator->currentIndex() == 1 ? QStringLiteral("\t") : QStringLiteral(";");
  QTextStream out(&file);
  for (const QString& label : m_header_labels) out << label << separator;
  out << "\n";
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < m_table->columnCount(); ++col) {
      const QTableWidgetItem* item = m_table->item(row, col);
      // Cells below the end of a shorter channel have no item; writing an empty field keeps the
      // later columns in place.
      out << (item ? item->text() : QString()) << separator;
    }
    out << "\n";
    ProgressSetValue(row);
    // A cancel keeps the file with the rows written so far.
    if (ProgressIsCancelled()) break;
  }
  // The stream buffers its text, which has to reach the file before it is closed.
  out.flush();
  file.close();
  ProgressHide();
  show();
}
