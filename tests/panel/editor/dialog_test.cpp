// Page editor window: signals to the pages, showing, title and size, the
// list "Neu", keys, hide and show, delete, the save question.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTest>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <iterator>

#include "editor_test_support.h"
#include "panel/shipped_language.h"
#include "visu/group_address_text.h"

class EditorDialog : public EditorTest {};

TEST_F(EditorDialog, PageShowGivesTitleChecksAndFirstSize) {
  g_config.QuickStart = 0;
  WritePage(0, {Named(1, "A", 10, 10)}, {{"Caption", "Wohnen\\nEG"}, {"CenterBgImage", "1"}});
  CQFrame_Eib_Control_Container* page = MakePage(0, true);
  EXPECT_TRUE(m_dlg->isVisible());
  EXPECT_EQ(m_dlg->windowTitle(), QString("Konfig Seite \"Wohnen EG\", Nummer 0 "));
  // Opened on this screen: the place open_beside gives for its free area.
  const QRect opened = m_dlg->geometry();
  m_dlg->open_beside(m_dlg->screen()->availableGeometry());
  EXPECT_EQ(m_dlg->geometry(), opened);
  EXPECT_TRUE(m_dlg->m_check_center_bg_image->isChecked());
  EXPECT_FALSE(m_dlg->m_check_quick_start->isEnabled());
  EXPECT_EQ(m_dlg->m_page, 0);

  // Closed by the window frame, moved and resized by the user: the next
  // page show keeps what the user left.
  m_dlg->resize(300, 400);
  m_dlg->reject();
  EXPECT_FALSE(m_dlg->isVisible());
  page->hide_page();
  g_config.QuickStart = 1;
  MakePage(1, true);
  EXPECT_TRUE(m_dlg->isVisible());
  EXPECT_EQ(m_dlg->size(), QSize(300, 400));
  EXPECT_EQ(m_dlg->m_page, 1);
  EXPECT_TRUE(m_dlg->m_check_quick_start->isEnabled());
}

TEST_F(EditorDialog, ListNeuCreatesOnTheVisiblePageOnly) {
  ASSERT_EQ(m_dlg->m_listbox_controls->count(), 33);
  EXPECT_EQ(m_dlg->m_listbox_controls->item(0)->text(), QString("Beschriftungsfeld / Anzeige"));
  CQFrame_Eib_Control_Container* hidden = MakePage(1);
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10)});
  Select(page->m_controls[0]);
  m_dlg->m_edit_caption_off->setText("vorher");

  QListWidgetItem* button = nullptr;
  for (int i = 0; i < m_dlg->m_listbox_controls->count(); ++i) {
    QListWidgetItem* item = m_dlg->m_listbox_controls->item(i);
    EXPECT_NE(item->type(), 20);
    if (item->text() == "Button") button = item;
  }
  ASSERT_NE(button, nullptr);
  m_dlg->slot_listbox_controls_doubleClicked(nullptr);
  EXPECT_EQ(page->m_controls.size(), 1u);
  m_dlg->slot_listbox_controls_doubleClicked(button);
  ASSERT_EQ(page->m_controls.size(), 2u);
  EXPECT_EQ(page->m_controls[1]->m_eib_control.Typ, 1);
  EXPECT_TRUE(hidden->m_controls.empty());
  EXPECT_STREQ(page->m_controls[0]->m_eib_control.Caption, "vorher");
  EXPECT_EQ(m_dlg->current_control(), page->m_controls[1]);
}

TEST_F(EditorDialog, EscapeAndReturnNeitherCloseNorPress) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10)});
  Select(page->m_controls[0]);
  m_dlg->m_button_save->setDefault(true);
  for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(m_dlg.get(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(m_dlg.get(), &release);
    EXPECT_TRUE(m_dlg->isVisible()) << key;
  }
  EXPECT_EQ(m_dlg->current_control(), page->m_controls[0]);
}

TEST_F(EditorDialog, HideAndShowControls) {
  CQFrame_Eib_Control_Container* page =
      ShownPage({Named(0, "A", 10, 10), Named(0, "B", 200, 10), Named(0, "C", 400, 10)});
  CQFrame_Eib_Control* a = page->m_controls[0];
  CQFrame_Eib_Control* b = page->m_controls[1];
  // Without a current control hiding does nothing.
  m_dlg->slot_button_hide();
  EXPECT_EQ(a->m_eib_control.Hidden, 0);

  Select(a);
  SelectMore(b);
  m_dlg->slot_button_hide();
  EXPECT_EQ(a->m_eib_control.Hidden, 1);
  EXPECT_EQ(b->m_eib_control.Hidden, 1);
  EXPECT_EQ(page->m_controls[2]->m_eib_control.Hidden, 0);

  // "Show all" works without a current control too.
  page->slot_clear_selection();
  ASSERT_EQ(m_dlg->current_control(), nullptr);
  m_dlg->slot_button_show();
  EXPECT_EQ(a->m_eib_control.Hidden, 0);
  EXPECT_EQ(b->m_eib_control.Hidden, 0);
}

TEST_F(EditorDialog, DeleteRemovesTheSelectionAndClearsEveryPage) {
  CQFrame_Eib_Control_Container* page =
      ShownPage({Named(0, "A", 10, 10), Named(0, "B", 200, 10), Named(0, "C", 400, 10)});
  Select(page->m_controls[0]);
  SelectMore(page->m_controls[1]);
  EXPECT_TRUE(m_dlg->m_button_remove_widget->isEnabled());
  m_dlg->m_button_remove_widget->click();
  ASSERT_EQ(page->m_controls.size(), 1u);
  EXPECT_EQ(NameOf(page->m_controls[0]), QString("C"));
  EXPECT_EQ(m_dlg->current_control(), nullptr);
  EXPECT_EQ(m_dlg->selected_count(), 0);
  EXPECT_FALSE(m_dlg->m_button_remove_widget->isEnabled());
  EXPECT_FALSE(m_dlg->m_tree_control->isEnabled());
}

TEST_F(EditorDialog, PageCaptionGoesToTheShownPage) {
  CQFrame_Eib_Control_Container* other = MakePage(1);
  CQFrame_Eib_Control_Container* page = ShownPage({});
  m_dlg->m_edit_dialog_caption->setText("Küche");
  EXPECT_EQ(page->m_caption, QString("Küche"));
  EXPECT_NE(other->m_caption, QString("Küche"));
}

TEST_F(EditorDialog, RightClickOptionsEntrySwitchesToFormat) {
  ShownPage({Named(0, "A", 10, 10)});
  m_dlg->m_tab->setCurrentIndex(0);
  m_dlg->show_options_entry();
  EXPECT_EQ(m_dlg->m_tab->currentIndex(), 1);
  EXPECT_EQ(m_dlg->m_tree_control->currentItem(), m_dlg->m_item_options);
}

// A page opened in the editor and drawn, with nothing changed, holds what
// its file holds: leaving it asks no save question. Controls that fill in
// defaults do so while they are built, not later while they paint.
TEST_F(EditorDialog, AnOpenedPageIsUnchangedUntilEdited) {
  std::vector<_eib_control> controls;
  for (int typ = 0; typ <= 33; ++typ) {
    if (typ == 9 || typ == 26) continue;  // web page and camera need a network
    _eib_control c =
        Named(0, ("C" + std::to_string(typ)).c_str(), 10 + (typ % 6) * 160, 10 + (typ / 6) * 120);
    c.Typ = typ;
    c.w = 150;
    c.h = 100;
    controls.push_back(c);
  }
  CQFrame_Eib_Control_Container* page = ShownPage(controls);
  ASSERT_EQ(page->m_controls.size(), controls.size());
  EXPECT_FALSE(page->page_unsaved());
  for (CQFrame_Eib_Control* control : page->m_controls) {
    control->grab();
    QApplication::processEvents();
    EXPECT_FALSE(page->page_unsaved()) << "type " << control->m_eib_control.Typ;
    if (page->page_unsaved()) break;
  }
}

// The save question follows the page's text: any edit makes the page
// unsaved, taking the edit back makes it saved again, and a save makes the
// edited page the saved one.
TEST_F(EditorDialog, APageIsUnsavedExactlyWhileItsTextDiffersFromTheSavedOne) {
  struct Edit {
    const char* what;
    void (*apply)(_eib_control& c);
    void (*undo)(_eib_control& c);
  };
  const Edit edits[] = {
      {"caption", [](_eib_control& c) { CopyText(c.Caption, sizeof(c.Caption), "neu"); },
       [](_eib_control& c) { CopyText(c.Caption, sizeof(c.Caption), "A"); }},
      {"one character of the caption", [](_eib_control& c) { c.Caption[0] = 'B'; },
       [](_eib_control& c) { c.Caption[0] = 'A'; }},
      {"position", [](_eib_control& c) { c.x += 1; }, [](_eib_control& c) { c.x -= 1; }},
      {"hidden", [](_eib_control& c) { c.Hidden = 1; }, [](_eib_control& c) { c.Hidden = 0; }},
  };
  _eib_control a = Named(0, "A", 10, 10);
  CopyText(a.Caption, sizeof(a.Caption), "A");
  CQFrame_Eib_Control_Container* page = ShownPage({a, Named(0, "B", 200, 10)});
  _eib_control& record = page->m_controls[0]->m_eib_control;
  ASSERT_FALSE(page->page_unsaved());
  for (const Edit& edit : edits) {
    edit.apply(record);
    EXPECT_TRUE(page->page_unsaved()) << edit.what;
    edit.undo(record);
    EXPECT_FALSE(page->page_unsaved()) << edit.what;
  }
  record.y += 5;
  ASSERT_TRUE(page->page_unsaved());
  ASSERT_TRUE(page->save_page());
  EXPECT_FALSE(page->page_unsaved());
  record.y -= 5;
  EXPECT_TRUE(page->page_unsaved());
}

// The editor of a main window that shows the page: 1024x768, on a screen
// of 1280x1024.
class EditorPlacement : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    SetPageEditor(nullptr);
    m_dlg.reset();
    m_dlg = std::make_unique<CDlg_Config_Control>(&m_main);
    SetPageEditor(m_dlg.get());
    m_main.show();
  }

  // Every tab shows its whole text and every visible text of the window
  // fits its widget, on each tab.
  void ExpectWhole(const char* what) {
    QTabBar* bar = m_dlg->m_tab->tabBar();
    for (int i = 0; i < m_dlg->m_tab->count(); ++i) {
      m_dlg->m_tab->setCurrentIndex(i);
      QApplication::processEvents();
      const QRect tab = bar->tabRect(i);
      EXPECT_TRUE(bar->rect().contains(tab)) << what << ": tab " << i;
      EXPECT_TRUE(m_dlg->m_tab->rect().contains(bar->geometry())) << what;
      // Along the tab (across it when the tabs stand at the side) the
      // whole text.
      EXPECT_GT(std::max(tab.width(), tab.height()),
                bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
          << what << ": tab " << i;
      for (QWidget* w : m_dlg->findChildren<QWidget*>()) {
        if (!w->isVisible() || InScrollArea(w)) continue;
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        const QRect place(w->mapTo(m_dlg.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(m_dlg->rect().contains(place)) << what << ": " << text.toStdString();
        if (text.isEmpty()) continue;
        auto* label = qobject_cast<QLabel*>(w);
        if (label && label->wordWrap()) {
          EXPECT_GE(w->height(), w->heightForWidth(w->width()))
              << what << ": " << text.toStdString();
        } else {
          EXPECT_GE(w->width(), w->minimumSizeHint().width()) << what << ": " << text.toStdString();
          EXPECT_GE(w->height(), w->minimumSizeHint().height())
              << what << ": " << text.toStdString();
        }
      }
    }
  }
  bool InScrollArea(QWidget* w) const {
    for (QWidget* p = w->parentWidget(); p && p != m_dlg.get(); p = p->parentWidget()) {
      if (qobject_cast<QAbstractScrollArea*>(p)) return true;
    }
    return false;
  }

  QWidget m_main;
};

TEST_F(EditorPlacement, OpensBesideThePageWithEveryTextAndTabWhole) {
  const QRect screen(0, 0, 1280, 1024);
  struct Case {
    const char* what;
    QRect main;  // position of the frame, size inside
    QRect main_after;
  } cases[] = {
      {"centred: the page moves aside", {128, 128, 1024, 768}, {0, 128, 1024, 768}},
      {"room on the right", {0, 0, 1024, 768}, {0, 0, 1024, 768}},
      {"room on the left", {256, 100, 1024, 768}, {256, 100, 1024, 768}},
      {"a small page leaves a wide room", {0, 0, 640, 480}, {0, 0, 640, 480}},
  };
  for (const Case& c : cases) {
    m_main.resize(c.main.size());
    m_main.move(c.main.topLeft());
    m_dlg->show();
    m_dlg->open_beside(screen);
    QApplication::processEvents();
    EXPECT_EQ(m_main.pos(), c.main_after.topLeft()) << c.what;
    const QRect editor = m_dlg->frameGeometry();
    EXPECT_TRUE(screen.contains(editor)) << c.what;
    EXPECT_FALSE(editor.intersects(m_main.frameGeometry())) << c.what;
    EXPECT_EQ(editor.height(), screen.height()) << c.what;
    ExpectWhole(c.what);
  }
  // A screen too narrow for page and editor side by side: the page moves to
  // its left edge, and the editor at the right edge covers only what it must.
  const QRect small(0, 0, 1100, 1024);
  m_main.resize(1024, 768);
  m_main.move(38, 128);
  m_dlg->open_beside(small);
  QApplication::processEvents();
  EXPECT_EQ(m_main.pos(), QPoint(0, 128));
  const QRect editor = m_dlg->frameGeometry();
  EXPECT_EQ(editor.right(), small.right());
  EXPECT_EQ(editor.intersected(m_main.frameGeometry()).width(),
            editor.width() - (small.width() - m_main.frameGeometry().width()));
  // The wrapped text of the check box on "Allgemein" works the box.
  m_dlg->m_tab->setCurrentIndex(3);
  ASSERT_TRUE(m_dlg->m_check_keep_links->isChecked());
  QTest::mouseClick(m_dlg->m_label_keep_links, Qt::LeftButton);
  EXPECT_FALSE(m_dlg->m_check_keep_links->isChecked());
  QTest::mouseClick(m_dlg->m_label_keep_links, Qt::LeftButton);
  EXPECT_TRUE(m_dlg->m_check_keep_links->isChecked());
}

// The lock and hide address fields each show a whole address, the widest
// they take, wherever the editor opens (tabs on top or at the side).
TEST_F(EditorPlacement, AddressFieldsShowAWholeAddress) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 5, 5)});
  Select(page->m_controls[0]);
  const uint8_t widest[3] = {255, 255, 255};
  const QString text = eib_addr_to_string(widest);
  const struct {
    const char* what;
    QRect screen;
  } cases[] = {{"wide", {0, 0, 1920, 1024}}, {"narrow", {0, 0, 1100, 1024}}};
  for (const auto& c : cases) {
    m_main.resize(1024, 768);
    m_main.move(0, 0);
    m_dlg->show();
    m_dlg->open_beside(c.screen);
    m_dlg->m_tab->setCurrentIndex(1);
    QApplication::processEvents();
    for (QLineEdit* edit : {m_dlg->m_edit_sperre, m_dlg->m_edit_hide}) {
      edit->setText(text);
      QTreeWidget* tree = m_dlg->m_tree_control;
      tree->scrollToItem(tree->topLevelItem(tree->topLevelItemCount() - 1));
      QApplication::processEvents();
      ASSERT_TRUE(edit->isVisible()) << c.what;
      // The text, the field's inner margins and its frame.
      const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
      const QMargins margins = edit->textMargins();
      const int needed = edit->fontMetrics().horizontalAdvance(text) + 2 * 2 + 2 * frame +
                         margins.left() + margins.right();
      EXPECT_GE(edit->width(), needed) << c.what;
      // Inside the tree's view, not cut at its edge, once the tree is
      // scrolled to it where the editor is narrow.
      QScrollBar* scroll = tree->horizontalScrollBar();
      scroll->setValue(scroll->value() + edit->mapTo(tree->viewport(), QPoint(0, 0)).x());
      QApplication::processEvents();
      const QRect place(edit->mapTo(tree->viewport(), QPoint(0, 0)), edit->size());
      EXPECT_TRUE(tree->viewport()->rect().contains(place)) << c.what;
    }
  }
}

// New controls made with a double click on the list "Neu" land on the page
// where they cover none of its controls.
TEST_F(EditorPlacement, NewControlsFromTheListCoverNone) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 5, 5, 176, 29)});
  m_dlg->m_tab->setCurrentIndex(0);
  QListWidget* list = m_dlg->m_listbox_controls;
  const int rows[] = {0, 3, 3, 8, 0, 13, 3};
  for (int row : rows) {
    m_dlg->m_tab->setCurrentIndex(0);
    list->scrollToItem(list->item(row));
    const QRect item = list->visualItemRect(list->item(row));
    // The first click of a double click picks the entry.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
  }
  ASSERT_EQ(page->m_controls.size(), 1 + std::size(rows));
  for (size_t i = 0; i < page->m_controls.size(); ++i) {
    const QRect placed = page->m_controls[i]->geometry();
    EXPECT_TRUE(page->rect().contains(placed)) << i;
    for (size_t j = 0; j < i; ++j) {
      EXPECT_FALSE(placed.intersects(page->m_controls[j]->geometry())) << i << " on " << j;
    }
  }
}

// The index of a row's label, where the view draws it.
QModelIndex IndexOf(QTreeWidget* tree, QTreeWidgetItem* row) {
  QTreeWidgetItem* parent = row->parent();
  if (!parent) return tree->model()->index(tree->indexOfTopLevelItem(row), 0);
  return tree->model()->index(parent->indexOfChild(row), 0, IndexOf(tree, parent));
}

// Beside a page of 1024x768 on a screen of 1280x1024 the editor is narrow:
// the values of both trees on "Format" read whole where they stand, the
// labels give way, cut ones whole as tooltips, and the list of actions,
// wider than the tree, is cut with its whole entry as tooltip.
TEST_F(EditorPlacement, FormatTreesShowTheirValuesWholeBesideThePage) {
  _eib_control a = Named(0, "A", 5, 5);
  CopyText(a.Caption, sizeof(a.Caption), "Licht");
  a.Toggle = 1;
  CQFrame_Eib_Control_Container* page = ShownPage({a});
  m_main.resize(1024, 768);
  m_main.move(0, 0);
  m_dlg->show();
  m_dlg->open_beside(QRect(0, 0, 1280, 1024));
  m_dlg->m_tab->setCurrentIndex(1);
  Select(page->m_controls[0]);
  m_dlg->m_tree_control->expandAll();
  QApplication::processEvents();
  ASSERT_LT(m_dlg->width(), 300);
  for (QTreeWidget* tree : {m_dlg->m_tree_page, m_dlg->m_tree_control}) {
    tree->horizontalScrollBar()->setValue(0);
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
      QTreeWidgetItem* row = *it;
      const QString label = row->text(0);
      tree->scrollToItem(row);
      QApplication::processEvents();
      EXPECT_EQ(row->toolTip(0), label);
      QWidget* w = tree->itemWidget(row, 1);
      if (!w) {
        // A group heading takes the whole row and reads whole.
        const QRect place =
            tree->visualRect(IndexOf(tree, row)).intersected(tree->viewport()->rect());
        EXPECT_GE(place.width(),
                  QFontMetrics(row->font(0)).horizontalAdvance(label) + tree->iconSize().width())
            << label.toStdString();
        continue;
      }
      // The part of the value widget inside the tree's view.
      const QRect place(w->mapTo(tree->viewport(), QPoint(0, 0)), w->size());
      const int seen = place.intersected(tree->viewport()->rect()).width();
      QString text;
      int chrome = 0;
      if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        text = b->text();
        chrome = b->minimumSizeHint().width() - b->fontMetrics().horizontalAdvance(text);
      } else if (auto* box = qobject_cast<QComboBox*>(w)) {
        text = box->currentText();
        if (box == m_dlg->m_combo_toggle) {
          EXPECT_EQ(box->toolTip(), text);
          EXPECT_GT(seen, box->fontMetrics().horizontalAdvance(QStringLiteral("1:Um...")));
          continue;
        }
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, box);
        chrome = box->width() - field.width();
      } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        text = edit->text();
      } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
        text = spin->text();
      }
      EXPECT_EQ(seen, w->width()) << label.toStdString();
      EXPECT_GE(seen, w->fontMetrics().horizontalAdvance(text) + std::max(chrome, 8))
          << label.toStdString() << ": " << text.toStdString();
    }
  }
  // The labels get all the values leave. The widest value here is the
  // options button: a number field claims room for the number it holds, not
  // for the widest of its range.
  QTreeWidget* tree = m_dlg->m_tree_control;
  EXPECT_GE(tree->columnWidth(0),
            tree->viewport()->width() - m_dlg->m_button_widget_option->minimumSizeHint().width());
}

// Lines a name takes when its words are laid out greedily in the width.
int LinesOf(const QFontMetrics& metrics, const QString& name, int width) {
  int lines = 1;
  int used = 0;
  const int blank = metrics.horizontalAdvance(QLatin1Char(' '));
  for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const int w = metrics.horizontalAdvance(word);
    if (used > 0 && used + blank + w > width) {
      ++lines;
      used = w;
    } else {
      used += (used > 0 ? blank : 0) + w;
    }
  }
  return lines;
}

// In German and English, on a screen of the page's own size and beside the
// page on 1280x1024 (and beside a small page, where the editor is wide),
// every name on "Format" reads whole where it stands:
// each word within its row and every line above the row's value.
TEST_F(EditorPlacement, EveryPropertyNameReadsWholeAtBothSizes) {
  const struct {
    const char* table;
    QRect screen;
    QSize page;
  } cases[] = {{"deutsch.txt", {0, 0, 1024, 768}, {1024, 768}},
               {"deutsch.txt", {0, 0, 1280, 1024}, {1024, 768}},
               {"english.txt", {0, 0, 1024, 768}, {1024, 768}},
               {"english.txt", {0, 0, 1280, 1024}, {1024, 768}},
               // A wide editor beside a small page: names and values side by side.
               {"deutsch.txt", {0, 0, 1280, 1024}, {640, 480}}};
  for (const auto& c : cases) {
    const ShippedLanguage language(c.table);
    ASSERT_TRUE(language.loaded());
    SetPageEditor(nullptr);
    m_dlg = std::make_unique<CDlg_Config_Control>(&m_main);
    SetPageEditor(m_dlg.get());
    CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 5, 5)});
    m_main.resize(c.page);
    m_main.move(0, 0);
    m_dlg->show();
    m_dlg->open_beside(c.screen);
    m_dlg->m_tab->setCurrentIndex(1);
    Select(page->m_controls[0]);
    m_dlg->m_tree_control->expandAll();
    QApplication::processEvents();
    const std::string what = std::string(c.table) + " " + std::to_string(c.screen.width()) +
                             " beside " + std::to_string(c.page.width());
    for (QTreeWidget* tree : {m_dlg->m_tree_page, m_dlg->m_tree_control}) {
      const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
      const int icon = tree->style()->pixelMetric(QStyle::PM_SmallIconSize);
      for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem* row = *it;
        if (row->isHidden()) continue;
        tree->scrollToItem(row);
        QApplication::processEvents();
        const QString name = row->text(0);
        // A heading's place runs past the view's edge; it is drawn within it.
        QRect place = tree->visualRect(IndexOf(tree, row)).intersected(tree->viewport()->rect());
        // A value standing below its name leaves the name the row above it.
        if (QWidget* value = tree->itemWidget(row, 1)) {
          const QRect at = value->geometry();
          if (at.top() > place.top()) place.setBottom(at.top() - 1);
          EXPECT_GE(at.left(), place.left()) << what << ": " << name.toStdString();
          EXPECT_LE(at.right(), tree->viewport()->rect().right())
              << what << ": " << name.toStdString();
        }
        int width = place.width() - 2 * margin;
        if (!row->icon(0).isNull()) width -= icon + 2 * margin;
        const QFontMetrics metrics(row->font(0));
        for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
          EXPECT_LE(metrics.horizontalAdvance(word), width) << what << ": " << name.toStdString();
        }
        // Within a pixel: the row's text layout rounds its line height.
        EXPECT_LE(LinesOf(metrics, name, width) * metrics.height(), place.height() + 1)
            << what << ": " << name.toStdString();
      }
    }
  }
}
