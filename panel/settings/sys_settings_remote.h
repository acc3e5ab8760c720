// The settings page "Fernbedienung": the keys of up to eight infrared
// receivers bound to data points (quarzel_logic_remote.ini). One tab per
// receiver with its sender address and a table of 16 rows; a row has an
// active flag, a function, a name and four keys, each with its code, data
// point and value. Key codes are learned: the page waits while the user
// presses the key, the daemon forwards the received code (MSG_IR_CODE) and
// the page puts it into the current cell.
//
// GUI thread only.
#pragma once

#include <QString>

#include "config.h"
#include "sys_settings_base.h"

class CDlg_Select_Eib_Unit;
class CQTable;
class QDlg_Progress;
class QFrame;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

extern const char* const kSysSettingsRemoteFile;

class CQFrame_Sys_Settings_Remote : public CQFrame_Sys_Settings_Base {
  Q_OBJECT

 public:
  // Table columns; key k (0..3) has its code, data point and value in
  // COL_KEY + 3k, COL_KEY + 3k + 1 and COL_KEY + 3k + 2.
  enum { COL_ACTIVE = 0, COL_FUNCTION = 1, COL_NAME = 2, COL_KEY = 3 };
  static constexpr int kColumns = 15;
  // Context-menu entries.
  enum {
    MENU_EIB_SELECT = 8000,
    MENU_KEYBOARD = 8001,
    MENU_LEARN = 8002,
    MENU_CLEAR_CELL = 8010,
    MENU_TYP_FIRST = 8020,  // 8020..8023: functions 0..3
  };
  static constexpr int kFunctionCount = 4;

  explicit CQFrame_Sys_Settings_Remote(QWidget* parent);

  void CreateWidgets(QWidget* parent) override;
  // MSG_IR_CODE while learning: shows the code. MSG_FILE of the page's
  // file (another panel saved it, or the configuration came from the
  // server): the store reads it, and the page shows it unless it holds
  // edits, which its save writes over it.
  void OnLinkMsg(int id, uint32_t size, const char* data);
  void CreatePopup();
  // The panel keeps no copy of the file it would read when it comes.
  void LoadOwnFile() override;

  // Table text of a function.
  static QString FunctionText(int typ);
  static bool IsValueColumn(int column) { return column >= COL_KEY && (column - COL_KEY) % 3 == 2; }
  CQTable* CurrentTable() const { return m_table[m_current_tab]; }

  QTabWidget* m_tab_widget = nullptr;
  QFrame* m_tab[REMOTE_COUNT] = {};
  CQTable* m_table[REMOTE_COUNT] = {};
  QLineEdit* m_ip[REMOTE_COUNT] = {};
  QMenu* m_menu = nullptr;
  int m_current_tab = 0;
  QPushButton* m_button_save = nullptr;
  CDlg_Select_Eib_Unit* m_select = nullptr;
  QDlg_Progress* m_progr = nullptr;
  QString m_clipboard;

 protected:
  void keyPressEvent(QKeyEvent*) override {}
  void keyReleaseEvent(QKeyEvent* event) override;

 public slots:
  // A right click on a table (or its menu key): the context menu at pos.
  void slot_tab_contextMenuRequested(int row, int column, const QPoint& pos);
  void slot_tab_doubleClicked(int row, int column, int button, const QPoint& pos);
  void slot_popup_eib_activated(int id);
  void slot_progr_cancel();
  void slot_tab_widget_currentChanged(QWidget* page);
  void slot_eib_unit_selected(const QString name);
  void slot_eib_unit_cancel();
  bool slot_save() override;
  void slot_load() override;

 private:
  bool HasCurrentCell() const;
  void SetCurrentCell(const QString& text);
  void ResetLearnColour();
};
