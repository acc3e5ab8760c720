// CDlg_Select_Eib_Unit_Table: the one widget through which the panel shows,
// picks and edits the data-point book. The unit table is an editing copy of
// the book held by CConfig: one row per data point, rows identified by the
// name in column 0 alone, edits change only cell texts. In select mode it is
// a read-only picker (a double click emits signal_selected with the row's
// name); in edit mode the address cells are edited in place, the flag and
// type cells through double clicks, keys and the context menu, and
// "Speichern" turns the whole table back into the data-point file and hands
// it to the daemon.
//
// GUI thread only. m_busy guards the handlers against the signals that the
// frame's own cell writes raise.
#pragma once

#include <QFrame>
#include <QString>
#include <QTableWidget>

#include "ini_file.h"

class QKeyEvent;
class QMenu;
class QPushButton;
class QSplitter;

// The unit table's widget: no drag and drop, no word wrap, every key press
// and release offered to signal_key_event first, and cell helpers that
// never fail.
class CDlg_Select_Eib_Unit_TableWidget : public QTableWidget {
  Q_OBJECT
 public:
  CDlg_Select_Eib_Unit_TableWidget(int rows, int columns, QWidget* parent);
  explicit CDlg_Select_Eib_Unit_TableWidget(QWidget* parent);

  // Sets the text of a cell; grows the table to the row and creates the
  // item when needed.
  void set_cell_text(int row, int column, const QString& text);
  // The text of a cell; grows the table to the row and creates an empty
  // item when needed.
  QString cell_text(int row, int column);
  // Sets item into the cell with drag and drop flags added (the table owns
  // it).
  void put_item(int row, int column, QTableWidgetItem* item);
  void set_column_read_only(int column, bool read_only);
  void set_all_read_only(bool read_only);
  // Solid backgrounds of existing items; missing items are skipped.
  void set_cell_background(int row, int column, const QColor& color);
  void set_column_background(int column, const QColor& color);

  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // A key press or release; a slot that sets *handled swallows the key.
  void signal_key_event(QKeyEvent* event, bool* handled);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  bool dropMimeData(int row, int column, const QMimeData* data, Qt::DropAction action) override;

 private:
  void Init();
};

class CDlg_Select_Eib_Unit_Table : public QFrame {
  Q_OBJECT
 public:
  enum Column {
    COL_NAME,
    COL_READ,
    COL_SCENE,
    COL_WRITE,
    COL_EIS,
    COL_LISTEN_1,
    COL_LISTEN_2,
    COL_LISTEN_3,
    COL_LISTEN_4,
    COL_VALUE,
    COLUMN_COUNT
  };
  // Action values of the table menu entries.
  enum MenuAction {
    MENU_READ = 98,
    MENU_SCENE = 99,
    MENU_SORT_ON = 110,
    MENU_SORT_OFF = 111,
    MENU_SEND_VALUE = 114,
  };
  // Data-point and group-name files of the configuration directory.
  static const char* const UNITS_FILE;
  static const char* const NAMES_FILE;

  explicit CDlg_Select_Eib_Unit_Table(QWidget* parent);

  void set_select_mode(bool on);
  void set_sorting(bool on);
  // Column 0 of the current item's row; empty without a current item.
  QString current_unit_name();

  // Refills the table from the book held by CConfig (unsaved edits go).
  void reload_units();
  // Turns every row into a record, rewrites both files, re-reads the book,
  // sends both files to the daemon and asks it to reload. A table with
  // over-long or repeated names, or a file that cannot be written, is
  // reported and nothing is written further or sent; false then.
  bool save_units();

  // The menu of the unit table in edit mode (select mode: a menu of its
  // own with the two sorting entries).
  QMenu* table_menu() const { return m_menu_table; }
  // Runs the entry of a menu action value.
  void run_menu_action(int value);

  CDlg_Select_Eib_Unit_TableWidget* m_table;
  QSplitter* m_splitter;
  QPushButton* m_button_update;
  QPushButton* m_button_save;
  QMenu* m_menu_table;
  CIniFile m_ini_units;
  CIniFile m_ini_names;
  bool m_select_mode = true;
  bool m_sorting = false;
  bool m_busy = false;

 signals:
  void signal_selected(QString name);
  void signal_eib_saved();

 public slots:
  void slot_tab_key_event(QKeyEvent* event, bool* handled);
  void slot_tab_cellDoubleClicked(int row, int column);
  void slot_table_cellChanged(int row, int column);
  void slot_tab_customContextMenuRequested(QPoint pos);
  void slot_button_update();
  void slot_load();
  void slot_save();
  void slot_set_eis_typ(int type);
  void slot_set_eis_typ(int row, int type);
  int slot_get_eis_typ(int row);
  void slot_swap_scene_typ();
  void slot_swap_scene_typ(int row);
  int slot_get_scene_typ(int row);
  void slot_set_read_addr(int row);
  void slot_set_switch(int row);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QString yes() const { return tr("Ja"); }
  QString no() const { return tr("Nein"); }
  void toggle_flag(int row, int column);
  // Rows of the selected items in selection order (one per item); switches
  // sorting off first when several items are selected.
  QList<int> selected_rows_for_change();
  void build_table_menu();
};
