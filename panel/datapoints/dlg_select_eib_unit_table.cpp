/*
 * Builds the data-point frame (a splitter with a group tree, the unit table and an import table,
 * above a find row) and handles its cell edits. A typed address takes a fixed path: the delegate
 * may refuse Return, cellChanged then normalises or marks the cell, and commitData last tells of
 * an address that cannot reach the bus. Keys travel from the table's own event filter through
 * signal_key_event, menu entries as numbers through run_menu_action, and both end in the same
 * slot_set_ methods. Each data point lives in its row's cell texts, so the flag and type slots
 * read and write those texts directly. Changes to the table's model start a single-shot timer that
 * rebuilds the tree.
 */
#include "dlg_select_eib_unit_table.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <cstring>
#include <string>

#include "bus_address_notice.h"
#include "config.h"
#include "link_path.h"
#include "msg_ids.h"
#include "log.h"
#include "controls/control_common.h"
#include "shell/base/eis_type_text.h"
#include "number_text.h"
#include "shell/base/keyboard.h"
#include "shell/base/line_edit.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "visu/group_address_text.h"
#include "settings_files.h"

namespace {

// Indexed by Column, so the order here must follow that enum. QT_TR_NOOP merely marks the texts
// for translation; the constructor and address_faults pass them through tr() when they use them.
const char* const kHeaders[CDlg_Select_Eib_Unit_Table::COLUMN_COUNT] = {
    QT_TR_NOOP("Name"),    QT_TR_NOOP("Lesen"),   QT_TR_NOOP("Szene"),   QT_TR_NOOP("Schreiben"),
    QT_TR_NOOP("EIS Typ"), QT_TR_NOOP("Mith. 1"), QT_TR_NOOP("Mith. 2"), QT_TR_NOOP("Mith. 3"),
    QT_TR_NOOP("Mith. 4"), QT_TR_NOOP("Wert"),
};

// Indexed by ImportColumn in the same way; inserting a column means changing the enum and this
// list together.
const char* const kImportHeaders[CDlg_Select_Eib_Unit_Table::IMPORT_COLUMN_COUNT] = {
    QT_TR_NOOP("Hauptgruppe"), QT_TR_NOOP("Mittelgruppe"), QT_TR_NOOP("Adresse Schreiben"),
    QT_TR_NOOP("Untergruppe"), QT_TR_NOOP("EIS Typ"),      QT_TR_NOOP("Mithören 1"),
    QT_TR_NOOP("Mithören 2"),  QT_TR_NOOP("Mithören 3"),   QT_TR_NOOP("Mithören 4"),
};

// Columns hidden in select mode.
const int kEditOnlyColumns[] = {
    CDlg_Select_Eib_Unit_Table::COL_READ,     CDlg_Select_Eib_Unit_Table::COL_LISTEN_1,
    CDlg_Select_Eib_Unit_Table::COL_LISTEN_2, CDlg_Select_Eib_Unit_Table::COL_LISTEN_3,
    CDlg_Select_Eib_Unit_Table::COL_LISTEN_4, CDlg_Select_Eib_Unit_Table::COL_SCENE,
};
// Columns that stay read-only in edit mode.
const int kReadOnlyColumns[] = {
    CDlg_Select_Eib_Unit_Table::COL_READ,  CDlg_Select_Eib_Unit_Table::COL_NAME,
    CDlg_Select_Eib_Unit_Table::COL_EIS,   CDlg_Select_Eib_Unit_Table::COL_SCENE,
    CDlg_Select_Eib_Unit_Table::COL_VALUE,
};

// Relies on the four listen columns lying side by side in the enum. COL_EIS stands between
// COL_WRITE and COL_LISTEN_1, so a loop from the write column to the last listen column has to ask
// this for each column.
bool IsAddressColumn(int column) {
  return column == CDlg_Select_Eib_Unit_Table::COL_WRITE ||
         (column >= CDlg_Select_Eib_Unit_Table::COL_LISTEN_1 &&
          column <= CDlg_Select_Eib_Unit_Table::COL_LISTEN_4);
}

// Seconds before the notice on an unfinished address closes by itself.
constexpr int kNoticeSeconds = 60;

// Cell editors of the unit table: Return or Enter that refuses (the
// editor's text is an address not yet typed to its end) is swallowed, so
// the editor stays open with the text; every other key as usual.
class UnitCellDelegate : public QStyledItemDelegate {
 public:
  // refuses is called with the open editor while its key press is being handled, and its answer
  // true means that the key goes no further.
  UnitCellDelegate(QObject* parent, std::function<bool(QWidget* editor)> refuses)
      : QStyledItemDelegate(parent), m_refuses(std::move(refuses)) {}

 protected:
  // The view installs its delegate as event filter on the editors it opens, so the key comes here
  // before the line edit sees it. The base filter would commit the text and close the editor on
  // Return; returning true skips both.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      auto* editor = qobject_cast<QWidget*>(watched);
      if ((key == Qt::Key_Return || key == Qt::Key_Enter) && editor && m_refuses(editor))
        return true;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
  }

 private:
  std::function<bool(QWidget*)> m_refuses;
};

}  // namespace

// --- table widget ----------------------------------------------------------------

CDlg_Select_Eib_Unit_TableWidget::CDlg_Select_Eib_Unit_TableWidget(int rows, int columns,
                                                                   QWidget* parent)
    : QTableWidget(rows, columns, parent) {
  Init();
}

CDlg_Select_Eib_Unit_TableWidget::CDlg_Select_Eib_Unit_TableWidget(QWidget* parent)
    : QTableWidget(parent) {
  Init();
}

void CDlg_Select_Eib_Unit_TableWidget::Init() {
  setContextMenuPolicy(Qt::DefaultContextMenu);
  // The widget filters itself: eventFilter then sees each key before the table's own key handling,
  // without overriding keyPressEvent and keyReleaseEvent.
  installEventFilter(this);
  setWordWrap(false);
}

// An existing item keeps its flags and background, since only its text is replaced; a missing one
// is made through put_item so that it carries the same drag flags as the others.
void CDlg_Select_Eib_Unit_TableWidget::set_cell_text(int row, int column, const QString& text) {
  if (row >= rowCount()) setRowCount(row + 1);
  if (QTableWidgetItem* cell = item(row, column)) {
    cell->setText(text);
  } else {
    put_item(row, column, new QTableWidgetItem(text));
  }
}

// Not const, because reading can change the table: a row past the end is inserted, and in the unit
// table that also schedules a rebuild of the tree.
QString CDlg_Select_Eib_Unit_TableWidget::cell_text(int row, int column) {
  if (row >= rowCount()) setRowCount(row + 1);
  QTableWidgetItem* cell = item(row, column);
  if (cell == nullptr) {
    cell = new QTableWidgetItem(QString());
    put_item(row, column, cell);
  }
  return cell->text();
}

void CDlg_Select_Eib_Unit_TableWidget::put_item(int row, int column, QTableWidgetItem* cell) {
  // Done before setItem, while the item belongs to no table yet, so the change of flags raises no
  // signal of its own.
  cell->setFlags(cell->flags() | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
  setItem(row, column, cell);
}

// The editable flag belongs to each item, not to the column: cells without an item are skipped,
// and items created later start out editable, as Qt makes them. Rows added afterwards need this
// call again.
void CDlg_Select_Eib_Unit_TableWidget::set_column_read_only(int column, bool read_only) {
  for (int row = 0; row < rowCount(); ++row) {
    if (QTableWidgetItem* cell = item(row, column)) {
      cell->setFlags(read_only ? cell->flags() & ~Qt::ItemIsEditable
                               : cell->flags() | Qt::ItemIsEditable);
    }
  }
}

void CDlg_Select_Eib_Unit_TableWidget::set_all_read_only(bool read_only) {
  for (int column = 0; column < columnCount(); ++column) set_column_read_only(column, read_only);
}

void CDlg_Select_Eib_Unit_TableWidget::set_cell_background(int row, int column,
                                                           const QColor& color) {
  if (QTableWidgetItem* cell = item(row, column)) cell->setBackground(QBrush(color));
}

void CDlg_Select_Eib_Unit_TableWidget::set_column_background(int column, const QColor& color) {
  for (int row = 0; row < rowCount(); ++row) set_cell_background(row, column, color);
}

bool CDlg_Select_Eib_Unit_TableWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    bool handled = false;
    // The slot must run inside this emit, through a direct connection: handled is a local variable
    // and is read on the very next line. With no slot connected it stays false and the table gets
    // the key as usual.
    emit signal_key_event(static_cast<QKeyEvent*>(event), &handled);
    return handled;
  }
  return QTableWidget::eventFilter(watched, event);
}

// The four empty handlers keep the base class from acting on a drag, although put_item gives the
// items drag and drop flags.
void CDlg_Select_Eib_Unit_TableWidget::dragEnterEvent(QDragEnterEvent*) {}
void CDlg_Select_Eib_Unit_TableWidget::dragMoveEvent(QDragMoveEvent*) {}
void CDlg_Select_Eib_Unit_TableWidget::dragLeaveEvent(QDragLeaveEvent*) {}
void CDlg_Select_Eib_Unit_TableWidget::dropEvent(QDropEvent*) {}

bool CDlg_Select_Eib_Unit_TableWidget::edit(const QModelIndex& index, EditTrigger trigger,
                                            QEvent* event) {
  return QAbstractItemView::edit(index, trigger, event);
}

// Reports the data as not taken, so a drop that reaches the model leaves the cells as they are.
bool CDlg_Select_Eib_Unit_TableWidget::dropMimeData(int, int, const QMimeData*, Qt::DropAction) {
  return false;
}

// --- frame -------------------------------------------------------------------------

const char* const CDlg_Select_Eib_Unit_Table::UNITS_FILE =
    SettingsFileName(SETTINGS_FILE_EIB_UNITS);
const char* const CDlg_Select_Eib_Unit_Table::NAMES_FILE =
    SettingsFileName(SETTINGS_FILE_EIB_UNITS_NAME);
const char* const CDlg_Select_Eib_Unit_Table::FILE_CODEC = "ISO-8859-1";
const char* const CDlg_Select_Eib_Unit_Table::IMPORT_FALLBACK_CODEC = "Windows-1252";

CDlg_Select_Eib_Unit_Table::CDlg_Select_Eib_Unit_Table(QWidget* parent)
    : QFrame(parent), m_names_file(NAMES_FILE) {
  // A group's default name is no name of its own: the merge of a save
  // compares only names given.
  m_names_file.set_reader(&CDlg_Select_Eib_Unit_Table::read_given_names);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);

  m_splitter = new QSplitter(Qt::Horizontal, this);
  // The splitter takes grid rows 0 to 8 over all five columns. Row 9 holds the find field and the
  // buttons, and row 10 stays free for the two buttons that select mode moves there.
  grid->addWidget(m_splitter, 0, 0, 9, 5);

  m_tree = new QTreeWidget(m_splitter);
  build_tree_header();
  m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
  m_splitter->addWidget(m_tree);
  connect(m_tree, &QTreeWidget::itemSelectionChanged, this,
          &CDlg_Select_Eib_Unit_Table::slot_tree_itemSelectionChanged);
  connect(m_tree, &QWidget::customContextMenuRequested, this,
          &CDlg_Select_Eib_Unit_Table::slot_tree_customContextMenuRequested);
  connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
          &CDlg_Select_Eib_Unit_Table::slot_tree_itemDoubleClicked);

  m_table = new CDlg_Select_Eib_Unit_TableWidget(0, COLUMN_COUNT, m_splitter);
  for (int column = 0; column < COLUMN_COUNT; ++column) {
    m_table->setHorizontalHeaderItem(column, new QTableWidgetItem(tr(kHeaders[column])));
  }
  // Replaces the policy set in Init: only with the custom policy does the widget emit
  // customContextMenuRequested, on which the table's menu depends.
  m_table->setContextMenuPolicy(Qt::CustomContextMenu);
  m_splitter->addWidget(m_table);
  connect(m_table, &QTableWidget::currentItemChanged, this,
          &CDlg_Select_Eib_Unit_Table::slot_currentItemChanged);
  connect(m_table, &CDlg_Select_Eib_Unit_TableWidget::signal_key_event, this,
          &CDlg_Select_Eib_Unit_Table::slot_tab_key_event);
  connect(m_table, &QWidget::customContextMenuRequested, this,
          &CDlg_Select_Eib_Unit_Table::slot_tab_customContextMenuRequested);
  connect(m_table, &QTableWidget::cellDoubleClicked, this,
          &CDlg_Select_Eib_Unit_Table::slot_tab_cellDoubleClicked);
  // Also raised by writes from code, not just by typing, which is why the handler looks at m_busy
  // and at the column first.
  connect(m_table, &QTableWidget::cellChanged, this,
          &CDlg_Select_Eib_Unit_Table::slot_table_cellChanged);
  // The table is the parent and deletes the delegate, since a view does not take ownership of it.
  // The delegate must be set before the commitData connection below, which asks the table for it.
  m_table->setItemDelegate(new UnitCellDelegate(
      m_table, [this](QWidget* editor) { return refuse_unfinished_address(editor); }));
  // After the view's own connection, which puts the typed text into the cell.
  connect(m_table->itemDelegate(), &QAbstractItemDelegate::commitData, this,
          &CDlg_Select_Eib_Unit_Table::slot_table_commitData);

  build_import_frame();

  grid->addWidget(new QLabel(tr("Suchen"), this), 9, 0);
  m_edit_find = new CQLineEdit(this);
  grid->addWidget(m_edit_find, 9, 1);
  connect(m_edit_find, &QLineEdit::returnPressed, this,
          &CDlg_Select_Eib_Unit_Table::slot_find_returnPressed);
  m_button_find = new QPushButton(tr("Suchen"), this);
  m_button_update = new QPushButton(tr("Aktualisieren"), this);
  m_button_save = new QPushButton(tr("Speichern"), this);
  // In a dialog an auto-default button is pressed by Return. With both properties off, Return in
  // the find field runs the search once, through returnPressed, and cannot set off an update or a
  // save.
  for (QPushButton* button : {m_button_find, m_button_update, m_button_save}) {
    button->setDefault(false);
    button->setAutoDefault(false);
  }
  grid->addWidget(m_button_find, 9, 2);
  grid->addWidget(m_button_update, 9, 3);
  grid->addWidget(m_button_save, 9, 4);
  connect(m_button_find, &QPushButton::clicked, this,
          &CDlg_Select_Eib_Unit_Table::slot_find_returnPressed);
  connect(m_button_update, &QPushButton::clicked, this,
          &CDlg_Select_Eib_Unit_Table::slot_button_update);
  connect(m_button_save, &QPushButton::clicked, this, &CDlg_Select_Eib_Unit_Table::slot_save);

  m_menu_table = new QMenu(this);
  build_table_menu();
  m_menu_tree = new QMenu(this);
  build_tree_menu();
  // Comes after the widgets and the layout, because it moves the find buttons, hides columns and
  // hides the save button. m_select_mode is already true here and the table empty, so this call
  // merely brings the display in line with the flag.
  set_select_mode(true);

  // A single shot of 0 ms fires when control returns to the event loop. Filling a few hundred rows
  // therefore ends in one rebuild of the tree instead of one per cell.
  m_tree_timer.setSingleShot(true);
  m_tree_timer.setInterval(0);
  connect(&m_tree_timer, &QTimer::timeout, this, &CDlg_Select_Eib_Unit_Table::build_group_tree);
  QAbstractItemModel* model = m_table->model();
  connect(model, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& first, const QModelIndex& last) {
            // Tests whether the changed range touches columns 0 to 3, name to write address. A
            // change of the type in column 4 or of the value in column 9 leaves the tree alone; a
            // range from 0 to 9 rebuilds it. The flag columns 1 and 2 lie inside the range and
            // cause a harmless extra rebuild.
            if (first.column() <= COL_WRITE && last.column() >= COL_NAME) schedule_tree();
          });
  connect(model, &QAbstractItemModel::rowsInserted, this, [this] { schedule_tree(); });
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { schedule_tree(); });
  m_link = LinkSubscribe({MSG_FILE}, this);
}

void CDlg_Select_Eib_Unit_Table::schedule_tree() {
  // A timer already running will show this change too, as build_group_tree reads the rows when it
  // runs.
  if (!m_tree_timer.isActive()) m_tree_timer.start();
}

void CDlg_Select_Eib_Unit_Table::OnLinkMsg(int, uint32_t size, const char* payload) {
  if (m_select_mode || size < FILE_HEADER_SIZE || payload == nullptr) return;
  // The file name is the second field of the message. strnlen stops at the end of the field, so a
  // name that fills it completely, with no zero byte after it, is not read beyond.
  const char* field = payload + FILE_FIELD_SIZE;
  const std::string name(field, strnlen(field, FILE_FIELD_SIZE));
  if (name != UNITS_FILE && name != NAMES_FILE) return;
  // Edits not yet saved are dropped only when the installer says so.
  if (take_arriving_file(name.c_str())) slot_load();
}

void CDlg_Select_Eib_Unit_Table::build_import_frame() {
  m_frame_import = new QFrame(m_splitter);
  m_splitter->addWidget(m_frame_import);
  auto* grid = new QGridLayout(m_frame_import);
  grid->setContentsMargins(0, 0, 0, 0);
  // The same widget class as the unit table, but its signal_key_event is not connected here, so
  // keys in it keep their usual effect.
  m_table_import = new CDlg_Select_Eib_Unit_TableWidget(0, IMPORT_COLUMN_COUNT, m_frame_import);
  for (int column = 0; column < IMPORT_COLUMN_COUNT; ++column) {
    m_table_import->setHorizontalHeaderItem(column,
                                            new QTableWidgetItem(tr(kImportHeaders[column])));
  }
  grid->addWidget(m_table_import, 0, 0, 9, 4);
  connect(m_table_import, &QTableWidget::cellDoubleClicked, this,
          &CDlg_Select_Eib_Unit_Table::slot_tab_import_cellDoubleClicked);
  m_button_import_all = new QPushButton(tr("Alle Importieren"), m_frame_import);
  grid->addWidget(m_button_import_all, 9, 0, 1, 2);
  connect(m_button_import_all, &QPushButton::clicked, this,
          &CDlg_Select_Eib_Unit_Table::slot_import_all);
  m_button_import_sel = new QPushButton(tr("Auswahl Importieren"), m_frame_import);
  grid->addWidget(m_button_import_sel, 9, 2, 1, 2);
  connect(m_button_import_sel, &QPushButton::clicked, this,
          &CDlg_Select_Eib_Unit_Table::slot_import_sel);
  m_check_ask_name = new QCheckBox(tr("Namen abfragen"), m_frame_import);
  m_check_ask_name->setChecked(false);
  grid->addWidget(m_check_ask_name, 10, 0, 1, 2);
  m_check_append_addr = new QCheckBox(tr("Adresse anhängen"), m_frame_import);
  m_check_append_addr->setChecked(true);
  grid->addWidget(m_check_append_addr, 10, 2, 1, 2);
  // Hidden at first, which leaves the whole splitter to the tree and the unit table.
  m_frame_import->hide();
}

// Every entry carries its number as action data, and run_menu_action decides by that number alone.
// The types use their own EIS numbers, so the MENU_ values, which start at 98, must stay above
// EIS_TYPE_MAX: the type range is tested first and would otherwise take the entry.
void CDlg_Select_Eib_Unit_Table::build_table_menu() {
  QMenu* types = m_menu_table->addMenu(tr("EIS Typen"));
  for (int type = EIS_SWITCH; type <= EIS_TYPE_MAX; ++type)
    types->addAction(tr(EisMenuText(type)))->setData(type);
  m_menu_table->addAction(tr("Szenenauswahl Ja/Nein"))->setData(MENU_SCENE);
  // Qt shows the part after the tab in the shortcut column but binds no key to it. The keys are
  // handled in slot_tab_key_event, so a changed shortcut has to be changed in both places, and in
  // the translations of this text.
  m_menu_table->addAction(tr("Zyklisch Lesen Ein/Aus\tStrg+W"))->setData(MENU_READ);
  m_menu_table->addAction(tr("Neu\tStrg+N"))->setData(MENU_NEW);
  m_menu_table->addAction(tr("Umbenennen\tStrg+R"))->setData(MENU_RENAME);
  m_menu_table->addSeparator();
  m_menu_table->addAction(tr("Kopieren\tStrg+C"))->setData(MENU_COPY);
  m_menu_table->addAction(tr("Einfügen\tStrg+V"))->setData(MENU_PASTE);
  m_menu_table->addAction(tr("Löschen\tEntf"))->setData(MENU_DELETE);
  m_menu_table->addSeparator();
  m_menu_table->addAction(tr("Sortierung Ein"))->setData(MENU_SORT_ON);
  m_menu_table->addAction(tr("Sortierung Aus"))->setData(MENU_SORT_OFF);
  m_menu_table->addSeparator();
  m_menu_table->addAction(tr("ESF Import"))->setData(MENU_ESF_IMPORT);
  m_menu_table->addAction(tr("CSV Import"))->setData(MENU_CSV_IMPORT);
  m_menu_table->addSeparator();
  m_menu_table->addAction(tr("Wert Senden"))->setData(MENU_SEND_VALUE);
}

void CDlg_Select_Eib_Unit_Table::set_select_mode(bool on) {
  // A picker's rows, loaded earlier, become the book's edited copy: they
  // start from the book as it is now (another panel may have saved it
  // while the picker was hidden).
  if (!on && m_select_mode && m_table->rowCount() > 0) follow_book();
  // Set after the test above, which needs the old mode to tell a real change from picking to
  // editing from a repeated call.
  m_select_mode = on;
  // Picking a data point (the page editor's narrow column): the find
  // buttons stand in a row below the find field, so the table needs no
  // more width than the field.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    grid->removeWidget(m_button_find);
    grid->removeWidget(m_button_update);
    // Select mode puts "Suchen" at row 10, column 0 and "Aktualisieren" at row 10, column 1; edit
    // mode puts them back to row 9, columns 2 and 3, beside "Speichern".
    grid->addWidget(m_button_find, on ? 10 : 9, on ? 0 : 2);
    grid->addWidget(m_button_update, on ? 10 : 9, on ? 1 : 3);
  }
  if (on) {
    // With no cell editable a double click opens no editor, and slot_tab_cellDoubleClicked can
    // treat it as the choice of a data point.
    m_table->set_all_read_only(true);
    m_table->set_column_background(COL_VALUE, Qt::lightGray);
    for (int column : kEditOnlyColumns) m_table->hideColumn(column);
    m_button_save->hide();
    return;
  }
  // First everything is released, then the five columns of kReadOnlyColumns are locked again. What
  // remains to type into are the write address and the four listen addresses; the other order
  // would unlock the names as well.
  m_table->set_all_read_only(false);
  for (int column : kReadOnlyColumns) {
    m_table->set_column_read_only(column, true);
    m_table->set_column_background(column, Qt::lightGray);
  }
  for (int column : kEditOnlyColumns) m_table->showColumn(column);
  m_button_save->show();
}

void CDlg_Select_Eib_Unit_Table::set_sorting(bool on) {
  ShowBusy(true, this, QStringLiteral("Sorting.."));
  // m_sorting mirrors the table's own setting and must change together with it, because
  // selected_rows_for_change relies on it to know whether rows can move.
  m_sorting = on;
  m_table->setSortingEnabled(on);
  ShowBusy(false, this, QString());
}

QString CDlg_Select_Eib_Unit_Table::current_unit_name() {
  QTableWidgetItem* current = m_table->currentItem();
  if (current == nullptr) return QString();
  return m_table->cell_text(current->row(), COL_NAME);
}

void CDlg_Select_Eib_Unit_Table::run_menu_action(int value) {
  // The row is -1 when the table has no current cell and is passed on as it is. The type, scene
  // and read entries work on the selection instead.
  const int row = m_table->currentRow();
  if (value >= EIS_SWITCH && value <= EIS_TYPE_MAX) {
    slot_set_eis_typ(value);
  } else if (value == MENU_SCENE) {
    slot_swap_scene_typ();
  } else if (value == MENU_READ) {
    slot_set_read_addr(row);
  } else if (value == MENU_NEW) {
    slot_set_new(row);
  } else if (value == MENU_RENAME) {
    slot_set_rename(row);
  } else if (value == MENU_COPY) {
    slot_set_copy(row);
  } else if (value == MENU_PASTE) {
    slot_set_paste(row);
  } else if (value == MENU_DELETE) {
    slot_set_delete(row);
  } else if (value == MENU_SORT_ON) {
    ShowBusy(true, this, QStringLiteral("Sorting..."));
    m_sorting = true;
    m_table->setSortingEnabled(true);
    ShowBusy(false, this, QString());
  } else if (value == MENU_SORT_OFF) {
    m_sorting = false;
    m_table->setSortingEnabled(false);
  } else if (value == MENU_ESF_IMPORT) {
    read_esf_file();
  } else if (value == MENU_CSV_IMPORT) {
    import_csv();
  } else if (value == MENU_SEND_VALUE) {
    slot_set_switch(row);
  }
}

void CDlg_Select_Eib_Unit_Table::slot_tab_customContextMenuRequested(QPoint pos) {
  // A scroll area reports the position relative to its viewport, not to the whole widget; mapping
  // from the table itself would place the menu off by the height of the header.
  const QPoint global = m_table->viewport()->mapToGlobal(pos);
  QAction* chosen = nullptr;
  if (m_select_mode) {
    // A picker is offered sorting and nothing that changes data. The chosen action belongs to this
    // local menu, so it has to be evaluated before the block ends.
    QMenu menu(this);
    menu.addAction(tr("Sortierung Ein"))->setData(MENU_SORT_ON);
    menu.addAction(tr("Sortierung Aus"))->setData(MENU_SORT_OFF);
    chosen = menu.exec(global);
    if (chosen != nullptr) run_menu_action(chosen->data().toInt());
    return;
  }
  chosen = m_menu_table->exec(global);
  if (chosen != nullptr) run_menu_action(chosen->data().toInt());
}

// Left empty so that the event counts as accepted and a right click on the frame's bare parts does
// not travel on to the parent's context menu.
void CDlg_Select_Eib_Unit_Table::contextMenuEvent(QContextMenuEvent*) {}

void CDlg_Select_Eib_Unit_Table::slot_button_update() { reload_units(); }
void CDlg_Select_Eib_Unit_Table::slot_load() { reload_units(); }
void CDlg_Select_Eib_Unit_Table::slot_save() { save_units(); }

// --- cell edits --------------------------------------------------------------------

QList<int> CDlg_Select_Eib_Unit_Table::selected_rows_for_change() {
  const QList<QTableWidgetItem*> items = m_table->selectedItems();
  // With sorting on, a write into the sorted column can move its row at once, and the row numbers
  // gathered for the remaining writes would then hit other data points. A single item has no later
  // write to protect.
  if (items.size() > 1 && m_sorting) {
    m_sorting = false;
    m_table->setSortingEnabled(false);
  }
  // Rows are taken after sorting stopped, so every row is where it stays.
  QList<int> rows;
  // The items are asked for again because their rows count, not the earlier list. A row with two
  // selected cells appears twice in the result.
  for (QTableWidgetItem* cell : m_table->selectedItems()) rows.append(cell->row());
  return rows;
}

void CDlg_Select_Eib_Unit_Table::slot_set_eis_typ(int row, int type) {
  m_busy = true;
  const QString text = EisCellText(type);
  // A type without a cell text, like a negative row, changes nothing, so the cell keeps the type
  // it had.
  if (row >= 0 && !text.isEmpty()) m_table->set_cell_text(row, COL_EIS, text);
  m_busy = false;
}

void CDlg_Select_Eib_Unit_Table::slot_set_eis_typ(int type) {
  // A row that comes twice is written twice with the same text, which does no harm here, unlike
  // with the toggles.
  for (int row : selected_rows_for_change()) slot_set_eis_typ(row, type);
}

// The type is held nowhere but in the cell's text, so this is the way back from what
// slot_set_eis_typ wrote.
int CDlg_Select_Eib_Unit_Table::slot_get_eis_typ(int row) {
  return EisTypeOfCellText(m_table->cell_text(row, COL_EIS));
}

// Any text other than the translated "Ja" counts as not set, so an empty cell becomes "Ja" on the
// first toggle. Whatever fills these cells has to use yes() and no(), or the comparison fails in
// another language.
void CDlg_Select_Eib_Unit_Table::toggle_flag(int row, int column) {
  const bool set = m_table->cell_text(row, column) == yes();
  m_table->set_cell_text(row, column, set ? no() : yes());
}

void CDlg_Select_Eib_Unit_Table::slot_swap_scene_typ(int row) {
  if (row >= 0) toggle_flag(row, COL_SCENE);
}

void CDlg_Select_Eib_Unit_Table::slot_swap_scene_typ() {
  for (int row : selected_rows_for_change()) toggle_flag(row, COL_SCENE);
}

int CDlg_Select_Eib_Unit_Table::slot_get_scene_typ(int row) {
  return m_table->cell_text(row, COL_SCENE) == yes() ? 1 : 0;
}

void CDlg_Select_Eib_Unit_Table::slot_set_read_addr(int) {
  // The selection decides, not the row: one toggle per selected item.
  for (int row : selected_rows_for_change()) toggle_flag(row, COL_READ);
}

// The value column ignores double clicks in both modes. In edit mode the flag columns toggle here,
// while the address cells are left to the table's own cell editor.
void CDlg_Select_Eib_Unit_Table::slot_tab_cellDoubleClicked(int row, int column) {
  if (m_busy || column == COL_VALUE) return;
  if (m_select_mode) {
    emit signal_selected(current_unit_name());
    return;
  }
  m_busy = true;
  if (column == COL_READ || column == COL_SCENE) toggle_flag(row, column);
  m_busy = false;
}

void CDlg_Select_Eib_Unit_Table::slot_table_cellChanged(int row, int column) {
  // m_busy stops the recursion: check_address_cell rewrites the cell it checks, which raises
  // cellChanged again.
  if (m_busy || !IsAddressColumn(column) || m_table->item(row, column) == nullptr) return;
  check_address_cell(row, column);
}

bool CDlg_Select_Eib_Unit_Table::refuse_unfinished_address(QWidget* editor) {
  auto* edit = qobject_cast<QLineEdit*>(editor);
  // The editor itself does not say which cell it edits. It is a child of the viewport and lies
  // over its cell, so the cell under its centre is the one; slot_table_commitData finds its cell
  // in the same way.
  const QModelIndex index = m_table->indexAt(editor->geometry().center());
  if (m_select_mode || edit == nullptr || !index.isValid() || !IsAddressColumn(index.column()))
    return false;
  const QString typed = edit->text().trimmed();
  if (!unfinished_address(typed)) return false;
  write_log(
      "CDlg_Select_Eib_Unit_Table: address \"%s\" not finished or out of range, kept in the "
      "editor\n",
      typed.toLatin1().constData());
  // Two wordings, because the remedy differs: a number out of range has to be changed, an
  // unfinished address has to be typed to its end.
  const QString word =
      eib_addr_fault(typed) == GroupAddressFault::OutOfRange
          ? tr("\"%1\" liegt außerhalb des Bereichs der Gruppenadressen (bis 255/255/255 oder "
               "255/65535)")
          : tr("\"%1\" ist keine vollständige Gruppenadresse (z.B. 1/2/3): bitte zu Ende "
               "eingeben");
  ShowInfoBox(word.arg(typed), kNoticeSeconds);
  return true;
}

bool CDlg_Select_Eib_Unit_Table::unfinished_address(const QString& text) {
  // Only an address still being typed or with a number out of range stays
  // in the editor; any other text that is no address ("-1/2/3", "Licht")
  // goes into the cell, marked, and stops the save.
  const GroupAddressFault fault = eib_addr_fault(text);
  return fault == GroupAddressFault::Unfinished || fault == GroupAddressFault::OutOfRange;
}

void CDlg_Select_Eib_Unit_Table::slot_table_commitData(QWidget* editor) {
  // The cell's new text is in place (and normalised) by now.
  const QModelIndex index = m_table->indexAt(editor->geometry().center());
  if (!m_select_mode && index.isValid()) tell_off_bus_cell(index.row(), index.column());
}

void CDlg_Select_Eib_Unit_Table::tell_off_bus_cell(int row, int column) {
  uint8_t addr[3];
  // The order of the tests matters: addr is filled by parse_address, and IsOffBusAddress may read
  // it only after that succeeded.
  if (!IsAddressColumn(column) || !parse_address(m_table->cell_text(row, column), addr) ||
      !IsOffBusAddress(addr)) {
    return;
  }
  tell_off_bus(OffBusEntry(m_table->cell_text(row, COL_NAME), {OffBusAddressText(addr)}));
}

void CDlg_Select_Eib_Unit_Table::tell_off_bus_row(int row) {
  // The whole row becomes one entry with all its addresses, so a row with several of them does not
  // raise several notices.
  const QStringList addresses = off_bus_addresses(row);
  if (!addresses.isEmpty()) tell_off_bus(OffBusEntry(m_table->cell_text(row, COL_NAME), addresses));
}

void CDlg_Select_Eib_Unit_Table::tell_off_bus(const QString& entry) {
  // The list belongs to whoever set the pointer. It must be set back to null before that list goes
  // away, and the gathered entries shown from there.
  if (m_off_bus_batch != nullptr) {
    m_off_bus_batch->append(entry);
  } else {
    ShowOffBusNotice({entry});
  }
}

QStringList CDlg_Select_Eib_Unit_Table::off_bus_addresses(int row) {
  QStringList addresses;
  // Runs over columns 3 to 8; IsAddressColumn leaves out column 4, the type. The write address
  // thus comes first, then the listen addresses in order.
  for (int column = COL_WRITE; column <= COL_LISTEN_4; ++column) {
    uint8_t addr[3];
    if (!IsAddressColumn(column) || !parse_address(m_table->cell_text(row, column), addr)) continue;
    if (IsOffBusAddress(addr)) addresses << OffBusAddressText(addr);
  }
  return addresses;
}

// The colour is also the mark itself: check_address_cell recognises a refused cell by it. Using
// the same colour for another purpose would let a valid address wipe that background.
const QColor& CDlg_Select_Eib_Unit_Table::refused_cell_color() {
  static const QColor color(255, 160, 160);
  return color;
}

bool CDlg_Select_Eib_Unit_Table::check_address_cell(int row, int column) {
  QTableWidgetItem* cell = m_table->item(row, column);
  if (cell == nullptr) return true;
  // Remembered and put back rather than simply cleared, so a caller that has set m_busy for a
  // longer job still has it set after this call.
  const bool busy = m_busy;
  m_busy = true;
  uint8_t addr[3];
  const bool ok = eib_addr_from_string(cell->text(), addr) != 0;
  if (ok) {
    const QString shown = eib_addr_to_string(addr);
    if (cell->text() != shown) cell->setText(shown);
    // Takes back its own mark and no other, so a background set for a different reason stays. An
    // empty value returns the cell to the default background.
    if (cell->background().color() == refused_cell_color()) cell->setData(Qt::BackgroundRole, {});
  } else {
    // A text that is no address stays as typed, marked, until it is mended.
    cell->setBackground(QBrush(refused_cell_color()));
  }
  m_busy = busy;
  return ok;
}

// Runs check_address_cell on every address cell of the named rows, so besides gathering the lines
// it also normalises valid addresses that were written while m_busy was set.
QStringList CDlg_Select_Eib_Unit_Table::address_faults() {
  QStringList faults;
  for (int row = 0; row < m_table->rowCount(); ++row) {
    const QString name = m_table->cell_text(row, COL_NAME);
    if (name.isEmpty()) continue;
    for (int column = COL_WRITE; column <= COL_LISTEN_4; ++column) {
      // The column test has to stand first: check_address_cell does not look at the column and
      // would mark a type text as a refused address.
      if (!IsAddressColumn(column) || check_address_cell(row, column)) continue;
      // Rows are counted from 1 for the reader. Name, column title and text go in through one arg
      // call, so a "%1" inside a name or a typed text is not taken for a placeholder.
      faults << tr("Zeile %1 (%2), Spalte \"%3\": keine Gruppenadresse \"%4\"")
                    .arg(row + 1)
                    .arg(name, tr(kHeaders[column]), m_table->cell_text(row, column).trimmed());
    }
  }
  return faults;
}

// Asks for a value and sends it to the data point of this row. The data point is taken from the
// saved book by its name, so a new or renamed row that is not saved yet sends nothing, and an
// address typed but not saved is not the one used.
void CDlg_Select_Eib_Unit_Table::slot_set_switch(int row) {
  if (row < 0 || m_table->item(row, m_table->currentColumn()) == nullptr) return;
  QTableWidgetItem* name_item = m_table->item(row, COL_NAME);
  QTableWidgetItem* value_item = m_table->item(row, COL_VALUE);
  if (name_item == nullptr || value_item == nullptr) return;
  _eib_unit unit;
  if (!g_config.EibUnits().Find(name_item->text().toLatin1().constData(), unit)) return;

  CDlg_Keyboard keyboard(this, true, QString());
  keyboard.m_text = value_item->text();
  // 0 means the keyboard was cancelled: nothing is sent and the cell keeps its value.
  if (keyboard.exec() == 0) return;
  // A text that is not wholly a number is refused rather than sent as 0.
  const std::string text = keyboard.m_text.trimmed().toStdString();
  size_t used = 0;
  const double value = text_to_double(text, &used);
  // used tells how many characters the number took: for "12x" that is 2 against a length of 3, so
  // the text is refused. An empty text needs its own test, since 0 used of 0 characters would
  // pass.
  if (text.empty() || used != text.size()) {
    ShowInfoBox(tr("Ungültiger Wert: %1").arg(keyboard.m_text), 0);
    return;
  }
  ControlWrite(unit, value);
  // The cell shows one decimal while the value was sent unrounded: 21.456 goes out as it is and
  // appears as 21.5. Column 9 lies outside the range that rebuilds the tree.
  value_item->setText(QStringLiteral("%1").arg(value, 0, 'f', 1));
}

// Called for presses and releases alike, so each branch has to choose one of the two, or its
// action would run twice per key.
void CDlg_Select_Eib_Unit_Table::slot_tab_key_event(QKeyEvent* event, bool* handled) {
  *handled = false;
  if (m_select_mode) return;
  const int row = m_table->currentRow();
  if (event->key() == Qt::Key_Delete) {
    // The table never sees Delete; its release deletes unless a cell
    // editor is open.
    *handled = true;
    if (event->type() == QEvent::KeyRelease && !m_table->is_editing()) {
      slot_set_delete(row);
    }
    return;
  }
  // The Ctrl keys act on the press. handled stays false for them, so the table receives the key as
  // well once the slot has run.
  if (event->type() != QEvent::KeyPress || !(event->modifiers() & Qt::ControlModifier)) return;
  switch (event->key()) {
    case Qt::Key_C:
      slot_set_copy(row);
      break;
    case Qt::Key_N:
      slot_set_new(row);
      break;
    case Qt::Key_R:
      slot_set_rename(row);
      break;
    case Qt::Key_V:
      slot_set_paste(row);
      break;
    case Qt::Key_W:
      slot_set_read_addr(row);
      break;
    default:
      break;
  }
}
