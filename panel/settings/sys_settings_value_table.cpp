/*
 * Keeps a two-column table in step with an array of units, matched purely by row number. A derived
 * page calls CreateTable first, since the other methods use m_table without a test, then LoadTable
 * and StoreTable to move the names in and out. Between those, the context menu either clears the
 * name in the current row or opens the chooser, whose answer arrives later by signal and ends in
 * SelectUnit.
 */
#include "sys_settings_value_table.h"

#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>

#include "controls/control_common.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "eib_unit.h"
#include "sys_settings_table.h"

QStringList SettingsRowNameList(const char* row_names) {
  // Without this test a null text would give a list of one empty name, as splitting an empty
  // string does, and blank the first row.
  if (row_names == nullptr) return QStringList();
  const QStringList german = QString::fromUtf8(row_names).split(QLatin1Char('\n'));
  const QStringList shown =
      CQFrame_Sys_Settings_Value_Table::tr(row_names).split(QLatin1Char('\n'));
  // A name's position decides its row. If three German names came back as two lines, the names
  // would sit beside the wrong values, so the German list is used.
  return shown.size() == german.size() ? shown : german;
}

CQFrame_Sys_Settings_Value_Table::CQFrame_Sys_Settings_Value_Table(QWidget* parent,
                                                                   const SettingsFormPage& page,
                                                                   const char* row_names)
    : CQFrame_Sys_Settings_Form(parent, page), m_row_names(row_names) {}

void CQFrame_Sys_Settings_Value_Table::CreateTable(int rows, const QString& first_header,
                                                   bool fit) {
  m_table = NewMenuTable(this, rows, 2, {first_header, tr("EIB Gerät")});
  connect(m_table, &QWidget::customContextMenuRequested, this,
          &CQFrame_Sys_Settings_Value_Table::slot_tab_customContextMenuRequested);
  m_select = new CDlg_Select_Eib_Unit(this);
  // fit is captured by value because the signal comes long after CreateTable has returned.
  connect(m_select, &CDlg_Select_Eib_Unit::signal_selected, this,
          [this, fit](const QString& name) { SelectUnit(name, fit); });
  m_menu = new QMenu(this);
  m_menu->addAction(tr("EIB Gerät Auswahl"))->setData(MENU_SELECT);
  m_menu->addAction(tr("EIB Gerät Löschen"))->setData(MENU_CLEAR);
}

void CQFrame_Sys_Settings_Value_Table::SetColumnReadOnly(int column, bool read_only) {
  SetColumnEditable(m_table, column, !read_only);
}

void CQFrame_Sys_Settings_Value_Table::FitTable() { ResizeToContents(m_table); }

void CQFrame_Sys_Settings_Value_Table::slot_reset_protokoll() {
  if (!IsCreated()) return;
  const int rows = m_table->rowCount();
  const QStringList names = SettingsRowNameList(m_row_names);
  for (int i = 0; i < names.size() && i < rows; ++i) {
    // The table owns the new item and deletes the one it replaces. New items are editable by
    // default, so the column has to be locked again after the loop.
    m_table->setItem(i, 0, new QTableWidgetItem(names.at(i)));
  }
  SetColumnReadOnly(0, true);
  FitTable();
}

void CQFrame_Sys_Settings_Value_Table::LoadTable(const _eib_unit* units, int count) {
  m_table->clearContents();
  m_table->setRowCount(count);
  for (int r = 1; r <= count; ++r) {
    m_table->setVerticalHeaderItem(r - 1, new QTableWidgetItem(QString(" %1 ").arg(r)));
    m_table->setItem(r - 1, 0, new QTableWidgetItem(QStringLiteral("Name")));
    m_table->setItem(r - 1, 1, new QTableWidgetItem(QString::fromLatin1(units[r - 1].Name)));
  }
  // Locks the placeholders too, because slot_reset_protokoll returns early while the page is not
  // yet created.
  SetColumnReadOnly(0, true);
  slot_reset_protokoll();
}

void CQFrame_Sys_Settings_Value_Table::StoreTable(_eib_unit* units, int count) const {
  for (int i = 0; i < count; ++i) {
    // Emptied first, so a unit whose row or cell does not exist ends up without a name instead of
    // keeping its old one.
    units[i].Name[0] = '\0';
    const QTableWidgetItem* item = i < m_table->rowCount() ? m_table->item(i, 1) : nullptr;
    if (item == nullptr) continue;
    PutLatin1Field(units[i].Name, sizeof(units[i].Name), item->text(), sizeof(units[i].Name) - 1);
  }
}

void CQFrame_Sys_Settings_Value_Table::slot_tab_customContextMenuRequested(const QPoint&) {
  const int chosen = RunMenuAtCursor(m_menu);
  // A negative result means no choice and has to be caught before the cast, which would turn it
  // into a large number.
  if (chosen >= 0) RunMenuAction(static_cast<unsigned>(chosen));
}

void CQFrame_Sys_Settings_Value_Table::RunMenuAction(unsigned data) {
  const int row = m_table->currentRow();
  if (row < 0 || m_table->currentColumn() < 0) return;
  if (data == MENU_SELECT) {
    m_select->show_dialog();
  } else if (data == MENU_CLEAR) {
    SetCellText(m_table, row, 1, QString());
  }
}

void CQFrame_Sys_Settings_Value_Table::SelectUnit(const QString& name, bool fit) {
  // The row is read when the answer arrives, so the name goes to the row current then, whichever
  // of its two cells is selected.
  const int row = m_table->currentRow();
  if (row < 0 || m_table->currentColumn() < 0) return;
  SetCellText(m_table, row, 1, name);
  if (fit) FitTable();
}
