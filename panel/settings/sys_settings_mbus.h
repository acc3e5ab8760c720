// The settings page "MBUS": the daemon's M-Bus part (on switch, poll
// interval, serial line) and its table of 32 meters with their types and
// data points, saved to quarzel_mbus.ini, sent to the daemon and reloaded
// there at once (MSG_MBUS_RELOAD). The context menu also runs service
// commands on one meter through the daemon; a search probes every primary
// address on the serial line; the last frame sent to and received from a
// meter are shown as hex text.
//
// The data definitions live only in the M-Bus record of CConfig: the meter
// types' presets and the data-definition dialog write them there, the
// page's save writes them to the file.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <QString>
#include <utility>
#include <vector>

#include "sys_settings_base.h"

class CDlg_Select_Eib_Unit;
class CQTable;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTimer;

extern const char* const kSysSettingsMbusFile;

class CQFrame_Sys_Settings_MBus : public CQFrame_Sys_Settings_Form {
  Q_OBJECT

 public:
  // Table columns.
  enum { COL_NAME = 0, COL_ID = 1, COL_TYP = 2, COL_TYP_NAME = 3, COL_IP = 4, COL_EIB = 5 };
  static constexpr int kColumns = 21;
  // Context-menu entries.
  enum {
    MENU_EIB_SELECT = 8000,
    MENU_EIB_CLEAR = 8001,
    MENU_DATA_DEF = 8002,
    MENU_ROW_CLEAR = 8010,
    MENU_INIT = 9000,
    MENU_REQUEST = 9001,
    MENU_SET_ADDRESS = 9002,
    MENU_SET_BAUDRATE = 9003,
  };
  static constexpr int kMeterTypeCount = 17;  // entries of the type submenu
  // A search probe with no MSG_MBUS_SERVICE_DONE in this time counts as
  // answered without a meter; an initialisation without it is given up.
  static constexpr int kProbeTimeoutMs = 15000;

  explicit CQFrame_Sys_Settings_MBus(QWidget* parent);

  // 62 of quarzel_mbus.ini reloads; 201/202 show frames (and fill the
  // search's rows); 215 ends a wait or advances the search.
  void OnLinkMsg(int id, uint32_t size, const char* data);

  // Name of a meter type as the table shows it.
  static QString MeterTypeName(int type);

  // Search state.
  bool m_search_active = false;
  int m_search_row = 0;
  int m_search_addr = 0;
  // "Initialisierung senden" waits for the daemon's answer.
  bool m_init_waiting = false;
  // Name and ID of every row as they were when the search started: a
  // cancelled search puts them back.
  std::vector<std::pair<QString, QString>> m_search_before;

  QCheckBox* m_use_it = nullptr;
  QSpinBox* m_intervall = nullptr;
  QLineEdit* m_comm_port = nullptr;
  QComboBox* m_baudrate = nullptr;
  QComboBox* m_databit = nullptr;
  QComboBox* m_parity = nullptr;
  QComboBox* m_stopbit = nullptr;
  CQTable* m_table = nullptr;
  QLineEdit* m_dump_in = nullptr;   // "Empfangen"
  QLineEdit* m_dump_out = nullptr;  // "Gesendet"
  QPushButton* m_button_clear = nullptr;
  QPushButton* m_button_search = nullptr;
  QMenu* m_menu = nullptr;
  CDlg_Select_Eib_Unit* m_select = nullptr;
  QTimer* m_probe_timer = nullptr;

 protected:
  void customEvent(QEvent*) override {}
  void AfterBuild(QGridLayout* grid) override;
  void AfterLoad() override;
  bool InputsAccepted() override;
  void BeforeWrite() override;
  void AfterWrite() override;

 public slots:
  void slot_mbus_contextMenuRequested(int row, int column, const QPoint& pos);
  void slot_mbus_popup(int id);
  void slot_mbus_popup_typ(int type);
  void slot_mbus_popup_typ(int row, int type);
  void slot_mbus_eib_unit_selected(const QString name);
  void slot_mbus_button_auto_search();
  void slot_mbus_button_dump_clear();

 private:
  // The data-point column of the current row's menu actions.
  int EibColumn() const;
  // The data definitions of meter row as CConfig holds them.
  static std::vector<int32_t> DataDefs(int row);
  // Sends a four-byte service command; false when it did not go out.
  bool SendCommand(int id, int b0, int b1 = 0, int b2 = 0);
  void SendProbe();
  // The search's step after a finished probe.
  void SearchNext();
  // Whether a row is a meter behind a gateway, which the serial search
  // leaves alone.
  bool IsGatewayRow(int row) const;
  // The next row the search may fill from m_search_row on (numRows when none).
  int NextSearchRow(int row) const;
  void ServiceCommand(int id);
  // Whether the page holds no unsaved edits or they were saved now.
  bool RowSavedForCommand();
};
