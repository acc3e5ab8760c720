// CSV import and export of the data-point list: tab-separated, a header
// line of eleven field names, one line per data point with eleven fields,
// each followed by a tab. Exports are 8-bit (Latin-1), as the names of the
// data-point file; imports take UTF-8 as well.
#include <QFile>
#include <QTextCodec>
#include <QTextStream>

#include "bus_address_notice.h"
#include "config.h"
#include "dlg_select_eib_unit_table.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "shell/base/prompt.h"
#include "visu/group_address_text.h"

namespace {

const char* const kCsvHeader[] = {"Hauptgruppe", "Mittelgruppe", "Name",   "Adresse",
                                  "Mith_1",      "Mith_2",       "Mith_3", "Mith_4",
                                  "Lesen",       "EIS Typ",      "Szene"};
constexpr int kCsvFields = 11;
enum CsvField {
  CSV_MAIN,
  CSV_MIDDLE,
  CSV_NAME,
  CSV_WRITE,
  CSV_LISTEN_1 = 4,
  CSV_READ = 8,
  CSV_EIS,
  CSV_SCENE
};
// Records between two moves of the progress bar of an export.
constexpr int kExportStep = 50;

uint FieldNumber(const QString& text) {
  bool ok = false;
  const uint value = text.trimmed().toUInt(&ok);
  return ok ? value : 0;
}

}  // namespace

QString CDlg_Select_Eib_Unit_Table::config_dir_text() {
  return QString::fromLocal8Bit(g_config.GetConfigDir().c_str());
}

bool CDlg_Select_Eib_Unit_Table::choose_export_file(const QString& filter, const QString& suffix,
                                                    QString& path) {
  if (!PromptSaveFile(this, tr("Bitte Datei auswählen"), config_dir_text(), filter, path, true)) {
    return false;
  }
  // The path keeps its letter case; the suffix is added only when missing.
  if (!path.contains(suffix, Qt::CaseInsensitive)) path += suffix;
  return true;
}

bool CDlg_Select_Eib_Unit_Table::open_data_file(QFile& file, QIODevice::OpenMode mode) {
  if (file.open(mode | QIODevice::Text)) return true;
  ShowInfoBox(tr("Fehler beim Öffnen der Datei") + QStringLiteral(":\n") + file.fileName(), 60);
  return false;
}

void CDlg_Select_Eib_Unit_Table::export_book(
    const QString& filter, const QString& suffix, const QString& first_line,
    const std::function<void(QTextStream&, const _eib_unit&)>& write_unit) {
  QString path;
  if (!choose_export_file(filter, suffix, path)) return;
  QFile file(path);
  if (!open_data_file(file, QIODevice::WriteOnly | QIODevice::Truncate)) return;
  ProgressShow(0, m_table->rowCount(), tr("Exportiere Geräteliste..."), QString());
  QTextStream out(&file);
  out.setCodec(FILE_CODEC);
  out << first_line << '\n';
  int counter = 0;
  int number = 0;
  for (const _eib_unit& unit : g_config.EibUnits().Snapshot()) {
    write_unit(out, unit);
    out << '\n';
    if (++counter > kExportStep - 1) {
      ProgressSetValue(number);
      counter = 0;
    }
    ++number;
  }
  out.flush();
  file.close();
  ProgressHide();
}

bool CDlg_Select_Eib_Unit_Table::open_import_file(const QString& filter, QFile& file) {
  QString path;
  if (!PromptOpenFile(this, tr("Bitte Datei auswählen"), config_dir_text(), filter, path)) {
    return false;
  }
  file.setFileName(path);
  return open_data_file(file, QIODevice::ReadOnly);
}

QString CDlg_Select_Eib_Unit_Table::read_import_text(QByteArray bytes) {
  static const char kUtf8Mark[] = "\xef\xbb\xbf";
  if (bytes.startsWith(kUtf8Mark)) bytes.remove(0, 3);
  // A file that decodes as UTF-8 without a single invalid sequence is
  // UTF-8; 8-bit texts with umlauts practically never do.
  QTextCodec::ConverterState state;
  const QString utf8 =
      QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
  if (state.invalidChars == 0 && state.remainingChars == 0) return utf8;
  return QTextCodec::codecForName(IMPORT_FALLBACK_CODEC)->toUnicode(bytes);
}

void CDlg_Select_Eib_Unit_Table::export_csv() {
  QStringList header;
  for (const char* word : kCsvHeader) header << QString::fromLatin1(word) + QLatin1Char('\t');
  export_book(QStringLiteral("CSV Files (*.csv)"), QStringLiteral(".csv"), header.join(QString()),
              [this](QTextStream& out, const _eib_unit& unit) {
                out << main_group_name(unit.Addr_Write[0]) << '\t'
                    << middle_group_name(unit.Addr_Write[0], unit.Addr_Write[1]) << '\t'
                    << QString::fromLatin1(unit.Name) << '\t' << eib_addr_to_string(unit.Addr_Write)
                    << '\t';
                for (int k = 0; k < EIB_UNIT_LISTEN_COUNT; ++k) {
                  out << eib_addr_to_string(unit.Addr_Listen[k]) << '\t';
                }
                out << static_cast<int>(unit.Read) << '\t' << static_cast<int>(unit.Eis_Typ) << '\t'
                    << static_cast<int>(unit.SceneSelection) << '\t';
              });
}

void CDlg_Select_Eib_Unit_Table::import_csv() {
  QFile file;
  if (!open_import_file(QStringLiteral("CSV Files (*.csv)"), file)) return;
  ProgressShow(0, m_table->rowCount(), tr("Importiere Geräte..."), QString());
  const ImportCounts counts = import_csv_bytes(file.readAll());
  file.close();
  ProgressHide();
  ShowInfoBox(WithOffBusNotice(tr("Geräteimport:\n\nIgnoriert:\t\t\t%1\nVorhandene "
                                  "übersprungen:\t%2\nGesamt importiert:\t\t%3")
                                   .arg(counts.ignored)
                                   .arg(counts.existing)
                                   .arg(counts.imported),
                               counts.off_bus),
              60);
}

CDlg_Select_Eib_Unit_Table::ImportCounts CDlg_Select_Eib_Unit_Table::import_csv_bytes(
    const QByteArray& bytes) {
  QString text = read_import_text(bytes);
  QTextStream in(&text, QIODevice::ReadOnly);
  in.readLine();  // the header, whatever it holds
  m_sorting = false;
  m_table->setSortingEnabled(false);
  ImportCounts counts;
  // The rows whose addresses cannot reach the bus are named in the summary.
  m_off_bus_batch = &counts.off_bus;
  while (!in.atEnd()) {
    ProgressStep();
    QString line = in.readLine();
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (fields.size() < kCsvFields) {
      ++counts.ignored;
      continue;
    }
    // Names are taken as the file has them (blanks and umlauts included), so
    // a list exported with its pages imports back under the names the pages
    // use; only a name the 8-bit data-point file cannot hold is not taken.
    // An empty name gives a row without a name, which a save leaves out.
    const QString name = fields[CSV_NAME];
    if (!name.isEmpty() && !unit_name_storable(name)) {
      ++counts.ignored;
      continue;
    }
    if (find_unit_row(name) >= 0) {
      ++counts.existing;
      continue;
    }
    ++counts.imported;
    uint8_t write[3];
    if (parse_address(fields[CSV_WRITE], write)) {
      set_group_names(write[0], write[1], fields[CSV_MAIN], fields[CSV_MIDDLE]);
    }
    const int row = m_table->rowCount();
    m_table->set_cell_text(row, COL_NAME, name);
    m_table->set_cell_text(row, COL_READ, FieldNumber(fields[CSV_READ]) != 0 ? yes() : no());
    // An address the file gives wrongly is shown as it stands, marked, and
    // stops the save until it is mended.
    m_table->set_cell_text(row, COL_WRITE, fields[CSV_WRITE]);
    check_address_cell(row, COL_WRITE);
    for (int k = 0; k < EIB_UNIT_LISTEN_COUNT; ++k) {
      m_table->set_cell_text(row, COL_LISTEN_1 + k, fields[CSV_LISTEN_1 + k]);
      check_address_cell(row, COL_LISTEN_1 + k);
    }
    slot_set_eis_typ(row, static_cast<int>(FieldNumber(fields[CSV_EIS])));
    m_table->set_cell_text(row, COL_SCENE, FieldNumber(fields[CSV_SCENE]) != 0 ? yes() : no());
    tell_off_bus_row(row);
  }
  m_off_bus_batch = nullptr;
  return counts;
}
