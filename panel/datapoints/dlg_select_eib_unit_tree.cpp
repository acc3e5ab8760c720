// The group tree of the data-point table frame (main group, middle group,
// data point, by write address, with the installer's group names) and the
// find row below the table.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSet>
#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <string>

#include "config.h"
#include "dlg_select_eib_unit_table.h"
#include "shell/base/keyboard.h"
#include "shell/base/link_port.h"
#include "shell/base/line_edit.h"
#include "shell/base/shell_globals.h"
#include "visu/group_address_text.h"

namespace {

// Indexed by tree column, so the entries must stay in step with kTreeColumns and the TREE_
// constants. QT_TR_NOOP just marks the words for translation; build_tree_header translates them
// with tr().
const char* const kTreeHeaders[] = {QT_TR_NOOP("Adresse"), QT_TR_NOOP("Adresse Dummy"),
                                    QT_TR_NOOP("Name Dummy"), QT_TR_NOOP("Adresse")};
constexpr int kTreeColumns = 4;
// Tree columns: shown text, group number or address, name, address.
constexpr int TREE_TEXT = 0;
// Holds the bare number, such as "1", because group lookup, the open-group set and the keys of the
// names file are all built from it. The padded TREE_TEXT would not match.
constexpr int TREE_KEY = 1;
constexpr int TREE_NAME = 2;
constexpr int TREE_ADDR = 3;
constexpr int kTreeTextWidth = 220;
constexpr int kTreeAddrWidth = 80;
// Find results in columns up to here are coloured and shown by find-next.
constexpr int kFindLastShownColumn = CDlg_Select_Eib_Unit_Table::COL_LISTEN_1;

// Sections of the names file. Main groups are keyed by their number ("1"), middle groups by both
// numbers ("1_2").
const char* const kSectionMain = "Name_HG";
const char* const kSectionMiddle = "Name_MG";

std::string MainKey(int main) { return std::to_string(main); }
// Main group 1 with middle group 2 gives "1_2". rename_group builds the same form by hand from the
// tree keys, so a change here must be made there too.
std::string MiddleKey(int main, int middle) {
  return std::to_string(main) + "_" + std::to_string(middle);
}

// "%1 - %2" with the number right-aligned in 3 characters.
QString TreeText(int number, const QString& name) {
  // The padding makes text order equal number order: "  2 - x" sorts before " 10 - y", as
  // build_group_tree needs. The name goes in last, so a "%1" inside it is not taken for a
  // placeholder.
  return QStringLiteral("%1 - %2").arg(number, 3).arg(name);
}

// Looks through direct children only. A null result tells build_group_tree to create the middle
// group.
QTreeWidgetItem* FindChild(QTreeWidgetItem* parent, const QString& key) {
  for (int i = 0; i < parent->childCount(); ++i) {
    if (parent->child(i)->text(TREE_KEY) == key) return parent->child(i);
  }
  return nullptr;
}

}  // namespace

// --- group names -------------------------------------------------------------------

QString CDlg_Select_Eib_Unit_Table::main_group_name(int main) {
  // The fallback must be the same word as in default_group_name, because a name counts as given by
  // the installer when it differs from that word.
  const std::string def = tr("Hauptgruppe").toLatin1().toStdString();
  return QString::fromLatin1(m_ini_names.GetString(kSectionMain, MainKey(main), def).c_str());
}

QString CDlg_Select_Eib_Unit_Table::middle_group_name(int main, int middle) {
  const std::string def = tr("Mittelgruppe").toLatin1().toStdString();
  return QString::fromLatin1(
      m_ini_names.GetString(kSectionMiddle, MiddleKey(main, middle), def).c_str());
}

// Changes m_ini_names without calling save_names, so has_unsaved_edits sees the difference from
// m_loaded_names until a save.
void CDlg_Select_Eib_Unit_Table::set_group_names(int main, int middle, const QString& main_name,
                                                 const QString& middle_name) {
  m_ini_names.PutString(kSectionMain, MainKey(main), main_name.toLatin1().toStdString());
  m_ini_names.PutString(kSectionMiddle, MiddleKey(main, middle),
                        middle_name.toLatin1().toStdString());
}

// Any section other than kSectionMain gets the middle group word; read_given_names passes every
// section of the file through here.
std::string CDlg_Select_Eib_Unit_Table::default_group_name(const std::string& section) {
  return (section == kSectionMain ? tr("Hauptgruppe") : tr("Mittelgruppe"))
      .toLatin1()
      .toStdString();
}

// Fills text with the names file reduced to the names that differ from the default word. If the
// file cannot be read it returns false and leaves text as it was.
bool CDlg_Select_Eib_Unit_Table::read_given_names(std::string& text) {
  CIniFile file;
  if (file.Read(g_config.GetConfigDir(), NAMES_FILE) == 0) return false;
  CIniFile given;
  for (int i = 0; i < file.GetSectionCount(); ++i) {
    CIniSection* section = file.GetSection(i);
    const std::string def = default_group_name(section->GetName());
    for (int k = 0; k < section->GetKeyCount(); ++k) {
      const std::string value = section->GetValueAt(k);
      // Under "1_2" the value "Mittelgruppe" is dropped, while "Licht" is kept.
      if (value != def) given.PutString(section->GetName(), section->GetKey(k), value);
    }
  }
  text = given.Text();
  // Only read: neither object has a path, so that neither ever writes.
  file.Open("", "", "");
  return true;
}

// Brings names from the file on disk into m_ini_names where this panel still has the default.
// save_names and save_units call it just before writing, since the write would otherwise put the
// default over the other name.
void CDlg_Select_Eib_Unit_Table::take_names_given_elsewhere() {
  CIniFile file;
  file.SetInsertsDefaults(false);
  if (file.Read(g_config.GetConfigDir(), NAMES_FILE) == 0) return;
  for (const char* name : {kSectionMain, kSectionMiddle}) {
    const CIniSection* theirs = file.FindSection(name);
    const CIniSection* mine = m_ini_names.FindSection(name);
    const std::string def = default_group_name(name);
    // The null checks sit in the loop condition, so a section absent on either side is skipped.
    // The loop counts over the file's section, so the PutString into m_ini_names does not disturb
    // it.
    for (int k = 0; theirs != nullptr && mine != nullptr && k < theirs->GetKeyCount(); ++k) {
      const std::string key = theirs->GetKey(k);
      const std::string value = theirs->GetValueAt(k);
      const std::string* here = mine->Find(key);
      // With "Licht" in the file, "Hauptgruppe" here becomes "Licht", but a name already given
      // here, such as "Garten", stays. Keys this panel does not hold are not added.
      if (value != def && here != nullptr && *here == def) m_ini_names.PutString(name, key, value);
    }
  }
  file.Open("", "", "");
}

// --- tree ------------------------------------------------------------------------

void CDlg_Select_Eib_Unit_Table::build_tree_header() {
  m_tree->setColumnCount(kTreeColumns);
  auto* header = new QTreeWidgetItem;
  for (int column = 0; column < kTreeColumns; ++column) {
    header->setText(column, tr(kTreeHeaders[column]));
  }
  // The tree takes ownership of the header item.
  m_tree->setHeaderItem(header);
  m_tree->setColumnWidth(TREE_TEXT, kTreeTextWidth);
  // The hidden columns carry the plain key and name that the code compares, free of the padding in
  // the shown text.
  m_tree->setColumnHidden(TREE_KEY, true);
  m_tree->setColumnHidden(TREE_NAME, true);
  m_tree->setColumnWidth(TREE_ADDR, kTreeAddrWidth);
}

void CDlg_Select_Eib_Unit_Table::build_tree_menu() {
  // The value stored with setData is what run_tree_menu_action receives, so the translated caption
  // plays no part in choosing the action.
  m_menu_tree->addAction(tr("Name Bearbeiten"))->setData(TREE_MENU_RENAME);
  m_menu_tree->addAction(tr("Alle Einklappen"))->setData(TREE_MENU_COLLAPSE);
  m_menu_tree->addAction(tr("Alle Ausklappen"))->setData(TREE_MENU_EXPAND);
}

// Rebuilds the whole tree from the table's cells, not from the book, so edits that are not saved
// yet show too. A rebuild still waiting on the timer is dropped, as this one does its work.
void CDlg_Select_Eib_Unit_Table::build_group_tree() {
  m_tree_timer.stop();
  // The groups open now stay open: "main" and "main_middle".
  QSet<QString> open;
  for (QTreeWidgetItemIterator it(m_tree); *it != nullptr; ++it) {
    QTreeWidgetItem* item = *it;
    if (item->type() == TREE_UNIT || !item->isExpanded()) continue;
    // Must run before the tree is cleared. Main group 1 is noted as "1", its middle group 2 as
    // "1_2"; the same strings are looked up when the groups are expanded again.
    open << (item->parent() ? item->parent()->text(TREE_KEY) + "_" : QString()) +
                item->text(TREE_KEY);
  }
  // The old value is put back at the end instead of false, because reload_units calls this while
  // busy and must stay so. While the flag is set, the selection slots ignore the signals caused by
  // clearing and filling.
  const bool busy = m_busy;
  m_busy = true;
  m_tree->clear();
  // Sorting stays off during filling, so that items are not moved about as they are added; one
  // sort follows at the end.
  m_tree->setSortingEnabled(false);
  // Read without creating items, which would ask for another rebuild.
  auto text = [this](int row, int column) {
    const QTableWidgetItem* cell = m_table->item(row, column);
    return cell ? cell->text() : QString();
  };
  for (int row = 0; row < m_table->rowCount(); ++row) {
    _eib_unit unit;
    unit.set_name(text(row, COL_NAME).toLatin1().constData());
    // Rows without a name get no tree item, just as save_units skips them.
    if (unit.Name[0] == '\0') continue;
    // A write address still as typed (no address) stands under 0/0/0.
    parse_address(text(row, COL_WRITE), unit.Addr_Write);
    // A data point "Lampe" at 1/2/5 lands under "  1 - ..." and "  2 - ..." as "  5 - Lampe".
    // Groups are created when the first data point needs them, so empty groups do not appear.
    const int main = unit.Addr_Write[0];
    const int middle = unit.Addr_Write[1];
    const QString main_text = QString::number(main);
    const QString middle_text = QString::number(middle);

    QTreeWidgetItem* main_item = nullptr;
    for (int i = 0; i < m_tree->topLevelItemCount() && main_item == nullptr; ++i) {
      if (m_tree->topLevelItem(i)->text(TREE_KEY) == main_text) main_item = m_tree->topLevelItem(i);
    }
    if (main_item == nullptr) {
      const QString name = main_group_name(main);
      // The item type given here is how the slots tell groups from data points. Passing the parent
      // also adds the item to the tree, which then owns it.
      main_item = new QTreeWidgetItem(m_tree, TREE_MAIN);
      main_item->setText(TREE_TEXT, TreeText(main, name));
      main_item->setText(TREE_KEY, main_text);
      main_item->setText(TREE_NAME, name);
    }
    QTreeWidgetItem* middle_item = FindChild(main_item, middle_text);
    if (middle_item == nullptr) {
      const QString name = middle_group_name(main, middle);
      middle_item = new QTreeWidgetItem(main_item, TREE_MIDDLE);
      middle_item->setText(TREE_TEXT, TreeText(middle, name));
      middle_item->setText(TREE_KEY, middle_text);
      middle_item->setText(TREE_NAME, name);
    }
    const QString name = QString::fromLatin1(unit.Name);
    auto* unit_item = new QTreeWidgetItem(middle_item, TREE_UNIT);
    unit_item->setText(TREE_TEXT, TreeText(unit.Addr_Write[2], name));
    unit_item->setText(TREE_KEY, eib_addr_to_string(unit.Addr_Write));
    // The plain name is the link between tree and table: both selection slots find their
    // counterpart by it.
    unit_item->setText(TREE_NAME, name);
    unit_item->setText(TREE_ADDR, eib_addr_to_string(unit.Addr_Write));
    // Set after the data point is added and repeated for each one in the group, with the same
    // result. Groups missing from the set end up collapsed.
    main_item->setExpanded(open.contains(main_text));
    middle_item->setExpanded(open.contains(main_text + "_" + middle_text));
  }
  m_tree->setSortingEnabled(true);
  m_tree->sortByColumn(TREE_TEXT, Qt::AscendingOrder);
  m_busy = busy;
  // The tree's current item follows the table's again.
  if (!m_busy) slot_currentItemChanged(m_table->currentItem(), nullptr);
}

void CDlg_Select_Eib_Unit_Table::slot_tree_itemSelectionChanged() {
  if (m_busy) return;
  const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
  // Selecting a group leaves the table's current cell alone.
  if (selected.isEmpty() || selected[0]->type() != TREE_UNIT) return;
  const QList<QTableWidgetItem*> hits =
      m_table->findItems(selected[0]->text(TREE_NAME), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (hits.isEmpty()) return;
  // Moving the current cell makes the table report a change; the flag makes
  // slot_currentItemChanged return at once, so the two views do not drive each other in a circle.
  m_busy = true;
  m_table->setCurrentCell(hits[0]->row(), hits[0]->column());
  m_busy = false;
}

void CDlg_Select_Eib_Unit_Table::slot_currentItemChanged(QTableWidgetItem* current,
                                                         QTableWidgetItem*) {
  // Current is null when the table has no current cell, for example when it is empty.
  if (m_busy || current == nullptr) return;
  const QString name = m_table->cell_text(current->row(), COL_NAME);
  QTreeWidgetItem* found = nullptr;
  for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* main_item = m_tree->topLevelItem(i);
    for (int j = 0; j < main_item->childCount(); ++j) {
      QTreeWidgetItem* middle_item = main_item->child(j);
      for (int k = 0; k < middle_item->childCount(); ++k) {
        if (middle_item->child(k)->text(TREE_NAME) == name) {
          // The break leaves only the innermost loop, so if several middle groups hold the same
          // name, the last one found is used.
          found = middle_item->child(k);
          break;
        }
      }
    }
  }
  // A row without a name, or one named since the last rebuild, has no matching item; the tree
  // keeps its current one.
  if (found == nullptr) return;
  m_busy = true;
  m_tree->setCurrentItem(found);
  m_busy = false;
}

void CDlg_Select_Eib_Unit_Table::slot_tree_itemDoubleClicked(QTreeWidgetItem*, int) {
  if (m_select_mode) emit signal_selected(current_unit_name());
}

void CDlg_Select_Eib_Unit_Table::slot_tree_customContextMenuRequested(QPoint pos) {
  // In select mode a right click picks the data point, as a double click does, and no menu opens.
  if (m_select_mode) {
    emit signal_selected(current_unit_name());
    return;
  }
  QTreeWidgetItem* current = m_tree->currentItem();
  if (current == nullptr || current->type() == TREE_UNIT) return;
  // The position arrives in viewport coordinates, hence the mapping through viewport(). exec
  // returns null when the menu is closed without a choice.
  QAction* chosen = m_menu_tree->exec(m_tree->viewport()->mapToGlobal(pos));
  if (chosen != nullptr) run_tree_menu_action(chosen->data().toInt());
}

void CDlg_Select_Eib_Unit_Table::run_tree_menu_action(int value) {
  QTreeWidgetItem* current = m_tree->currentItem();
  // Checked again here because the action can be run without going through the context menu slot.
  if (current == nullptr || current->type() == TREE_UNIT) return;
  if (value == TREE_MENU_RENAME) {
    rename_group(current);
    return;
  }
  if (value != TREE_MENU_COLLAPSE && value != TREE_MENU_EXPAND) return;
  const bool expand = value == TREE_MENU_EXPAND;
  // Goes over the whole tree, not just the branch of the current group.
  for (QTreeWidgetItemIterator it(m_tree); *it != nullptr; ++it) (*it)->setExpanded(expand);
}

void CDlg_Select_Eib_Unit_Table::rename_group(QTreeWidgetItem* item) {
  CDlg_Keyboard keyboard(this, true, QString());
  keyboard.m_text = item->text(TREE_NAME);
  // A result of 0 leaves both the tree and the names untouched.
  if (keyboard.exec() == 0) return;
  const QString name = keyboard.m_text;
  // The item is relabelled in place, so no rebuild is needed. The number comes from the key
  // column, as the shown text is padded and joined with the old name.
  item->setText(TREE_TEXT, TreeText(item->text(TREE_KEY).toInt(), name));
  item->setText(TREE_NAME, name);
  const std::string value = name.toLatin1().toStdString();
  if (item->type() == TREE_MAIN) {
    m_ini_names.PutString(kSectionMain, item->text(TREE_KEY).toStdString(), value);
  } else {
    m_ini_names.PutString(
        kSectionMiddle,
        item->parent()->text(TREE_KEY).toStdString() + "_" + item->text(TREE_KEY).toStdString(),
        value);
  }
  // Written at once, and sent as every saved file; names another panel
  // gave other groups meanwhile show too.
  save_names();
}

// --- find -------------------------------------------------------------------------

void CDlg_Select_Eib_Unit_Table::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F3) slot_find_returnPressed();
}

void CDlg_Select_Eib_Unit_Table::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  follow_book();
}

void CDlg_Select_Eib_Unit_Table::slot_find_returnPressed() {
  if (m_busy) return;
  // Must come before m_busy is set, since follow_book does nothing while busy. If it reloads, the
  // hits are cleared and the same text is searched afresh below.
  follow_book();
  m_busy = true;
  // The box text is compared in the form the search took it, so that an
  // address typed as 1.2.3 steps on through its results.
  const QString text = find_text_of(m_edit_find->text());
  // New text starts a search, and so does the same text without hits, as the table may have
  // changed. The same text with hits, or an empty box, steps on through the hits.
  if (!text.isEmpty() && (text != m_find_text || m_find_items.isEmpty())) {
    find_new(text);
  } else {
    find_next();
  }
  m_busy = false;
}

QString CDlg_Select_Eib_Unit_Table::find_text_of(const QString& text) {
  uint8_t addr[3];
  // Text that parses as an address is rewritten the way the table's cells show it, so that it can
  // match them; other text, such as "Lampe", is returned unchanged.
  if (!text.isEmpty() && eib_addr_from_string(text, addr)) return eib_addr_to_string(addr);
  return text;
}

void CDlg_Select_Eib_Unit_Table::find_new(const QString& text) {
  setCursor(Qt::WaitCursor);
  for (const QPersistentModelIndex& index : m_find_items) {
    // An index whose row was removed gives row -1, for which item() returns null, so it is passed
    // over.
    if (QTableWidgetItem* cell = m_table->item(index.row(), index.column())) {
      cell->setBackground(QBrush(Qt::white));
      cell->setSelected(false);
    }
  }
  m_find_text = text;

  m_find_items.clear();
  // MatchContains without the case flag ignores case, so "lam" finds "Lampe".
  for (QTableWidgetItem* cell : m_table->findItems(m_find_text, Qt::MatchContains)) {
    // Persistent indexes follow their cells when the table is sorted or rows are inserted, where
    // stored row numbers would go stale.
    m_find_items.append(
        QPersistentModelIndex(m_table->model()->index(cell->row(), cell->column())));
    if (cell->column() <= kFindLastShownColumn) cell->setBackground(QBrush(Qt::green));
  }
  m_find_index = 0;
  if (!m_find_items.isEmpty()) show_found(m_find_items[0]);
  setCursor(Qt::ArrowCursor);
}

void CDlg_Select_Eib_Unit_Table::find_next() {
  const int count = m_find_items.size();
  // Past the last hit the search wraps to the first. With no hits at all the index is left at 1,
  // beyond the empty list.
  if (m_find_index >= count) {
    m_find_index = 0;
    if (count == 0) {
      m_find_index = 1;
      return;
    }
  }
  // Hits in later columns are in the list but were not coloured, so they are stepped over.
  while (m_find_index < count && m_find_items[m_find_index].column() > kFindLastShownColumn) {
    ++m_find_index;
  }
  if (m_find_index >= count) {
    // Reached when only hits in later columns were left: nothing is shown, and the next call
    // wraps. With 3 hits and the last in a later column, the index goes from 2 to 3, is set to 4,
    // and the next call starts at 0.
    m_find_index = count + 1;
    return;
  }
  show_found(m_find_items[m_find_index]);
  ++m_find_index;
}

void CDlg_Select_Eib_Unit_Table::show_found(const QPersistentModelIndex& index) {
  // A row removed since the search leaves an invalid index: nothing shown.
  QTableWidgetItem* cell = index.isValid() ? m_table->item(index.row(), index.column()) : nullptr;
  if (cell == nullptr) return;
  m_table->setCurrentItem(cell);
  m_table->setCurrentCell(cell->row(), cell->column());
  // Cyan marks the hits already visited against the green ones; both last until find_new paints
  // the old hits white.
  cell->setBackground(QBrush(Qt::cyan));
  cell->setSelected(true);
}
