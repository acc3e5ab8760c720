/*
 * Combines a form row for the connection with a table of rooms that is filled and read back by
 * hand. AfterLoad copies the room entries from the record into the cells, and BeforeWrite copies
 * the cells back when the page is saved. A data point reaches a cell through the context menu and
 * a selection dialog, whose signal sets the text in the table's current row. Reset is the
 * exception to this path: it changes cells and record together.
 */
#include "sys_settings_fias.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "controls/control_common.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "sys_settings_table.h"
#include "settings_files.h"
#include "settings_main_services.h"

const char* const kSysSettingsFiasFile = SettingsFileName(SETTINGS_FILE_FIAS);

namespace {

// The spin box keeps the port between these limits, so InputsAccepted has only the address to
// check.
constexpr int kPortMin = 1;
constexpr int kPortMax = 65000;

// Protocol items; the index is m_protokol. Not translated.
const char* const kProtocols[] = {"Protel Hotelsoftware", "Reserve 1", "Reserve 2", "Reserve 3"};

#define TR(text) QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_FIAS", text)
#define FIAS(m) INI_AT(_fias_config, m)
const FormRow kRows[] = {
    FormUse(FIAS(m_enable), 0, 0, TR("Dienst aktivieren")),
    FormLine(FIAS(m_str_ip_addr), 0, 2, TR("IP Adresse Server: "))
        .Width(200)
        .Length(FIAS_TEXT_SIZE - 1),
    FormSpin(FIAS(m_port), 0, 4, TR("Port: "), kPortMin, kPortMax),
    FormChoice(FIAS(m_protokol), 0, 6, TR("Protokoll: ")).Items(kProtocols).Free(),
};
#undef FIAS
#undef TR

const SettingsFormPage kPage = {"CQFrame_Sys_Settings_FIAS", kRows,
                                RecordIo<&CConfig::m_fias_config, WriteFias>(),
                                kSysSettingsFiasFile, SettingsGrid(2, 9, 10, 8)};

}  // namespace

CQFrame_Sys_Settings_FIAS::CQFrame_Sys_Settings_FIAS(QWidget* parent)
    : CQFrame_Sys_Settings_Form(parent, kPage) {}

void CQFrame_Sys_Settings_FIAS::AfterBuild(QGridLayout* grid) {
  // The order of the members must be the order of the rows in kRows.
  m_form.Bind(m_enable, m_ip_addr, m_port, m_protokol);
  m_reset = new QPushButton(tr("Reset"), this);
  connect(m_reset, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_FIAS::slot_reset);
  grid->addWidget(m_reset, 0, 7);

  // The captions stand in the order of COL_NAME, COL_ROOM_NR and COL_UNIT, which address the same
  // columns everywhere else.
  m_table = NewMenuTable(this, FIAS_ROOM_COUNT, 3,
                         {tr("Bezeichnung"), tr("FIAS Raum Nr"), tr("EIB Gerät Belegt")});
  QStringList rows;
  for (int i = 1; i <= FIAS_ROOM_COUNT; ++i) rows << tr("Raum Nr.: %1").arg(i);
  m_table->setVerticalHeaderLabels(rows);
  connect(m_table, &QWidget::customContextMenuRequested, this,
          &CQFrame_Sys_Settings_FIAS::slot_tab_customContextMenuRequested);
  grid->addWidget(m_table, 1, 0, 9, 10);
  // The table is not part of kRows, so it has to be registered separately to follow the use
  // switch.
  m_form.FollowUse(m_table);

  m_menu = new QMenu(this);
  // The action carries its command number as data, so RunMenuAction does not depend on the
  // translated text.
  m_menu->addAction(tr("EIB Gerät Auswahl"))->setData(MENU_SELECT);
  m_menu->addAction(tr("EIB Gerät Löschen"))->setData(MENU_CLEAR);
  // One dialog is created with the page and reused. Its choice comes back through the signal, not
  // as a return value.
  m_select = new CDlg_Select_Eib_Unit(this);
  connect(m_select, &CDlg_Select_Eib_Unit::signal_selected, this,
          &CQFrame_Sys_Settings_FIAS::slot_fias_eib_unit_selected);
}

void CQFrame_Sys_Settings_FIAS::AfterLoad() {
  const _fias_config& cfg = g_config.m_fias_config;
  for (int i = 0; i < FIAS_ROOM_COUNT; ++i) {
    SetCellText(m_table, i, COL_NAME, QString::fromLatin1(cfg.Name[i]));
    SetCellText(m_table, i, COL_ROOM_NR, QString::fromLatin1(cfg.RoomNr[i]));
    SetCellText(m_table, i, COL_UNIT, QString::fromLatin1(cfg.EIB_Unit[i].Name));
  }
  ResizeToContents(m_table);
}

// The service connects to the server's address: a short form ("127.0.0")
// would reach another host.
bool CQFrame_Sys_Settings_FIAS::InputsAccepted() {
  const QString address = m_ip_addr->text();
  // With the service switched off, or with an empty address, the page can be saved without the
  // address being checked.
  if (!m_enable->isChecked() || address.isEmpty() || SettingsHostAddress(address)) return true;
  SettingsRefuseAddress(QStringLiteral("FIAS"), address);
  return false;
}

void CQFrame_Sys_Settings_FIAS::BeforeWrite() {
  _fias_config& cfg = g_config.m_fias_config;
  // Each limit is the size of the field less one, which leaves room for the terminating zero.
  for (int i = 0; i < FIAS_ROOM_COUNT; ++i) {
    PutLatin1Field(cfg.Name[i], sizeof(cfg.Name[i]), CellText(m_table, i, COL_NAME),
                   sizeof(cfg.Name[i]) - 1);
    PutLatin1Field(cfg.RoomNr[i], sizeof(cfg.RoomNr[i]), CellText(m_table, i, COL_ROOM_NR),
                   sizeof(cfg.RoomNr[i]) - 1);
    PutLatin1Field(cfg.EIB_Unit[i].Name, sizeof(cfg.EIB_Unit[i].Name),
                   CellText(m_table, i, COL_UNIT), sizeof(cfg.EIB_Unit[i].Name) - 1);
  }
}

// Does nothing unless the question is answered with yes. Each room then gets an empty name, its
// number in three digits and a unit name made from it: index 0 becomes "001" and "ROOM_001", index
// 63 becomes "064" and "ROOM_064". The record in memory changes at once, but no file is written
// here.
void CQFrame_Sys_Settings_FIAS::slot_reset() {
  if (AskYesNo(tr("Tabelle wirklich zurücksetzen?")) != QMessageBox::Yes) return;
  _fias_config& cfg = g_config.m_fias_config;
  for (int i = 0; i < FIAS_ROOM_COUNT; ++i) {
    const QString number = QString::asprintf("%03d", i + 1);
    const QString unit = QString::asprintf("ROOM_%03d", i + 1);
    SetCellText(m_table, i, COL_NAME, QString());
    SetCellText(m_table, i, COL_ROOM_NR, number);
    SetCellText(m_table, i, COL_UNIT, unit);
    // A zero in the first byte is enough to empty the name, because AfterLoad reads the field as a
    // zero-terminated string.
    cfg.Name[i][0] = '\0';
    PutLatin1Field(cfg.RoomNr[i], sizeof(cfg.RoomNr[i]), number, sizeof(cfg.RoomNr[i]) - 1);
    PutLatin1Field(cfg.EIB_Unit[i].Name, sizeof(cfg.EIB_Unit[i].Name), unit,
                   sizeof(cfg.EIB_Unit[i].Name) - 1);
  }
  ResizeToContents(m_table);
  m_form.UpdateEnabled();
}

// The position passed in is not used: the menu acts on the table's current row, and without a
// current item it does not open.
void CQFrame_Sys_Settings_FIAS::slot_tab_customContextMenuRequested(const QPoint&) {
  if (m_table->currentItem() != nullptr) RunMenuAction(RunMenuAtCursor(m_menu));
}

// Checks the current item again because the method is public and can be called without the menu. A
// number other than the two commands has no effect.
void CQFrame_Sys_Settings_FIAS::RunMenuAction(int data) {
  if (m_table->currentItem() == nullptr) return;
  if (data == MENU_SELECT) m_select->show_dialog();
  if (data == MENU_CLEAR) SetCurrentRowText(m_table, COL_UNIT, QString());
}

// The name goes to the row that is current when the signal arrives. It stays in the cell until
// BeforeWrite stores it.
void CQFrame_Sys_Settings_FIAS::slot_fias_eib_unit_selected(const QString name) {
  SetCurrentRowText(m_table, COL_UNIT, name);
}
