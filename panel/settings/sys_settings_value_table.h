// The device value table shared by the device pages that bind each value of
// a device to a data point by name: column 0 "Funktion" holds the value's
// name (read-only), column 1 "EIB Gerät" the data-point name (editable in
// place, set through the context menu and the data-point chooser). Row i
// stands for value i of the device and for unit i of the page's record; only
// the unit's name is read and written here.
//
// GUI thread only.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include "sys_settings_base.h"

class CDlg_Select_Eib_Unit;
class QMenu;
class QTableWidget;
struct _eib_unit;

// The row names of a table are one text, a name a line, marked for
// translation in the context "CQFrame_Sys_Settings_Value_Table" and
// translated as a whole. The names in the panel's language; the German
// ones when the translation has another number of lines; none for null.
QStringList SettingsRowNameList(const char* row_names);

// A fixed list of names.
struct SettingsRowNames {
  const char* const* names;
  int count;
};

class CQFrame_Sys_Settings_Value_Table : public CQFrame_Sys_Settings_Form {
  Q_OBJECT

 public:
  // Data of the context menu's actions.
  static constexpr unsigned MENU_SELECT = 1;  // "EIB Gerät Auswahl"
  static constexpr unsigned MENU_CLEAR = 2;   // "EIB Gerät Löschen"

  CQFrame_Sys_Settings_Value_Table(QWidget* parent, const SettingsFormPage& page,
                                   const char* row_names);

  // Removes (read_only) or adds the editable flag of every existing cell of
  // column.
  void SetColumnReadOnly(int column, bool read_only);
  // What a chosen menu entry does; data is the entry's number.
  void RunMenuAction(unsigned data);

  QTableWidget* m_table = nullptr;
  QMenu* m_menu = nullptr;
  CDlg_Select_Eib_Unit* m_select = nullptr;

 public slots:
  // The row names into column 0 (placeholders stay where the list ends).
  virtual void slot_reset_protokoll();
  void slot_tab_customContextMenuRequested(const QPoint& pos);

 protected:
  // Builds the table (rows, header of column 0), the menu and the chooser,
  // whose signal_selected goes to SelectUnit with fit.
  void CreateTable(int rows, const QString& first_header, bool fit);
  // Record to table: placeholders "Name", the unit names, column 0
  // read-only, then slot_reset_protokoll.
  void LoadTable(const _eib_unit* units, int count);
  // Table to record: the name of each unit from column 1 (empty without a
  // cell); no other field is touched.
  void StoreTable(_eib_unit* units, int count) const;
  // The chooser's answer into column 1 of the current row; fit resizes the
  // columns and rows afterwards.
  void SelectUnit(const QString& name, bool fit);
  void FitTable();

  const char* m_row_names;
};
