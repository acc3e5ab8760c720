// Row operations of the data-point table in edit mode: new, copy, paste,
// rename (carried into the pages and every other file with the save) and delete,
// with the name rule shared by typed and imported names.
#include <QItemSelectionModel>
#include <algorithm>
#include <cstring>
#include <set>

#include "bus_address_notice.h"
#include "config.h"
#include "controls/control_common.h"
#include "dlg_select_eib_unit_table.h"
#include "shell/base/keyboard.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "shell/base/unsaved_edits.h"
#include "shell/base/panel_globals.h"
#include "shell/base/prompt.h"
#include "unit_name_notice.h"
#include "visu/group_address_text.h"
#include "visu/visu_page_services.h"
#include "visu/qframe_eib_control.h"
#include "visu/qframe_eib_control_container.h"

namespace {

// The name advanced by one: the trailing digits, else the first digits
// inside, keep their width ("Licht09" -> "Licht10", "Raum2_Licht" ->
// "Raum3_Licht"); a name without digits gets "1".
QString NextName(const QString& name) {
  if (name.isEmpty()) return name;
  int end = name.size();
  int start = -1;
  if (name[end - 1].isDigit()) {
    start = end;
    while (start > 0 && name[start - 1].isDigit()) --start;
  } else {
    for (int i = 0; i < name.size(); ++i) {
      if (name[i].isDigit()) {
        start = i;
        end = i;
        while (end < name.size() && name[end].isDigit()) ++end;
        break;
      }
    }
  }
  if (start < 0) return name + QStringLiteral("1");
  const QString digits = name.mid(start, end - start);
  const qulonglong next = digits.toULongLong() + 1;
  return name.left(start) + QStringLiteral("%1").arg(next, digits.size(), 10, QLatin1Char('0')) +
         name.mid(end);
}

// The write address after addr: the sub group counts up into the middle
// group; the main group never changes.
void NextAddress(uint8_t addr[3]) {
  if (addr[2] == 255) {
    addr[2] = 0;
    addr[1] = static_cast<uint8_t>(addr[1] + 1);
  } else {
    ++addr[2];
  }
}

uint32_t AddressKey(const uint8_t addr[3]) {
  return static_cast<uint32_t>(addr[0]) << 16 | static_cast<uint32_t>(addr[1]) << 8 | addr[2];
}

// The first address after addr that is not in used and not 0/0/0 (no
// address), counting as NextAddress does; the plain next address when the
// main group has none left.
void NextFreeAddress(uint8_t addr[3], const std::set<uint32_t>& used) {
  uint8_t probe[3] = {addr[0], addr[1], addr[2]};
  constexpr int kAddressesOfAMainGroup = 256 * 256;
  for (int i = 0; i < kAddressesOfAMainGroup; ++i) {
    NextAddress(probe);
    if (AddressKey(probe) != 0 && used.count(AddressKey(probe)) == 0) {
      std::copy(probe, probe + 3, addr);
      return;
    }
  }
  NextAddress(addr);
}

}  // namespace

QString CDlg_Select_Eib_Unit_Table::normalize_unit_name(const QString& text) {
  struct Replacement {
    const char* from;
    const char* to;
  };
  static const Replacement kRules[] = {
      {" ", "_"},  {"=", "_"}, {"-", "_"},  {":", "_"},  {"ö", "oe"}, {"Ö", "Oe"}, {"ü", "ue"},
      {"Ü", "Ue"}, {"&", "_"}, {"\\", "_"}, {"ä", "ae"}, {"Ä", "ae"}, {"ß", "ss"},
  };
  QString name = text;
  for (const Replacement& rule : kRules) {
    name.replace(QString::fromUtf8(rule.from), QString::fromUtf8(rule.to));
  }
  return name;
}

bool CDlg_Select_Eib_Unit_Table::unit_name_storable(const QString& name) {
  return !name.isEmpty() && TextStorable(name, EIB_UNIT_NAME_SIZE - 1);
}

int CDlg_Select_Eib_Unit_Table::find_unit_row(const QString& name) {
  for (int row = 0; row < m_table->rowCount(); ++row) {
    const QTableWidgetItem* cell = m_table->item(row, COL_NAME);
    if (cell != nullptr && cell->text() == name) return row;
  }
  return -1;
}

std::set<uint32_t> CDlg_Select_Eib_Unit_Table::used_addresses(int except_row) {
  std::vector<int> columns{COL_WRITE};
  for (int k = 0; k < EIB_UNIT_LISTEN_COUNT; ++k) columns.push_back(COL_LISTEN_1 + k);
  std::set<uint32_t> used;
  for (int row = 0; row < m_table->rowCount(); ++row) {
    if (row == except_row) continue;
    for (int column : columns) {
      uint8_t addr[3];
      if (parse_address(m_table->cell_text(row, column), addr)) used.insert(AddressKey(addr));
    }
  }
  return used;
}

void CDlg_Select_Eib_Unit_Table::slot_set_new(int row) {
  QString name = row >= 0 ? NextName(m_table->cell_text(row, COL_NAME)) : QString();
  if (!PromptGetText(this, tr("Neues EIB Gerät"), tr("Name"), name) || name.isEmpty()) return;
  const QString typed = name;
  name = normalize_unit_name(name);
  if (find_unit_row(name) >= 0) {
    ShowInfoBox(tr("Gerät bereits vorhanden"), 60);
    return;
  }
  if (!unit_name_storable(name)) {
    ShowInfoBox(tr("Ungültiger Name: %1").arg(name), 60);
    return;
  }
  ShowUnitNameNotice(typed, name);

  m_busy = true;
  m_sorting = false;
  m_table->setSortingEnabled(false);
  const int target = m_table->rowCount();
  m_table->set_cell_text(target, COL_NAME, name);
  const uint8_t none[3] = {0, 0, 0};
  if (row < 0) {
    m_table->set_cell_text(target, COL_SCENE, no());
    m_table->set_cell_text(target, COL_VALUE, QStringLiteral("0.0"));
    slot_set_eis_typ(target, 1);
    m_busy = true;
    m_table->set_cell_text(target, COL_READ, no());
    m_table->set_cell_text(target, COL_WRITE, eib_addr_to_string(none));
    for (int k = 0; k < EIB_UNIT_LISTEN_COUNT; ++k) {
      m_table->set_cell_text(target, COL_LISTEN_1 + k, eib_addr_to_string(none));
    }
  } else {
    for (int column : {COL_READ, COL_SCENE, COL_WRITE, COL_EIS}) {
      m_table->set_cell_text(target, column, m_table->cell_text(row, column));
    }
    for (int k = 0; k < EIB_UNIT_LISTEN_COUNT; ++k) {
      m_table->set_cell_text(target, COL_LISTEN_1 + k, eib_addr_to_string(none));
    }
    m_table->set_cell_text(target, COL_VALUE, m_table->cell_text(row, COL_VALUE));
    // The next address that no other data point writes or listens to; a
    // text that is no address is copied as it stands and stays marked.
    uint8_t addr[3];
    if (parse_address(m_table->cell_text(row, COL_WRITE), addr)) {
      NextFreeAddress(addr, used_addresses(target));
      m_table->set_cell_text(target, COL_WRITE, eib_addr_to_string(addr));
    }
    check_address_cell(target, COL_WRITE);
  }
  m_table->set_cell_background(target, COL_NAME, Qt::lightGray);
  m_table->setCurrentCell(target, COL_NAME);
  set_select_mode(m_select_mode);
  m_busy = false;
}

void CDlg_Select_Eib_Unit_Table::slot_set_copy(int) {
  m_copy_items.clear();
  for (QTableWidgetItem* cell : m_table->selectedItems()) {
    m_copy_items.append(
        QPersistentModelIndex(m_table->model()->index(cell->row(), cell->column())));
  }
}

void CDlg_Select_Eib_Unit_Table::slot_set_paste(int) {
  m_sorting = false;
  m_table->setSortingEnabled(false);
  // Cells of rows removed since the copy are no longer there to paste.
  QList<QPersistentModelIndex> cells;
  for (const QPersistentModelIndex& index : m_copy_items) {
    if (index.isValid()) cells.append(index);
  }
  if (!cells.isEmpty()) {
    const int r0 = m_table->currentRow();
    const int c0 = m_table->currentColumn();
    const int first_row = cells[0].row();
    const int first_column = cells[0].column();
    // Pasted addresses that cannot reach the bus are told in one notice.
    QStringList off_bus;
    m_off_bus_batch = &off_bus;
    int model_row = -1;
    for (const QPersistentModelIndex& index : cells) {
      if (index.column() == COL_NAME) {
        model_row = index.row();
        break;
      }
      QTableWidgetItem* source = m_table->item(index.row(), index.column());
      QTableWidgetItem* target =
          m_table->item(r0 + index.row() - first_row, c0 + index.column() - first_column);
      if (source == nullptr || target == nullptr) continue;
      target->setText(source->text());
      tell_off_bus_cell(target->row(), target->column());
    }
    m_off_bus_batch = nullptr;
    ShowOffBusNotice(off_bus);
    if (model_row >= 0) {
      slot_set_new(model_row);
      return;
    }
  }
  set_select_mode(m_select_mode);
}

void CDlg_Select_Eib_Unit_Table::slot_set_rename(int row) {
  if (row < 0) return;
  const QString old_name = current_unit_name();
  if (old_name.isEmpty()) return;
  QString name;
  QString typed;
  for (;;) {
    name = old_name;
    if (!PromptGetText(this, tr("Name"), tr("Bitte Namen angeben"), name) || name.isEmpty()) return;
    typed = name;
    name = normalize_unit_name(name);
    if (find_unit_row(name) >= 0) {
      ShowInfoBox(tr("Gerät bereits vorhanden, bitte anderen Namen angeben"), 60);
      continue;
    }
    if (!unit_name_storable(name)) {
      ShowInfoBox(tr("Ungültiger Name: %1").arg(name), 60);
      continue;
    }
    break;
  }
  ShowUnitNameNotice(typed, name);
  m_table->set_cell_text(row, COL_NAME, name);
  m_sorting = false;
  m_table->setSortingEnabled(false);
  // Pages, time programs and the other files follow with the save, so that
  // a rename left unsaved changes nothing.
  m_renames.append(PendingRename{old_name.toLatin1(), name.toLatin1()});
}

QStringList CDlg_Select_Eib_Unit_Table::rename_unit_references(const QByteArray& old_name,
                                                               const QByteArray& new_name) {
  ShowBusy(true, this, QStringLiteral("Rename"));
  QStringList written;
  bool timers = false;
  for (const std::string& file :
       g_config.RenameDataPoint(old_name.toStdString(), new_name.toStdString())) {
    written << QString::fromLatin1(file.c_str());
    if (file == TIMERS_FILE_NAME) timers = true;
    // A renamed settings file is taken as another panel's save of it: its
    // records are read again unless an editor holds unsaved edits in them,
    // which stay; that editor's save goes over the renamed file.
    const SettingsFileId id = FindSettingsFile(file.c_str());
    if (id != SETTINGS_FILE_COUNT && kSettingsFileRows[id].panel_reload == PanelReload::Read)
      ReadArrivingSettingsFile(id);
  }
  // The loaded page controls, every data point of each (pages not loaded
  // read the renamed files).
  for (int page = 0; page < VisuUserPageCount(); ++page) {
    CQFrame_Eib_Control_Container* container = FindPageWidget(page);
    if (container == nullptr) continue;
    for (CQFrame_Eib_Control* control : container->m_controls) {
      _eib_control& record = control->m_eib_control;
      for (int slot = 0; slot < CONTROL_UNITS; ++slot) {
        if (old_name != record.Eib_Unit_Name[slot]) continue;
        PutLatin1Field(record.Eib_Unit_Name[slot], sizeof(record.Eib_Unit_Name[slot]),
                       QString::fromLatin1(new_name), sizeof(record.Eib_Unit_Name[slot]) - 1);
        g_config.FindEibUnit(record.Eib_Unit_Name[slot], record.EibUnit[slot]);
      }
    }
  }
  if (timers) {
    for (int n = 0; n < TIMER_COUNT; ++n) g_config.ReadTimer(n, g_timers[n]);
  }
  ShowBusy(false, this, QString());
  return written;
}

void CDlg_Select_Eib_Unit_Table::slot_set_delete(int) {
  ShowBusy(true, this, QStringLiteral("Deleting"));
  const QList<QTableWidgetItem*> selected = m_table->selectedItems();
  if (selected.size() > 1 && m_sorting) {
    m_sorting = false;
    m_table->setSortingEnabled(false);
  }
  if (!selected.isEmpty()) {
    const int first_row = selected[0]->row();
    const int first_column = selected[0]->column();
    if (first_column == COL_NAME) {
      std::set<int> rows;
      for (QTableWidgetItem* cell : selected) rows.insert(cell->row());
      // From the bottom up, so that the rows still to go keep their numbers.
      for (auto it = rows.rbegin(); it != rows.rend(); ++it) m_table->removeRow(*it);
    } else {
      for (QTableWidgetItem* cell : selected) {
        const int column = cell->column();
        if (column == COL_WRITE || (column >= COL_LISTEN_1 && column <= COL_LISTEN_4)) {
          cell->setText(QStringLiteral("0/0/0"));
        }
      }
    }
    const int row = first_row < m_table->rowCount() ? first_row : m_table->rowCount() - 1;
    m_table->setCurrentCell(row, first_column);
  }
  ShowBusy(false, this, QString());
}
