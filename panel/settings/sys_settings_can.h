// The settings page "CAN": the daemon's CAN part (quarzel_can_units.ini):
// on switch, bit rate, kind of access and interface, and the fixed set of
// 38 devices (24 master nodes, 6 modules of 56 and 8 modules of 8 points)
// as a tree, each with node and serial number and the data point of every
// point. The edit area under the tree edits the selected entry; the
// data-point table beside it supplies names.
//
// GUI thread only.
#pragma once

#include "sys_settings_base.h"

class CDlg_Select_Eib_Unit_Table;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

extern const char* const kSysSettingsCanFile;

class CQFrame_Sys_Settings_Can : public CQFrame_Sys_Settings_Base {
  Q_OBJECT

 public:
  // Tree columns.
  enum { COL_NAME = 0, COL_TYP = 1, COL_ID = 2, COL_SERIAL = 3, COL_UNIT = 4 };
  // Device kinds (Typ).
  static constexpr int kTypMaster = 6;
  static constexpr int kTypHhio56 = 1;
  static constexpr int kTypHhio8 = 2;

  explicit CQFrame_Sys_Settings_Can(QWidget* parent);

  void CreateWidgets(QWidget* parent) override;
  // Writes the edit area back into the entry it shows, then shows item.
  void EditItem(QTreeWidgetItem* item);
  // The device row an item belongs to: itself, or a data point's device.
  static QTreeWidgetItem* DeviceOf(QTreeWidgetItem* item);

  QCheckBox* m_use_it = nullptr;
  QComboBox* m_baudrate = nullptr;
  QComboBox* m_typ = nullptr;
  QLineEdit* m_serial_port = nullptr;
  QTreeWidget* m_tree = nullptr;
  QSpinBox* m_node = nullptr;
  QLineEdit* m_serial = nullptr;
  QLabel* m_unit = nullptr;
  QPushButton* m_button_clr = nullptr;
  QPushButton* m_button_save = nullptr;
  CDlg_Select_Eib_Unit_Table* m_units = nullptr;
  QTreeWidgetItem* m_current_item = nullptr;

 public slots:
  void slot_use_it();
  bool slot_save() override;
  void slot_load() override;
  void slot_button_can_clr();
  void slot_can_eib_unit_selected(const QString name);
  void slot_tree_itemDoubleClicked(QTreeWidgetItem* item, int column);
  void slot_tree_itemClicked(QTreeWidgetItem* item, int column);
  void slot_tree_itemPressed(QTreeWidgetItem* item, int column);
  void slot_tree_itemSelectionChanged();

 protected:
  // The tree, the entry in the editor and the bus fields into the store
  // without writing the file (the first step of a save).
  void StoreShownEntry();

 private:
  // Whether every device's serial number (the one in the editor for the
  // entry it shows) is one the file can keep; otherwise the first that is
  // not is shown in the editor, the installer is told, and false.
  bool SerialsAccepted();
};
