// Reloading the unit table from the book and saving it back to the
// data-point file, the daemon and the book.
#include <QHeaderView>
#include <QStringList>
#include <QStyle>
#include <algorithm>
#include <cstring>
#include <map>

#include "config.h"
#include "controls/control_common.h"
#include "shell/base/link_port.h"
#include "dlg_select_eib_unit_table.h"
#include "shell/base/eis_type_text.h"
#include "eis_codec.h"
#include "msg_ids.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "visu/group_address_text.h"

namespace {

// Above this many data points reload and save show the progress dialog.
constexpr int kProgressFrom = 100;
// Rows between two moves of the progress bar.
constexpr int kReloadStep = 50;
constexpr int kSaveStep = 100;
// Columns set to a fixed width after each reload.
const int kNarrowColumns[] = {
    CDlg_Select_Eib_Unit_Table::COL_READ,     CDlg_Select_Eib_Unit_Table::COL_WRITE,
    CDlg_Select_Eib_Unit_Table::COL_LISTEN_1, CDlg_Select_Eib_Unit_Table::COL_LISTEN_2,
    CDlg_Select_Eib_Unit_Table::COL_LISTEN_3, CDlg_Select_Eib_Unit_Table::COL_LISTEN_4,
};
constexpr int kNarrowWidth = 80;

}  // namespace

bool CDlg_Select_Eib_Unit_Table::parse_address(const QString& text, uint8_t addr[3]) {
  if (eib_addr_from_string(text, addr)) return true;
  addr[0] = addr[1] = addr[2] = 0;
  return false;
}

void CDlg_Select_Eib_Unit_Table::reload_units() {
  m_busy = true;
  // The rows are refilled: found and copied cells are gone.
  m_find_items.clear();
  m_copy_items.clear();
  m_renames.clear();
  const std::vector<_eib_unit> units = g_config.EibUnits().Snapshot();
  const int n = static_cast<int>(units.size());
  if (n > kProgressFrom) ProgressShow(0, n, tr("Aktualisiere Geräteliste..."), QString());

  const std::string dir = g_config.GetConfigDir();
  m_ini_names.Read(dir, NAMES_FILE);
  m_ini_units.Read(dir, UNITS_FILE);
  m_units_file.take();

  m_table->clearContents();
  m_table->setRowCount(n);
  m_sorting = false;
  m_table->setSortingEnabled(false);
  m_table->setContentsMargins(2, 2, 2, 2);

  int counter = 0;
  for (int i = 0; i < n; ++i) {
    const _eib_unit& unit = units[static_cast<size_t>(i)];
    m_table->set_cell_text(i, COL_NAME, QString::fromLatin1(unit.Name));
    m_table->set_cell_text(i, COL_READ, unit.Read ? yes() : no());
    m_table->set_cell_text(i, COL_WRITE, eib_addr_to_string(unit.Addr_Write));
    for (int k = 0; k < EIB_UNIT_LISTEN_COUNT; ++k) {
      m_table->set_cell_text(i, COL_LISTEN_1 + k, eib_addr_to_string(unit.Addr_Listen[k]));
    }
    slot_set_eis_typ(i, unit.Eis_Typ);
    m_busy = true;
    m_table->set_cell_text(i, COL_SCENE, unit.SceneSelection ? yes() : no());
    uint8_t value[EIS_DATA_SIZE];
    std::copy(unit.Value, unit.Value + EIS_DATA_SIZE, value);
    m_table->set_cell_text(
        i, COL_VALUE, QStringLiteral("%1").arg(DecodeEisValue(unit.Eis_Typ, value), 0, 'f', 2));
    if (++counter > kReloadStep - 1) {
      ProgressSetValue(i);
      counter = 0;
    }
  }

  set_select_mode(m_select_mode);
  m_table->resizeColumnsToContents();
  m_table->resizeRowsToContents();
  // An address column is wider where the table's font needs it for the
  // widest address.
  const uint8_t widest[3] = {255, 255, 255};
  const int margin = 2 * (m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 1;
  const int address_width =
      m_table->fontMetrics().horizontalAdvance(eib_addr_to_string(widest)) + margin;
  for (int column : kNarrowColumns) {
    const bool address = column != COL_READ;
    m_table->setColumnWidth(column, address ? std::max(kNarrowWidth, address_width) : kNarrowWidth);
  }
  build_group_tree();
  m_loaded_form = saved_form();
  m_names_file.take();
  m_loaded_names = m_ini_names.Text();
  m_loaded_book = book_form(units);
  m_busy = false;
  ProgressHide();
}

QByteArray CDlg_Select_Eib_Unit_Table::book_form(const std::vector<_eib_unit>& units) {
  QByteArray form;
  for (const _eib_unit& unit : units) {
    form.append(unit.Name, static_cast<int>(strnlen(unit.Name, sizeof(unit.Name))));
    form.append('\0');
    form.append(reinterpret_cast<const char*>(unit.Addr_Write), sizeof(unit.Addr_Write));
    form.append(reinterpret_cast<const char*>(unit.Addr_Listen), sizeof(unit.Addr_Listen));
    form.append(static_cast<char>(unit.Read));
    form.append(static_cast<char>(unit.Eis_Typ));
    form.append(static_cast<char>(unit.SceneSelection));
  }
  return form;
}

void CDlg_Select_Eib_Unit_Table::follow_book() {
  if (!m_select_mode || m_busy) return;
  if (book_form(g_config.EibUnits().Snapshot()) != m_loaded_book) reload_units();
}

QString CDlg_Select_Eib_Unit_Table::saved_form() {
  QString form;
  for (int row = 0; row < m_table->rowCount(); ++row) {
    for (int column = COL_NAME; column < COL_VALUE; ++column)
      form += QLatin1Char('\n') + m_table->cell_text(row, column);
  }
  return form;
}

CEditorSave::Outcome CDlg_Select_Eib_Unit_Table::save_names() {
  take_names_given_elsewhere();
  CEditorSave save(m_names_file);
  if (m_ini_names.Write() == 0) return CEditorSave::Outcome::NotSent;
  LinkSendFile(NAMES_FILE);
  took_names_save(save.outcome());
  return save.outcome();
}

void CDlg_Select_Eib_Unit_Table::took_names_save(CEditorSave::Outcome outcome) {
  if (outcome == CEditorSave::Outcome::Kept) return;
  if (outcome == CEditorSave::Outcome::Merged)
    m_ini_names.Read(g_config.GetConfigDir(), NAMES_FILE);
  m_loaded_names = m_ini_names.Text();
}

bool CDlg_Select_Eib_Unit_Table::ask_save_before_leaving() { return LeaveEditor(m_edits); }

bool CDlg_Select_Eib_Unit_Table::take_arriving_file(const char* file) const {
  return TakeArrivingFile(m_edits, file);
}

bool CDlg_Select_Eib_Unit_Table::has_unsaved_edits() {
  return !m_renames.empty() || saved_form() != m_loaded_form ||
         m_ini_names.Text() != m_loaded_names;
}

bool CDlg_Select_Eib_Unit_Table::save_units() {
  // Names the daemon cannot tell apart or cannot hold are refused before
  // anything is written.
  QStringList faults;
  std::map<QByteArray, int> first_row;
  for (int row = 0; row < m_table->rowCount(); ++row) {
    const QByteArray name = m_table->cell_text(row, COL_NAME).toLatin1();
    if (name.isEmpty()) continue;
    if (name.size() > EIB_UNIT_NAME_SIZE - 1) {
      faults << tr("Zeile %1: Name zu lang").arg(row + 1);
    }
    const auto found = first_row.emplace(name, row);
    if (!found.second) {
      faults << tr("Zeile %1: Name wie Zeile %2").arg(row + 1).arg(found.first->second + 1);
    }
  }
  // An address cell that holds no address is never saved as 0/0/0.
  faults << address_faults();
  if (!faults.isEmpty()) {
    ShowInfoBox(tr("Nicht gespeichert:") + QStringLiteral("\n") + faults.join(QStringLiteral("\n")),
                0);
    return false;
  }

  const int n = static_cast<int>(g_config.EibUnits().Count());
  if (n > kProgressFrom) ProgressShow(0, n, tr("Speichere Geräteliste..."), QString());
  m_ini_units.Clear();
  int counter = 0;
  for (int row = 0; row < m_table->rowCount(); ++row) {
    if (++counter > kSaveStep - 1) {
      ProgressSetValue(row);
      counter = 0;
    }
    _eib_unit unit;
    unit.set_name(m_table->cell_text(row, COL_NAME).toLatin1().constData());
    if (unit.Name[0] == '\0') continue;
    parse_address(m_table->cell_text(row, COL_WRITE), unit.Addr_Write);
    for (int k = 0; k < EIB_UNIT_LISTEN_COUNT; ++k) {
      parse_address(m_table->cell_text(row, COL_LISTEN_1 + k), unit.Addr_Listen[k]);
    }
    unit.Read = m_table->cell_text(row, COL_READ) == yes() ? 1 : 0;
    unit.Eis_Typ = static_cast<uint8_t>(slot_get_eis_typ(row));
    unit.SceneSelection = static_cast<uint8_t>(slot_get_scene_typ(row));
    g_config.WriteEibUnit(unit, m_ini_units);
  }

  // A file that cannot be written (or was never loaded, so it has no path)
  // stops the save: the daemon must not be told to load what is not there.
  const auto not_written = [this] {
    ProgressHide();
    ShowInfoBox(tr("Geräteliste konnte nicht gespeichert werden"), 0);
    return false;
  };
  // The rows go over the data-point file as it is now, data point by data
  // point (CEditorSave): another panel's save of other data points stays.
  // Merged here, before anything reads the file or follows a rename: when
  // the installer keeps both copies of a data point both changed, the file
  // stays the other panel's, nothing is sent and the edits stay on screen,
  // unsaved.
  CEditorSave units_save(m_units_file);
  if (m_ini_units.GetPath().empty() || m_ini_names.GetPath().empty() || m_ini_units.Write() == 0)
    return not_written();
  if (!units_save.merge()) {
    // The rows just put are no file's: the object writes nothing on its own.
    m_ini_units.Open(g_config.BaseDir, g_config.PathConfig, UNITS_FILE);
    ProgressHide();
    return false;
  }
  // The names go over another panel's names (save_names).
  take_names_given_elsewhere();
  CEditorSave names_save(m_names_file);
  if (m_ini_names.Write() == 0) return not_written();

  g_config.ReadEibUnits();
  // Renamed data points: every file that names them follows and travels
  // ahead of the data-point files (a panel that saves its open logic sheet
  // when new data points arrive then saves the renamed one), all before
  // the daemon is told to reload.
  QStringList renamed_files;
  for (const PendingRename& rename : m_renames) {
    for (const QString& file : rename_unit_references(rename.old_name, rename.new_name)) {
      if (!renamed_files.contains(file)) renamed_files << file;
    }
  }
  m_renames.clear();
  for (const QString& file : renamed_files) LinkSendFile(file.toLatin1().constData());
  LinkSendFile(UNITS_FILE);
  LinkSendFile(NAMES_FILE);
  took_names_save(names_save.outcome());
  LinkSend(MSG_RELOAD);
  // The editors of the renamed files here take them as another panel's
  // save: they show the new names, and their next save goes over them.
  for (const QString& file : renamed_files) LinkAnnounceFile(file.toLatin1().constData());
  ProgressHide();
  if (units_save.outcome() == CEditorSave::Outcome::Merged) {
    // The file holds another panel's data points too: the table shows it.
    reload_units();
  } else {
    build_group_tree();
    m_loaded_form = saved_form();
  }
  emit signal_eib_saved();
  return true;
}
