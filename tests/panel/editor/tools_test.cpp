// Page editor tools: alignment and distribution, lock, copy, undo, the
// page menu and the page settings.
#include <QAction>
#include <QColorDialog>
#include <QMenu>
#include <QTest>

#include "controls/control_menu_dialog.h"
#include "editor_test_support.h"

// Both helpers use the order of m_controls on the page, which here matches the order in which the
// records were passed in.
class EditorTools : public EditorTest {
 protected:
  // Page 0 with the controls, selected in the given order (first current).
  CQFrame_Eib_Control_Container* SelectedInOrder(const std::vector<_eib_control>& controls) {
    // The list needs at least one record, because m_controls[0] is read without a check. The loop
    // starts at 1 since the first control is already selected as the current one.
    CQFrame_Eib_Control_Container* page = ShownPage(controls);
    Select(page->m_controls[0]);
    for (size_t i = 1; i < page->m_controls.size(); ++i) SelectMore(page->m_controls[i]);
    return page;
  }
  // Reads the stored records rather than the widgets' geometry, and lists them in page order,
  // whatever the order of selection.
  static std::vector<int> Xs(CQFrame_Eib_Control_Container* page) {
    std::vector<int> out;
    for (CQFrame_Eib_Control* c : page->m_controls) out.push_back(c->m_eib_control.x);
    return out;
  }
};

TEST_F(EditorTools, DistributeEvenlyInSelectionOrder) {
  CQFrame_Eib_Control_Container* page =
      SelectedInOrder({Named(0, "A", 10, 20), Named(0, "B", 200, 80), Named(0, "C", 110, 300)});
  // The first and last selected controls fix the span: from 10 to 110 over two gaps gives steps of
  // 50. B therefore lands at 60, although it started at 200, to the right of C.
  m_dlg->m_button_arrange_x->click();
  EXPECT_EQ(Xs(page), (std::vector<int>{10, 60, 110}));
  // Distributing along x also lines the controls up: 80 and 300 both become 20, the y of the first
  // selected control.
  for (CQFrame_Eib_Control* c : page->m_controls) EXPECT_EQ(c->m_eib_control.y, 20);

  // Last left of first: nothing at all.
  CQFrame_Eib_Control_Container* other =
      SelectedInOrder({Named(0, "A2", 110, 20), Named(0, "B2", 200, 80), Named(0, "C2", 10, 300)});
  m_dlg->slot_arrange_x();
  EXPECT_EQ(Xs(other), (std::vector<int>{110, 200, 10}));
}

TEST_F(EditorTools, SameSizeFollowsTheFirstSelectedAndUndoGoesBack) {
  CQFrame_Eib_Control_Container* page =
      ShownPage({Named(0, "A", 10, 10, 100, 50), Named(0, "B", 300, 10, 40, 30)});
  CQFrame_Eib_Control* a = page->m_controls[0];
  CQFrame_Eib_Control* b = page->m_controls[1];
  // B is selected first, so its 40 x 30 is the measure, even though A comes first on the page.
  Select(b);
  SelectMore(a);
  m_dlg->slot_same_width();
  EXPECT_EQ(a->m_eib_control.w, 40);
  EXPECT_EQ(a->m_eib_control.h, 50);
  m_dlg->slot_same_size();
  EXPECT_EQ(a->width(), 40);
  EXPECT_EQ(a->height(), 30);
  ASSERT_TRUE(m_dlg->m_button_redo->isEnabled());
  // Only the last step is taken back: the height returns from 30 to 50, while the width stays at
  // the 40 set by slot_same_width before it.
  m_dlg->m_button_redo->click();
  EXPECT_EQ(a->geometry(), QRect(10, 10, 40, 50));

  // One selected control: the slots change nothing.
  Select(a);
  // Calling the slots directly bypasses the enabled state of the buttons, so the slots themselves
  // have to cope with a selection that is too small.
  m_dlg->slot_same_x();
  m_dlg->slot_arrange_y();
  EXPECT_EQ(a->m_eib_control.x, 10);
}

TEST_F(EditorTools, LockRefusesMovesAndCopies) {
  CQFrame_Eib_Control_Container* page =
      SelectedInOrder({Named(0, "A", 10, 10, 100, 50), Named(0, "B", 300, 10, 40, 30)});
  // The lock is a global flag, not part of the selection. The checks up to the second click are
  // all EXPECTs, which do not end the test, so a failure among them still lets that click release
  // the lock.
  m_dlg->m_button_lock->click();
  EXPECT_TRUE(g_controls_locked);
  EXPECT_EQ(m_dlg->m_button_lock->toolTip(), QString("Elemente freigeben"));
  EXPECT_EQ(m_dlg->m_button_lock->styleSheet(), QString("background: rgb(255, 0, 0); "));
  m_dlg->slot_same_size();
  // Without the lock B would have taken A's width of 100.
  EXPECT_EQ(page->m_controls[1]->m_eib_control.w, 40);
  m_dlg->slot_button_copy();
  EXPECT_EQ(Notices(), (std::vector<QString>{QString::fromUtf8(
                           "Kopieren nicht möglich wenn Controls gesperrt sind!")}));
  // A refused copy must leave both forms of the clipboard empty, the single record and the list.
  EXPECT_EQ(m_dlg->clipboard_record().UseIt, 0);
  EXPECT_TRUE(m_dlg->clipboard_list().empty());

  m_dlg->m_button_lock->click();
  EXPECT_FALSE(g_controls_locked);
  EXPECT_EQ(m_dlg->m_button_lock->toolTip(), QString("Elemente sperren"));
}

TEST_F(EditorTools, CopyTakesTheCurrentOrTheSelection) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10), Named(0, "B", 150, 10),
                                                   Named(0, "C", 300, 10), Named(0, "D", 450, 10)});
  Select(page->m_controls[2]);
  m_dlg->m_button_copy->click();
  ASSERT_EQ(m_dlg->clipboard_list().size(), 1u);
  EXPECT_STREQ(m_dlg->clipboard_list()[0].Name, "C");
  EXPECT_TRUE(m_dlg->m_button_paste->isEnabled());

  // C is already current, so adding D, A and B gives the order C, D, A, B. The clipboard list
  // keeps this order of selection, not the page order, and the single record is its first entry.
  for (int i : {3, 0, 1}) SelectMore(page->m_controls[i]);
  m_dlg->slot_button_copy();
  ASSERT_EQ(m_dlg->clipboard_list().size(), 4u);
  std::vector<std::string> names;
  for (const _eib_control& r : m_dlg->clipboard_list()) names.push_back(r.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"C", "D", "A", "B"}));
  EXPECT_STREQ(m_dlg->clipboard_record().Name, "C");

  // Pasted by the page through the editor's paste button.
  m_dlg->m_button_paste->click();
  // Four controls on the page plus four pasted records make eight.
  EXPECT_EQ(page->m_controls.size(), 8u);
}

TEST_F(EditorTools, PageMenuListsSixteenAndTheRestBelowMore) {
  g_config.MaxDlg = 32;
  for (int n = 0; n < 32; ++n) {
    WritePage(n, {}, {{"Caption", "S" + std::to_string(n)}});
    MakePage(n, n == 3);
  }
  m_main.visible_pages = {3};
  QMenu menu;
  m_dlg->fill_page_menu(&menu);
  const QList<QAction*> top = menu.actions();
  // Sixteen page entries, 0 to 15, plus the one that opens the submenu.
  ASSERT_EQ(top.size(), 17);
  EXPECT_EQ(top[0]->text(), QString("0 - S0"));
  EXPECT_TRUE(top[3]->isChecked());
  EXPECT_FALSE(top[4]->isChecked());
  // Has to be an ASSERT, because the submenu pointer is dereferenced below.
  ASSERT_NE(top[16]->menu(), nullptr);
  EXPECT_EQ(top[16]->text(), QString("Weitere..."));
  const QList<QAction*> more = top[16]->menu()->actions();
  ASSERT_EQ(more.size(), 16);
  // Each entry carries its page number as data, so the submenu continues at 16 and ends at 31.
  EXPECT_EQ(more[0]->data().toInt(), 16);
  EXPECT_EQ(more[15]->data().toInt(), 31);

  // Choosing an entry switches the main window's page.
  m_prompt.push_fn(
      [](QDialog* dlg) { return static_cast<CControl_Menu_Dialog*>(dlg)->choose(20) ? 1 : 0; });
  m_dlg->slot_goto_page();
  EXPECT_EQ(m_main.pages, std::vector<int>{20});
  m_prompt.push(0);
  m_dlg->slot_goto_page();
  // The list records page switches, so a cancelled menu must not add a second entry.
  EXPECT_EQ(m_main.pages, std::vector<int>{20});
}

// A click on "Seite..." opens the page menu with a folder before each page.
TEST_F(EditorTools, PageMenuEntriesShowAFolder) {
  for (int n = 0; n < 3; ++n) {
    WritePage(n, {}, {{"Caption", "S" + std::to_string(n)}});
    MakePage(n, n == 0);
  }
  QStringList pages, folders;
  m_prompt.push_fn([&](QDialog* dlg) {
    for (const QAction* action : static_cast<CControl_Menu_Dialog*>(dlg)->menu()->actions()) {
      // Entries without data stand for no page and are left out of both lists.
      if (!action->data().isValid()) continue;
      pages << action->text();
      const QImage icon = action->icon().pixmap(16, 16).toImage();
      // Counts nearly opaque pixels with strong red and green but little blue; white fails on its
      // blue of 255. The limit is 16 * 16 / 8 = 32, so 33 such pixels are needed.
      int folder = 0;
      for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
          const QColor c = icon.pixelColor(x, y);
          if (c.alpha() > 200 && c.red() > 200 && c.green() > 150 && c.blue() < 150) ++folder;
        }
      }
      // An eighth of the icon at least is the folder's yellow.
      if (folder > 16 * 16 / 8) folders << action->text();
    }
    return 0;
  });
  QTest::mouseClick(m_dlg->m_button_goto_page, Qt::LeftButton);
  // Also proves that the dialog was opened: otherwise both lists would be empty and the last
  // comparison would pass without testing anything.
  ASSERT_GE(pages.size(), 3);
  EXPECT_EQ(pages.mid(0, 3).join(", ").toStdString(), "0 - S0, 1 - S1, 2 - S2");
  EXPECT_EQ(folders, pages);
}

TEST_F(EditorTools, PageSettingsGoToTheShownPage) {
  CQFrame_Eib_Control_Container* page = ShownPage({});
  m_prompt.push_fn([](QDialog* dlg) {
    qobject_cast<QColorDialog*>(dlg)->setCurrentColor(QColor(0x12, 0x34, 0x56));
    dlg->accept();
    return QDialog::Accepted;
  });
  m_dlg->m_button_font_color_dlg->click();
  // The chosen colour is stored as ARGB with full opacity: FF, then 12, 34 and 56.
  EXPECT_EQ(page->m_font_color, 0xFF123456u);
  const uint32_t bg = page->m_bg_color;
  m_prompt.push(QDialog::Rejected);
  m_dlg->m_button_bg_color_dlg->click();
  EXPECT_EQ(page->m_bg_color, bg);

  m_dlg->m_check_scale_bg_image->click();
  m_dlg->m_check_center_bg_image->click();
  EXPECT_TRUE(page->m_scale_bg_image);
  EXPECT_TRUE(page->m_center_bg_image);
  // Compared with its earlier value, so this check holds whichever way the flag starts; the two
  // above have to start switched off.
  const bool keep = page->m_keep_aspect_bg_image;
  m_dlg->m_check_keep_aspect_bg_image->click();
  EXPECT_NE(page->m_keep_aspect_bg_image, keep);
}
