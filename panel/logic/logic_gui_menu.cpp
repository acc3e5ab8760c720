// Logic editor page: the overview tree's context menus and the page import.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstring>
#include <limits>

#include "block_tools.h"
#include "block_widget.h"
#include "controls/control_common.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "datapoints/dlg_select_eib_unit_table.h"
#include "ini_file.h"
#include "log.h"
#include "logic_find.h"
#include "logic_gui_page.h"
#include "logic_options.h"
#include "shell/base/keyboard.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"

namespace {

// The full keyboard preset with text; true and the typed text when confirmed.
bool ask_text(QWidget* parent, const QString& preset, QString& text) {
  // The dialog lives only for this call. m_text carries the preset in and the edited text out, so
  // it has to be set before exec().
  CDlg_Keyboard keyboard(parent, true, QString());
  keyboard.m_text = preset;
  // A cancelled dialog leaves the caller's text untouched, so callers must look at the result
  // before they use it.
  if (keyboard.exec() != 1) return false;
  text = keyboard.m_text;
  return true;
}

// A typed name that its record field cannot hold as typed (longer than
// max_chars, a character beyond Latin-1, a control character) is refused
// with a notice instead of being cut or turned into "?".
bool name_storable(const QString& text, int max_chars) {
  if (TextStorable(text, max_chars)) return true;
  write_log("CQFrame_Logic_GUI - name \"%s\" refused\n", text.toUtf8().constData());
  ShowInfoBox(CQFrame_Logic_GUI::tr("Ungültiger Name: %1").arg(text), 60);
  return false;
}

// A block's new name that another block (a comment excepted) already
// carries is refused with a notice: the daemon keeps counter totals and
// CSV files under the name, so the two would overwrite each other's.
bool name_free(const CQFrame_Logic_GUI& gui, const QString& text,
               const CQFrame_Logic_GUI_Control* block) {
  // An empty name passes without a search, so several blocks may be unnamed. The Latin-1
  // conversion relies on name_storable having accepted the text first: a character outside Latin-1
  // would otherwise be compared in its replaced form.
  if (block->m_control.Typ == LOGIC_TYP_COMMENT || text.isEmpty() ||
      !gui.block_name_taken(text.toLatin1().toStdString(), block)) {
    return true;
  }
  ShowInfoBox(CQFrame_Logic_GUI::tr("Ein anderer Baustein trägt bereits den Namen %1").arg(text),
              60);
  return false;
}

}  // namespace

// The requested position is ignored: the menu belongs to the tree's current row and opens at the
// mouse pointer. While m_loading is set no menu opens, so no command can change blocks in the
// middle of an import.
void CQFrame_Logic_GUI::slot_tree_customContextMenuRequested(const QPoint&) {
  QTreeWidgetItem* item = m_tree->currentItem();
  if (m_loading || !item) return;
  QMenu* menu = nullptr;
  // The row's kind is kept as text in a hidden tree column. Inputs, outputs and locks share one
  // menu, and a kind not listed returns early, so menu is set whenever exec() is reached.
  switch (item->text(TREE_COL_KIND).toInt()) {
    case TREE_KIND_PAGE:
      menu = m_popup_page;
      break;
    case TREE_KIND_BLOCK:
      menu = m_popup_control;
      break;
    case TREE_KIND_INPUT:
    case TREE_KIND_OUTPUT:
    case TREE_KIND_LOCK:
      menu = m_popup_io;
      break;
    default:
      return;
  }
  // exec() waits for the choice and gives null when the menu is dismissed. The action's data is
  // the command number that build_popup_menus stored.
  if (QAction* chosen = menu->exec(QCursor::pos())) slot_popup_tree(chosen->data().toInt());
}

// Ends with the block raised above its siblings on the canvas, so a block that was just edited is
// not left covered by a neighbour.
void CQFrame_Logic_GUI::refresh_control(CQFrame_Logic_GUI_Control* block) {
  block->update();
  if (block->canvas()) block->canvas()->update();
  block->hide();
  block->show();
  block->raise();
}

// Sorts a command by the size of its number: page commands are the highest, block commands lie
// below them, pin commands lowest. The page test comes before the null test because a page command
// needs no block, while the other two groups do.
void CQFrame_Logic_GUI::slot_popup_tree(int id) {
  QTreeWidgetItem* item = m_tree->currentItem();
  if (!item) return;
  CQFrame_Logic_GUI_Control* block =
      find_control(static_cast<int>(item->text(TREE_COL_ID).toUInt()));
  if (block) block->raise();
  if (id >= POPUP_PAGE_NAME) {
    popup_page(id, item);
  } else if (!block) {
    return;
  } else if (id >= POPUP_BLOCK_COPY) {
    popup_block(id, item, block);
  } else {
    popup_pin(id, item, block);
  }
  // The canvas is looked up after the command has run, since a page command may have added or
  // removed pages. Neither item nor block may be used here: a delete command has already destroyed
  // the row.
  if (CQFrame_Logic_GUI_Container* canvas = container(m_act_page)) canvas->update();
}

void CQFrame_Logic_GUI::popup_pin(int id, QTreeWidgetItem* item, CQFrame_Logic_GUI_Control* block) {
  const QString current = item->text(TREE_COL_UNIT);
  QString text;
  switch (id) {
    case POPUP_IO_UNIT:
      // edit_units opens the same dialog with select mode off, so the mode has to be set before
      // each opening.
      m_select_eib_unit->m_eib_unit_table->set_select_mode(true);
      if (m_select_eib_unit->exec_dialog() != 0) {
        slot_popup_tree(item, m_select_eib_unit->m_eib_unit_name);
      }
      refresh_control(block);
      return;
    case POPUP_IO_NAME:
      // One character of the record field is kept back for the terminating zero. The name is
      // written only when the dialog was confirmed and the text fits.
      if (ask_text(this, current, text) && name_storable(text, EIB_UNIT_NAME_SIZE - 1)) {
        slot_popup_tree(item, text);
      }
      refresh_control(block);
      return;
    // Delete and cut are the same operation: the old name goes to m_io_clipboard before the pin is
    // emptied, so a paste can bring it back after either.
    case POPUP_IO_DELETE:
    case POPUP_IO_CUT:
      m_io_clipboard = current;
      slot_popup_tree(item, QString());
      refresh_control(block);
      return;
    case POPUP_IO_COPY:
      m_io_clipboard = current;
      refresh_control(block);
      // Copy also hands the name to the system clipboard, which cut and delete leave alone. Paste
      // reads m_io_clipboard only, so text copied in another program does not arrive at a pin.
      if (QClipboard* clipboard = QApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(current);
      }
      return;
    case POPUP_IO_PASTE:
      // An empty clipboard leaves the pin as it is, so paste cannot be used to clear a connection.
      if (!m_io_clipboard.isEmpty()) slot_popup_tree(item, m_io_clipboard);
      refresh_control(block);
      return;
    default:
      return;
  }
}

void CQFrame_Logic_GUI::popup_block(int id, QTreeWidgetItem* item,
                                    CQFrame_Logic_GUI_Control* block) {
  // A reference into the block's own record: the changes below take effect in the block directly,
  // without copying back.
  _logic_gui_control& rec = block->m_control;
  QString text;
  switch (id) {
    case POPUP_BLOCK_COPY:
      if (QScrollArea* area = scroll_area(m_act_page)) {
        area->ensureVisible(rec.X, rec.Y, LOGIC_SCROLL_MARGIN, LOGIC_SCROLL_MARGIN);
      }
      slot_copy_to(block);
      return;
    case POPUP_BLOCK_DELETE:
      remove_control(block);
      // Deleting the row also removes its child rows from the tree, so no update_tree call is
      // needed. The caller's item pointer dangles from here on.
      delete item;
      return;
    case POPUP_BLOCK_NAME:
      // The order of the tests matters: name_free converts to Latin-1 and so must follow
      // name_storable. The first test that fails ends the rename, leaving record and row
      // unchanged.
      if (ask_text(this, QString::fromLatin1(rec.Name), text) &&
          name_storable(text, LOGIC_NAME_SIZE - 1) && name_free(*this, text, block)) {
        PutLatin1Field(rec.Name, sizeof(rec.Name), text, LOGIC_NAME_SIZE - 1);
        item->setText(TREE_COL_TEXT,
                      QStringLiteral("%1 - %2").arg(rec.ID).arg(QString::fromLatin1(rec.Name)));
        // The cast gives null for every other kind of block, so only a comment block has its text
        // updated after the rename.
        if (auto* comment = qobject_cast<CQFrame_Logic_GUI_Control_Comment*>(block)) {
          comment->update_text();
        }
      }
      refresh_control(block);
      return;
    case POPUP_BLOCK_PARAM:
      block->edit_param();
      refresh_control(block);
      return;
    case POPUP_BLOCK_ON:
    case POPUP_BLOCK_OFF:
      rec.Active = id == POPUP_BLOCK_ON ? 1 : 0;
      item->setIcon(TREE_COL_TEXT,
                    logic_icon(rec.Active ? "icon_checkbox.png" : "icon_cancel.png"));
      refresh_control(block);
      return;
    default:
      return;
  }
}

void CQFrame_Logic_GUI::popup_page(int id, QTreeWidgetItem* item) {
  QString text;
  switch (id) {
    case POPUP_PAGE_NAME:
      // replace() changes text in place, so the name checked here is also the one shown on the tab
      // and in the tree: "A=B" becomes "A_B". The int maximum means that length is no limit, only
      // the characters count.
      if (ask_text(this, page_name(m_act_page), text) &&
          name_storable(text.replace('=', '_'), std::numeric_limits<int>::max())) {
        m_tab_widget->setTabText(m_act_page, text);
        item->setText(TREE_COL_TEXT, text);
      }
      return;
    case POPUP_PAGE_EXPORT:
      slot_page_export();
      return;
    case POPUP_PAGE_IMPORT:
      slot_page_import();
      return;
    case POPUP_PAGE_OPTIONS: {
      CQFrame_Logic_GUI_Options options(this);
      if (Prompt()->run(PromptKind::Dialog, &options, options.windowTitle()) == 1) {
        ShowInfoBox(tr("Nach Änderung dieser Einstellungen muss die Anwendung neu gestartet "
                       "werden!"),
                    60);
      }
      return;
    }
    case POPUP_PAGE_ADD:
      if (page_built_count() >= LOGIC_MAX_PAGES) return;
      // The number shown to the user starts at 1 and the tab index at 0: with three pages built
      // the new one is titled with a 4, and the tab selected is the returned count less one.
      m_page_count = add_page(tr("Seite %1").arg(page_built_count() + 1));
      m_tab_widget->setCurrentIndex(m_page_count - 1);
      update_tree();
      return;
    case POPUP_PAGE_REMOVE:
      remove_last_page();
      return;
    default:
      return;
  }
}

void CQFrame_Logic_GUI::remove_last_page() {
  // One page has to remain, so with a single page the command does nothing.
  if (page_built_count() < 2) return;
  const int last = page_built_count() - 1;
  // The blocks are gathered first and removed later, so remove_control is not called while
  // m_controls is being walked. It also gives the question its count before anything is touched.
  std::vector<CQFrame_Logic_GUI_Control*> doomed;
  for (const auto& block : m_controls) {
    if (block->m_control.Page == last) doomed.push_back(block.get());
  }
  // The last page is often not the one shown: its blocks go only when the
  // installer, told how many there are, agrees.
  if (!doomed.empty() &&
      AskYesNo(tr("Die letzte Seite \"%1\" enthält %2 Bausteine. Seite mit den Bausteinen "
                  "löschen?")
                   .arg(page_name(last))
                   .arg(doomed.size())) != QMessageBox::Yes) {
    return;
  }
  for (CQFrame_Logic_GUI_Control* block : doomed) remove_control(block);
  m_tab_widget->removeTab(last);
  m_containers.pop_back();
  m_scroll_areas.pop_back();
  m_page_count = page_built_count();
  m_tab_widget->setCurrentIndex(m_page_count - 1);
  update_tree();
}

// --- page import ---------------------------------------------------------------------------

void CQFrame_Logic_GUI::slot_page_import() {
  QString path;
  if (!PromptOpenFile(this, "Filename", QString(), "Logic GUI Export (*.gux)", path)) return;
  // m_loading is tested after the file dialog has closed, so a load that began while it was open
  // stops the import as well.
  if (path.isEmpty() || m_loading) return;
  m_loading = true;
  CIniFile ini(std::string(path.toLocal8Bit().constData()));
  // The number of records is unknown until the first unused one is read, so this bar runs to a
  // nominal 100. It is set up again with the real count afterwards.
  ProgressShow(0, 100, "Logic GUI Read Config...", QString());
  std::vector<_logic_gui_control> records;
  for (int n = 0;; ++n) {
    _logic_gui_control rec = logic_control_zero();
    read_control(n, ini, rec, g_config);
    if (rec.UseIt == 0) break;
    records.push_back(rec);
    ProgressStep();
    ProgressSetText2(QString::fromLatin1(rec.Name));
  }
  ProgressShow(0, static_cast<int>(records.size()), "Logic GUI Read Config...", QString());
  for (size_t i = 0; i < records.size(); ++i) {
    for (int j = 0; j < LOGIC_SLOT_COUNT; ++j) {
      // A copy, not a pointer into the record: rename_connection rewrites the records, this one
      // included, while the old name is still needed for the rest of them.
      const std::string old_name = records[i].EibUnitOut[j].Name;
      if (old_name.empty() || old_name.find(LOGIC_CONNECTION_PREFIX) == std::string::npos) continue;
      const std::string fresh = new_connection_name(0).toLatin1().toStdString();
      // The fresh name is carried by no block on the sheet yet, so it is held as reserved until
      // all connections of the import are renamed.
      m_reserved_names.push_back(fresh);
      // The new name goes to every record of the file, so outputs and the inputs reading them stay
      // joined, yet apart from blocks on the sheet that already use the old name.
      for (_logic_gui_control& rec : records) {
        rename_connection(old_name.c_str(), fresh.c_str(), rec);
      }
    }
    ProgressStep();
  }
  m_reserved_names.clear();
  ProgressSetText1("Logic GUI Create Controls...");
  ProgressSetValue(0);
  for (_logic_gui_control& rec : records) {
    // ID and page from the file are overwritten: the import lands on the current page. The counter
    // advances only after a block was created, so if 40 succeeds and 41 fails, the next record
    // gets 41.
    rec.ID = m_next_id;
    rec.Page = m_act_page;
    give_copy_own_name(rec);
    CQFrame_Logic_GUI_Control* block = create_control(rec, container(m_act_page));
    if (!block) continue;
    append_control(block);
    ProgressStep();
    ProgressSetText2(QString::fromLatin1(rec.Name));
    ++m_next_id;
  }
  write_log("logc cound: %d\n", static_cast<int>(m_controls.size()));
  m_loading = false;
  update_tree();
  ProgressHide();
}
