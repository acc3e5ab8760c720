/*
 * Fills a unit table from g_config, lets the user edit it by cell or context menu, and copies it
 * back on save. The base class builds the switch and serial line inputs from row tables, and this
 * code adds its own inputs, the table and the menu. Unit() is the bridge: each derived page
 * returns pointers into its own record, so loading, checking and storing are written once.
 * AfterLoad carries record to cells, InputsAccepted checks the cells, and BeforeWrite carries them
 * back, relying on that check having passed. Until then edits live in the table alone.
 */
#include "sys_settings_fieldbus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include "controls/control_common.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "settings_files.h"
#include "sys_settings_table.h"

// The header's extern declarations give these constants external linkage; a const at namespace
// scope would otherwise be private to this file. They stand above the pages that copy them because
// initialisers that run at start-up do so in source order.
const char* const kSysSettingsModbusFile = SettingsFileName(SETTINGS_FILE_MODBUS);
const char* const kSysSettingsDmxFile = SettingsFileName(SETTINGS_FILE_DMX);

namespace {

// Box choices; the index is what the file stores. Not translated.
const char* const kProtocols[] = {"RTU", "ASCII", "TCP"};
const char* const kModes[] = {"Master", "Slave"};
// The meter preset is translated; the reserves are not.
const char* const kPresets[] = {
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Fieldbus", "Zähler forlong DRT-301C-II"), "Reserve 1",
    "Reserve 2", "Reserve 3", "Reserve 4"};
// Since the position is what gets stored, 9600 is kept as 6 and not as its rate. Add new rates at
// the end only: one inserted earlier would shift the meaning of files already saved.
const char* const kBaudrates[] = {"110",   "300",   "600",    "1200",   "2400",
                                  "4800",  "9600",  "14400",  "19200",  "38400",
                                  "56000", "57600", "115200", "128000", "256000"};
const char* const kDatabits[] = {"7", "8"};
const char* const kStopbits[] = {"1", "2"};

// The menu finds an entry by its position in kFunctionCodes, FunctionLabel by its code. Entries
// may therefore move, but each code must stay unique, as the search stops at the first match.
struct FunctionCode {
  int code;
  const char* label;
  bool enabled;  // the write-multiple codes are shown but cannot be chosen
};
// The code of the write-multiple entries is their label's hex number, which
// is also how the table reads "15" and "16" back.
constexpr FunctionCode kFunctionCodes[] = {
    {1, QT_TR_NOOP("0x01-Read Coils (Bit)"), true},
    {2, QT_TR_NOOP("0x02-Read Discrete Inputs (Bit)"), true},
    {3, QT_TR_NOOP("0x03-Read Hold Register"), true},
    {4, QT_TR_NOOP("0x04-Read Input Register"), true},
    {5, QT_TR_NOOP("0x05-Write single Coil (Bit)"), true},
    {6, QT_TR_NOOP("0x06-Write single Register"), true},
    {0x15, QT_TR_NOOP("0x15-Write multiple Coils (Bit)"), false},
    {0x16, QT_TR_NOOP("0x16-Write multiple Register"), false},
};

// Before and after the page's own mode, address and take-over inputs.
#define TR(text) QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Fieldbus", text)
// The offsets are taken from _modbus_config, yet the DMX page uses the same rows. A field of these
// rows that lay elsewhere in _dmx_config would make that page read and write the wrong place.
#define BUS(m) INI_AT(_modbus_config, m)
const FormRow kTopRows[] = {
    FormUse(BUS(m_use_it), 0, 0, TR("Verwenden")),
    FormChoice(BUS(m_protokoll), 0, 2, TR("Protokoll:")).Items(kProtocols),
};
const FormRow kLineRows[] = {
    FormLine(BUS(m_comm_port), 1, 1, TR("Schnittstelle (z.B.\\\\.\\COM10)")).Width(130),
    FormChoice(BUS(m_baudrate), 1, 3, TR("Baudrate")).Items(kBaudrates),
    FormChoice(BUS(m_databit), 1, 5, TR("Datenbits")).Items(kDatabits),
    FormChoice(BUS(stopbit), 1, 7, TR("Stopbits")).Items(kStopbits),
    FormChoice(BUS(m_parity), 1, 9, TR("Parity")).TranslatedItems(kFormParities),
};
#undef BUS
#undef TR

// The two pages: record, file and places on the grid.
constexpr SettingsFormPage FieldbusPage(SettingsRecordIo io, const char* file) {
  return {"CQFrame_Sys_Settings_Fieldbus", FormRows(), io, file, SettingsGrid(2, 10, 11, 8)};
}
const SettingsFormPage kModbusPage =
    FieldbusPage(RecordIo<&CConfig::m_modbus_config, WriteModbus>(), kSysSettingsModbusFile);
const SettingsFormPage kDmxPage =
    FieldbusPage(RecordIo<&CConfig::m_dmx_config, WriteDmx>(), kSysSettingsDmxFile);

// The array arrives as a bare pointer, so the caller must pass a count no larger than its length.
// Texts are decoded as UTF-8 because kPresets holds an umlaut.
QComboBox* Choices(QWidget* parent, const char* const* items, int count) {
  auto* box = new QComboBox(parent);
  for (int i = 0; i < count; ++i) box->addItem(QString::fromUtf8(items[i]));
  return box;
}

// Works for both unit types because they share these member names; only the address member
// differs, so its pointer comes separately. The result points into the unit itself: whatever is
// written through it changes the record at once.
template <class U>
FieldbusUnitRef UnitOf(U& unit, int32_t* addr) {
  return {unit.m_name,         &unit.eib_name,      addr,
          &unit.register_addr, &unit.function_code, &unit.interval};
}

}  // namespace

// addr_header is kept as a pointer and translated only in AfterBuild, so it must outlive the page,
// as a string literal does.
CQFrame_Sys_Settings_Fieldbus::CQFrame_Sys_Settings_Fieldbus(QWidget* parent,
                                                             const SettingsFormPage& page,
                                                             const char* addr_header)
    : CQFrame_Sys_Settings_Form(parent, page), m_addr_header(addr_header) {}

// Code 3 gives "0x03-Read Hold Register"; code 0 has no entry and gives an empty string, for which
// AfterLoad writes no label.
QString CQFrame_Sys_Settings_Fieldbus::FunctionLabel(int code) {
  for (const FunctionCode& f : kFunctionCodes)
    if (f.code == code) return QString::fromLatin1(f.label);
  return QString();
}

// Qt's tab order follows the creation of the widgets, so the rest of grid row 0 is made between
// the two row tables. Mode, preset and button are not built by m_form and have to be handed to
// FollowUse one by one.
void CQFrame_Sys_Settings_Fieldbus::BuildInputs(QGridLayout* grid) {
  m_form.Build(this, grid, m_page.context, kTopRows);
  m_mode = Choices(this, kModes, 2);
  m_preset = Choices(this, kPresets, 5);
  m_preset->setItemText(0, tr(kPresets[0]));
  grid->addWidget(new QLabel(tr("Mode:"), this), 0, 3);
  grid->addWidget(m_mode, 0, 4);
  grid->addWidget(new QLabel(tr("Adressen:"), this), 0, 5);
  grid->addWidget(m_preset, 0, 6, 1, 2);
  m_button_reset = new QPushButton(tr("Übernehmen"), this);
  grid->addWidget(m_button_reset, 0, 8);
  // The list type is spelled out because the three pointers have different classes, from which the
  // compiler could not deduce a common one.
  for (QWidget* own : std::initializer_list<QWidget*>{m_mode, m_preset, m_button_reset})
    m_form.FollowUse(own);
  m_form.Build(this, grid, m_page.context, kLineRows);
}

void CQFrame_Sys_Settings_Fieldbus::AfterBuild(QGridLayout* grid) {
  // The arguments follow the rows of kTopRows and then kLineRows. Moving or adding a row there
  // needs the same change here.
  m_form.Bind(m_use_it, m_protokoll, m_comm_port, m_baudrate, m_databit, m_stopbit, m_parity);
  // The header texts stand in the order of the COL_ constants, by which all cells are addressed.
  m_table = NewMenuTable(this, FIELDBUS_UNIT_COUNT, kColumns,
                         {tr("Name"), tr("EIB Gerät"), tr(m_addr_header), tr("Register Adresse"),
                          tr("FC"), tr("Function Code"), tr("Interval")});
  grid->addWidget(m_table, 2, 0, 9, 10);

  m_menu = new QMenu(this);
  m_menu->addAction(tr("EIB Gerät Auswahl"))->setData(MENU_EIB_SELECT);
  m_menu->addAction(tr("EIB Gerät Löschen"))->setData(MENU_EIB_CLEAR);
  QMenu* codes = m_menu->addMenu(tr("Function Code"));
  for (int i = 0; i < static_cast<int>(sizeof(kFunctionCodes) / sizeof(kFunctionCodes[0])); ++i) {
    QAction* action = codes->addAction(tr(kFunctionCodes[i].label));
    // The action carries the position, not the code: "0x06" is entry 5 and gets 10 + 5 = 15, which
    // RunMenuAction turns back into entry 5 and code 6.
    action->setData(MENU_FC_FIRST + i);
    action->setEnabled(kFunctionCodes[i].enabled);
  }
  m_select = new CDlg_Select_Eib_Unit(this);
  connect(m_select, &CDlg_Select_Eib_Unit::signal_selected, this,
          &CQFrame_Sys_Settings_Fieldbus::EibUnitSelected);

  connect(m_button_reset, &QAbstractButton::clicked, this,
          &CQFrame_Sys_Settings_Fieldbus::slot_reset_protokoll);
  connect(m_table, &QWidget::customContextMenuRequested, this,
          &CQFrame_Sys_Settings_Fieldbus::slot_tab_customContextMenuRequested);
}

// An existing item is changed in place so that it keeps its flags, above all a read-only one. A
// newly created item is editable. A row past the end enlarges the table first.
void CQFrame_Sys_Settings_Fieldbus::SetCellText(int row, int column, const QString& text) {
  if (row >= m_table->rowCount()) m_table->setRowCount(row + 1);
  if (QTableWidgetItem* item = m_table->item(row, column))
    item->setData(Qt::DisplayRole, text);
  else
    m_table->setItem(row, column, new QTableWidgetItem(text));
}

QString CQFrame_Sys_Settings_Fieldbus::GetCellText(int row, int column) const {
  const QTableWidgetItem* item = m_table->item(row, column);
  return item ? item->text() : QString();
}

// Works on the items that exist now. A cell without an item is skipped, and an item put there
// later starts out editable again.
void CQFrame_Sys_Settings_Fieldbus::SetColumnReadOnly(int column, bool read_only) {
  for (int row = 0; row < m_table->rowCount(); ++row) {
    QTableWidgetItem* item = m_table->item(row, column);
    if (item == nullptr) continue;
    item->setFlags(read_only ? item->flags() & ~Qt::ItemIsEditable
                             : item->flags() | Qt::ItemIsEditable);
  }
}

void CQFrame_Sys_Settings_Fieldbus::AfterLoad() {
  for (int n = 0; n < FIELDBUS_UNIT_COUNT; ++n) {
    const FieldbusUnitRef u = Unit(n);
    SetCellText(n, COL_NAME, QString::fromLatin1(u.name));
    SetCellText(n, COL_EIB, QString::fromLatin1(u.eib->Name));
    SetCellText(n, COL_ADDR, QString::number(*u.addr));
    // Register and function code are shown in hex without a prefix, the form CellNumber reads
    // back: 26 appears as "1a". The unsigned cast shows a negative value as its 32-bit pattern.
    SetCellText(n, COL_REGISTER, QString::number(static_cast<uint32_t>(*u.register_addr), 16));
    SetCellText(n, COL_FC, QString::number(static_cast<uint32_t>(*u.function_code), 16));
    const QString label = FunctionLabel(*u.function_code);
    if (!label.isEmpty()) SetCellText(n, COL_FC_LABEL, label);
    SetCellText(n, COL_INTERVAL, QString::number(*u.interval));
  }
  m_table->resizeColumnsToContents();
  m_table->resizeRowsToContents();
}

bool CQFrame_Sys_Settings_Fieldbus::CellNumber(int row, int column, int32_t& value) const {
  const QString text = GetCellText(row, column).trimmed();
  value = 0;
  if (text.isEmpty()) return true;
  // The column decides how digits are read: "10" is 16 as a register address but 10 as a device
  // address or interval.
  const int base = column == COL_REGISTER || column == COL_FC ? 16 : 10;
  bool ok = false;
  // Read as unsigned, so a minus sign is refused while all 32 bits can be entered: "ffffffff" is
  // accepted and held as -1. Text that is no number leaves value at 0 and returns false.
  value = static_cast<int32_t>(text.toUInt(&ok, base));
  return ok;
}

bool CQFrame_Sys_Settings_Fieldbus::InputsAccepted() {
  for (int n = 0; n < FIELDBUS_UNIT_COUNT; ++n) {
    for (int column : {COL_ADDR, COL_REGISTER, COL_FC, COL_INTERVAL}) {
      int32_t value = 0;
      if (CellNumber(n, column, value)) {
        int64_t lo = 0;
        int64_t hi = 0;
        const int base = column == COL_REGISTER || column == COL_FC ? 16 : 10;
        // lo and hi count only if NumberRange returns true. The cast back to unsigned lets
        // "ffffffff" be compared as 4294967295, above the limit, and not as -1.
        if (!NumberRange(n, column, lo, hi) ||
            CellInRange(m_table, n, column, static_cast<uint32_t>(value), lo, hi, base))
          continue;
        return false;
      }
      m_table->setCurrentCell(n, column);
      const QTableWidgetItem* header = m_table->horizontalHeaderItem(column);
      ShowInfoBox(tr("Keine Zahl in Zeile %1, Spalte \"%2\": %3")
                      .arg(n + 1)
                      .arg(header ? header->text() : QString(), GetCellText(n, column)),
                  60);
      return false;
    }
  }
  return true;
}

// The results of CellNumber are ignored here, and bad text would store 0, so InputsAccepted must
// have passed on the same cells. The label column is not stored, being derived from the code.
// Texts are cut one short of the field to leave room for the terminator.
void CQFrame_Sys_Settings_Fieldbus::BeforeWrite() {
  for (int n = 0; n < FIELDBUS_UNIT_COUNT; ++n) {
    const FieldbusUnitRef u = Unit(n);
    PutLatin1Field(u.name, FIELDBUS_TEXT_SIZE, GetCellText(n, COL_NAME), FIELDBUS_TEXT_SIZE - 1);
    PutLatin1Field(u.eib->Name, EIB_UNIT_NAME_SIZE, GetCellText(n, COL_EIB),
                   EIB_UNIT_NAME_SIZE - 1);
    CellNumber(n, COL_ADDR, *u.addr);
    CellNumber(n, COL_REGISTER, *u.register_addr);
    CellNumber(n, COL_FC, *u.function_code);
    CellNumber(n, COL_INTERVAL, *u.interval);
  }
}

// Replaces the names in the table only; the record keeps its own until a save. RTU (0) names the
// first row "Gesamt", ASCII (1) blanks the first three, and TCP (2) leaves "Name" in every row.
void CQFrame_Sys_Settings_Fieldbus::slot_reset_protokoll() {
  if (!IsCreated()) return;
  for (int n = 0; n < FIELDBUS_UNIT_COUNT; ++n)
    m_table->setItem(n, COL_NAME, new QTableWidgetItem(QStringLiteral("Name")));
  const int protocol = m_protokoll->currentIndex();
  if (protocol == 0) m_table->setItem(0, COL_NAME, new QTableWidgetItem(QStringLiteral("Gesamt")));
  if (protocol == 1) {
    for (int n = 0; n < 3; ++n) m_table->setItem(n, COL_NAME, new QTableWidgetItem(QString()));
  }
  m_table->resizeColumnsToContents();
  m_table->resizeRowsToContents();
  // Must come last: setItem has replaced the items, and the new ones are editable.
  SetColumnReadOnly(COL_NAME, true);
}

void CQFrame_Sys_Settings_Fieldbus::slot_tab_customContextMenuRequested(const QPoint&) {
  QAction* chosen = m_menu->exec(QCursor::pos());
  if (chosen == nullptr) {
    m_table->resizeColumnsToContents();
    m_table->resizeRowsToContents();
    return;
  }
  RunMenuAction(chosen->data().toInt());
}

void CQFrame_Sys_Settings_Fieldbus::RunMenuAction(int data) {
  if (!IsCreated()) return;
  // Is -1 while no cell is current, and then there is no row to act on.
  const int row = m_table->currentRow();
  if (row < 0) return;
  if (data == MENU_EIB_SELECT) {
    // The choice comes back through signal_selected to EibUnitSelected, which writes to the row
    // that is current at that moment.
    m_select->show_dialog();
  } else if (data == MENU_EIB_CLEAR) {
    SetCellText(row, COL_EIB, QString());
  } else if (data >= MENU_FC_FIRST &&
             data < MENU_FC_FIRST +
                        static_cast<int>(sizeof(kFunctionCodes) / sizeof(kFunctionCodes[0]))) {
    const FunctionCode& f = kFunctionCodes[data - MENU_FC_FIRST];
    SetCellText(row, COL_FC, QString::number(f.code, 16));
    SetCellText(row, COL_FC_LABEL, QString::fromLatin1(f.label));
  }
  m_table->resizeColumnsToContents();
  m_table->resizeRowsToContents();
}

void CQFrame_Sys_Settings_Fieldbus::EibUnitSelected(const QString& name) {
  const int row = m_table->currentRow();
  if (row < 0) return;
  SetCellText(row, COL_EIB, name);
  m_table->resizeColumnsToContents();
  m_table->resizeRowsToContents();
}

// The address header is marked with the base class's context because the base class translates it.
CQFrame_Sys_Settings_ModBus::CQFrame_Sys_Settings_ModBus(QWidget* parent)
    : CQFrame_Sys_Settings_Fieldbus(
          parent, kModbusPage,
          QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Fieldbus", "modbus Adresse")) {}

// n is not checked; callers keep it from 0 to FIELDBUS_UNIT_COUNT - 1.
FieldbusUnitRef CQFrame_Sys_Settings_ModBus::Unit(int n) {
  _modbus_unit& unit = g_config.m_modbus_config.Unit[n];
  return UnitOf(unit, &unit.modbus_addr);
}

// Looks at the data point in the cell, not in the record, because the check runs before
// BeforeWrite has copied the cells. Function code and interval have no bound here.
bool CQFrame_Sys_Settings_ModBus::NumberRange(int row, int column, int64_t& lo, int64_t& hi) const {
  if (column == COL_ADDR) {
    // Slave 0 is the broadcast: an entry with a data point asks one slave.
    lo = GetCellText(row, COL_EIB).isEmpty() ? 0 : MODBUS_MIN_SLAVE;
    hi = MODBUS_MAX_SLAVE;
    return true;
  }
  if (column == COL_REGISTER) {
    lo = 0;
    hi = MODBUS_MAX_REGISTER;
    return true;
  }
  return false;
}

CQFrame_Sys_Settings_DMX::CQFrame_Sys_Settings_DMX(QWidget* parent)
    : CQFrame_Sys_Settings_Fieldbus(
          parent, kDmxPage, QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Fieldbus", "dmx Adresse")) {}

// NumberRange is not overridden for DMX, so each number that can be parsed is accepted.
FieldbusUnitRef CQFrame_Sys_Settings_DMX::Unit(int n) {
  _dmx_unit& unit = g_config.m_dmx_config.Unit[n];
  return UnitOf(unit, &unit.dmx_addr);
}
