// CQFrame_Logic_GUI: the logic editor page, the full-screen function-key
// page on which the installer draws the sheet of wired blocks that the
// daemon's logic runs. A toolbox of block entries above a row of page tabs
// (each a scroll area holding a page canvas, CQFrame_Logic_GUI_Container)
// and an overview tree of pages, blocks and pins beside them.
//
// The sheet keeps no wires: a wire is an output slot and an input slot of
// two blocks with equal names (logic_slot_is_wire); the canvases work them
// out again on every paint. Blocks are widgets of their type's class
// (block_classes.h), each holding its record m_control; the editor saves,
// exports and copies blocks from those records. The sheet reaches the
// daemon only through save_config: the logic file is written, sent with
// message 60 and announced with 13.
//
// One page exists in the program (g_frame_logic_gui); the system menu
// builds it on first use and passes it every daemon message and telegram.
// GUI thread only; the busy flag m_loading keeps the editor's own handlers
// from acting on the signals that loading, saving and the tree rebuild
// cause.
#pragma once

#include <QFrame>
#include <QIcon>
#include <QPoint>
#include <QString>
#include <memory>
#include <vector>

#include "block_widget.h"
#include "eib_telegram.h"
#include "logic_record.h"
#include "shell/base/editor_file.h"
#include "shell/base/fkey_frame.h"
#include "shell/base/link_port.h"
#include "shell/base/unsaved_edits.h"

class CDlg_Select_Eib_Unit;
class CQFrame_Logic_GUI;
class CQFrame_Logic_GUI_Control;
class CQFrame_Logic_GUI_Find;
class QCursor;
class QMenu;
class QPainter;
class QScrollArea;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The one logic editor page of the program; set by its constructor.
extern CQFrame_Logic_GUI* g_frame_logic_gui;

// Limits of what a logic file may ask for: more pages or a larger canvas
// are logged and cut to these.
constexpr int LOGIC_MAX_PAGES = 256;
constexpr int LOGIC_MAX_CANVAS = 8000;
// Defaults of a sheet without a logic file.
constexpr int LOGIC_DEFAULT_PAGES = 16;
constexpr int LOGIC_DEFAULT_CANVAS = 2000;
// Pin display mode of a new editor (pin texts and values).
constexpr int LOGIC_DEFAULT_PIN_MODE = 2;

// Marks an internal connection name ("_@ac_" + time + number).
constexpr const char* LOGIC_CONNECTION_PREFIX = "_@ac_";
// Margin around a block scrolled into view, pixels.
constexpr int LOGIC_SCROLL_MARGIN = 50;

// A picture of the panel's resources (":/images/images_intern/<file>").
QIcon logic_icon(const char* file);

// Connect states: idle, waiting for the output pin, waiting for the input.
constexpr int CONNECT_IDLE = 0;
constexpr int CONNECT_WAIT_OUTPUT = 1;
constexpr int CONNECT_WAIT_INPUT = 2;

// Columns of the overview tree (item kind and numbers are decimal texts).
enum LogicTreeColumn {
  TREE_COL_TEXT = 0,
  TREE_COL_KIND = 1,
  TREE_COL_PAGE = 2,
  TREE_COL_ID = 3,
  TREE_COL_IO_KIND = 4,
  TREE_COL_PIN = 5,
  TREE_COL_UNIT = 6,
  TREE_COLUMNS = 7,
};
// Item kinds of column 1.
enum LogicTreeKind {
  TREE_KIND_PAGE = 0,
  TREE_KIND_BLOCK = 1,
  TREE_KIND_INPUT = 2,
  TREE_KIND_OUTPUT = 3,
  TREE_KIND_LOCK = 4,
};

// Item numbers of the tree's context menus.
enum LogicPopupItem {
  POPUP_IO_UNIT = 0,
  POPUP_IO_NAME = 1,
  POPUP_IO_DELETE = 3,
  POPUP_IO_CUT = 4,
  POPUP_IO_COPY = 5,
  POPUP_IO_PASTE = 6,
  POPUP_BLOCK_COPY = 200,
  POPUP_BLOCK_DELETE = 201,
  POPUP_BLOCK_NAME = 202,
  POPUP_BLOCK_PARAM = 203,
  POPUP_BLOCK_ON = 204,
  POPUP_BLOCK_OFF = 205,
  POPUP_PAGE_NAME = 300,
  POPUP_PAGE_EXPORT = 301,
  POPUP_PAGE_IMPORT = 302,
  POPUP_PAGE_OPTIONS = 303,
  POPUP_PAGE_ADD = 304,
  POPUP_PAGE_REMOVE = 305,
};

// Function keys of the page.
enum LogicGuiKey {
  LOGIC_KEY_UNITS = 0,
  LOGIC_KEY_FIND = 1,
  LOGIC_KEY_CONNECT = 2,
  LOGIC_KEY_PIN_MODE = 3,
  LOGIC_KEY_SAVE = 4,
  LOGIC_KEY_BACK = 5,
};

// The canvas of one logic page: paints the wires, the marks at connected
// pins and the page links under the block widgets (its children).
class CQFrame_Logic_GUI_Container : public QFrame, public LogicWiresOverBlock {
  Q_OBJECT
 public:
  // viewport: the scroll area's viewport, the canvas's parent.
  explicit CQFrame_Logic_GUI_Container(QWidget* viewport);

  // over_target: draw only the wire's route, and only where its run before
  // the input lies under the target block (see LogicWiresOverBlock).
  void draw_wire(CQFrame_Logic_GUI_Control* source, int out_pin, CQFrame_Logic_GUI_Control* target,
                 int in_pin, QPainter& painter, bool over_target = false);
  void draw_page_link_out(CQFrame_Logic_GUI_Control* source, int out_pin,
                          CQFrame_Logic_GUI_Control* target, int in_pin, QPainter& painter);
  void draw_page_link_in(CQFrame_Logic_GUI_Control* source, int out_pin,
                         CQFrame_Logic_GUI_Control* target, int in_pin, QPainter& painter);
  void draw_wires_over(CQFrame_Logic_GUI_Control* target, QPainter& painter) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Every wire of this canvas, or with over_target only those into it.
  void draw_wires(QPainter& painter, CQFrame_Logic_GUI_Control* over_target);
};

// True when output slot out_pin of source and input slot in_pin of target
// form a wire: two blocks, the source neither a preset-values nor a
// telegram-monitor block, equal names that are no constant and not empty.
bool logic_is_wire(const _logic_gui_control& source, int out_pin, const _logic_gui_control& target,
                   int in_pin);

class CQFrame_Logic_GUI : public CQFrame_FKey {
  Q_OBJECT

 public:
  explicit CQFrame_Logic_GUI(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CQFrame_Logic_GUI() override;

  void show_page();
  void hide_page();
  void OnFKey(int index) override;

  // --- block factory ---
  // The widget of the record's type on canvas, given the editor's pin
  // display mode, the record and the editor's slots; nullptr (logged
  // "Unknown Logic Control: %d") for a type without a widget class. The
  // caller appends it to m_controls.
  CQFrame_Logic_GUI_Control* create_control(const _logic_gui_control& control, QWidget* canvas);
  // Replaces old_name by new_name in the record's 16 input and 16 output
  // slots (exact comparison; the lock slot stays).
  static void rename_connection(const char* old_name, const char* new_name,
                                _logic_gui_control& control);
  // Moves a block just made by the toolbox off the blocks of its page.
  void place_new_block(CQFrame_Logic_GUI_Control* block, QScrollArea* area);

  // --- pages ---
  // Appends a page named name; returns the new number of pages.
  int add_page(const QString& name);
  // The first block whose record ID is id, or nullptr.
  CQFrame_Logic_GUI_Control* find_control(int id) const;
  // Hands the telegram to every telegram-monitor block of the sheet.
  void receive_telegram(const _eib_telegram* telegram);
  int page_built_count() const { return static_cast<int>(m_containers.size()); }
  CQFrame_Logic_GUI_Container* container(int page) const;
  QScrollArea* scroll_area(int page) const;
  QString page_name(int page) const;

  // --- tree ---
  void update_tree();

  // --- wiring ---
  // "_@ac_", the time "hhmmsszzz" and a number: number itself, or the
  // first one above it that makes a name no slot of the sheet carries.
  QString new_connection_name(int number);
  bool connection_name_used(const char* name) const;
  // A copy of a block (pasted, copied to a page, imported) whose name a
  // block of the sheet already carries gets a name of its own: the daemon
  // keeps a block's counter totals and writes its CSV file under its name,
  // so two blocks of one name would overwrite each other's. The new name is
  // "<name>_<ID>", the ID going before a file name's extension
  // ("Log.csv" -> "Log_17.csv"), with a further "_<n>" until it is free. A
  // comment (whose name is its text) and a block without a name keep theirs.
  void give_copy_own_name(_logic_gui_control& rec) const;
  // True when a block of the sheet other than except carries name.
  bool block_name_taken(const std::string& name,
                        const CQFrame_Logic_GUI_Control* except = nullptr) const;
  // Links an output slot and an input slot by the wiring rules.
  void link_pins(_eib_unit& out, _eib_unit& in);
  // The first selected block of the list, or nullptr.
  CQFrame_Logic_GUI_Control* selected_control() const;

  // --- file ---
  void read_config();
  // Which saves hand the file to the daemon.
  enum class SaveSend {
    // Every save the installer asks for: the file is sent and announced
    // also when it already held the sheet (the daemon may not have it).
    Always,
    // A save the panel makes on its own (a data-point file arrived): only
    // a changed file goes, so that other panels are not made to reload.
    IfChanged,
  };
  // Writes the sheet (a file that already holds it is left as it is) and
  // hands the file to the daemon as send says; false when the file could
  // not be written (the installer was told), or when another panel saved
  // the file since the sheet was read and the installer keeps both copies
  // (the edits stay on screen, unsaved).
  bool save_config(SaveSend send = SaveSend::Always);
  void OnLinkMsg(int id, uint32_t size, const char* data);
  // True when the sheet differs from what was last loaded or saved.
  bool has_unsaved_changes() const;

  // --- block list ---
  // Appends a created block (the list owns it).
  void append_control(CQFrame_Logic_GUI_Control* control);
  // Takes a block off the sheet (hidden, cut off from the editor's slots)
  // and deletes it once control is back in the event loop; empties the
  // find results.
  void remove_control(CQFrame_Logic_GUI_Control* control);
  const std::vector<std::unique_ptr<CQFrame_Logic_GUI_Control>>& controls() const {
    return m_controls;
  }

  // The overview tree and the tab widget.
  QTreeWidget* m_tree;
  QTabWidget* m_tab_widget;
  QMenu* m_popup_page;
  QMenu* m_popup_control;
  QMenu* m_popup_io;
  CDlg_Select_Eib_Unit* m_select_eib_unit;
  CQFrame_Logic_GUI_Find* m_find = nullptr;
  // The toolbox buttons in catalogue order.
  std::vector<QWidget*> m_toolbox_buttons;

  bool m_loading = false;  // the busy flag
  bool m_loaded = false;
  // Whether the sheet on screen is the one the daemon runs, whose block IDs
  // its live values name: read from the file, or handed on by a save. An
  // arriving sheet the installer does not take (he keeps his own, drawn
  // here) clears it until his sheet goes to the daemon.
  bool m_daemons_sheet = true;
  int m_pin_mode = LOGIC_DEFAULT_PIN_MODE;
  int m_next_id = 0;
  QString m_io_clipboard;
  std::unique_ptr<QCursor> m_cursor_output;
  std::unique_ptr<QCursor> m_cursor_input;
  int m_page_count = LOGIC_DEFAULT_PAGES;
  int m_scroll_w = LOGIC_DEFAULT_CANVAS;
  int m_scroll_h = LOGIC_DEFAULT_CANVAS;
  int m_insert_offset = 0;
  int m_act_page = 0;
  int m_connect_state = CONNECT_IDLE;
  bool m_connect_continuous = false;
  CQFrame_Logic_GUI_Control* m_connect_out_control = nullptr;
  int m_connect_out_pin = 0;
  _logic_gui_control m_copy_control;

 public slots:
  void slot_page_export();
  void slot_page_import();
  void slot_copy_to(CQFrame_Logic_GUI_Control* control);
  void slot_tab_widget_currentChanged(QWidget* widget);
  void slot_tree_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void slot_tree_customContextMenuRequested(const QPoint& point);
  void slot_popup_tree(int id);
  void slot_popup_tree(QTreeWidgetItem* item, QString name);
  void slot_control_selected(CQFrame_Logic_GUI_Control* control, bool selected);
  void slot_io_clicked(CQFrame_Logic_GUI_Control* control, int row, int pin);
  void slot_io_mouseover(CQFrame_Logic_GUI_Control* control, int row, int pin);
  void slot_copy(CQFrame_Logic_GUI_Control* control);
  void slot_cut(CQFrame_Logic_GUI_Control* control);
  void slot_paste(CQFrame_Logic_GUI_Control* control);
  void slot_delete(CQFrame_Logic_GUI_Control* control);
  // Runs the add procedure of the catalogue entry whose add slot is named
  // slot (for example "slot_button_add_and_2n"); false for an unknown name.
  bool slot_button_add(const char* slot);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void popup_pin(int id, QTreeWidgetItem* item, CQFrame_Logic_GUI_Control* block);
  void popup_block(int id, QTreeWidgetItem* item, CQFrame_Logic_GUI_Control* block);
  void popup_page(int id, QTreeWidgetItem* item);
  // Repaints the block and its canvas, hides and shows it, raises it.
  void refresh_control(CQFrame_Logic_GUI_Control* block);
  void remove_last_page();
  void build_toolbox();
  void build_tree();
  void build_popup_menus();
  // Drops every block, canvas and scroll area and every tab.
  void clear_sheet();
  // Ends connect mode: pending connection cleared, state idle, arrow cursor.
  void cancel_connect();
  void clear_pending_connection();
  // Every deletion and reload: a chosen output is forgotten (connect mode
  // goes back to waiting for an output), so no wire is made to a deleted
  // block.
  void drop_pending_connection();
  void step_pin_mode();
  void start_connect();
  void edit_units();
  // Resolves every block's data points again in the book (CConfig's copy),
  // leaving the sheet's edits as they are.
  void resolve_data_points();
  // The logic file arrived as arrived (its text): when it differs from
  // the file the sheet took only by renamed data points, the sheet's
  // blocks take the new names and the file is the sheet's base; true then.
  bool take_renames(const std::string& arrived);
  // The sheet as it would be saved, to tell unsaved changes.
  std::vector<std::string> sheet_snapshot() const;
  // Writes the logic file when it differs from the sheet (changed tells
  // whether it did); false (after telling the user) when it failed, or
  // when the installer kept another panel's save of it (m_file).
  bool write_sheet(bool& changed);

  std::vector<std::unique_ptr<CQFrame_Logic_GUI_Control>> m_controls;
  std::vector<std::unique_ptr<CQFrame_Logic_GUI_Container>> m_containers;
  std::vector<std::unique_ptr<QScrollArea>> m_scroll_areas;
  std::vector<std::string> m_saved_snapshot;
  // The logic file as the sheet read or wrote it last: a save over another
  // panel's save of it asks (the wires number the blocks: no merge).
  CEditorFile m_file{LOGIC_FILE_NAME};
  // Connection names given out during an import before its blocks exist.
  std::vector<std::string> m_reserved_names;
  CLinkSubscription m_link;
  // The page's part in the rule of leaving an editor: No reads the sheet
  // from its file again.
  CUnsavedEdits m_edits{this,
                        {[this] { return has_unsaved_changes(); }, [this] { return save_config(); },
                         [this] { read_config(); }}};
};
