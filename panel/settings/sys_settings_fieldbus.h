// The settings pages of the Modbus master (quarzel_modbus.ini) and of DMX
// (quarzel_dmx.ini), one design: the part's on switch, the serial line and
// a table of 128 units, each binding a data point to a device address, a
// register address, a function code and an interval. The settings
// container does not create them.
//
// CQFrame_Sys_Settings_Fieldbus holds the page; the two classes name the
// record, the file and the address column.
//
// GUI thread only.
#pragma once

#include <QString>
#include <cstdint>

#include "config.h"
#include "sys_settings_base.h"

class CDlg_Select_Eib_Unit;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;

struct FieldbusUnitRef {
  char* name;  // FIELDBUS_TEXT_SIZE bytes
  _eib_unit* eib;
  int32_t* addr;
  int32_t* register_addr;
  int32_t* function_code;
  int32_t* interval;
};

class CQFrame_Sys_Settings_Fieldbus : public CQFrame_Sys_Settings_Form {
  Q_OBJECT

 public:
  enum {
    COL_NAME = 0,
    COL_EIB = 1,
    COL_ADDR = 2,
    COL_REGISTER = 3,
    COL_FC = 4,
    COL_FC_LABEL = 5,
    COL_INTERVAL = 6
  };
  static constexpr int kColumns = 7;
  enum { MENU_EIB_SELECT = 1, MENU_EIB_CLEAR = 2, MENU_FC_FIRST = 10 };

  void SetCellText(int row, int column, const QString& text);
  QString GetCellText(int row, int column) const;
  void SetColumnReadOnly(int column, bool read_only);
  // The context menu's action data (what a choice does).
  void RunMenuAction(int data);
  // Label of a function code; empty for a code without one.
  static QString FunctionLabel(int code);

  QCheckBox* m_use_it = nullptr;
  QComboBox* m_protokoll = nullptr;
  QComboBox* m_mode = nullptr;
  QComboBox* m_preset = nullptr;
  QPushButton* m_button_reset = nullptr;
  QLineEdit* m_comm_port = nullptr;
  QComboBox* m_baudrate = nullptr;
  QComboBox* m_databit = nullptr;
  QComboBox* m_parity = nullptr;
  QComboBox* m_stopbit = nullptr;
  QTableWidget* m_table = nullptr;
  QMenu* m_menu = nullptr;
  CDlg_Select_Eib_Unit* m_select = nullptr;

 public slots:
  void slot_reset_protokoll();
  void slot_tab_customContextMenuRequested(const QPoint& pos);

 protected:
  // page: the record (its fields before the units lie alike in every
  // _fieldbus_config) and the file.
  CQFrame_Sys_Settings_Fieldbus(QWidget* parent, const SettingsFormPage& page,
                                const char* addr_header);
  virtual FieldbusUnitRef Unit(int n) = 0;
  void BuildInputs(QGridLayout* grid) override;
  void AfterBuild(QGridLayout* grid) override;
  void AfterLoad() override;
  // A number cell that holds no number refuses the save, naming row and
  // column: it is never stored as 0 (slave 0 is the broadcast every slave obeys).
  bool InputsAccepted() override;
  void BeforeWrite() override;
  // The numbers the daemon can use in a number cell of row: true with lo
  // and hi for a bounded one (a save with another is refused, naming the
  // cell), false for one without a bound.
  virtual bool NumberRange(int, int, int64_t&, int64_t&) const { return false; }
  // The unit table and line settings typed stay when the page is left.
  // The chosen data point into the current row.
  void EibUnitSelected(const QString& name);

 private:
  // The number in a number cell (register and function code in hex); an
  // empty cell is 0. False when the text is no number.
  bool CellNumber(int row, int column, int32_t& value) const;

  const char* m_addr_header;
};

class CQFrame_Sys_Settings_ModBus : public CQFrame_Sys_Settings_Fieldbus {
  Q_OBJECT
 public:
  explicit CQFrame_Sys_Settings_ModBus(QWidget* parent);
 public slots:
  void slot_modbus_eib_unit_selected(const QString name) { EibUnitSelected(name); }

 protected:
  FieldbusUnitRef Unit(int n) override;
  bool NumberRange(int row, int column, int64_t& lo, int64_t& hi) const override;
};

class CQFrame_Sys_Settings_DMX : public CQFrame_Sys_Settings_Fieldbus {
  Q_OBJECT
 public:
  explicit CQFrame_Sys_Settings_DMX(QWidget* parent);
 public slots:
  void slot_dmx_eib_unit_selected(const QString name) { EibUnitSelected(name); }

 protected:
  FieldbusUnitRef Unit(int n) override;
};

extern const char* const kSysSettingsModbusFile;
extern const char* const kSysSettingsDmxFile;
