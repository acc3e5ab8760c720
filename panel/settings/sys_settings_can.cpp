/*
 * Lets the installer edit the CAN record in g_config through a tree that holds every device and
 * point as text, with one row at a time open in the edit area. Loading copies the record into the
 * tree; picking a row runs EditItem, which first writes the edit area back into the row shown
 * before. Saving checks the serial numbers, flushes the edit area into the tree, copies tree and
 * bus fields into the record, then writes the file and passes it on for transfer. Loading and
 * storing both walk the devices through DeviceAt and match rows by position alone, so the tree's
 * order must not change between them.
 */
#include "sys_settings_can.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTreeWidget>
#include <utility>
#include <vector>

#include "controls/control_common.h"
#include "datapoints/dlg_select_eib_unit_table.h"
#include "settings_main_services.h"
#include "shell/base/line_edit.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "settings_files.h"

const char* const kSysSettingsCanFile = SettingsFileName(SETTINGS_FILE_CAN_UNITS);

namespace {

// Upper limit of the node spin box; it fits the uint8_t that StoreShownEntry casts the number to.
constexpr int kNodeMax = 128;
// Background of the data point label: red while the name is empty, yellow once it has one (set in
// EditItem).
const char kRed[] = "background-color: rgb(255,0,0);";
const char kYellow[] = "background-color: rgb(255,255,0);";

// Bit-rate and access items; the index is what the file stores.
const char* const kBaudrates[] = {
    "0: 1000 kBit/s",  "1: 666.6 kBit/s", "2: 500 kBit/s",   "3: 333.3 kBit/s", "4: 250 kBit/s",
    "5: 166 kBit/s",   "6: 125 kBit/s",   "7: 100 kBit/s",   "8: 66.6 kBit/s",  "9: 50 kBit/s",
    "10: 33.3 kBit/s", "11: 20 kBit/s",   "12: 12.5 kBit/s", "13: 10 kBit/s",   "14: 800 kBit/s"};
const char* const kTyps[] = {"0: ESD", "1: Serial (LAWICEL)", "2: UDP"};

using PointList = std::vector<std::pair<QString, _eib_unit*>>;

// Appends count points of units, labelled by format with numbers from 1.
void AddPoints(PointList& out, const char* format, _eib_unit* units, int count) {
  // Stores addresses inside the caller's array, not copies, so a name written through the list
  // lands in the record itself. The array must outlive the list.
  for (int i = 0; i < count; ++i) out.emplace_back(QString::asprintf(format, i + 1), &units[i]);
}

// One device of the tree: its label, kind, record head and points in tree
// order. Devices are numbered 0..37 in tree order.
struct Device {
  QString label;
  int typ;
  // Points into the record passed to DeviceAt, as the point list does: writing through a Device
  // changes that record.
  _can_node* node;
  PointList points;
};

// Maps a tree position to its device by taking off the size of each group in turn. With 24 masters
// and 6 modules of 56 points, index 25 leaves 1 and gives IO56_02; index 30 leaves 6, then 0, and
// gives IO8_01. The caller keeps index within 0..kDeviceCount - 1, since the last group is taken
// without a check.
Device DeviceAt(_can_units_config& cfg, int index) {
  Device d;
  if (index < CAN_MASTER_COUNT) {
    _can_master& m = cfg.Ostavo[index];
    d = {QString::asprintf("Ostavo_%02d", index + 1), CQFrame_Sys_Settings_Can::kTypMaster, &m, {}};
    // The order of these calls is the order of the child rows. With 8 analog inputs first, child 8
    // is Digital_Out_1. StoreShownEntry relies on the same order to find the point again.
    AddPoints(d.points, "Analog_In_%d", m.AnalogIn, 8);
    AddPoints(d.points, "Digital_Out_%d", m.DigOut, 9);
    AddPoints(d.points, "Digital_In_%d", m.DigIn, 2);
    AddPoints(d.points, "SDO_%02d", m.SDO, 8);
    return d;
  }
  index -= CAN_MASTER_COUNT;
  if (index < CAN_HHIO56_COUNT) {
    _hhio56& m = cfg.HHIO56[index];
    d = {QString::asprintf("IO56_%02d", index + 1), CQFrame_Sys_Settings_Can::kTypHhio56, &m, {}};
    AddPoints(d.points, "Analog_In_%d", m.AnalogIn, 4);
    AddPoints(d.points, "Digital_Io_%02d", m.DigIo, 56);
    return d;
  }
  index -= CAN_HHIO56_COUNT;
  _hhio8& m = cfg.HHIO8[index];
  d = {QString::asprintf("IO8_%02d", index + 1), CQFrame_Sys_Settings_Can::kTypHhio8, &m, {}};
  AddPoints(d.points, "Digital_Io_%d", m.DigIo, 8);
  return d;
}

constexpr int kDeviceCount = CAN_MASTER_COUNT + CAN_HHIO56_COUNT + CAN_HHIO8_COUNT;
constexpr int kNoticeSeconds = 60;

// A serial number as the file keeps it: up to 8 hex digits (32 bits); an
// empty field is none (0).
bool SerialText(const QString& text) {
  const QString digits = text.trimmed();
  if (digits.isEmpty()) return true;
  // The length is checked before the parse and counts leading zeros too: "1a2b" passes,
  // "123456789" is refused here, and "xyz" is refused by the parse below.
  if (digits.size() > 8) return false;
  bool ok = false;
  digits.toUInt(&ok, 16);
  return ok;
}

}  // namespace

CQFrame_Sys_Settings_Can::CQFrame_Sys_Settings_Can(QWidget* parent)
    : CQFrame_Sys_Settings_Base(parent, kSysSettingsCanFile) {}

void CQFrame_Sys_Settings_Can::CreateWidgets(QWidget*) {
  if (IsCreated()) return;
  // Set before anything is connected, because the slots and EditItem do nothing on a page that is
  // not created. The widgets stay without stored values until slot_load runs.
  SetCreated();
  m_current_item = nullptr;
  auto* grid = new QGridLayout(this);
  m_use_it = new QCheckBox(tr("Verwenden"), this);
  grid->addWidget(m_use_it, 0, 0);
  auto* line = new QHBoxLayout;
  m_baudrate = new QComboBox(this);
  for (const char* item : kBaudrates) m_baudrate->addItem(QString::fromLatin1(item));
  m_typ = new QComboBox(this);
  for (const char* item : kTyps) m_typ->addItem(QString::fromLatin1(item));
  m_serial_port = new CQLineEdit(this);
  m_serial_port->setMaximumWidth(130);
  // Leaves one byte of the record's field for the terminating zero.
  m_serial_port->setMaxLength(CAN_SERIAL_SIZE - 1);
  line->addWidget(new QLabel(tr("Baudrate"), this));
  line->addWidget(m_baudrate);
  line->addWidget(new QLabel(tr("Protokoll"), this));
  line->addWidget(m_typ);
  line->addWidget(new QLabel(tr("Schnittstelle (z.B.\\\\.\\COM10)"), this));
  line->addWidget(m_serial_port);
  grid->addLayout(line, 1, 0, 1, 10);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  auto* left = new QFrame(splitter);
  auto* left_grid = new QGridLayout(left);
  m_tree = new QTreeWidget(left);
  m_tree->setColumnCount(5);
  m_tree->setHeaderLabels({tr("CAN Geräte"), tr("Typ"), QStringLiteral("ID"),
                           QStringLiteral("Serial"), QStringLiteral("EIB Unit")});
  m_tree->setSortingEnabled(false);
  // The device column widens to the point names an opened device shows.
  connect(m_tree, &QTreeWidget::itemExpanded, m_tree,
          [this] { m_tree->resizeColumnToContents(COL_NAME); });
  left_grid->addWidget(m_tree, 0, 0, 8, 5);
  m_node = new QSpinBox(left);
  m_node->setRange(0, kNodeMax);
  m_serial = new QLineEdit(left);
  m_serial->setMaximumWidth(200);
  m_unit = new QLabel(left);
  // A label is not an input, so without this mark choosing or clearing a data point would not show
  // up in FormState as an edit.
  MarkValueLabel(m_unit);
  m_unit->setMaximumHeight(35);
  m_unit->setStyleSheet(QString::fromLatin1(kRed));
  const QString labels[] = {tr("Knotennummer"), tr("Seriennummer (HEX)"), tr("EIB Gerät:")};
  QWidget* fields[] = {m_node, m_serial, m_unit};
  for (int i = 0; i < 3; ++i) {
    left_grid->addWidget(new QLabel(labels[i], left), 8 + i, 0, 1, 2);
    left_grid->addWidget(fields[i], 8 + i, 2, 1, 3);
  }
  m_button_clr = new QPushButton(tr("Löschen"), left);
  left_grid->addWidget(m_button_clr, 11, 0, 1, 5);
  m_units = new CDlg_Select_Eib_Unit_Table(splitter);
  grid->addWidget(splitter, 2, 0, 1, 10);
  m_button_save = new QPushButton(tr("Speichern"), this);
  grid->addWidget(m_button_save, 3, 8, 1, 2);

  connect(m_use_it, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_Can::slot_use_it);
  // One mouse click can reach EditItem through several of these signals. A repeat for the same row
  // writes the edit area back and shows it again. The selection signal also covers moving through
  // the tree by keyboard.
  connect(m_tree, &QTreeWidget::itemClicked, this,
          &CQFrame_Sys_Settings_Can::slot_tree_itemClicked);
  connect(m_tree, &QTreeWidget::itemPressed, this,
          &CQFrame_Sys_Settings_Can::slot_tree_itemPressed);
  connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
          &CQFrame_Sys_Settings_Can::slot_tree_itemDoubleClicked);
  connect(m_tree, &QTreeWidget::itemSelectionChanged, this,
          &CQFrame_Sys_Settings_Can::slot_tree_itemSelectionChanged);
  connect(m_button_clr, &QAbstractButton::clicked, this,
          &CQFrame_Sys_Settings_Can::slot_button_can_clr);
  connect(m_units, &CDlg_Select_Eib_Unit_Table::signal_selected, this,
          &CQFrame_Sys_Settings_Can::slot_can_eib_unit_selected);
  // Goes through SaveEdits rather than straight to slot_save, so that the base can settle the
  // page's unsaved edits around the save.
  connect(m_button_save, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_Base::SaveEdits);
}

// Enables the bus fields only while the check box is on; the device tree stays usable either way.
// slot_load calls it itself because setChecked does not emit clicked.
void CQFrame_Sys_Settings_Can::slot_use_it() {
  if (!IsCreated()) return;
  const bool on = m_use_it->isChecked();
  m_baudrate->setEnabled(on);
  m_typ->setEnabled(on);
  m_serial_port->setEnabled(on);
}

void CQFrame_Sys_Settings_Can::slot_load() {
  if (!IsCreated()) return;
  _can_units_config& cfg = g_config.m_can_units_config;
  m_baudrate->setCurrentIndex(cfg.Can_Baudrate);
  m_typ->setCurrentIndex(cfg.Can_Typ);
  m_serial_port->setText(QString::fromLatin1(cfg.Can_Serial));
  m_use_it->setChecked(cfg.m_fuse_it != 0);
  // Must come before the tree is cleared: clear deletes the items, and EditItem would otherwise
  // write the edit area into a deleted row.
  m_current_item = nullptr;
  m_tree->clear();
  m_tree->setSortingEnabled(false);
  for (int i = 0; i < kDeviceCount; ++i) {
    const Device d = DeviceAt(cfg, i);
    // The kind follows from the device's position, so whatever Typ the record held is replaced,
    // here and again on storing.
    d.node->Typ = static_cast<uint8_t>(d.typ);
    auto* top = new QTreeWidgetItem(m_tree);
    top->setText(COL_NAME, d.label);
    top->setText(COL_TYP, QString::number(d.typ));
    top->setText(COL_ID, QString::number(d.node->Node_Id));
    // Shown as eight unsigned hex digits: 0x1a2b becomes "00001a2b", and a stored -1 becomes
    // "ffffffff".
    top->setText(COL_SERIAL, QString::asprintf("%08x", static_cast<uint32_t>(d.node->Serial)));
    for (const auto& point : d.points) {
      auto* child = new QTreeWidgetItem(top);
      child->setText(COL_NAME, point.first);
      child->setText(COL_UNIT, QString::fromLatin1(point.second->Name));
    }
  }
  slot_use_it();
}

void CQFrame_Sys_Settings_Can::StoreShownEntry() {
  // Flushes the edit area into its row and leaves no row current. It has to run first, since the
  // loop below reads the tree and not the edit area.
  EditItem(nullptr);
  _can_units_config& cfg = g_config.m_can_units_config;
  cfg.Can_Baudrate = m_baudrate->currentIndex();
  cfg.Can_Typ = m_typ->currentIndex();
  cfg.m_fuse_it = m_use_it->isChecked() ? 1 : 0;
  PutLatin1Field(cfg.Can_Serial, sizeof(cfg.Can_Serial), m_serial_port->text(),
                 sizeof(cfg.Can_Serial) - 1);
  // Also bounded by the rows present, so a tree that has not been filled leaves the device records
  // as they are.
  for (int i = 0; i < kDeviceCount && i < m_tree->topLevelItemCount(); ++i) {
    const Device d = DeviceAt(cfg, i);
    const QTreeWidgetItem* top = m_tree->topLevelItem(i);
    d.node->Typ = static_cast<uint8_t>(d.typ);
    d.node->Node_Id = static_cast<uint8_t>(top->text(COL_ID).trimmed().toUInt());
    // Parsed as unsigned so that the full 32 bits fit, then kept as signed: "ffffffff" is stored
    // as -1 and slot_load shows it as "ffffffff" again. An empty text gives 0.
    d.node->Serial = static_cast<int32_t>(top->text(COL_SERIAL).trimmed().toUInt(nullptr, 16));
    for (int j = 0; j < static_cast<int>(d.points.size()) && j < top->childCount(); ++j) {
      PutLatin1Field(d.points[j].second->Name, EIB_UNIT_NAME_SIZE, top->child(j)->text(COL_UNIT),
                     EIB_UNIT_NAME_SIZE - 1);
    }
  }
}

bool CQFrame_Sys_Settings_Can::SerialsAccepted() {
  for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = m_tree->topLevelItem(i);
    const bool shown = m_current_item != nullptr && top == DeviceOf(m_current_item);
    // The row of the device being edited may still hold the old number, because the edit area is
    // written back only on a switch or a store; so its text is taken from the input.
    const QString text = shown ? m_serial->text() : top->text(COL_SERIAL);
    if (SerialText(text)) continue;
    // Changing the current item selects the row, and the selection signal runs EditItem. The input
    // focused next then holds the refused number.
    if (!shown) m_tree->setCurrentItem(top);
    m_serial->setFocus();
    ShowInfoBox(
        tr("Ungültige Seriennummer (bis 8 HEX Ziffern) in %1: %2").arg(top->text(COL_NAME), text),
        kNoticeSeconds);
    return false;
  }
  return true;
}

bool CQFrame_Sys_Settings_Can::slot_save() {
  if (!IsCreated()) return false;
  // Checked before StoreShownEntry, so a refused number leaves the record and the file untouched.
  if (!SerialsAccepted()) return false;
  StoreShownEntry();
  _can_units_config& cfg = g_config.m_can_units_config;
  const bool saved =
      SettingsTransferWritten(WriteCanUnits(g_config.BaseDir, g_config.PathConfig, cfg),
                              kSysSettingsCanFile) != 0;
  slot_use_it();
  return saved;
}

QTreeWidgetItem* CQFrame_Sys_Settings_Can::DeviceOf(QTreeWidgetItem* item) {
  // The tree is two levels deep, so one step up from a point reaches its device. The item must not
  // be null.
  return item->parent() != nullptr ? item->parent() : item;
}

// Going from Analog_In_1 to Analog_In_2 of Ostavo_01 puts the label's name into the first row and
// the node and serial number into the Ostavo_01 row, then fills the edit area from the second row
// and its device. With null only the write back happens, and the inputs keep their text.
void CQFrame_Sys_Settings_Can::EditItem(QTreeWidgetItem* item) {
  if (!IsCreated()) return;
  EntryLeaving();
  // The data point's own field is its EIB unit; node number and serial
  // number are those of the device the row belongs to, also while one of
  // its data points is selected.
  if (m_current_item != nullptr) {
    m_current_item->setText(COL_UNIT, m_unit->text());
    QTreeWidgetItem* device = DeviceOf(m_current_item);
    device->setText(COL_SERIAL, m_serial->text());
    device->setText(COL_ID, m_node->text());
  }
  // Switched only after the write back: when both rows belong to one device, the reads below pick
  // up the numbers just typed.
  m_current_item = item;
  if (item != nullptr) {
    const QTreeWidgetItem* device = DeviceOf(item);
    m_unit->setText(item->text(COL_UNIT));
    m_serial->setText(device->text(COL_SERIAL));
    m_node->setValue(static_cast<int>(device->text(COL_ID).trimmed().toUInt()));
  }
  m_unit->setStyleSheet(QString::fromLatin1(m_unit->text().isEmpty() ? kRed : kYellow));
  EntryShown();
}

// Changes the label alone; the row takes over the empty name at the next EditItem, as it does a
// name picked in the table.
void CQFrame_Sys_Settings_Can::slot_button_can_clr() { m_unit->clear(); }

void CQFrame_Sys_Settings_Can::slot_can_eib_unit_selected(const QString name) {
  m_unit->setText(name);
}

void CQFrame_Sys_Settings_Can::slot_tree_itemDoubleClicked(QTreeWidgetItem* item, int) {
  EditItem(item);
}
void CQFrame_Sys_Settings_Can::slot_tree_itemClicked(QTreeWidgetItem* item, int) { EditItem(item); }
void CQFrame_Sys_Settings_Can::slot_tree_itemPressed(QTreeWidgetItem* item, int) { EditItem(item); }
void CQFrame_Sys_Settings_Can::slot_tree_itemSelectionChanged() {
  const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
  // An empty selection is ignored, so the row being edited stays current.
  if (!selected.isEmpty()) EditItem(selected.first());
}
