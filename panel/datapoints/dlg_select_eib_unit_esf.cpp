// ESF group-address lists: the export of the data-point list, and the
// import through the import table, row by row, by selection or whole.
// Line format: "main.middle.addr<TAB>name<TAB>type<TAB>priority<TAB>
// listen 1<TAB>...", after a first line that is not read.
#include <QCheckBox>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <set>

#include "bus_address_notice.h"
#include "config.h"
#include "shell/base/eis_type_text.h"
#include "shell/base/link_port.h"
#include "dlg_select_eib_unit_table.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "shell/base/prompt.h"
#include "visu/group_address_text.h"

namespace {

// Internal groups (main or middle group above this) survive "delete bus
// addresses" of the full import.
constexpr int kLastBusGroup = 15;

// Field 1 of a line, as its parts.
struct GroupField {
  QString main;
  QString middle;
  QString address;
};

// Field 1 split at ".": the first piece names the main group, the last is
// the address, the pieces between name the middle group (a group name with
// a "." in it keeps its dot instead of shifting the address).
GroupField SplitGroupField(const QString& field) {
  const QStringList pieces = field.split(QLatin1Char('.'), Qt::SkipEmptyParts);
  GroupField out;
  if (pieces.size() < 2) return out;
  out.main = pieces.first();
  out.address = pieces.last();
  out.middle = pieces.mid(1, pieces.size() - 2).join(QLatin1Char('.'));
  return out;
}

// "%1/%2/%3" without blanks.
QString PlainAddress(const uint8_t addr[3]) {
  return QStringLiteral("%1/%2/%3").arg(addr[0]).arg(addr[1]).arg(addr[2]);
}

// The type text the export writes for an EIS type.
QString EsfTypeText(int type) {
  // Bytes named in the text, by type 2 .. 15.
  static const int kBytes[EIS_TYPE_MAX + 1] = {0, 0, 1, 3, 3, 2, 1, 1, 1, 4, 2, 4, 4, 1, 1, 14};
  if (type <= EIS_SWITCH || type > EIS_TYPE_MAX) return QStringLiteral("EIS 1 'Switching' (1 Bit)");
  return QStringLiteral("EIS %1 Uncertain (%2 Byte)").arg(type).arg(kBytes[type]);
}

// The EIS type of an imported type text: the first pattern it contains.
int EsfTypeOfText(const QString& text) {
  const QString key = text.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
  for (int type = EIS_TYPE_MAX; type >= EIS_SWITCH; --type) {
    if (key.contains(QStringLiteral("eis_%1").arg(type))) return type;
  }
  struct Pattern {
    const char* text;
    int type;
  };
  static const Pattern kPatterns[] = {{"4_bit", 2},  {"1_byte", 6},   {"2_byte", 5},
                                      {"3_byte", 3}, {"14_byte", 15}, {"4_byte", 11}};
  for (const Pattern& pattern : kPatterns) {
    if (key.contains(QLatin1String(pattern.text))) return pattern.type;
  }
  return 1;
}

}  // namespace

void CDlg_Select_Eib_Unit_Table::export_esf() {
  export_book(QStringLiteral("ESF Files (*.esf)"), QStringLiteral(".esf"),
              QString::fromLocal8Bit(g_config.PathConfig),
              [this](QTextStream& out, const _eib_unit& unit) {
                out << main_group_name(unit.Addr_Write[0]) << '.'
                    << middle_group_name(unit.Addr_Write[0], unit.Addr_Write[1]) << '.'
                    << PlainAddress(unit.Addr_Write) << '\t' << QString::fromLatin1(unit.Name)
                    << '\t' << EsfTypeText(unit.Eis_Typ) << '\t' << "Low" << '\t';
                for (int k = 0; k < EIB_UNIT_LISTEN_COUNT; ++k) {
                  out << PlainAddress(unit.Addr_Listen[k]) << '\t';
                }
              });
}

void CDlg_Select_Eib_Unit_Table::read_esf_file() {
  QFile file;
  if (!open_import_file(QStringLiteral("ESF Files (*.esf)"), file)) return;
  m_frame_import->show();
  read_esf_bytes(file.readAll());
  file.close();
  m_table_import->resizeColumnsToContents();
  m_table_import->resizeRowsToContents();
}

void CDlg_Select_Eib_Unit_Table::read_esf_bytes(const QByteArray& bytes) {
  QString text = read_import_text(bytes);
  QTextStream in(&text, QIODevice::ReadOnly);
  in.readLine();  // the configuration name, not used
  QStringList lines;
  while (!in.atEnd()) {
    QString line = in.readLine();
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
      continue;
    lines << line;
  }

  m_table_import->setRowCount(0);
  m_table_import->setRowCount(lines.size());
  m_table_import->setContentsMargins(2, 2, 2, 2);
  m_table_import->setSortingEnabled(false);
  for (int row = 0; row < lines.size(); ++row) {
    const QStringList fields = lines[row].split(QLatin1Char('\t'), Qt::SkipEmptyParts);
    if (fields.size() < 4) continue;
    const GroupField group = SplitGroupField(fields[0]);
    if (!group.address.isEmpty()) {
      m_table_import->set_cell_text(row, IMP_MAIN, group.main);
      if (!group.middle.isEmpty()) m_table_import->set_cell_text(row, IMP_MIDDLE, group.middle);
      m_table_import->set_cell_text(row, IMP_WRITE, group.address);
    }
    m_table_import->set_cell_text(row, IMP_NAME, fields[1]);
    m_table_import->set_cell_text(row, IMP_EIS, fields[2]);
    // Every listen-address field after the priority, each also split at
    // blanks and "_"; the first four addresses count.
    QStringList listen;
    for (int f = 4; f < fields.size(); ++f) {
      listen << QString(fields[f])
                    .replace(QLatin1Char(' '), QLatin1Char('_'))
                    .split(QLatin1Char('_'), Qt::SkipEmptyParts);
    }
    for (int k = 0; k < EIB_UNIT_LISTEN_COUNT && k < listen.size(); ++k) {
      m_table_import->set_cell_text(row, IMP_LISTEN_1 + k, listen[k]);
    }
  }
  m_table_import->set_all_read_only(true);
}

QString CDlg_Select_Eib_Unit_Table::import_text(int row, int column) const {
  const QTableWidgetItem* cell = m_table_import->item(row, column);
  return cell != nullptr ? cell->text() : QString();
}

int CDlg_Select_Eib_Unit_Table::import_esf_row(int row, bool ask) {
  const QString main_name = import_text(row, IMP_MAIN);
  if (main_name.isEmpty()) return -1;
  struct BusyGuard {
    bool& busy;
    explicit BusyGuard(bool& flag) : busy(flag) { busy = true; }
    ~BusyGuard() { busy = false; }
  } guard(m_busy);

  const QString middle_name = import_text(row, IMP_MIDDLE);
  QString name = import_text(row, IMP_NAME).replace(QStringLiteral("__"), QStringLiteral("_"));
  // A row whose address is no address is not imported.
  uint8_t addr[3];
  if (!parse_address(import_text(row, IMP_WRITE).simplified(), addr)) return -1;
  QString addr_text = eib_addr_to_string(addr);
  // The data point as an export of this list names it, before the address
  // is appended: a re-import finds it there.
  QString plain = name;
  while (plain.startsWith(QLatin1Char('_'))) plain.remove(0, 1);
  if (m_check_append_addr->isChecked()) {
    addr_text.remove(QLatin1Char(' '));
    name += QStringLiteral("_") + addr_text;
  }
  while (name.startsWith(QLatin1Char('_'))) name.remove(0, 1);
  if (name.isEmpty()) return -1;
  name = normalize_unit_name(name);
  if (ask) {
    if (!PromptGetText(this, QStringLiteral("Name"), tr("Bitte Namen angeben"), name) ||
        name.isEmpty()) {
      return 0;
    }
    name = normalize_unit_name(name);
  }
  if (!unit_name_storable(name)) return -1;

  int target = find_unit_row(name);
  if (target < 0 && !ask && m_check_append_addr->isChecked()) {
    // The same data point under its exported name and address.
    for (const QString& candidate : {plain, normalize_unit_name(plain)}) {
      const int same = candidate.isEmpty() ? -1 : find_unit_row(candidate);
      if (same < 0) continue;
      uint8_t existing[3];
      if (!parse_address(m_table->cell_text(same, COL_WRITE), existing)) continue;
      if (!std::equal(existing, existing + 3, addr)) continue;
      target = same;
      name = candidate;
      break;
    }
  }
  const bool added = target < 0;
  if (added) target = m_table->rowCount();

  set_group_names(addr[0], addr[1], main_name, middle_name);
  m_table->set_cell_text(target, COL_NAME, name);
  if (added) m_table->set_cell_text(target, COL_SCENE, no());
  m_table->set_cell_text(target, COL_READ, no());
  m_table->set_cell_text(target, COL_WRITE, addr_text);
  if (added) {
    for (int k = 0; k < EIB_UNIT_LISTEN_COUNT; ++k) {
      const QString listen = import_text(row, IMP_LISTEN_1 + k);
      m_table->set_cell_text(target, COL_LISTEN_1 + k,
                             listen.isEmpty() ? QStringLiteral("0/0/0") : listen);
    }
    slot_set_eis_typ(target, EsfTypeOfText(import_text(row, IMP_EIS)));
    m_busy = true;
  }
  for (int column = COL_NAME; column <= COL_EIS; ++column) {
    m_table->set_cell_background(target, column, Qt::lightGray);
  }
  tell_off_bus_row(target);
  return added ? 1 : -2;
}

void CDlg_Select_Eib_Unit_Table::import_esf_rows(const QList<int>& rows) {
  ProgressShow(0, m_table_import->rowCount(), tr("Importiere Geräte..."), QString());
  const ImportCounts counts = import_esf_row_list(rows);
  ProgressHide();
  build_group_tree();
  ShowInfoBox(WithOffBusNotice(tr("Geräteimport:\n\nIgnoriert:\t\t\t%1\nVorhandene "
                                  "übersprungen/aktualisiert:\t%2\nGesamt importiert:\t\t%3")
                                   .arg(counts.ignored)
                                   .arg(counts.existing)
                                   .arg(counts.imported),
                               counts.off_bus),
              60);
  set_select_mode(m_select_mode);
}

CDlg_Select_Eib_Unit_Table::ImportCounts CDlg_Select_Eib_Unit_Table::import_esf_row_list(
    const QList<int>& rows) {
  m_sorting = false;
  m_table->setSortingEnabled(false);
  ImportCounts counts;
  // The rows whose addresses cannot reach the bus are named in the summary.
  m_off_bus_batch = &counts.off_bus;
  for (int row : rows) {
    ProgressStep();
    const int result = import_esf_row(row, m_check_ask_name->isChecked());
    if (result == 0) break;
    if (result == -1) ++counts.ignored;
    if (result == -2) ++counts.existing;
    if (result == 1) ++counts.imported;
  }
  m_off_bus_batch = nullptr;
  return counts;
}

void CDlg_Select_Eib_Unit_Table::slot_import_sel() {
  m_sorting = false;
  m_table->setSortingEnabled(false);
  const QList<QTableWidgetItem*> selected = m_table_import->selectedItems();
  if (selected.isEmpty()) {
    ShowInfoBox(tr("Keine Elemente markiert"), 60);
    return;
  }
  QList<int> rows;
  std::set<int> seen;
  for (QTableWidgetItem* cell : selected) {
    if (seen.insert(cell->row()).second) rows << cell->row();
  }
  import_esf_rows(rows);
}

void CDlg_Select_Eib_Unit_Table::slot_import_all() {
  if (AskYesNo(tr("Busadressen vor dem Import löschen? Interne Adresse (HG/MG > 15) bleiben "
                  "erhalten.")) == QMessageBox::Yes) {
    ShowBusy(true, this, QStringLiteral("Deleting"));
    delete_bus_rows();
    ShowBusy(false, this, QString());
  }
  QList<int> rows;
  for (int row = 0; row < m_table_import->rowCount(); ++row) rows << row;
  import_esf_rows(rows);
}

void CDlg_Select_Eib_Unit_Table::delete_bus_rows() {
  for (int row = m_table->rowCount() - 1; row >= 0; --row) {
    // A row whose address is no address is not taken for a bus address.
    uint8_t addr[3];
    if (!parse_address(m_table->cell_text(row, COL_WRITE).simplified(), addr)) continue;
    if (addr[0] <= kLastBusGroup && addr[1] <= kLastBusGroup) m_table->removeRow(row);
  }
}

void CDlg_Select_Eib_Unit_Table::slot_tab_import_cellDoubleClicked(int row, int) {
  m_sorting = false;
  m_table->setSortingEnabled(false);
  import_esf_row(row, true);
  save_names();
  build_group_tree();
}
