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

#include <QFile>
#include <QFrame>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "ini_file.h"
#include "shell/base/editor_file.h"
#include "shell/base/link_port.h"
#include "shell/base/unsaved_edits.h"

class CQLineEdit;
class QCheckBox;
class QKeyEvent;
class QMenu;
class QPushButton;
class QSplitter;
class QTextStream;
struct _eib_unit;
class QTreeWidget;
class QTreeWidgetItem;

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
  // Whether a cell editor is open.
  bool is_editing() const { return state() == QAbstractItemView::EditingState; }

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
  // Columns of the import table.
  enum ImportColumn {
    IMP_MAIN,
    IMP_MIDDLE,
    IMP_WRITE,
    IMP_NAME,
    IMP_EIS,
    IMP_LISTEN_1,
    IMP_LISTEN_2,
    IMP_LISTEN_3,
    IMP_LISTEN_4,
    IMPORT_COLUMN_COUNT
  };
  // Action values of the table menu entries.
  enum MenuAction {
    MENU_READ = 98,
    MENU_SCENE = 99,
    MENU_NEW = 100,
    MENU_RENAME = 101,
    MENU_COPY = 102,
    MENU_PASTE = 103,
    MENU_DELETE = 104,
    MENU_SORT_ON = 110,
    MENU_SORT_OFF = 111,
    MENU_ESF_IMPORT = 112,
    MENU_CSV_IMPORT = 113,
    MENU_SEND_VALUE = 114,
  };
  // Item types of the group tree.
  enum TreeItemType { TREE_MAIN = 0, TREE_MIDDLE = 1, TREE_UNIT = 2 };
  // Action values of the tree menu entries.
  enum TreeMenuAction { TREE_MENU_RENAME = 1, TREE_MENU_COLLAPSE = 2, TREE_MENU_EXPAND = 3 };
  // Data-point and group-name files of the configuration directory.
  static const char* const UNITS_FILE;
  static const char* const NAMES_FILE;
  // Text encoding of the exported CSV and ESF files: 8-bit names, as in the
  // data-point file.
  static const char* const FILE_CODEC;
  // Text encoding of imported files that are not valid UTF-8.
  static const char* const IMPORT_FALLBACK_CODEC;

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
  // Whether the table or its group names differ from what was last loaded
  // or saved (the live value column aside).
  bool has_unsaved_edits();
  // Before the table in edit mode is left: with unsaved edits it asks
  // "Änderungen speichern?" (LeaveEditor); Yes saves, any other answer
  // reloads the book (the edits go). False when the table is to stay: its
  // save failed.
  bool ask_save_before_leaving();
  // One of the book's files (file) came from the daemon: whether the table
  // is to show it (TakeArrivingFile); with unsaved edits the installer is
  // asked, and edits he keeps stay unsaved.
  bool take_arriving_file(const char* file) const;

  // An address text as eib_addr_from_string reads it; false (and 0/0/0 in
  // addr) when the text is no address.
  static bool parse_address(const QString& text, uint8_t addr[3]);
  // The write and listen addresses of every row but except_row (a group
  // address as main << 16 | middle << 8 | sub).
  std::set<uint32_t> used_addresses(int except_row);
  // Background of an address cell whose text is no address.
  static const QColor& refused_cell_color();
  // Shows an address cell in the aligned form when its text is an address;
  // otherwise keeps the text as typed and marks the cell. False for a
  // marked cell.
  bool check_address_cell(int row, int column);
  // One line "Zeile r, Spalte c: ..." for every address cell of a named row
  // that is no address; each such cell is marked.
  QStringList address_faults();
  // The addresses of a row's address cells that cannot reach the bus, as
  // the notice names them.
  QStringList off_bus_addresses(int row);
  // Return in an address cell's editor whose text is an address not typed
  // to its end ("20/3/" on the way to "20/3/7", digits and separators that
  // read as no address): the installer is told, and true keeps the editor
  // open with his text. Other texts are taken as usual.
  bool refuse_unfinished_address(QWidget* editor);
  static bool unfinished_address(const QString& text);

  // CSV and ESF files of the data-point list. The exports write the book
  // (the last saved state); the imports add rows to the table.
  void export_csv();
  void import_csv();
  void export_esf();
  void read_esf_file();
  // What an import did: lines or rows not taken, data points that were
  // there already (skipped or updated), data points added.
  struct ImportCounts {
    int ignored = 0;
    int existing = 0;
    int imported = 0;
    // One line per taken row whose addresses cannot reach the bus.
    QStringList off_bus;
  };
  // The imports' work on the bytes of the chosen file, without a dialog or
  // a box (import_csv and read_esf_file open the file and run them): the
  // CSV lines added to the table; the ESF lines read into the import table.
  ImportCounts import_csv_bytes(const QByteArray& bytes);
  void read_esf_bytes(const QByteArray& bytes);
  // Imports the rows of the import table in turn (import_esf_row, asking
  // for names when "ask" is ticked) until a name question is cancelled.
  ImportCounts import_esf_row_list(const QList<int>& rows);
  // Removes every row whose write address is a bus address (main and
  // middle group up to 15): the "delete bus addresses" of the full import.
  void delete_bus_rows();
  // Imports row of the import table: 1 added, -2 an existing data point
  // updated, -1 ignored, 0 the name question was cancelled.
  int import_esf_row(int row, bool ask);

  // The name rule of typed and imported names (blanks, "=", "-", ":", "&"
  // and backslash to "_", umlauts and sharp s spelled out).
  static QString normalize_unit_name(const QString& text);
  // Whether a name can stand as a section of the data-point file: not
  // empty, at most 63 characters, 8-bit, no control characters.
  static bool unit_name_storable(const QString& name);
  // The first row whose name is exactly name; -1 when there is none.
  int find_unit_row(const QString& name);
  // Carries a saved rename into every configuration file that names the
  // data point (CConfig::RenameDataPoint), into the loaded page controls
  // and into the panel's time programs; returns the names of the files
  // written. The save runs it for every rename of the table.
  QStringList rename_unit_references(const QByteArray& old_name, const QByteArray& new_name);

  // Rebuilds the group tree from the table's rows, the edited copy (so it
  // shows the addresses the installer typed, saved or not), and the group
  // names; the groups that were open stay open. A change of a row's name
  // or write address, and a row added or removed, rebuild it once control
  // is back in the event loop.
  void build_group_tree();

  // One of the book's files came from the daemon (message 62): in edit
  // mode, wherever the frame is shown (the list page, the page editor's
  // dialog, the logic editor's chooser), the table shows it unless the
  // installer keeps his unsaved edits (take_arriving_file).
  void OnLinkMsg(int id, uint32_t size, const char* payload);
  // Group names of m_ini_names ("Hauptgruppe" / "Mittelgruppe" when the
  // group has none), and storing both names of a group in it.
  QString main_group_name(int main);
  QString middle_group_name(int main, int middle);
  void set_group_names(int main, int middle, const QString& main_name, const QString& middle_name);
  // Writes the group names and sends them at once (a group renamed in the
  // tree, one row imported): over the names file as it lies now, so that
  // another panel's names of other groups stay (CEditorSave). Returns what
  // became of the save; Merged: the tree is to show the file again.
  CEditorSave::Outcome save_names();
  // The tree stores the default name ("Hauptgruppe", "Mittelgruppe") of a
  // group without one in m_ini_names, and a save writes it: such a name is
  // no name of its own. The names file with the names given only (the
  // names file's reader for the merge of a save); false when it cannot be
  // read.
  static std::string default_group_name(const std::string& section);
  static bool read_given_names(std::string& text);
  // Before a save: a group that has only its default name here takes the
  // name another panel gave it meanwhile.
  void take_names_given_elsewhere();

  // Runs the entry of a menu action value.
  void run_menu_action(int value);
  // Runs the entry of a tree menu action value on the tree's current item.
  void run_tree_menu_action(int value);

  CDlg_Select_Eib_Unit_TableWidget* m_table;
  CDlg_Select_Eib_Unit_TableWidget* m_table_import;
  QTreeWidget* m_tree;
  QSplitter* m_splitter;
  QFrame* m_frame_import;
  QPushButton* m_button_import_all;
  QPushButton* m_button_import_sel;
  QCheckBox* m_check_ask_name;
  QCheckBox* m_check_append_addr;
  CQLineEdit* m_edit_find;
  QPushButton* m_button_find;
  QPushButton* m_button_update;
  QPushButton* m_button_save;
  QMenu* m_menu_table;
  QMenu* m_menu_tree;
  // Cells found by the last new search, in findItems order. Held as
  // indexes of the table's model: a removed row drops out by itself, and a
  // reload empties the list.
  QList<QPersistentModelIndex> m_find_items;
  QString m_find_text;
  int m_find_index = 0;
  // Cells selected at the last copy, held the same way.
  QList<QPersistentModelIndex> m_copy_items;
  CIniFile m_ini_units;
  // The data-point file as the table read or wrote it last, for the merge
  // of its saves: data point by data point, a data point both changed
  // differently is asked about by its name.
  CEditorFile m_units_file{UNITS_FILE};
  CIniFile m_ini_names;
  // The names file as the table read or saved it last, for the merge of
  // its saves, and its text then (its edits are unsaved while they differ).
  CEditorFile m_names_file;
  std::string m_loaded_names;
  // Renames made in the table and not saved yet, in the order they were
  // made; the save carries them into the files, a reload drops them.
  struct PendingRename {
    QByteArray old_name;
    QByteArray new_name;
  };
  QList<PendingRename> m_renames;
  bool m_select_mode = true;
  bool m_sorting = false;
  bool m_busy = false;
  // While a batch of cells is written (a paste, an import) the addresses
  // that cannot reach the bus are gathered here and told once afterwards;
  // null: each is told at once.
  QStringList* m_off_bus_batch = nullptr;

 signals:
  void signal_selected(QString name);
  void signal_eib_saved();

 public slots:
  void slot_tab_key_event(QKeyEvent* event, bool* handled);
  void slot_tab_cellDoubleClicked(int row, int column);
  void slot_tab_import_cellDoubleClicked(int row, int column);
  void slot_table_cellChanged(int row, int column);
  // A cell editor's text taken into its cell: the installer typed it.
  void slot_table_commitData(QWidget* editor);
  void slot_currentItemChanged(QTableWidgetItem* current, QTableWidgetItem* previous);
  void slot_tab_customContextMenuRequested(QPoint pos);
  void slot_tree_customContextMenuRequested(QPoint pos);
  void slot_tree_itemDoubleClicked(QTreeWidgetItem* item, int column);
  void slot_tree_itemSelectionChanged();
  void slot_find_returnPressed();
  void slot_button_update();
  void slot_load();
  void slot_save();
  void slot_import_all();
  void slot_import_sel();
  void slot_set_eis_typ(int type);
  void slot_set_eis_typ(int row, int type);
  int slot_get_eis_typ(int row);
  void slot_swap_scene_typ();
  void slot_swap_scene_typ(int row);
  int slot_get_scene_typ(int row);
  void slot_set_read_addr(int row);
  void slot_set_switch(int row);
  void slot_set_rename(int row);
  void slot_set_new(int row);
  void slot_set_copy(int row);
  void slot_set_paste(int row);
  void slot_set_delete(int row);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  // F3 released within the frame: find next.
  void keyReleaseEvent(QKeyEvent* event) override;
  // Shown again: a picker follows the book (follow_book).
  void showEvent(QShowEvent* event) override;

 private:
  QString yes() const { return tr("Ja"); }
  QString no() const { return tr("Nein"); }
  void toggle_flag(int row, int column);
  // Tells the installer (or gathers into m_off_bus_batch) when an address
  // cell, or any address cell of a row, holds an address that cannot reach
  // the bus.
  void tell_off_bus_cell(int row, int column);
  void tell_off_bus_row(int row);
  void tell_off_bus(const QString& entry);
  // What a save would write, as one text: every row's cells but the value.
  QString saved_form();
  // After a send of the names file: Written and Merged leave no unsaved
  // names (Merged reads the file again and shows it), Kept leaves the installer's names
  // on display, unsaved.
  void took_names_save(CEditorSave::Outcome outcome);
  // Rows of the selected items in selection order (one per item); switches
  // sorting off first when several items are selected.
  QList<int> selected_rows_for_change();
  void build_table_menu();
  void build_tree_menu();
  QString config_dir_text();
  // The save dialog of the exports: the chosen path, with suffix added
  // when it does not hold it yet.
  bool choose_export_file(const QString& filter, const QString& suffix, QString& path);
  // Writes a file chosen in the save dialog: first_line, then one line per
  // record of the book through write_unit.
  void export_book(const QString& filter, const QString& suffix, const QString& first_line,
                   const std::function<void(QTextStream&, const _eib_unit&)>& write_unit);
  // The open dialog of the imports and the chosen file opened.
  bool open_import_file(const QString& filter, QFile& file);
  // The whole text of an import file: valid UTF-8 (with or without a byte
  // order mark) as UTF-8, anything else as Windows-1252.
  static QString read_import_text(QByteArray bytes);
  // Opens a data file as text; a failure is reported with the path.
  bool open_data_file(QFile& file, QIODevice::OpenMode mode);
  // The text of a cell of the import table (empty when it has no item).
  QString import_text(int row, int column) const;
  // The two ESF imports over a list of import rows, with the progress,
  // the group tree rebuilt and the summary.
  void import_esf_rows(const QList<int>& rows);
  void build_tree_header();
  void build_import_frame();
  // The find's two halves (m_busy is already set).
  void find_new(const QString& text);
  // A find text as searched: an address text in the table's form.
  static QString find_text_of(const QString& text);
  void find_next();
  // Makes the found cell current, cyan and selected.
  void show_found(const QPersistentModelIndex& index);
  // "Name Bearbeiten" on a group item.
  void rename_group(QTreeWidgetItem* item);
  // saved_form() when the table was last loaded or saved.
  QString m_loaded_form;
  // The book's data points without their live values, as one text; and
  // that text when the table was last filled.
  static QByteArray book_form(const std::vector<_eib_unit>& units);
  QByteArray m_loaded_book;
  // In select mode (nothing to edit, nothing to lose) a table whose rows
  // are no longer the book's is refilled: a data point saved since, here
  // or by the daemon, can be found and picked at once.
  void follow_book();
  // Rebuilds the tree once control is back in the event loop.
  QTimer m_tree_timer;
  void schedule_tree();
  CLinkSubscription m_link;
  // The table's part in the rule of leaving an editor.
  CUnsavedEdits m_edits{this,
                        {[this] { return has_unsaved_edits(); }, [this] { return save_units(); },
                         [this] { reload_units(); }}};
};
