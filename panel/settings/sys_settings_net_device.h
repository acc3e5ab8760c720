// The settings pages of the device parts reached over TCP/IP that deliver
// values: the Kostal, SMA and Fronius inverters (four each, sections WR_%d)
// and the TA controller (one, section Global). Per device: the use flag,
// address, port, device address, poll interval and the device value table;
// the inverter pages also show the link state the daemon reports.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings_devices.h"
#include "sys_settings_value_table.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// One device record the page edits: the record (its fields before the
// units lie alike in every _net_device_config) and its units.
struct NetDeviceRecord {
  void* config;
  _eib_unit* units;
  int unit_count;
};

template <int N>
NetDeviceRecord NetDeviceFields(_net_device_config<N>& c) {
  return {&c, c.Unit, N};
}

// The form page of a device family: the writer of its file, the file.
constexpr SettingsFormPage NetDevicePage(bool (*write)(), const char* file) {
  return {"CQFrame_Sys_Settings_Net_Device", FormRows(), SettingsRecordIo(nullptr, write), file,
          SettingsGrid(2, 12, 13, 8)};
}

struct NetDevicePageDesc {
  SettingsFormPage page;                  // its record is the device's (below)
  int device_count;                       // records in the file
  bool device_choice;                     // the combo box offers them ("Wechselrichter %1")
  NetDeviceRecord (*record)(int device);  // the record of g_config
  int state_msg;                          // message with the 16-byte state record, 0: none
};

class CQFrame_Sys_Settings_Net_Device : public CQFrame_Sys_Settings_Value_Table {
  Q_OBJECT

 public:
  static constexpr int kStateDevices = 4;

  CQFrame_Sys_Settings_Net_Device(QWidget* parent, const NetDevicePageDesc& desc);

  // The state message (exactly 16 bytes) shows the state; 62 with the page's
  // own file reloads (once created).
  void OnLinkMsg(int id, uint32_t size, const char* data);
  // Widgets to (save) or from the record of device.
  void SyncRecord(bool save, int device);
  // The state bytes of device on the state label.
  void ShowState(int device);

  QCheckBox* m_use_it = nullptr;
  QComboBox* m_device = nullptr;
  QLineEdit* m_ip_addr = nullptr;
  QSpinBox* m_port = nullptr;
  QSpinBox* m_id = nullptr;
  QLabel* m_state = nullptr;
  QSpinBox* m_intervall = nullptr;

  int m_current = 0;
  bool m_syncing = false;
  uint8_t m_online[kStateDevices] = {};
  uint8_t m_count[kStateDevices] = {};

 public slots:
  void slot_activated(int index);
  void slot_currentIndexChanged(int index);
  bool slot_save() override;
  void slot_load() override;

 protected:
  void BuildInputs(QGridLayout* grid) override;
  void AfterBuild(QGridLayout* grid) override;

 private:
  void SwitchDevice(int index);

  const NetDevicePageDesc& m_desc;
};

// "WR Kostal": quarzel_wr_kostal.ini, state message 58.
class CQFrame_Sys_Settings_WR_Kostal : public CQFrame_Sys_Settings_Net_Device {
  Q_OBJECT
 public:
  explicit CQFrame_Sys_Settings_WR_Kostal(QWidget* parent);
};

// SMA inverters: quarzel_wr_sma.ini, state message 53.
class CQFrame_Sys_Settings_WR_SMA : public CQFrame_Sys_Settings_Net_Device {
  Q_OBJECT
 public:
  explicit CQFrame_Sys_Settings_WR_SMA(QWidget* parent);
};

// Fronius inverters: quarzel_wr_fronius.ini, 16 values, state message 802
// (the daemon's Fronius part sends its 16-byte state under it).
class CQFrame_Sys_Settings_WR_FRONIUS : public CQFrame_Sys_Settings_Net_Device {
  Q_OBJECT
 public:
  explicit CQFrame_Sys_Settings_WR_FRONIUS(QWidget* parent);
};

// The TA controller: quarzel_ta.ini, one device, no state display.
class CQFrame_Sys_Settings_TA : public CQFrame_Sys_Settings_Net_Device {
  Q_OBJECT
 public:
  explicit CQFrame_Sys_Settings_TA(QWidget* parent);
};
