// Logic editor page: the overview tree and the operations on one block
// (selection, copy, cut, delete, copy to a page, paste) and on its pins
// (click-to-wire, binding a pin from the tree).
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <string>

#include "block_pins.h"
#include "block_title.h"
#include "block_widget.h"
#include "clock.h"
#include "logic_find.h"
#include "logic_gui_page.h"
#include "shell/base/keyboard.h"
#include "shell/base/shell_globals.h"

namespace {

// Builds the overview tree and runs the operations on single blocks and their pins. The tree is
// only a view: changes go into a block's record or into m_controls, then update_tree discards the
// items and makes new ones, so item pointers must not be kept across it. Items lead back to their
// block through the numbers held as text in their columns. Selection runs both ways between tree
// and canvas, and m_loading stops one side from answering the other's signals. A copied block gets
// its ID, then its name, then its widget, and is appended before the tree is rebuilt and the block
// selected.
QTreeWidgetItem* tree_item(QTreeWidgetItem* parent, int kind, int page, int id, int io_kind,
                           int pin, const QString& text, const char* icon, const QString& unit) {
  auto* item = new QTreeWidgetItem(parent, kind);
  item->setText(TREE_COL_TEXT, text);
  item->setIcon(TREE_COL_TEXT, logic_icon(icon));
  item->setText(TREE_COL_KIND, QString::number(kind));
  item->setText(TREE_COL_PAGE, QString::number(page));
  item->setText(TREE_COL_ID, QString::number(id));
  item->setText(TREE_COL_IO_KIND, QString::number(io_kind));
  item->setText(TREE_COL_PIN, QString::number(pin));
  item->setText(TREE_COL_UNIT, unit);
  return item;
}

QString unit_name(const _eib_unit& unit) { return QString::fromLatin1(unit.Name); }

// Binds a slot to name (Latin-1, at most 63 characters) and resolves it in
// the data-point table; an empty name unbinds it. A name that is no data
// point keeps nothing of what the slot was bound to before (its address and
// EIS type would make it look like that data point).
void bind_slot(_eib_unit& unit, const QString& name) {
  unit.Name[0] = '\0';
  unit.set_name(name.toLatin1().constData());
  _eib_unit found;
  // Constants and empty names are not looked up and end with only the name kept. A hit replaces
  // the whole slot, so nothing of the old binding survives there either.
  if (!unit.is_constant() && unit.Name[0] != '\0' && g_config.FindEibUnit(unit.Name, found)) {
    unit = found;
    return;
  }
  unit.clear_keep_name();
}

}  // namespace

// --- tree -------------------------------------------------------------------------

void CQFrame_Logic_GUI::update_tree() {
  // Clearing and filling the tree can change its current item; the flag keeps
  // slot_tree_currentItemChanged from reacting. It is a plain bool and false on return, so a
  // caller that still needs it has to set it again.
  m_loading = true;
  // This takes the focus away from the tree or a block, so callers that want a block to receive
  // keys set the focus again afterwards, as slot_paste and slot_delete do.
  m_fkey[LOGIC_KEY_SAVE]->setFocus();
  m_tree->clear();
  std::vector<QTreeWidgetItem*> pages;
  for (int p = 0; p < page_built_count(); ++p) {
    auto* item = new QTreeWidgetItem(m_tree, TREE_KIND_PAGE);
    // Shown numbers count from 1, stored ones from 0: the first page reads "1 - ..." and carries
    // page 0. Columns set to -1 are numbers a page item does not have.
    item->setText(TREE_COL_TEXT, QStringLiteral("%1 - %2").arg(p + 1).arg(page_name(p)));
    item->setIcon(TREE_COL_TEXT, logic_icon("icon_label.png"));
    item->setText(TREE_COL_KIND, QString::number(TREE_KIND_PAGE));
    item->setText(TREE_COL_PAGE, QString::number(p));
    item->setText(TREE_COL_ID, "-1");
    item->setText(TREE_COL_IO_KIND, "-1");
    item->setText(TREE_COL_PIN, "-1");
    pages.push_back(item);
  }
  for (const auto& block : m_controls) {
    const _logic_gui_control& rec = block->m_control;
    // A block on a page that was not built is left out of the tree but stays in m_controls; the
    // test also keeps the index below in range.
    if (rec.Page < 0 || rec.Page >= static_cast<int>(pages.size())) continue;
    QTreeWidgetItem* item =
        tree_item(pages[rec.Page], TREE_KIND_BLOCK, rec.Page, rec.ID, -1, -1,
                  QStringLiteral("%1 - %2").arg(rec.ID).arg(QString::fromLatin1(rec.Name)),
                  rec.Active ? "icon_checkbox.png" : "icon_cancel.png", QString());
    // Only the pins the widget reports get an item. The third input reads "E3 - ..." and carries
    // pin 2, its index in EibUnitIn.
    for (int i = 0; i < block->inputs()->pin_count(); ++i) {
      tree_item(item, TREE_KIND_INPUT, rec.Page, rec.ID, TREE_KIND_INPUT, i,
                tr("E%1 - %2").arg(i + 1).arg(block->inputs()->pin_text(i)), "icon_arrow_right.png",
                unit_name(rec.EibUnitIn[i]));
    }
    for (int i = 0; i < block->outputs()->pin_count(); ++i) {
      tree_item(item, TREE_KIND_OUTPUT, rec.Page, rec.ID, TREE_KIND_OUTPUT, i,
                tr("A%1 - %2").arg(i + 1).arg(block->outputs()->pin_text(i)), "icon_arrow_left.png",
                unit_name(rec.EibUnitOut[i]));
    }
    // There is a single lock slot, so pin 0 is a filler that slot_popup_tree does not use for this
    // kind.
    tree_item(item, TREE_KIND_LOCK, rec.Page, rec.ID, TREE_KIND_LOCK, 0, tr("Sperre"),
              "icon_key.png", unit_name(rec.EibUnitSperre));
  }
  m_loading = false;
}

// --- selection --------------------------------------------------------------------------

void CQFrame_Logic_GUI::slot_control_selected(CQFrame_Logic_GUI_Control* control, bool selected) {
  // Callers that have just rebuilt the tree rely on update_tree having cleared m_loading;
  // otherwise the new block would not be selected.
  if (!selected || m_loading) return;
  // setCurrentItem below would otherwise bring in slot_tree_currentItemChanged, which switches
  // tabs, scrolls and sets the handles itself. A nested call of this slot is stopped as well.
  m_loading = true;
  for (const auto& block : m_controls) block->set_handles_visible(block.get() == control);
  for (int p = 0; p < m_tree->topLevelItemCount(); ++p) {
    QTreeWidgetItem* page = m_tree->topLevelItem(p);
    for (int c = 0; c < page->childCount(); ++c) {
      QTreeWidgetItem* item = page->child(c);
      if (item->text(TREE_COL_ID).toUInt() == static_cast<unsigned>(control->m_control.ID)) {
        page->setExpanded(true);
        item->setExpanded(true);
        m_tree->setCurrentItem(item);
      } else {
        // Blocks on the other pages are folded up too, leaving only the chosen block's pins open;
        // page items are not folded here.
        item->setExpanded(false);
      }
    }
  }
  m_loading = false;
}

void CQFrame_Logic_GUI::slot_tree_currentItemChanged(QTreeWidgetItem*, QTreeWidgetItem*) {
  // Read from the tree instead of the arguments; it is null when there is no current item, for
  // example in an emptied tree.
  QTreeWidgetItem* item = m_tree->currentItem();
  if (m_loading || !item) return;
  const int kind = item->text(TREE_COL_KIND).toInt();
  const int page = item->text(TREE_COL_PAGE).toInt();
  if (kind == TREE_KIND_PAGE) {
    m_tab_widget->setCurrentIndex(page);
    return;
  }
  if (kind < TREE_KIND_BLOCK || kind > TREE_KIND_LOCK) return;
  const int id = item->text(TREE_COL_ID).toInt();
  if (kind == TREE_KIND_BLOCK) item->setExpanded(true);
  // Has to come before the loop, because the tab change hides the handles of all blocks.
  m_tab_widget->setCurrentIndex(page);
  for (const auto& block : m_controls) {
    if (block->m_control.ID != id) {
      block->set_handles_visible(false);
      continue;
    }
    if (QScrollArea* area = scroll_area(page)) {
      // The last two arguments are margins around the point, so passing the block's size brings
      // all of it into view. A block of 120 by 80 at 500, 300 asks for x 380 to 620 and y 220 to
      // 380.
      area->ensureVisible(block->m_control.X, block->m_control.Y, block->width(), block->height());
    }
    block->raise();
    block->set_handles_visible(true);
  }
}

// --- one block -----------------------------------------------------------------------------

void CQFrame_Logic_GUI::slot_copy(CQFrame_Logic_GUI_Control* control) {
  // A copy by value, so the clipboard outlives the block. slot_cut fills the same single
  // clipboard.
  m_copy_control = control->m_control;
}

void CQFrame_Logic_GUI::slot_cut(CQFrame_Logic_GUI_Control* control) {
  // The record is taken before the block leaves the sheet.
  m_copy_control = control->m_control;
  remove_control(control);
  update_tree();
  if (CQFrame_Logic_GUI_Container* canvas = container(m_act_page)) canvas->update();
}

void CQFrame_Logic_GUI::slot_delete(CQFrame_Logic_GUI_Control* control) {
  if (control->m_control.Page != m_act_page) return;
  remove_control(control);
  update_tree();
  // update_tree left the focus on the save key, so the first remaining block of this page takes it
  // and keys keep going to the canvas. On a page that is now empty the focus stays on the key.
  for (const auto& block : m_controls) {
    if (block->m_control.Page != m_act_page) continue;
    block->set_handles_visible(true);
    block->raise();
    block->setFocus();
    break;
  }
  if (CQFrame_Logic_GUI_Container* canvas = container(m_act_page)) canvas->update();
}

void CQFrame_Logic_GUI::slot_copy_to(CQFrame_Logic_GUI_Control* control) {
  _logic_gui_control rec = control->m_control;
  // The offset keeps a copy on the same page from exactly covering its original.
  rec.X += 10;
  rec.Y += 10;
  CDlg_Keyboard keyboard(this, false, QString());
  keyboard.m_text = QString::number(m_act_page);
  keyboard.m_label->setText(tr("Bitte Seitennummer angeben"));
  if (keyboard.exec() != 1) return;
  bool ok = false;
  // Pages count from 0 here, as in m_act_page, and toUInt fails on words and negative numbers.
  // With 16 pages "15" gives page 15, while "16", "-1" and "abc" fall back to page 0.
  const unsigned typed = keyboard.m_text.toUInt(&ok);
  rec.Page = ok && typed < static_cast<unsigned>(m_page_count) ? static_cast<int>(typed) : 0;
  // The ID comes first because give_copy_own_name builds it into the name. Both come before
  // append_control, since a block already in the list would find its own name taken.
  rec.ID = m_next_id++;
  give_copy_own_name(rec);
  // The copy keeps every slot name, its outputs' connections too: it is
  // wired like the block it was copied from (pasting drops them instead).
  CQFrame_Logic_GUI_Control* block = create_control(rec, container(rec.Page));
  // For a type without a widget class the ID is spent all the same, which only leaves a gap in the
  // numbering.
  if (!block) return;
  append_control(block);
  update_tree();
  slot_control_selected(block, true);
}

void CQFrame_Logic_GUI::slot_paste(CQFrame_Logic_GUI_Control*) {
  // An empty name is taken as an empty clipboard.
  if (m_copy_control.Name[0] == '\0') return;
  if (m_controls.empty()) m_insert_offset = 0;
  // The clipboard record itself moves on, so repeated pastes are staggered: copied at X 100, the
  // first lands at 110 and the second at 120.
  m_copy_control.ID = m_next_id++;
  m_copy_control.X += 10;
  m_copy_control.Y += 10;
  m_copy_control.Page = m_act_page;
  // Internal connection names are dropped, so the pasted block is not wired to the neighbours of
  // its original. Data-point names stay, and with them those bindings.
  for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
    if (std::strstr(m_copy_control.EibUnitIn[i].Name, LOGIC_CONNECTION_PREFIX)) {
      m_copy_control.EibUnitIn[i].Name[0] = '\0';
    }
    if (std::strstr(m_copy_control.EibUnitOut[i].Name, LOGIC_CONNECTION_PREFIX)) {
      m_copy_control.EibUnitOut[i].Name[0] = '\0';
    }
  }
  // The clipboard keeps the copied block's name, so each paste is checked.
  _logic_gui_control pasted = m_copy_control;
  give_copy_own_name(pasted);
  CQFrame_Logic_GUI_Container* canvas = container(m_act_page);
  CQFrame_Logic_GUI_Control* block = create_control(pasted, canvas);
  if (block) {
    append_control(block);
    update_tree();
    slot_control_selected(block, true);
    // These steps follow update_tree, which would take the focus away from the block again.
    block->update();
    block->raise();
    block->setFocus();
  }
  if (canvas) canvas->update();
}

// --- wiring ----------------------------------------------------------------------------------

QString CQFrame_Logic_GUI::new_connection_name(int number) {
  // The milliseconds and the clock time are read separately and may fall on either side of a
  // second, so uniqueness rests on the check below and not on the time.
  const int64_t ms = get_time_ms();
  const struct tm t = GetClock().local_now();
  const QString time = QString::asprintf("%02d%02d%02d%03d", t.tm_hour, t.tm_min, t.tm_sec,
                                         static_cast<int>(ms % 1000));
  // Counted up until the name is used nowhere on the sheet, so two names
  // made in the same millisecond never meet.
  for (int n = number;; ++n) {
    // At 10:15:30.042 number 0 gives "_@ac_1015300420"; if that is in use, "_@ac_1015300421" is
    // tried next.
    const QString name = LOGIC_CONNECTION_PREFIX + time + QString::number(n);
    if (!connection_name_used(name.toLatin1().constData())) return name;
  }
}

void CQFrame_Logic_GUI::give_copy_own_name(_logic_gui_control& rec) const {
  if (rec.Typ == LOGIC_TYP_COMMENT || rec.Name[0] == '\0') return;
  const auto used = [this](const std::string& name) { return block_name_taken(name); };
  const std::string name = rec.Name;
  // A free name is kept, for example when the original was cut before the paste.
  if (!used(name)) return;
  // A file name's extension: a dot after the last slash with at most four
  // characters behind it.
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  // The length counts the dot itself. "Log.csv" has an extension; "Pump 1.Floor" has five
  // characters after the dot and none, "data/.csv" has none because nothing stands between slash
  // and dot, and in "v1.2/a" the dot is before the slash.
  const bool has_ext = dot != std::string::npos && dot > 0 && name.size() - dot <= 5 &&
                       (slash == std::string::npos || dot > slash + 1);
  const std::string ext = has_ext ? name.substr(dot) : std::string();
  std::string stem = has_ext ? name.substr(0, dot) : name;
  for (int n = 0;; ++n) {
    std::string tail = "_" + std::to_string(rec.ID);
    if (n > 0) tail += "_" + std::to_string(n);
    tail += ext;
    // Only the stem is shortened, so the ID and the extension survive in a long name. The tail
    // "_17.csv" takes 7 characters and one byte is for the terminator, leaving LOGIC_NAME_SIZE - 8
    // for the stem.
    const size_t room = LOGIC_NAME_SIZE - 1 - tail.size();
    const std::string fresh = stem.substr(0, std::min(stem.size(), room)) + tail;
    if (used(fresh)) continue;
    CopyText(rec.Name, sizeof(rec.Name), fresh.c_str());
    return;
  }
}

bool CQFrame_Logic_GUI::block_name_taken(const std::string& name,
                                         const CQFrame_Logic_GUI_Control* except) const {
  // Comment blocks are compared too, so a comment whose text equals the name makes it count as
  // taken.
  for (const auto& block : m_controls) {
    if (block.get() != except && name == block->m_control.Name) return true;
  }
  return false;
}

bool CQFrame_Logic_GUI::connection_name_used(const char* name) const {
  for (const auto& block : m_controls) {
    const _logic_gui_control& rec = block->m_control;
    // Slots without a visible pin are searched as well, since draw_wires compares all of them and
    // a leftover name there would form a wire.
    for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
      if (std::strcmp(rec.EibUnitIn[i].Name, name) == 0) return true;
      if (std::strcmp(rec.EibUnitOut[i].Name, name) == 0) return true;
    }
    if (std::strcmp(rec.EibUnitSperre.Name, name) == 0) return true;
  }
  for (const std::string& reserved : m_reserved_names) {
    if (reserved == name) return true;
  }
  return false;
}

void CQFrame_Logic_GUI::link_pins(_eib_unit& out, _eib_unit& in) {
  const bool out_proper = logic_slot_is_wire(out);
  const bool in_proper = logic_slot_is_wire(in);
  const bool in_empty = in.Name[0] == '\0';
  const bool out_empty = out.Name[0] == '\0';
  // The output's name wins: with "A" on the output and "B" on the input, the input becomes "A" and
  // leaves its old wire. The output keeps its name, so inputs it already feeds stay connected.
  if (out_proper && (in_empty || in_proper)) {
    in.set_name(out.Name);
  } else if (out_empty && in_proper) {
    // Other outputs that carry the input's name keep it, so the input is then wired to each of
    // them.
    out.set_name(in.Name);
  } else {
    // Reached with two empty slots or with a constant on either side; the constant is overwritten.
    const QByteArray fresh = new_connection_name(0).toLatin1();
    out.set_name(fresh.constData());
    in.set_name(fresh.constData());
  }
}

void CQFrame_Logic_GUI::slot_io_clicked(CQFrame_Logic_GUI_Control* control, int row, int pin) {
  const int typ = control->m_control.Typ;
  // These two types are no wire sources, and here they are refused as targets too.
  if (typ == LOGIC_TYP_EIBTEST || typ == LOGIC_TYP_TGM_MON) return;
  if (pin < 0 || pin >= LOGIC_SLOT_COUNT) return;
  if (m_connect_state == CONNECT_WAIT_OUTPUT && row == PIN_ROW_OUTPUTS) {
    // A raw pointer kept between two clicks; remove_control drops it, so the second click cannot
    // use a removed block.
    m_connect_out_control = control;
    m_connect_out_pin = pin;
    m_connect_state = CONNECT_WAIT_INPUT;
    if (m_cursor_input) setCursor(*m_cursor_input);
    return;
  }
  // A click on the wrong row leaves state and cursor as they are, and a later click on an input
  // still completes the wire.
  if (m_connect_state != CONNECT_WAIT_INPUT || row != PIN_ROW_INPUTS || !m_connect_out_control) {
    return;
  }
  setCursor(Qt::ArrowCursor);
  CQFrame_Logic_GUI_Control* source = m_connect_out_control;
  link_pins(source->m_control.EibUnitOut[m_connect_out_pin], control->m_control.EibUnitIn[pin]);
  update_tree();
  // Both canvases are repainted, because a wire across pages shows a labelled stub on each.
  if (source->canvas()) source->canvas()->update();
  if (control->canvas()) control->canvas()->update();
  clear_pending_connection();
  // Continuous mode waits for the next output at once; otherwise connect mode has to be started
  // again for another wire.
  if (m_connect_continuous) {
    m_connect_state = CONNECT_WAIT_OUTPUT;
    if (m_cursor_output) setCursor(*m_cursor_output);
  } else {
    m_connect_state = CONNECT_IDLE;
  }
}

// --- pins from the tree ---------------------------------------------------------------------

void CQFrame_Logic_GUI::slot_popup_tree(QTreeWidgetItem* item, QString name) {
  if (!item) return;
  const int page = item->text(TREE_COL_PAGE).toInt();
  const int id = item->text(TREE_COL_ID).toInt();
  const int pin = item->text(TREE_COL_PIN).toInt();
  const int kind = item->text(TREE_COL_KIND).toInt();
  CQFrame_Logic_GUI_Control* block = find_control(id);
  if (!block) return;
  if (QScrollArea* area = scroll_area(page)) {
    area->ensureVisible(block->m_control.X, block->m_control.Y, LOGIC_SCROLL_MARGIN,
                        LOGIC_SCROLL_MARGIN);
  }
  _logic_gui_control& rec = block->m_control;
  _eib_unit* unit = nullptr;
  // The pin number comes from the item's text, so it is checked before it serves as an index. A
  // block item matches none of the three kinds and is only scrolled to and raised.
  if (kind == TREE_KIND_INPUT && pin >= 0 && pin < LOGIC_SLOT_COUNT) unit = &rec.EibUnitIn[pin];
  if (kind == TREE_KIND_OUTPUT && pin >= 0 && pin < LOGIC_SLOT_COUNT) unit = &rec.EibUnitOut[pin];
  if (kind == TREE_KIND_LOCK) unit = &rec.EibUnitSperre;
  if (unit) {
    // The item is changed in place, since update_tree would delete it together with the rest of
    // the tree.
    item->setText(TREE_COL_UNIT, name);
    bind_slot(*unit, name);
  }
  block->update();
  block->inputs()->update();
  block->outputs()->update();
  block->raise();
}

// --- keys ----------------------------------------------------------------------------------------

CQFrame_Logic_GUI_Control* CQFrame_Logic_GUI::selected_control() const {
  // The blocks hold the selection themselves; if several report it, the first in list order is
  // taken.
  for (const auto& block : m_controls) {
    if (block->is_selected()) return block.get();
  }
  return nullptr;
}

void CQFrame_Logic_GUI::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && m_connect_state != CONNECT_IDLE) cancel_connect();
  // The comparison is exact, so Ctrl+Shift+C does not count as Ctrl+C.
  const bool ctrl = event->modifiers() == Qt::ControlModifier;
  // While the focus is in the tree, the shortcuts go to slot_popup_tree and return before they can
  // act on the block selected on the canvas.
  if (focusWidget() == m_tree || m_tree->isAncestorOf(focusWidget())) {
    if (ctrl && event->key() == Qt::Key_C) return slot_popup_tree(POPUP_IO_COPY);
    if (ctrl && event->key() == Qt::Key_X) return slot_popup_tree(POPUP_IO_CUT);
    if (ctrl && event->key() == Qt::Key_V) {
      slot_popup_tree(POPUP_IO_PASTE);
      // Qt passes an ignored key event on to the parent widget.
      event->ignore();
      return;
    }
    if (event->key() == Qt::Key_Delete) return slot_popup_tree(POPUP_IO_DELETE);
  }
  if (!ctrl) return;
  // May be null. Copy and cut need a block, while paste ignores its argument and puts the
  // clipboard on the page on screen.
  CQFrame_Logic_GUI_Control* block = selected_control();
  switch (event->key()) {
    case Qt::Key_C:
      if (block) slot_copy(block);
      return;
    case Qt::Key_X:
      if (block) slot_cut(block);
      return;
    case Qt::Key_V:
      slot_paste(block);
      return;
    default:
      return;
  }
}
