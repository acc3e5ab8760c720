// The settings page "BACNet": the daemon's BACnet client (quarzel_bacnet.ini):
// on switch, debug output, network, UDP port and a table of 128 object rows,
// each binding one property of one object of one device to a data point,
// with its access and cyclic read interval. Every cell is edited in place;
// the context menu sets the data point and the BACnet codes.
//
// GUI thread only.
#pragma once

#include "sys_settings_base.h"

class CDlg_Select_Eib_Unit;
class QCheckBox;
class QComboBox;
class QMenu;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;

extern const char* const kSysSettingsBacnetFile;

class CQFrame_Sys_Settings_BacNet : public CQFrame_Sys_Settings_Form {
  Q_OBJECT

 public:
  enum {
    COL_NAME = 0,
    COL_UNIT = 1,
    COL_DEVICE = 2,
    COL_RW = 3,
    COL_TYPE = 4,
    COL_PROPERTY = 5,
    COL_INDEX = 6,
    COL_CYCLE = 7
  };
  static constexpr int kColumns = 8;
  // Context-menu data: the code entries carry a base plus their number.
  enum {
    MENU_EIB_SELECT = 1000,
    MENU_CLEAR_CELL = 1001,
    MENU_TYPE_BASE = 3000,
    MENU_PROPERTY_BASE = 4000,
    MENU_RW_BASE = 5000,
  };

  explicit CQFrame_Sys_Settings_BacNet(QWidget* parent);

  // What a menu choice with data does.
  void RunMenuAction(int data);

  QCheckBox* m_use_it = nullptr;
  QCheckBox* m_debug = nullptr;
  QComboBox* m_protocol = nullptr;
  QSpinBox* m_port = nullptr;
  QTableWidget* m_table = nullptr;
  QMenu* m_menu = nullptr;
  CDlg_Select_Eib_Unit* m_select = nullptr;

 public slots:
  void slot_tab_customContextMenuRequested(const QPoint& pos);
  void slot_bacnet_eib_unit_selected(const QString name);

 protected:
  void AfterBuild(QGridLayout* grid) override;
  void AfterLoad() override;
  // A number cell holding text that is no number (or a sign where an
  // unsigned number is due), or a number beyond the column's values, refuses
  // the save with a notice naming the cell and the values allowed.
  bool InputsAccepted() override;
  void BeforeWrite() override;
  // The object table typed stays when the page is left.

 private:
  QString CellText(int row, int column) const;
  // The number of a number cell (an empty cell is 0); false when the text
  // is none. in_range: whether it lies within the column's values (value
  // is left as it was when not).
  bool CellNumber(int row, int column, int32_t& value, bool* in_range = nullptr) const;
  // A name typed into the table that its field cannot hold as typed (too
  // long, a character beyond Latin-1) is refused as the cell is confirmed:
  // the installer is told why and the cell shows the stored name again.
  void TakeNameCell(QTableWidgetItem* item);
};
