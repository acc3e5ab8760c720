/*
 * Edits the BACnet client's settings: a few form inputs described by kRows and a table whose rows
 * are the parallel arrays of _bacnet_config. AfterLoad fills the table from g_config; typing, the
 * context menu and the data point chooser then change only cells until a save. Text columns are
 * checked as soon as a cell changes (TakeNameCell), number columns only at the save, where
 * InputsAccepted must pass before BeforeWrite copies the cells back. The menu packs target column
 * and code into one number, which RunMenuAction takes apart again.
 */
#include "sys_settings_bacnet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <cstdint>
#include <limits>

#include "controls/control_common.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "shell/base/keyboard.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "settings_files.h"
#include "sys_settings_table.h"

const char* const kSysSettingsBacnetFile = SettingsFileName(SETTINGS_FILE_BACNET);

namespace {

constexpr int kPortMax = 65535;

// The values a number column takes. Device and object instances are 22-bit
// numbers, the highest standing for no instance; a device instance of 0
// leaves the entry empty. Read/write is 0, 1 or 2; an object type has 10
// bits, a property identifier 22. A reading period of -1 never reads.
struct NumberRange {
  int64_t min;
  int64_t max;
};
// The highest 22-bit number is 2^22 - 1 = 4194303; instances stop one below it, property
// identifiers include it.
constexpr int64_t kInstanceMax = 4194302;
constexpr int64_t kPropertyMax = 4194303;
constexpr int64_t kObjectTypeMax = 1023;
constexpr int64_t kAccessMax = 2;
constexpr int64_t kNeverRead = -1;
// Gives the limits both for the check and for the notice that names them. The default branch
// serves COL_CYCLE; the text columns are not asked for.
NumberRange ColumnRange(int column) {
  switch (column) {
    case CQFrame_Sys_Settings_BacNet::COL_DEVICE:
    case CQFrame_Sys_Settings_BacNet::COL_INDEX:
      return {0, kInstanceMax};
    case CQFrame_Sys_Settings_BacNet::COL_RW:
      return {0, kAccessMax};
    case CQFrame_Sys_Settings_BacNet::COL_TYPE:
      return {0, kObjectTypeMax};
    case CQFrame_Sys_Settings_BacNet::COL_PROPERTY:
      return {0, kPropertyMax};
    default:
      return {kNeverRead, std::numeric_limits<int32_t>::max()};
  }
}

// The number is added to a menu base and has to stay below 1000, or RunMenuAction would not assign
// it to its column.
struct CodeEntry {
  const char* text;
  int number;
};
// BACnet object types, property identifiers and access, as the submenus
// offer them.
constexpr CodeEntry kObjectTypes[] = {
    {QT_TR_NOOP("OBJECT_ANALOG_INPUT(0)"), 0},   {QT_TR_NOOP("OBJECT_ANALOG_OUTPUT(1)"), 1},
    {QT_TR_NOOP("OBJECT_ANALOG_VALUE(2)"), 2},   {QT_TR_NOOP("OBJECT_BINARY_INPUT(3)"), 3},
    {QT_TR_NOOP("OBJECT_BINARY_OUTPUT(4)"), 4},  {QT_TR_NOOP("OBJECT_BINARY_VALUE(5)"), 5},
    {QT_TR_NOOP("OBJECT_INTEGER_VALUE(45)"), 45}};
constexpr CodeEntry kProperties[] = {{QT_TR_NOOP("PROP_PRESENT_VALUE(85)"), 85},
                                     {QT_TR_NOOP("PROP_MAX_PRES_VALUE(65)"), 65},
                                     {QT_TR_NOOP("PROP_MIN_PRES_VALUE(69)"), 69}};
constexpr CodeEntry kAccess[] = {
    {QT_TR_NOOP("READ(0)"), 0}, {QT_TR_NOOP("WRITE(1)"), 1}, {QT_TR_NOOP("READ/WRITE(2)"), 2}};

// Indexed by the COL_ values, so the order has to follow that enum.
const char* const kHeaders[CQFrame_Sys_Settings_BacNet::kColumns] = {
    QT_TR_NOOP("Name"),
    QT_TR_NOOP("KNX Unit"),
    QT_TR_NOOP("Device Instance\n(Address)"),
    QT_TR_NOOP("R/W"),
    QT_TR_NOOP("Object_Type"),
    QT_TR_NOOP("Object_Property"),
    QT_TR_NOOP("Object_Instance\n(Index)"),
    QT_TR_NOOP("Zyklisch lesen [s]")};

const char* const kProtocols[] = {"BacNet/IP", "MS/TP (RS485)"};

#define TR(text) QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_BacNet", text)
#define BACNET(m) INI_AT(_bacnet_config, m)
const FormRow kRows[] = {
    FormCheck(BACNET(UseIt), 0, 0, TR("Verwenden")),
    FormChoice(BACNET(Protocol), 0, 2, TR("Protokoll")).Items(kProtocols),
    FormSpin(BACNET(Port), 0, 4, TR("Port (47808)"), 0, kPortMax),
    FormCheck(BACNET(Debug), 0, 5, TR("Debug")),
};
#undef BACNET
#undef TR

const SettingsFormPage kPage = {"CQFrame_Sys_Settings_BacNet", kRows,
                                RecordIo<&CConfig::m_bacnet_config, WriteBacnet>(),
                                kSysSettingsBacnetFile, SettingsGrid(2, 9, 10, 8)};

}  // namespace

CQFrame_Sys_Settings_BacNet::CQFrame_Sys_Settings_BacNet(QWidget* parent)
    : CQFrame_Sys_Settings_Form(parent, kPage) {}

void CQFrame_Sys_Settings_BacNet::AfterBuild(QGridLayout* grid) {
  // Follows the order of kRows, not that of the members in the class; the two check boxes have the
  // same type, so a swap would still compile.
  m_form.Bind(m_use_it, m_protocol, m_port, m_debug);

  QStringList headers;
  for (const char* h : kHeaders) headers << tr(h);
  m_table = NewMenuTable(this, BACNET_ENTRY_COUNT, kColumns, headers);
  grid->addWidget(m_table, 1, 0, 9, 10);

  m_select = new CDlg_Select_Eib_Unit(this);
  m_menu = new QMenu(this);
  m_menu->addAction(tr("EIB Gerät Auswahl"))->setData(MENU_EIB_SELECT);
  // Packs column and code into the action's data: OBJECT_INTEGER_VALUE becomes 3000 + 45 = 3045,
  // READ/WRITE 5000 + 2 = 5002.
  auto submenu = [this](const char* title, const CodeEntry* entries, int count, int base) {
    QMenu* menu = m_menu->addMenu(QString::fromLatin1(title));
    for (int i = 0; i < count; ++i)
      menu->addAction(tr(entries[i].text))->setData(base + entries[i].number);
  };
  // The counts are written out by hand and have to match the lengths of the three arrays: a larger
  // one reads past the end, a smaller one hides entries.
  submenu("BACNET_OBJECT_TYPE", kObjectTypes, 7, MENU_TYPE_BASE);
  submenu("BACNET_PROPERTY_ID", kProperties, 3, MENU_PROPERTY_BASE);
  submenu("R/W", kAccess, 3, MENU_RW_BASE);
  m_menu->addSeparator();
  m_menu->addAction(tr("Zelle löschen"))->setData(MENU_CLEAR_CELL);

  connect(m_table, &QWidget::customContextMenuRequested, this,
          &CQFrame_Sys_Settings_BacNet::slot_tab_customContextMenuRequested);
  connect(m_select, &CDlg_Select_Eib_Unit::signal_selected, this,
          &CQFrame_Sys_Settings_BacNet::slot_bacnet_eib_unit_selected);
  // The signal also comes for cells set by code, so names from AfterLoad and from the chooser pass
  // through the same check as typed ones.
  connect(m_table, &QTableWidget::itemChanged, this, &CQFrame_Sys_Settings_BacNet::TakeNameCell);
}

// Checks the two text columns only; numbers wait for InputsAccepted. A refused text gives way to
// the name in g_config, which is the last one loaded or saved, not an earlier unsaved entry.
void CQFrame_Sys_Settings_BacNet::TakeNameCell(QTableWidgetItem* item) {
  const int column = item->column();
  const int row = item->row();
  if ((column != COL_NAME && column != COL_UNIT) || row < 0 || row >= BACNET_ENTRY_COUNT) return;
  const _bacnet_config& cfg = g_config.m_bacnet_config;
  const bool own = column == COL_NAME;
  const int max = own ? static_cast<int>(sizeof(cfg.Name[row])) - 1 : EIB_UNIT_NAME_SIZE - 1;
  // A copy, because the cell is overwritten below before the notice quotes what was typed.
  const QString typed = item->text();
  if (TextStorable(typed, max)) return;
  {
    // Without the blocker, setText would emit itemChanged and enter this method again. The view
    // still updates, since the model's own signals are not blocked.
    const QSignalBlocker quiet(m_table);
    item->setText(QString::fromLatin1(own ? cfg.Name[row] : cfg.Unit[row].Name));
  }
  ShowInfoBox(typed.size() > max
                  ? tr("Eingabe zu lang (höchstens %1 Zeichen):\n%2").arg(max).arg(typed)
                  : tr("Ungültiger Name: %1").arg(typed),
              60);
}

// Replaces every cell, so edits in the table are gone afterwards; setItem deletes the item it
// replaces. The base class takes its snapshot for detecting edits after this has run.
void CQFrame_Sys_Settings_BacNet::AfterLoad() {
  const _bacnet_config& cfg = g_config.m_bacnet_config;
  for (int i = 0; i < BACNET_ENTRY_COUNT; ++i) {
    // In column order. The codes are shown unsigned, while the interval keeps its sign so that -1
    // appears as -1.
    const QString texts[kColumns] = {QString::fromLatin1(cfg.Name[i]),
                                     QString::fromLatin1(cfg.Unit[i].Name),
                                     QString::number(static_cast<uint32_t>(cfg.Device_Address[i])),
                                     QString::number(static_cast<uint32_t>(cfg.Read_Write[i])),
                                     QString::number(static_cast<uint32_t>(cfg.Object_Type[i])),
                                     QString::number(static_cast<uint32_t>(cfg.Object_Property[i])),
                                     QString::number(static_cast<uint32_t>(cfg.Object_Index[i])),
                                     QString::number(cfg.Zyklisch[i])};
    for (int c = 0; c < kColumns; ++c) m_table->setItem(i, c, new QTableWidgetItem(texts[c]));
  }
  m_table->resizeColumnsToContents();
  m_table->resizeRowsToContents();
}

QString CQFrame_Sys_Settings_BacNet::CellText(int row, int column) const {
  const QTableWidgetItem* item = m_table->item(row, column);
  return item ? item->text() : QString();
}

// Answers two questions separately: the return value says whether the text is a number, in_range
// whether the column takes it. "5" under R/W returns true with in_range false, and value stays
// untouched.
bool CQFrame_Sys_Settings_BacNet::CellNumber(int row, int column, int32_t& value,
                                             bool* in_range) const {
  const QString text = CellText(row, column).trimmed();
  if (in_range) *in_range = true;
  if (text.isEmpty()) {
    value = 0;
    return true;
  }
  bool ok = false;
  // The interval is signed: -1 (never read) stays -1; the other columns
  // take no sign.
  const int64_t wide =
      column == COL_CYCLE ? text.toLongLong(&ok) : static_cast<int64_t>(text.toULongLong(&ok));
  // An unsigned number too large for int64_t turns negative in the cast above and so fails against
  // the minimum of 0.
  const NumberRange range = ColumnRange(column);
  const bool fits = ok && wide >= range.min && wide <= range.max;
  if (in_range) *in_range = fits;
  if (!ok || !fits) return ok;
  value = static_cast<int32_t>(wide);
  return true;
}

// Called by slot_save before anything is copied, so a refusal leaves g_config as it was. The
// search goes row by row and ends at the first bad cell.
bool CQFrame_Sys_Settings_BacNet::InputsAccepted() {
  for (int i = 0; i < BACNET_ENTRY_COUNT; ++i) {
    // Starts behind the name and unit columns, which hold text.
    for (int column = COL_DEVICE; column < kColumns; ++column) {
      int32_t value = 0;
      bool in_range = true;
      const bool number = CellNumber(i, column, value, &in_range);
      if (number && in_range) continue;
      // Never stored as 0 or as another number: the save is refused,
      // naming the cell.
      m_table->setCurrentCell(i, column);
      // The headers break into two lines for the table; the notice needs them on one.
      const QString header = tr(kHeaders[column]).replace(QLatin1Char('\n'), QLatin1Char(' '));
      const NumberRange range = ColumnRange(column);
      // Header and cell text are filled in by one arg call, in a single pass, so a "%1" typed into
      // the cell is shown as it is.
      ShowInfoBox(number ? tr("Wert außerhalb des Bereichs in Zeile %1, Spalte \"%2\": %3\n"
                              "Erlaubt sind %4 bis %5")
                               .arg(i + 1)
                               .arg(header, CellText(i, column))
                               .arg(range.min)
                               .arg(range.max)
                         : tr("Keine Zahl in Zeile %1, Spalte \"%2\": %3")
                               .arg(i + 1)
                               .arg(header, CellText(i, column)),
                  60);
      return false;
    }
  }
  return true;
}

// The results of CellNumber are not looked at, since InputsAccepted has already passed every cell
// during a save. A cell that did not parse would leave the old value in the record; an empty one
// stores 0.
void CQFrame_Sys_Settings_BacNet::BeforeWrite() {
  _bacnet_config& cfg = g_config.m_bacnet_config;
  for (int i = 0; i < BACNET_ENTRY_COUNT; ++i) {
    PutLatin1Field(cfg.Name[i], sizeof(cfg.Name[i]), CellText(i, COL_NAME),
                   sizeof(cfg.Name[i]) - 1);
    PutLatin1Field(cfg.Unit[i].Name, EIB_UNIT_NAME_SIZE, CellText(i, COL_UNIT),
                   EIB_UNIT_NAME_SIZE - 1);
    CellNumber(i, COL_DEVICE, cfg.Device_Address[i]);
    CellNumber(i, COL_RW, cfg.Read_Write[i]);
    CellNumber(i, COL_TYPE, cfg.Object_Type[i]);
    CellNumber(i, COL_PROPERTY, cfg.Object_Property[i]);
    CellNumber(i, COL_INDEX, cfg.Object_Index[i]);
    CellNumber(i, COL_CYCLE, cfg.Zyklisch[i]);
  }
  m_table->resizeColumnsToContents();
  m_table->resizeRowsToContents();
}

void CQFrame_Sys_Settings_BacNet::slot_tab_customContextMenuRequested(const QPoint&) {
  if (QAction* chosen = m_menu->exec(QCursor::pos())) RunMenuAction(chosen->data().toInt());
}

// Finds the column by the range the data lies in and the code by subtracting the base: 4085 puts
// 85 into COL_PROPERTY.
void CQFrame_Sys_Settings_BacNet::RunMenuAction(int data) {
  if (!IsCreated()) return;
  if (data == MENU_EIB_SELECT) {
    m_select->show_dialog();
    return;
  }
  QTableWidgetItem* current = m_table->currentItem();
  if (current == nullptr) return;
  // Kept as a number because set may replace the current cell, and setItem deletes the old item.
  const int row = current->row();
  auto set = [this, row](int column, int value) {
    m_table->setItem(row, column, new QTableWidgetItem(QString::number(value)));
  };
  // A cleared number cell counts as 0 at the next save, also in the interval column, where -1 is
  // the value for never reading.
  if (data == MENU_CLEAR_CELL)
    current->setText(QString());
  else if (data >= MENU_RW_BASE && data < MENU_RW_BASE + 1000)
    set(COL_RW, data - MENU_RW_BASE);
  else if (data >= MENU_TYPE_BASE && data < MENU_TYPE_BASE + 1000)
    set(COL_TYPE, data - MENU_TYPE_BASE);
  else if (data >= MENU_PROPERTY_BASE && data < MENU_PROPERTY_BASE + 1000)
    set(COL_PROPERTY, data - MENU_PROPERTY_BASE);
}

// The name goes into the unit column of the current row, whichever column is selected; without a
// current cell the choice is dropped.
void CQFrame_Sys_Settings_BacNet::slot_bacnet_eib_unit_selected(const QString name) {
  QTableWidgetItem* current = m_table->currentItem();
  if (current == nullptr) return;
  m_table->setItem(current->row(), COL_UNIT, new QTableWidgetItem(name));
  m_table->resizeColumnsToContents();
  m_table->resizeRowsToContents();
}
