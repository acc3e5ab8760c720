/*
 * Edits the devices of one family through a single set of widgets: one device's record is shown at
 * a time, and SyncRecord moves the values between widgets and record in either direction.
 * Switching devices stores the shown record before loading the next; saving stores the shown one,
 * checks the records of all devices and only then writes the file. The daemon's state message
 * fills m_online and m_count, from which ShowState displays the current device. What differs
 * between the families comes from the page description m_desc.
 */
#include "sys_settings_net_device.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "eib_unit.h"
#include "msg_ids.h"
#include "settings_main_services.h"

namespace {

const char kGreen[] = "background-color: rgb(0,255,0);";
const char kRed[] = "background-color: red;";

// Size of the state record of messages 53, 58 and 802: online and count
// bytes of the four devices, then 8 unused bytes.
constexpr unsigned kStateSize = 16;

// Values of the inverters and the TA controller, row by row; tables with
// fewer rows show the first names only.
const char kRows[] = QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Value_Table",
                                       "Gesamtenergie kWh\n"
                                       "Tagesenergie kWh\n"
                                       "Status Wert\n"
                                       "Status String\n"
                                       "Störung\n"
                                       "Störung Code\n"
                                       "PV-String 1 Spannung V\n"
                                       "PV-String 1 Strom A\n"
                                       "PV-String 1 Leistung W\n"
                                       "PV-String 2 Spannung V\n"
                                       "PV-String 2 Strom A\n"
                                       "PV-String 2 Leistung W\n"
                                       "PV-String 3 Spannung V\n"
                                       "PV-String 3 Strom A\n"
                                       "PV-String 3 Leistung W\n"
                                       "AC-L1 Spannung V\n"
                                       "AC-L1 Strom A\n"
                                       "AC-L1 Leistung W\n"
                                       "AC-L2 Spannung V\n"
                                       "AC-L2 Strom A\n"
                                       "AC-L2 Leistung W\n"
                                       "AC-L3 Spannung V\n"
                                       "AC-L3 Strom A\n"
                                       "AC-L3 Leistung W\n"
                                       "PV-Leistung W\n"
                                       "AC-Leistung W");

#define TR(text) QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Net_Device", text)
// The rows are described against the one-unit record but serve records of other sizes too, which
// holds only for fields that lie before the units.
#define DEVICE(m) INI_AT(_net_device_config<1>, m)
const FormRow kUseRow[] = {FormUse(DEVICE(UseIt), 0, 0, TR("Verwenden"))};
// The port box admits 0; slot_save turns it down only for a device in use, so an unused one may
// keep it.
const FormRow kDeviceRows[] = {
    FormLine(DEVICE(m_ip_addr), 1, 1, TR("IP Adresse")).Width(130),
    FormSpin(DEVICE(m_port), 1, 3, TR("Port"), 0, 65535),
    FormSpin(DEVICE(m_id), 1, 5, TR("Umrichter Adresse"), 0, 255),
    FormSpin(DEVICE(m_intervall), 2, 1, TR("Abfrageintervall [s]"), 10, 10000),
};
#undef DEVICE
#undef TR

}  // namespace

// The page keeps desc by reference, so the description must outlive the page.
CQFrame_Sys_Settings_Net_Device::CQFrame_Sys_Settings_Net_Device(QWidget* parent,
                                                                 const NetDevicePageDesc& desc)
    : CQFrame_Sys_Settings_Value_Table(parent, desc.page, kRows), m_desc(desc) {
  // A family without a state message (0) listens for MSG_FILE alone.
  const std::vector<int> ids =
      desc.state_msg != 0 ? std::vector<int>{desc.state_msg, MSG_FILE} : std::vector<int>{MSG_FILE};
  m_link = LinkSubscribe(ids, this);
}

// Bind in AfterBuild names its pointers in the order in which the rows are built here: use flag,
// address, port, device address, interval. Change both together.
void CQFrame_Sys_Settings_Net_Device::BuildInputs(QGridLayout* grid) {
  m_form.Build(this, grid, m_page.context, kUseRow);
  m_device = new QComboBox(this);
  MarkNoValue(m_device);
  // Item texts count from 1 while indexes count from 0, so "Wechselrichter 1" stands for record 0.
  // Without a device choice the box stays empty and the page remains at record 0.
  for (int i = 1; m_desc.device_choice && i <= m_desc.device_count; ++i) {
    m_device->addItem(tr("Wechselrichter %1").arg(i));
  }
  grid->addWidget(m_device, 0, 2, 1, 2);
  m_form.Build(this, grid, m_page.context, kDeviceRows);
}

void CQFrame_Sys_Settings_Net_Device::AfterBuild(QGridLayout* grid) {
  m_form.Bind(m_use_it, m_ip_addr, m_port, m_id, m_intervall);
  m_state = new QLabel(this);
  m_state->setStyleSheet(kRed);
  grid->addWidget(m_state, 1, 6);

  CreateTable(m_desc.record(0).unit_count, tr("Funktion"), true);
  m_table->setColumnWidth(1, 250);
  grid->addWidget(m_table, 3, 0, 9, 10);

  // activated also comes when the user picks the entry already shown, currentIndexChanged also
  // when code sets the index. Picking another entry emits both; the second SwitchDevice then
  // stores and reloads the record that has just become current.
  connect(m_device, QOverload<int>::of(&QComboBox::activated), this,
          &CQFrame_Sys_Settings_Net_Device::slot_activated);
  connect(m_device, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &CQFrame_Sys_Settings_Net_Device::slot_currentIndexChanged);
}

// m_syncing turns away a nested call, so a signal raised while the widgets are being filled cannot
// store a half-loaded record. An index outside the family's records is ignored.
void CQFrame_Sys_Settings_Net_Device::SyncRecord(bool save, int device) {
  if (!IsCreated() || m_syncing || device < 0 || device >= m_desc.device_count) return;
  m_syncing = true;
  const NetDeviceRecord r = m_desc.record(device);
  if (save) {
    m_form.Save(r.config);
    StoreTable(r.units, r.unit_count);
  } else {
    m_form.Load(r.config);
    LoadTable(r.units, r.unit_count);
  }
  m_form.UpdateEnabled();
  slot_reset_protokoll();
  if (m_desc.state_msg != 0) ShowState(m_current);
  m_syncing = false;
}

void CQFrame_Sys_Settings_Net_Device::ShowState(int device) {
  if (!IsCreated() || device < 0 || device >= kStateDevices) return;
  m_state->setStyleSheet(m_online[device] != 0 ? kGreen : kRed);
  m_state->setText(QString("Count: %1").arg(static_cast<unsigned>(m_count[device])));
}

// The order matters: the widgets still hold the old device until they are stored. Going from 0 to
// 2 stores record 0, sets m_current to 2 and loads record 2; with m_current set first, the values
// of device 0 would land in record 2.
void CQFrame_Sys_Settings_Net_Device::SwitchDevice(int index) {
  if (!IsCreated() || !m_desc.device_choice || index < 0 || index >= m_desc.device_count) return;
  EntryLeaving();
  SyncRecord(true, m_current);
  m_current = index;
  SyncRecord(false, index);
  EntryShown();
}

void CQFrame_Sys_Settings_Net_Device::slot_activated(int index) { SwitchDevice(index); }
void CQFrame_Sys_Settings_Net_Device::slot_currentIndexChanged(int index) { SwitchDevice(index); }

void CQFrame_Sys_Settings_Net_Device::slot_load() {
  if (!IsCreated()) return;
  SyncRecord(false, m_current);
  FitTable();
}

bool CQFrame_Sys_Settings_Net_Device::slot_save() {
  if (!IsCreated()) return false;
  // The check below reads the records and not the widgets, so the shown device has to be stored
  // first.
  SyncRecord(true, m_current);
  // A device in use is polled at its address and port: a short address
  // ("192.168.1") would reach another host, port 0 never reaches it.
  for (int device = 0; device < m_desc.device_count; ++device) {
    const auto* c = static_cast<const _net_device_config<1>*>(m_desc.record(device).config);
    const QString address = QString::fromLatin1(c->m_ip_addr);
    // An empty address passes even for a device in use; its port is still checked.
    const bool address_ok = address.isEmpty() || SettingsHostAddress(address);
    const bool port_ok = SettingsPortNumber(static_cast<long long>(c->m_port)) != 0;
    if (c->UseIt == 0 || (address_ok && port_ok)) continue;
    QString what = QString::number(c->m_port);
    QString where = QStringLiteral("IP Adresse");
    if (m_desc.device_choice) {
      if (device != m_current) {
        // The refused device is brought onto the page so that the message and the fields belong
        // together. setCurrentIndex emits nothing if the box already stands there, hence the
        // direct call as well.
        m_device->setCurrentIndex(device);
        SwitchDevice(device);
      }
      where = m_device->itemText(device);
      what = where + QStringLiteral(": ") + what;
    }
    // If address and port are both wrong, the address is reported first.
    if (address_ok) {
      SettingsRefusePort(what);
    } else {
      SettingsRefuseAddress(where, address);
    }
    return false;
  }
  return SettingsTransferWritten(m_page.io.write(), m_page.file) != 0;
}

void CQFrame_Sys_Settings_Net_Device::OnLinkMsg(int id, uint32_t size, const char* data) {
  if (!IsCreated()) return;
  if (m_desc.state_msg != 0 && id == m_desc.state_msg && size == kStateSize && data != nullptr) {
    // The bytes come in pairs: device 3 has its online flag in byte 6 and its count in byte 7. All
    // four are kept, so a later switch of device can show its state without waiting for the next
    // message.
    for (int k = 0; k < kStateDevices; ++k) {
      m_online[k] = static_cast<uint8_t>(data[2 * k]);
      m_count[k] = static_cast<uint8_t>(data[2 * k + 1]);
    }
    ShowState(m_current);
    return;
  }
  ReloadOnFile(id, size, data, m_page.file);
}
