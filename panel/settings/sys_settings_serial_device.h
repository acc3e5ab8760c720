// The settings pages of the device parts on a serial line that deliver
// values: the weather station (quarzel_serial.ini), the VBus solar
// controller (quarzel_vbus.ini) and the boiler (quarzel_herz.ini). One
// family: the use flag, the protocol, the interface and its line settings
// (stored as the index of the choice), and the device value table. A description
// per page gives what differs.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings_meters.h"
#include "sys_settings_value_table.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// One serial device record the page edits: the record (its fields before
// the units lie alike in every _serial_device_config), its protocol and its
// units.
struct SerialDeviceRecord {
  void* config;
  int32_t* m_protokoll;
  _eib_unit* units;
  int unit_count;
};

template <int N>
SerialDeviceRecord SerialDeviceFields(_serial_device_config<N>& c) {
  return {&c, &c.m_protokoll, c.Unit, N};
}

// The form page of a serial device: its record and writer, its file.
constexpr SettingsFormPage SerialDevicePage(SettingsRecordIo io, const char* file) {
  return {"CQFrame_Sys_Settings_Serial_Device", FormRows(), io, file, SettingsGrid(2, 3, 4, 8)};
}

struct SerialDevicePageDesc {
  SettingsFormPage page;
  SerialDeviceRecord (*record)();  // the page's record of g_config: its units
  SettingsRowNames protocols;
  bool protocol_shown;  // the "Protokoll" row (hidden: still loaded and saved)
  bool translate_protocols;
  const char* baud_label;
  bool line_defaults_in_labels;  // "Datenbits (8)" and so on
  const char* first_header;
  // Boiler: row names by protocol on grey cells, both columns 250 wide and
  // never fitted, "Übernehmen" stores the protocol into the record.
  bool boiler;
  const char* names;                  // not boiler; SettingsRowNameList
  const char* const* protocol_names;  // boiler: per protocol index
  int protocol_name_lists;
};

class CQFrame_Sys_Settings_Serial_Device : public CQFrame_Sys_Settings_Value_Table {
  Q_OBJECT

 public:
  CQFrame_Sys_Settings_Serial_Device(QWidget* parent, const SerialDevicePageDesc& desc);

  QCheckBox* m_use_it = nullptr;
  QLabel* m_protokoll_label = nullptr;
  QComboBox* m_protokoll = nullptr;
  QPushButton* m_reset = nullptr;
  QLineEdit* m_comm_port = nullptr;
  QComboBox* m_baudrate = nullptr;
  QComboBox* m_databit = nullptr;
  QComboBox* m_parity = nullptr;
  QComboBox* m_stopbit = nullptr;

 public slots:
  void slot_reset_protokoll() override;

 protected:
  void BuildInputs(QGridLayout* grid) override;
  void AfterBuild(QGridLayout* grid) override;
  void AfterLoad() override;
  void BeforeWrite() override;
  // The bindings and line settings typed stay when the page is left.

  const SerialDevicePageDesc& m_desc;
};

// "Elsner Wetterstation": quarzel_serial.ini, 16 values.
class CQFrame_Sys_Settings_Elsner : public CQFrame_Sys_Settings_Serial_Device {
  Q_OBJECT
 public:
  explicit CQFrame_Sys_Settings_Elsner(QWidget* parent);
};

// "RESOL/VBUS": quarzel_vbus.ini, 24 values.
class CQFrame_Sys_Settings_VBus : public CQFrame_Sys_Settings_Serial_Device {
  Q_OBJECT
 public:
  explicit CQFrame_Sys_Settings_VBus(QWidget* parent);
};

// "Fröling/Herz Brenner": quarzel_herz.ini, 64 values.
class CQFrame_Sys_Settings_Herz : public CQFrame_Sys_Settings_Serial_Device {
  Q_OBJECT
 public:
  explicit CQFrame_Sys_Settings_Herz(QWidget* parent);
};
