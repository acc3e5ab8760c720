// Logic editor page: construction, the toolbox and its add procedure, the
// function keys, showing and hiding, connect mode and destruction.
#include "logic_gui_page.h"

#include <QApplication>
#include <QBitmap>
#include <QCoreApplication>
#include <QCursor>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstring>
#include <optional>
#include <vector>

#include "block_pins.h"
#include "block_widget.h"
#include "clock.h"
#include "controls/control_common.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "datapoints/dlg_select_eib_unit_table.h"
#include "logic_catalogue.h"
#include "logic_find.h"
#include "shell/base/free_place.h"
#include "shell/base/link_port.h"
#include "msg_header.h"
#include "msg_ids.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"

// Set by the constructor and null while no editor page exists, so users have to test it.
CQFrame_Logic_GUI* g_frame_logic_gui = nullptr;

// The editor's pictures live in this library's resources.
static void init_logic_resources() { Q_INIT_RESOURCE(panel_logic); }

namespace {

// Texts of the page are looked up under its class name.
QString tr_gui(const char* text) { return QCoreApplication::translate("CQFrame_Logic_GUI", text); }

constexpr int kToolboxMaxHeight = 70;
constexpr int kToolboxButtonHeight = 22;
constexpr int kTreeTextWidth = 190;
// Pixels from the left and top edge of a connect cursor's picture to the point that counts as the
// click position.
constexpr int kCursorHotSpot = 30;

// Milliseconds since local midnight of the current clock.
int ms_of_day() {
  // Example: 13:05:09 and 250 ms gives (13 * 60 + 5) * 60 + 9 = 47109 seconds, thus 47109250. A
  // day has 86400000 milliseconds, which fits an int.
  const struct tm t = GetClock().local_now();
  return ((t.tm_hour * 60 + t.tm_min) * 60 + t.tm_sec) * 1000 +
         static_cast<int>(get_time_ms() % 1000);
}

}  // namespace

// The path points into the compiled-in resources, so icons can be found only after
// init_logic_resources has run, which the constructor does first.
QIcon logic_icon(const char* file) {
  return QIcon(QStringLiteral(":/images/images_intern/") + QString::fromLatin1(file));
}

CQFrame_Logic_GUI::CQFrame_Logic_GUI(QWidget* parent, Qt::WindowFlags flags)
    : CQFrame_FKey(parent, false, flags), m_copy_control(logic_control_zero()) {
  init_logic_resources();
  g_frame_logic_gui = this;

  auto* grid = new QGridLayout(m_content);
  grid->setContentsMargins(0, 0, 0, 0);
  // Needs the grid created just above: build_toolbox fetches it back through m_content->layout()
  // and casts it without a check.
  build_toolbox();

  auto* splitter = new QSplitter(Qt::Horizontal, m_content);
  // Row 0 belongs to the toolbox; the splitter takes the 29 rows below it over the same 10
  // columns.
  grid->addWidget(splitter, 1, 0, 29, 10);
  m_tab_widget = new QTabWidget(splitter);
  m_select_eib_unit = new CDlg_Select_Eib_Unit(this);
  // Qt reports index -1 when the last tab has gone, and widget(-1) is null, so the slot can
  // receive a null page.
  connect(m_tab_widget, &QTabWidget::currentChanged, this,
          [this](int index) { slot_tab_widget_currentChanged(m_tab_widget->widget(index)); });
  m_tree = new QTreeWidget(splitter);
  build_tree();
  build_popup_menus();
  // The pages take 10 shares of the width, the overview tree 3: also the
  // first split, not only what a later resize adds (the pages' size hint
  // would leave the tree too narrow to read a name).
  constexpr int kPagesShare = 10;
  constexpr int kTreeShare = 3;
  splitter->setStretchFactor(0, kPagesShare);
  splitter->setStretchFactor(1, kTreeShare);
  // QSplitter treats these as proportions and scales them to its real width: 1040 pixels would be
  // split into about 800 for the pages and 240 for the tree.
  splitter->setSizes({kPagesShare * 100, kTreeShare * 100});
  m_find = new CQFrame_Logic_GUI_Find(this);

  // Comes after tabs, tree, menus and dialogs have been built and the tab signal connected, so
  // that loading meets a complete page.
  read_config();

  // The position in this list is the key's index in m_fkey and the number OnFKey receives, so the
  // order has to agree with the LOGIC_KEY_ values. QT_TR_NOOP only marks the texts for
  // translation; tr_gui looks them up below.
  const char* const keys[] = {QT_TR_NOOP("Adressen bearbeiten"), QT_TR_NOOP("Suchen"),
                              QT_TR_NOOP("EA Verbinden"),        QT_TR_NOOP("IO Namen/Werte"),
                              QT_TR_NOOP("Speichern"),           QT_TR_NOOP("Zurück")};
  for (int i = 0; i < 6; ++i) m_fkey[i]->setText(tr_gui(keys[i]));
  m_link = LinkSubscribe({MSG_LOGIC_DEBUG_DISABLE, MSG_FILE, MSG_LOGIC_DEBUG_BLOCK}, this);
}

CQFrame_Logic_GUI::~CQFrame_Logic_GUI() {
  m_io_clipboard.clear();
  // Blocks first: each lies on a canvas, each canvas in a scroll area.
  m_controls.clear();
  m_containers.clear();
  m_scroll_areas.clear();
  // Cleared only if it still points here: when a second page was constructed before this one is
  // destroyed, the pointer belongs to that one and must stay.
  if (g_frame_logic_gui == this) g_frame_logic_gui = nullptr;
}

// --- construction -------------------------------------------------------------

void CQFrame_Logic_GUI::build_toolbox() {
  auto* bar = new QFrame(m_content);
  bar->setFrameStyle(QFrame::NoFrame);
  bar->setMaximumHeight(kToolboxMaxHeight);
  // A screen width that is not configured counts as 1024, which leaves the bar at most 1014
  // pixels.
  const int screen =
      g_config.m_system_config.ScreenWidth > 0 ? g_config.m_system_config.ScreenWidth : 1024;
  bar->setMaximumWidth(screen - 10);
  static_cast<QGridLayout*>(m_content->layout())->addWidget(bar, 0, 0, 1, 10);
  auto* row = new QGridLayout(bar);
  row->setContentsMargins(2, 2, 2, 2);

  const std::vector<const char*>& groups = logic_catalogue_groups();
  // Each group gets one button and one menu, filled by a full pass over the catalogue that skips
  // the entries of other groups. Menu order is therefore catalogue order.
  for (size_t g = 0; g < groups.size(); ++g) {
    auto* button = new QPushButton(tr_gui(groups[g]), bar);
    // Keeps the Enter key from opening a toolbox menu by way of a default button.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setMaximumHeight(kToolboxButtonHeight);
    auto* menu = new QMenu(this);
    QMenu* submenu = nullptr;
    const char* submenu_name = nullptr;
    for (const LogicCatalogueEntry& e : logic_catalogue()) {
      if (std::strcmp(e.group, groups[g]) != 0) continue;
      QMenu* target = menu;
      if (e.submenu) {
        // Only the most recent submenu is remembered, so entries of one submenu have to stand
        // together within their group. The sequence A, A, B, A would produce three submenus, two
        // of them titled A. An entry without a submenu in between does no harm.
        if (!submenu_name || std::strcmp(submenu_name, e.submenu) != 0) {
          submenu = menu->addMenu(tr_gui(e.submenu));
          submenu_name = e.submenu;
        }
        target = submenu;
      }
      // An entry without text is a separator, and it goes into the submenu if it names one.
      if (!e.text) {
        target->addSeparator();
        continue;
      }
      // The lambda keeps the pointer, not a copy of the string, so the catalogue's slot texts have
      // to outlive the menu. slot_button_add finds the entry again by this text.
      const char* slot = e.slot;
      target->addAction(tr_gui(e.text), this, [this, slot] { slot_button_add(slot); });
    }
    button->setMenu(menu);
    row->addWidget(button, 0, static_cast<int>(g));
    m_toolbox_buttons.push_back(button);
  }
}

// The tree doubles as a store: besides the visible name and unit, each row carries its kind, page,
// ID and pin as text in hidden columns, which the menu slots read back.
void CQFrame_Logic_GUI::build_tree() {
  m_tree->setColumnCount(TREE_COLUMNS);
  m_tree->setFont(QFont("Courier", 10));
  m_tree->setToolTip(tr_gui("Rechte Maustaste für Optionen"));
  m_tree->setHeaderLabels({"ID - Name", "COL_TYP", "COL_NUM_PAGE", "COL_NUM_ID", "COL_TYP_IO",
                           "COL_NUM_IO", tr_gui("EIB Gerät")});
  m_tree->setColumnWidth(TREE_COL_TEXT, kTreeTextWidth);
  // Hides the whole run of columns from TREE_COL_KIND to TREE_COL_PIN, so a column meant to be
  // seen must lie outside that range.
  for (int c = TREE_COL_KIND; c <= TREE_COL_PIN; ++c) m_tree->setColumnHidden(c, true);
  // Without this policy Qt does not emit customContextMenuRequested, and the slot connected below
  // would not run.
  m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_tree, &QTreeWidget::currentItemChanged, this,
          &CQFrame_Logic_GUI::slot_tree_currentItemChanged);
  connect(m_tree, &QTreeWidget::customContextMenuRequested, this,
          &CQFrame_Logic_GUI::slot_tree_customContextMenuRequested);
}

// The numbers given here travel as action data to slot_popup_tree, which tells the groups apart by
// size: page commands from 300, block commands from 200, pin commands below. A new entry has to
// keep to its group's range and match the POPUP_ value its handler tests.
void CQFrame_Logic_GUI::build_popup_menus() {
  struct Item {
    int number;  // -1: separator
    const char* icon;
    const char* text;
  };
  const auto build = [this](std::initializer_list<Item> items) {
    auto* menu = new QMenu(this);
    for (const Item& item : items) {
      // Zero is a real command in the pin menu, so only a negative number stands for a separator.
      if (item.number < 0) {
        menu->addSeparator();
        continue;
      }
      QAction* action = item.icon ? menu->addAction(logic_icon(item.icon), tr_gui(item.text))
                                  : menu->addAction(tr_gui(item.text));
      action->setData(item.number);
    }
    return menu;
  };
  m_popup_page = build({{300, "icon_note.png", QT_TR_NOOP("Name Seite")},
                        {-1, nullptr, nullptr},
                        {301, "icon_arrow_right.png", QT_TR_NOOP("Seite Exportieren")},
                        {302, "icon_arrow_left.png", QT_TR_NOOP("Seite Importieren")},
                        {-1, nullptr, nullptr},
                        {303, "icon_settings.png", QT_TR_NOOP("Optionen Seite")},
                        {304, "icon_settings.png", QT_TR_NOOP("Seite anfügen")},
                        {305, "icon_settings.png", QT_TR_NOOP("Letzte Seite löschen")}});
  m_popup_control = build({{203, "icon_spinbox.png", QT_TR_NOOP("Parameter")},
                           {-1, nullptr, nullptr},
                           {204, "icon_checkbox.png", QT_TR_NOOP("Aktivieren")},
                           {205, "icon_cancel.png", QT_TR_NOOP("Deaktivieren")},
                           {-1, nullptr, nullptr},
                           {202, "icon_note.png", QT_TR_NOOP("Name")},
                           {-1, nullptr, nullptr},
                           {200, "icon_copy.png", QT_TR_NOOP("Kopieren")},
                           {201, "icon_cut.png", QT_TR_NOOP("Löschen")}});
  m_popup_io = build({{0, nullptr, QT_TR_NOOP("EIB Variable")},
                      {1, nullptr, QT_TR_NOOP("Interne Variable oder #Wert")},
                      {-1, nullptr, nullptr},
                      {3, "icon_cancel.png", QT_TR_NOOP("Löschen")},
                      {-1, nullptr, nullptr},
                      {4, "icon_cut.png", QT_TR_NOOP("Ausschneiden")},
                      {5, "icon_copy.png", QT_TR_NOOP("Kopieren")},
                      {6, "icon_paste.png", QT_TR_NOOP("Einfügen")}});
}

// --- showing and hiding ------------------------------------------------------------

void CQFrame_Logic_GUI::show_page() {
  CQFrame_FKey::show_page();
  // New blocks start again at the corner of the visible area each time the page is shown, instead
  // of continuing the last cascade.
  m_insert_offset = 0;
  // Counterpart of the disable message in hide_page; the two have to stay paired.
  LinkSend(MSG_LOGIC_DEBUG_ENABLE);
  raise();
}

void CQFrame_Logic_GUI::hide_page() {
  // The find window is a window of its own: it would stay over the page
  // shown next.
  m_find->hide();
  CQFrame_FKey::hide_page();
  LinkSend(MSG_LOGIC_DEBUG_DISABLE);
}

// --- function keys -------------------------------------------------------------------

void CQFrame_Logic_GUI::OnFKey(int index) {
  switch (index) {
    case LOGIC_KEY_UNITS:
      edit_units();
      return;
    case LOGIC_KEY_FIND:
      // The search starts with the pin name last copied, cut or deleted, which may be empty.
      m_find->m_search_text = m_io_clipboard;
      m_find->show_cleared();
      return;
    case LOGIC_KEY_CONNECT:
      start_connect();
      return;
    case LOGIC_KEY_PIN_MODE:
      step_pin_mode();
      return;
    case LOGIC_KEY_SAVE:
      save_config();
      return;
    case LOGIC_KEY_BACK:
      // No drops the edits: the sheet is read from its file again. A save
      // that fails keeps the sheet open.
      if (!LeaveEditor(m_edits)) return;
      // Reached only when LeaveEditor agreed, so pending edits have been settled before the page
      // disappears.
      hide_page();
      return;
    default:
      return;
  }
}

// Borrows the dialog that popup_pin uses for choosing a unit and opens it for editing instead,
// with select mode off and the OK button hidden.
void CQFrame_Logic_GUI::edit_units() {
  m_select_eib_unit->m_eib_unit_table->set_select_mode(false);
  m_select_eib_unit->m_button_ok->hide();
  // The book saved (and sent the files its renames touched) is no save of
  // the sheet: a sheet without edits is read again, with the renames; one
  // with edits keeps them unsaved and reads the book under them.
  if (m_select_eib_unit->exec_dialog() != 0) {
    if (has_unsaved_changes()) {
      resolve_data_points();
    } else {
      read_config();
    }
  }
  // Runs whatever the dialog returned: popup_pin opens the same dialog and needs its buttons
  // visible again.
  m_select_eib_unit->m_button_cancel->show();
  m_select_eib_unit->m_button_ok->show();
}

// Goes round from numbers to names to texts and back to numbers. Each block holds its own copy of
// the mode, so it is handed to all of them before their pin areas repaint.
void CQFrame_Logic_GUI::step_pin_mode() {
  m_pin_mode = m_pin_mode == PIN_MODE_NUMBERS ? PIN_MODE_NAMES
               : m_pin_mode == PIN_MODE_NAMES ? PIN_MODE_TEXTS
                                              : PIN_MODE_NUMBERS;
  for (const auto& block : m_controls) {
    block->m_pin_mode = m_pin_mode;
    block->inputs()->update();
    block->outputs()->update();
  }
}

// --- connect mode ------------------------------------------------------------------------

void CQFrame_Logic_GUI::clear_pending_connection() {
  // Forgets the chosen output only. State and cursor are left to the callers, which differ in what
  // they do next.
  m_connect_out_control = nullptr;
  m_connect_out_pin = 0;
}

// Goes back one step, from waiting for an input to waiting for an output, so connect mode itself
// stays on. In the other states only the remembered output is cleared.
void CQFrame_Logic_GUI::drop_pending_connection() {
  clear_pending_connection();
  if (m_connect_state != CONNECT_WAIT_INPUT) return;
  m_connect_state = CONNECT_WAIT_OUTPUT;
  // The cursors are created on the first start_connect, hence the test before use.
  if (m_cursor_output) setCursor(*m_cursor_output);
}

// Leaves connect mode altogether, unlike drop_pending_connection: continuous connecting is
// switched off too and the normal arrow returns.
void CQFrame_Logic_GUI::cancel_connect() {
  clear_pending_connection();
  m_connect_state = CONNECT_IDLE;
  m_connect_continuous = false;
  setCursor(Qt::ArrowCursor);
}

void CQFrame_Logic_GUI::start_connect() {
  clear_pending_connection();
  // Both cursors are made together on first use and then kept, so testing one of them is enough.
  if (!m_cursor_output) {
    const auto make = [](const char* file) {
      QPixmap pixmap(QStringLiteral(":/images/images_intern/") + QString::fromLatin1(file));
      // The mask is worked out from the picture's background colour, which makes the area around
      // the symbol transparent.
      pixmap.setMask(pixmap.createHeuristicMask(true));
      return std::make_unique<QCursor>(pixmap, kCursorHotSpot, kCursorHotSpot);
    };
    m_cursor_output = make("cursor_a.png");
    m_cursor_input = make("cursor_e.png");
  }
  // The key works as a switch: pressed while a connection is being made, it ends the mode and
  // shows no menu.
  if (m_connect_state != CONNECT_IDLE) {
    cancel_connect();
    return;
  }
  QMenu menu(m_fkey[LOGIC_KEY_CONNECT]);
  const QIcon icon = logic_icon("icon_settings.png");
  menu.addAction(icon, tr_gui("Eine Verbindung"))->setData(1);
  menu.addAction(icon, tr_gui("Kontinuierlich Verbinden"))->setData(2);
  if (QAction* chosen = menu.exec(QCursor::pos())) {
    m_connect_continuous = chosen->data().toInt() == 2;
  }
  m_connect_state = CONNECT_WAIT_OUTPUT;
  setCursor(*m_cursor_output);
}

// Escape ends connect mode from either waiting state, and does nothing when the mode is off.
void CQFrame_Logic_GUI::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && m_connect_state != CONNECT_IDLE) cancel_connect();
}

// --- toolbox ----------------------------------------------------------------------------------

bool CQFrame_Logic_GUI::slot_button_add(const char* slot) {
  const LogicCatalogueEntry* entry = logic_catalogue_entry(slot);
  // False means only that the slot name is not in the catalogue. The result is true even if no
  // block came about, so it is no proof of a new block.
  if (!entry) return false;
  // On an empty sheet there is nothing to step away from, so the cascade starts afresh.
  if (m_controls.empty()) m_insert_offset = 0;
  _logic_gui_control rec = logic_new_block_record(entry->block);
  rec.Page = m_act_page;
  QScrollArea* area = scroll_area(m_act_page);
  // The scroll positions turn the visible corner into sheet coordinates. Scrolled 200 to the right
  // and 0 down with an offset of 20, the block starts at 220, 20, and the next one gets offset 30.
  rec.X = (area ? area->horizontalScrollBar()->value() : 0) + m_insert_offset;
  rec.Y = (area ? area->verticalScrollBar()->value() : 0) + m_insert_offset;
  m_insert_offset += 10;
  // Taken before the name is made, because a generated name is built from the page and this ID.
  rec.ID = m_next_id++;
  std::string name;
  switch (entry->block.name_kind) {
    case LogicNameKind::Translated:
      name = tr_gui(entry->block.name).toLatin1().toStdString();
      break;
    case LogicNameKind::Stamped:
    // A copy of the entry's block is changed, so the catalogue keeps its untranslated pattern.
    // pattern has to live until logic_generated_name returns, since named.name points into its
    // buffer.
    case LogicNameKind::Suffixed: {
      // The pattern in the panel's language, stamped.
      LogicNewBlock named = entry->block;
      const QByteArray pattern = tr_gui(named.name).toLatin1();
      named.name = pattern.constData();
      name = logic_generated_name(named, rec.Page, rec.ID, ms_of_day());
      break;
    }
  }
  PutLatin1Field(rec.Name, sizeof(rec.Name), QString::fromLatin1(name.c_str()),
                 LOGIC_NAME_SIZE - 1);
  CQFrame_Logic_GUI_Container* canvas = container(m_act_page);
  if (!canvas) return true;
  CQFrame_Logic_GUI_Control* block = create_control(rec, canvas);
  if (block) {
    // The order matters: fitting the pin texts can change the size that placing relies on, and the
    // block joins m_controls only afterwards, because place_new_block would otherwise count the
    // block's own rectangle as occupied.
    block->fit_pin_texts();
    place_new_block(block, area);
    append_control(block);
    update_tree();
  }
  return true;
}

void CQFrame_Logic_GUI::place_new_block(CQFrame_Logic_GUI_Control* block, QScrollArea* area) {
  // Built where the cascade put it, the block knows its size; it moves on
  // when it would lie on another block of its page.
  std::vector<QRect> taken;
  for (const auto& other : m_controls) {
    if (other->m_control.Page == block->m_control.Page) taken.push_back(other->geometry());
  }
  // Sheet, view and the blocks' geometries are all in canvas coordinates, which is what makes them
  // comparable.
  const QRect sheet(QPoint(0, 0), block->parentWidget()->size());
  QRect view = sheet;
  // A viewport without a size yields no usable area, so the whole sheet serves as the view.
  // Otherwise the view is cut to the sheet: a 600 by 400 sheet in an 800 by 600 viewport leaves
  // 600 by 400.
  if (area && area->viewport()->width() > 0 && area->viewport()->height() > 0) {
    view = QRect(QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()),
                 area->viewport()->size()) &
           sheet;
  }
  constexpr int kGap = 10;
  const QPoint cascaded = block->pos();
  // In view if there is room there, else anywhere on the sheet, shown.
  std::optional<QPoint> place =
      FreePlace(view, block->size(), taken, kGap, cascaded, view.topLeft());
  if (!place) place = FreePlace(sheet, block->size(), taken, kGap, cascaded, view.topLeft());
  // When even the whole sheet has no room, the block stays at its cascade position and may overlap
  // others.
  if (!place || *place == cascaded) return;
  block->move_to(place->x(), place->y());
  // Scrolls only when the block is not entirely in view, as happens when the place came from the
  // search over the whole sheet.
  if (area && !view.contains(block->geometry())) area->ensureWidgetVisible(block, kGap, kGap);
}
