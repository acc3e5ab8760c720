/*
 * Builds and runs the settings page shared by the serial devices, steered by a
 * SerialDevicePageDesc. The base class calls the overridden hooks: BuildInputs creates the form
 * fields, AfterBuild binds them and adds labels and the value table, AfterLoad fills the table
 * from the record, and BeforeWrite copies it back. The button beside the protocol resets the name
 * column, in a different way for the boiler than for the other devices.
 */
#include "sys_settings_serial_device.h"

#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "eib_unit.h"

namespace {

// Choices of the line settings; the record stores the index.
const char* const kBaudRates[] = {"110",   "300",   "600",    "1200",   "2400",
                                  "4800",  "9600",  "14400",  "19200",  "38400",
                                  "56000", "57600", "115200", "128000", "256000"};
// The index is what gets stored, so 8 data bits are saved as 1. Inserting or reordering entries in
// these lists would change the meaning of files already written.
const char* const kDataBits[] = {"7", "8"};
const char* const kStopBits[] = {"1", "2"};

// Before and after the protocol's button; the labels are the page's own.
#define DEVICE(m) INI_AT(_serial_device_config<1>, m)
const FormRow kTopRows[] = {
    FormCheck(DEVICE(m_fuse_it), 0, 0,
              QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Serial_Device", "Verwenden")),
    FormChoice(DEVICE(m_protokoll), 0, 2),
};
// The order of the rows, after those of kTopRows, is the order of the arguments of m_form.Bind.
// Parity comes before the stop bits although its column 9 lies to the right of column 7.
const FormRow kLineRows[] = {
    FormLine(DEVICE(m_comm_port), 1, 1).Width(130),
    FormChoice(DEVICE(m_baudrate), 1, 3).Items(kBaudRates),
    FormChoice(DEVICE(m_databit), 1, 5).Items(kDataBits),
    FormChoice(DEVICE(m_parity), 1, 9).TranslatedItems(kFormParities),
    FormChoice(DEVICE(stopbit), 1, 7).Items(kStopBits),
};
#undef DEVICE

}  // namespace

// m_desc is a reference, so the description must outlive the page.
CQFrame_Sys_Settings_Serial_Device::CQFrame_Sys_Settings_Serial_Device(
    QWidget* parent, const SerialDevicePageDesc& desc)
    : CQFrame_Sys_Settings_Value_Table(parent, desc.page, desc.names), m_desc(desc) {}

// The label and button are created between the two parts of the form: Qt's default tab order
// follows creation, and the button thus comes right after the protocol.
void CQFrame_Sys_Settings_Serial_Device::BuildInputs(QGridLayout* grid) {
  const char* context = m_page.context;
  m_form.Build(this, grid, context, kTopRows);
  m_protokoll_label = new QLabel(tr("Protokoll"), this);
  m_reset = new QPushButton(tr("Übernehmen"), this);
  grid->addWidget(m_protokoll_label, 0, 1);
  grid->addWidget(m_reset, 0, 3);
  m_form.Build(this, grid, context, kLineRows);
}

void CQFrame_Sys_Settings_Serial_Device::AfterBuild(QGridLayout* grid) {
  // Four of these are combo boxes of the same type, so a swapped pair would compile and edit the
  // wrong setting.
  m_form.Bind(m_use_it, m_protokoll, m_comm_port, m_baudrate, m_databit, m_parity, m_stopbit);
  // Filled here and not in the row table, because the protocols differ from page to page.
  for (int i = 0; i < m_desc.protocols.count; ++i) {
    const char* name = m_desc.protocols.names[i];
    m_protokoll->addItem(m_desc.translate_protocols ? tr(name) : QString::fromUtf8(name));
  }
  const bool hint = m_desc.line_defaults_in_labels;
  grid->addWidget(new QLabel(tr("Schnittstelle (z.B.\\\\.\\COM10)"), this), 1, 0);
  grid->addWidget(new QLabel(tr(m_desc.baud_label), this), 1, 2);
  grid->addWidget(new QLabel(hint ? tr("Datenbits (8)") : tr("Datenbits"), this), 1, 4);
  grid->addWidget(new QLabel(hint ? tr("Stopbits (1)") : tr("Stopbits"), this), 1, 6);
  grid->addWidget(new QLabel(hint ? tr("Parity (none)") : tr("Parity"), this), 1, 8);

  CreateTable(m_desc.record().unit_count, tr(m_desc.first_header), !m_desc.boiler);
  if (m_desc.boiler) {
    m_table->setColumnWidth(0, 250);
    m_table->setColumnWidth(1, 250);
  }
  grid->addWidget(m_table, 2, 0, 1, 10);
  connect(m_reset, &QAbstractButton::clicked, this,
          &CQFrame_Sys_Settings_Serial_Device::slot_reset_protokoll);
  if (!m_desc.protocol_shown) {
    m_protokoll_label->hide();
    m_protokoll->hide();
    m_reset->hide();
  }
}

void CQFrame_Sys_Settings_Serial_Device::slot_reset_protokoll() {
  if (!IsCreated()) return;
  if (!m_desc.boiler) {
    const int rows = m_table->rowCount();
    for (int i = 0; i < rows; ++i) m_table->setItem(i, 0, new QTableWidgetItem("Name"));
    CQFrame_Sys_Settings_Value_Table::slot_reset_protokoll();
    return;
  }
  // Every row first gets a fresh "Reserve" item, then the names of the chosen protocol go over the
  // first rows. With 10 names in 64 rows, the last 54 stay "Reserve"; with no protocol chosen, all
  // do.
  const int rows = m_table->rowCount();
  for (int i = 0; i < rows; ++i) {
    auto* item = new QTableWidgetItem(QStringLiteral("Reserve"));
    item->setBackground(QBrush(Qt::gray));
    m_table->setItem(i, 0, item);
  }
  const int protocol = m_protokoll->currentIndex();
  *m_desc.record().m_protokoll = protocol;
  if (protocol >= 0 && protocol < m_desc.protocol_name_lists) {
    const QStringList names = SettingsRowNameList(m_desc.protocol_names[protocol]);
    for (int i = 0; i < names.size() && i < rows; ++i) m_table->item(i, 0)->setText(names.at(i));
  }
  // New items are editable by default in Qt, so the column has to be locked again.
  SetColumnReadOnly(0, true);
}

void CQFrame_Sys_Settings_Serial_Device::AfterLoad() {
  const SerialDeviceRecord r = m_desc.record();
  LoadTable(r.units, r.unit_count);
  SetColumnReadOnly(0, true);
  if (!m_desc.boiler) FitTable();
}

// Moves the table into the units of the record, from which the page's writer then takes them.
void CQFrame_Sys_Settings_Serial_Device::BeforeWrite() {
  const SerialDeviceRecord r = m_desc.record();
  StoreTable(r.units, r.unit_count);
}
