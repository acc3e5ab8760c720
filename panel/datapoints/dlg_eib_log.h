// CDlg_Eib_Log: the bus monitor, a full-screen function-key page of the
// system menu ("EIB Logger"). While started it lists every telegram the
// panel receives (time, data point, EIS type, command, addresses, length,
// decoded value, raw bytes), hidden by four rules: the panel's own source
// address, internal source addresses, unknown group addresses and a list of
// chosen data points. Rows grow and go 50 at a time under the limit "Max.
// Telegramme"; a row is green for a known group address, red for an unknown
// one. Below the table a send panel builds one telegram by hand and sends it
// to the daemon; the key "CSV Export" writes the table to a file.
//
// GUI thread only.
#pragma once

#include <QString>
#include <cstdint>

#include "eib_telegram.h"
#include "shell/base/fkey_frame.h"

class CDlg_Select_Eib_Unit;

class CQDoubleSpinBox;
class CQTable;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPoint;
class QPushButton;
class QSpinBox;

// The group address main/middle/sub as three spin boxes 0 .. 255.
class CQFrame_Eib_Spinbox : public QFrame {
  Q_OBJECT
 public:
  explicit CQFrame_Eib_Spinbox(QWidget* parent);

  QSpinBox* m_spin_main;
  QSpinBox* m_spin_middle;
  QSpinBox* m_spin_sub;
};

// Monitor texts of a telegram, one function per column that needs more than
// a number (also used by the send panel and the tests).
// "Typ 06-1  Byte (Wert)" and the like; empty above 15.
QString EibLogEisText(int eis);
// "Typ 06 - 1 Byte (0-100%)" and the like (address list); empty above 15.
QString EibLogFilterEisText(int eis);
// "0x" and the data bytes in lower-case hex (a length of 2 shows one byte;
// at most 14 bytes).
QString EibLogHexText(const _eib_telegram& telegram);
// The value decoded by the data point's EIS type (0: unknown).
QString EibLogValueText(const _eib_telegram& telegram, int eis);
// The send panel's value bytes of a value text under an EIS type index
// (out zeroed first). False for a text that is not a value of that type
// (nothing is sent then): a number that does not parse, a time other than
// h:m[:s], a date other than d.m.yy, hexadecimal digits that are none.
bool EibLogEncodeValue(const QString& text, int eis, uint8_t out[EIS_DATA_SIZE]);

class CDlg_Eib_Log : public CQFrame_FKey {
  Q_OBJECT

 public:
  // Rows the table grows and loses at a time.
  static constexpr int ROW_STEP = 50;
  enum Column {
    COL_TIME,
    COL_NAME,
    COL_EIS,
    COL_CMD,
    COL_SRC,
    COL_DEST,
    COL_LEN,
    COL_DATA,
    COL_HEX,
    COL_IP
  };

  explicit CDlg_Eib_Log(QWidget* parent);

  // Offers a received (or sent) telegram to the monitor.
  void add_telegram(const _eib_telegram& telegram);
  void show_log();
  void hide_log();
  void OnFKey(int index) override;
  // Fills row of the address list from the data point named name.
  void set_filter_row(int row, const QString& name);
  // Writes the monitor table to a semicolon-separated file chosen by the
  // user ("CSV Export").
  void export_csv();

  CQTable* m_tab;
  QFrame* m_frame_filter;
  QCheckBox* m_check_own_addr;
  QCheckBox* m_check_intern_addr;
  QCheckBox* m_check_unknown_addr;
  QCheckBox* m_check_auto_scroll;
  CQDoubleSpinBox* m_spin_max_tgm;
  CQTable* m_filter;
  QPushButton* m_button_sel_eib_unit;
  CDlg_Select_Eib_Unit* m_dlg_select_eib_unit = nullptr;  // made on first use, a child
  CQFrame_Eib_Spinbox* m_eib_addr;
  QComboBox* m_combo_eis_typ;
  QSpinBox* m_spin_len;
  QComboBox* m_combo_cmd;
  QLineEdit* m_edit_value;
  QPushButton* m_button_send;
  bool m_running = false;
  bool m_busy = false;
  int32_t m_row = 0;

 public slots:
  void slot_button_sel_eib_unit();
  void slot_eib_unit_selected(const QString& name);
  void slot_button_move_filter_off();
  void slot_button_move_filter_off_all();
  void slot_filter_on_doubleClicked(int row, int column, int button, const QPoint& pos);
  void slot_button_send();
  void slot_tab_doubleClicked(int row, int column, int button, const QPoint& pos);
  void slot_filter_on_clicked(int row, int column, int button, const QPoint& pos);
  void slot_combo_eis_typ_activated(int index);

 protected:
  // The keyboard's function keys do nothing on this page.
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  QFrame* build_filter_frame();
  QFrame* build_send_frame();
  bool passes_filters(const QString& name) const;
  void set_run_keys(bool running);
};
