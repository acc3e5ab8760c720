// Page editing: selection, rubber band, keys, groups, tab order, delete,
// paste with cascade and undo, on edit-mode pages with a fake editor.
#include <QSpinBox>
#include <QTest>

#include "clock.h"
#include "page_test_support.h"
#include "visu/page_edit.h"

// Drives edit-mode pages the way a user would, with mouse and key events, control signals and the
// editor's hub signals, and checks the page's controls against what the fake editor recorded.
// Selection is kept in two places, the m_selected flag of each control and the editor's selection
// list, and many tests compare both. Copy fills the editor's clipboard, paste reads it and makes
// the pasted controls the new selection, and undo takes its entries from the editor's list. A
// manual clock stands still throughout, so groups made in one test fall into the same second.
// Several pages may exist at once, but tests hide one before working on another, since hidden
// pages ignore the editor's signals.
class VisuPageEdit : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    EnableEditMode();
    // Group numbers start from the clock's seconds, here 1700000000, which the grouping test
    // relies on as its lower bound.
    m_clock.set_ms(1700000000000LL);
    SetClock(&m_clock);
  }
  void TearDown() override {
    // The clock stays installed while the base class tears down and is taken out before the
    // fixture, which owns it, is destroyed.
    PageTest::TearDown();
    SetClock(nullptr);
  }

  // Page 0 shown with the given controls.
  CQFrame_Eib_Control_Container* ShownPage(const std::vector<_eib_control>& controls, int n = 0) {
    // The records are written first because MakePage loads them. The page is shown at once; a page
    // shown earlier stays visible unless the test hides it.
    WritePage(n, controls);
    return MakePage(n, true);
  }

  // Reads the controls' own flags in list order, independent of the editor's selection list, so a
  // test can hold one against the other.
  std::vector<CQFrame_Eib_Control*> Selected(CQFrame_Eib_Control_Container* page) {
    std::vector<CQFrame_Eib_Control*> out;
    for (CQFrame_Eib_Control* c : page->m_controls) {
      if (c->m_selected) out.push_back(c);
    }
    return out;
  }

  CManualClock m_clock;
};

TEST_F(VisuPageEdit, ClickSelectsGroupAndCtrlClickToggles) {
  _eib_control a = Named(0, "A", 10, 10), b = Named(0, "B", 200, 10), c = Named(0, "C", 400, 10);
  a.Id_Group = b.Id_Group = 77;
  CQFrame_Eib_Control_Container* page = ShownPage({a, b, c});
  CQFrame_Eib_Control* ca = page->m_controls[0];
  CQFrame_Eib_Control* cb = page->m_controls[1];
  CQFrame_Eib_Control* cc = page->m_controls[2];
  EXPECT_TRUE(Selected(page).empty());
  EXPECT_EQ(ca->m_number, 0);
  EXPECT_EQ(cc->m_number, 2);

  // A plain click selects the whole group: A and B share the number 77, C does not. It also moves
  // the cascade point to the clicked control's corner.
  emit ca->signal_selected(ca);
  EXPECT_EQ(m_editor.current, ca);
  EXPECT_EQ(Selected(page), (std::vector<CQFrame_Eib_Control*>{ca, cb}));
  EXPECT_EQ(m_editor.selection, (std::vector<CQFrame_Eib_Control*>{ca, cb}));
  EXPECT_EQ(page->m_cascade_pos, QPoint(10, 10));

  emit cc->signal_selected_multi(cc);
  EXPECT_TRUE(cc->m_selected);
  // The toggle acts on the single control, not on its group: B drops out while A, from the same
  // group, stays selected.
  emit cb->signal_selected_multi(cb);
  EXPECT_FALSE(cb->m_selected);
  EXPECT_EQ(m_editor.selection, (std::vector<CQFrame_Eib_Control*>{ca, cc}));
}

TEST_F(VisuPageEdit, PressOnPageKeepsSelectionOnlyWithCtrlOrShiftAlone) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10)});
  CQFrame_Eib_Control* a = page->m_controls[0];
  struct Case {
    Qt::KeyboardModifiers mods;
    bool kept;
  } cases[] = {{Qt::ControlModifier, true},
               {Qt::ShiftModifier, true},
               {Qt::ControlModifier | Qt::ShiftModifier, false},
               {Qt::NoModifier, false}};
  for (const Case& c : cases) {
    // Selected anew for each case, because a case that does not keep the selection leaves nothing
    // for the next one to test.
    emit a->signal_selected(a);
    SendMouse(page, QEvent::MouseButtonPress, {700, 500}, Qt::LeftButton, Qt::LeftButton, c.mods);
    // The release carries no modifier in any case, so the cases with Ctrl or Shift also show that
    // the press alone decides.
    SendMouse(page, QEvent::MouseButtonRelease, {700, 500}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(a->m_selected, c.kept) << int(c.mods);
    EXPECT_EQ(m_editor.current == a, c.kept);
  }
}

// A control counts when its top left corner lies in the dragged area, borders included. "Edge" at
// 300, 200 sits exactly on the drag's corner and is taken; "Part" starts at x = 50, left of 80,
// and is not, however far it reaches inside.
TEST_F(VisuPageEdit, RubberBandSelectsByTopLeftCorner) {
  CQFrame_Eib_Control_Container* page =
      ShownPage({Named(0, "In", 100, 100), Named(0, "Edge", 300, 200), Named(0, "Part", 50, 150),
                 Named(0, "Out", 600, 400)});
  const auto drag = [&](QPoint from, QPoint to) {
    SendMouse(page, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(page, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(page->m_rubber_band->isVisible());
    // The band is drawn 2 pixels inside the dragged area on every side: 80, 90 to 300, 200 gives
    // corners 82, 92 and 298, 198. Selection goes by the dragged points and not by this smaller
    // rectangle, or "Edge" would be missed.
    EXPECT_EQ(page->m_rubber_band->geometry(),
              QRect(QPoint(std::min(from.x(), to.x()) + 2, std::min(from.y(), to.y()) + 2),
                    QPoint(std::max(from.x(), to.x()) - 2, std::max(from.y(), to.y()) - 2)));
    // Taken before the release, so this proves that the selection already follows the mouse during
    // the drag.
    const std::vector<CQFrame_Eib_Control*> selected = Selected(page);
    SendMouse(page, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(page->m_rubber_band->isVisible());
    return selected;
  };
  const auto forward = drag({80, 90}, {300, 200});
  const auto backward = drag({300, 200}, {80, 90});
  ASSERT_EQ(forward.size(), 2u);
  EXPECT_EQ(NameOf(forward[0]), "In");
  EXPECT_EQ(NameOf(forward[1]), "Edge");
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(m_editor.selection, forward);
}

TEST_F(VisuPageEdit, KeyboardShortcuts) {
  CQFrame_Eib_Control_Container* page =
      ShownPage({Named(0, "A", 10, 10), Named(0, "B", 200, 10), Named(0, "C", 400, 10)});
  CQFrame_Eib_Control* first = page->m_controls[0];
  // The key is sent to the third control, yet the page selects all three and moves the focus to
  // the first.
  QTest::keyClick(page->m_controls[2], Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Selected(page).size(), 3u);
  EXPECT_EQ(m_editor.selection.size(), 3u);
  EXPECT_EQ(page->focusWidget(), first);

  QTest::keyClick(first, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(m_editor.copies, 1);

  // Delete: the editor's remove command reaches the page's slot.
  emit first->signal_selected(first);
  // The guarded pointer turns null when the control is destroyed, which tells a real deletion from
  // a mere removal from the list.
  QPointer<CQFrame_Eib_Control> gone = first;
  QTest::keyPress(first, Qt::Key_Delete);  // the control is gone before a release
  EXPECT_EQ(m_editor.removes, 1);
  EXPECT_TRUE(gone.isNull());
  EXPECT_EQ(page->m_controls.size(), 2u);

  // Ctrl+X copies and removes.
  CQFrame_Eib_Control* b = page->m_controls[0];
  // The list has closed up after the deletion, so index 0 is now B. It has to be selected first,
  // as cutting works on the selection.
  emit b->signal_selected(b);
  QTest::keyPress(b, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(m_editor.copies, 2);
  EXPECT_EQ(page->m_controls.size(), 1u);
}

TEST_F(VisuPageEdit, DeleteRemovesSelectionOfThisPageOnly) {
  CQFrame_Eib_Control_Container* other = ShownPage({Named(0, "X", 10, 10)}, 1);
  other->hide_page();
  CQFrame_Eib_Control_Container* page =
      ShownPage({Named(0, "A", 10, 10), Named(0, "B", 200, 10), Named(0, "C", 400, 10)});
  // The selection deliberately holds a control of another page; the slot must skip it and delete
  // only A and C.
  m_editor.selection = {page->m_controls[0], page->m_controls[2], other->m_controls[0]};
  page->slot_button_remove_widget();
  ASSERT_EQ(page->m_controls.size(), 1u);
  EXPECT_EQ(NameOf(page->m_controls[0]), "B");
  EXPECT_EQ(other->m_controls.size(), 1u);
  EXPECT_EQ(m_editor.current, nullptr);

  // A hidden page ignores the editor's delete signal.
  m_editor.selection = {other->m_controls[0]};
  m_editor.current = other->m_controls[0];
  // The signal goes out while the selected control belongs to the hidden page, which must keep it.
  emit m_editor.hub.signal_button_remove_widget();
  EXPECT_EQ(other->m_controls.size(), 1u);
}

TEST_F(VisuPageEdit, GroupAndUngroup) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10), Named(0, "B", 200, 10),
                                                   Named(0, "C", 400, 10), Named(0, "D", 600, 10)});
  CQFrame_Eib_Control* a = page->m_controls[0];
  CQFrame_Eib_Control* b = page->m_controls[1];
  CQFrame_Eib_Control* c = page->m_controls[2];
  CQFrame_Eib_Control* d = page->m_controls[3];
  emit a->signal_selected(a);
  emit b->signal_selected_multi(b);
  emit m_editor.hub.signal_button_group();
  const uint32_t group = a->m_eib_control.Id_Group;
  EXPECT_GE(group, 1700000000u);  // the time, moved past numbers handed out before
  EXPECT_EQ(b->m_eib_control.Id_Group, group);
  EXPECT_EQ(m_editor.group_style, QStringLiteral("background: rgb(255, 0, 0); "));

  // A second group in the same second gets its own number.
  emit c->signal_selected(c);
  emit d->signal_selected_multi(d);
  // The clock has not moved since the first group, so the bare time would give the same number
  // again and merge the two groups.
  emit m_editor.hub.signal_button_group();
  EXPECT_NE(c->m_eib_control.Id_Group, 0u);
  EXPECT_NE(c->m_eib_control.Id_Group, group);
  EXPECT_EQ(d->m_eib_control.Id_Group, c->m_eib_control.Id_Group);

  emit a->signal_selected(a);  // selects B along
  EXPECT_TRUE(b->m_selected);
  // The same command dissolves a group when the selection is already grouped. Both numbers return
  // to 0, the controls are deselected and the button's style goes from red back to grey.
  emit m_editor.hub.signal_button_group();
  EXPECT_EQ(a->m_eib_control.Id_Group, 0u);
  EXPECT_EQ(b->m_eib_control.Id_Group, 0u);
  EXPECT_FALSE(a->m_selected);
  EXPECT_FALSE(b->m_selected);
  EXPECT_EQ(m_editor.group_style, QStringLiteral("background: rgb(192, 192, 192); "));
}

TEST_F(VisuPageEdit, TabOrderNumbersClickedControls) {
  CQFrame_Eib_Control_Container* page =
      ShownPage({Named(0, "A", 10, 10), Named(0, "B", 200, 10), Named(0, "C", 400, 10)});
  m_editor.tab_order = true;
  emit m_editor.hub.signal_button_tab_order();
  EXPECT_TRUE(page->m_controls[0]->m_taborder_spinbox->isVisible());
  // While tab order mode is on, each click hands out the next number from 0: clicking C, A, B
  // gives them 0, 1, 2.
  for (int i : {2, 0, 1}) emit page->m_controls[i]->signal_selected(page->m_controls[i]);
  EXPECT_EQ(page->m_controls[2]->m_number, 0);
  EXPECT_EQ(page->m_controls[0]->m_number, 1);
  EXPECT_EQ(page->m_controls[1]->m_number, 2);

  ASSERT_TRUE(page->save_page());
  // Reloading puts the list itself into the numbered order. It also replaces the controls, so
  // pointers from before this line must not be used afterwards.
  page->load_page(0, true);
  ASSERT_EQ(page->m_controls.size(), 3u);
  EXPECT_EQ(NameOf(page->m_controls[0]), "C");
  EXPECT_EQ(NameOf(page->m_controls[1]), "A");
  EXPECT_EQ(NameOf(page->m_controls[2]), "B");
}

TEST_F(VisuPageEdit, MovingOneMovesTheSelectionAlong) {
  CQFrame_Eib_Control_Container* page =
      ShownPage({Named(0, "A", 10, 10), Named(0, "B", 200, 20), Named(0, "C", 400, 10)});
  CQFrame_Eib_Control* a = page->m_controls[0];
  CQFrame_Eib_Control* b = page->m_controls[1];
  emit a->signal_selected(a);
  emit b->signal_selected_multi(b);
  // B follows by the same offset but is held at the page's edge: y would be 20 - 30 = -10 and
  // becomes 0. Its record must change with the widget, or a save would store the old place. C is
  // not selected and stays.
  emit a->signal_move(a, 5, -30);
  EXPECT_EQ(b->pos(), QPoint(205, 0));
  EXPECT_EQ(b->m_eib_control.x, 205);
  EXPECT_EQ(page->m_controls[2]->pos(), QPoint(400, 10));
}

TEST_F(VisuPageEdit, ShowAllAndCaption) {
  _eib_control hidden = Named(0, "H", 10, 10);
  hidden.Hidden = 1;
  CQFrame_Eib_Control_Container* page = ShownPage({hidden});
  EXPECT_FALSE(page->m_controls[0]->isVisible());
  // Showing all clears Hidden in the records as well, so it is a change to the page and not just
  // to the view.
  emit m_editor.hub.signal_button_show_all();
  EXPECT_TRUE(page->m_controls[0]->isVisible());
  EXPECT_EQ(page->m_controls[0]->m_eib_control.Hidden, 0);

  m_editor.caption = QStringLiteral("Wohnen");
  // The page takes the caption from the editor and not from the signal's argument, which is why
  // the two differ here.
  emit m_editor.hub.signal_dialog_caption_textChanged(QStringLiteral("ignored"));
  EXPECT_EQ(page->m_caption, QStringLiteral("Wohnen"));
}

TEST_F(VisuPageEdit, PasteCascadesOnItsPageAndStartsAtTheCopyElsewhere) {
  CQFrame_Eib_Control_Container* other = ShownPage({}, 1);
  other->hide_page();
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 100, 50)});
  CQFrame_Eib_Control* a = page->m_controls[0];
  emit a->signal_selected(a);
  m_editor.button_copy();
  for (int i = 1; i <= 3; ++i) {
    emit m_editor.hub.signal_button_paste();
    CQFrame_Eib_Control* copy = page->m_controls.back();
    // Each paste goes 5 pixels further both ways than the last: 105, 55, then 110, 60, then 115,
    // 65. The name counts the controls already there plus one, so the first copy beside A is
    // Copy_0_2.
    EXPECT_EQ(copy->pos(), QPoint(100 + 5 * i, 50 + 5 * i));
    EXPECT_EQ(NameOf(copy), QStringLiteral("Copy_0_%1").arg(i + 1));
    EXPECT_EQ(m_editor.current, copy);
  }

  page->hide_page();
  other->show();
  // On another page the first paste lands exactly where the last copy went on page 0, at 115, 65.
  // The step of 5 starts with the second one.
  other->slot_paste();
  other->slot_paste();
  ASSERT_EQ(other->m_controls.size(), 2u);
  EXPECT_EQ(other->m_controls[0]->pos(), QPoint(115, 65));
  EXPECT_EQ(other->m_controls[1]->pos(), QPoint(120, 70));
  EXPECT_EQ(NameOf(other->m_controls[1]), "Copy_1_2");
}

TEST_F(VisuPageEdit, PastedNamesNeverRepeat) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 100, 50), Named(0, "B", 300, 50)});
  emit page->m_controls[0]->signal_selected(page->m_controls[0]);
  m_editor.button_copy();
  page->slot_paste();  // Copy_0_3
  emit page->m_controls[1]->signal_selected(page->m_controls[1]);
  page->slot_button_remove_widget();  // two controls again
  // With B gone there are two controls again, so the count suggests Copy_0_3 a second time; that
  // name is taken and 4 is used.
  page->slot_paste();
  std::vector<QString> names;
  for (CQFrame_Eib_Control* c : page->m_controls) names.push_back(NameOf(c));
  EXPECT_EQ(names, (std::vector<QString>{"A", "Copy_0_3", "Copy_0_4"}));
}

TEST_F(VisuPageEdit, PasteDropsDataPointsUnlessKept) {
  _eib_control a = Named(0, "A", 100, 50);
  SetUnit(a, 0, "licht", 1, 1, 1, 1);
  CQFrame_Eib_Control_Container* page = ShownPage({a});
  page->m_controls[0]->set_eib_control(a);
  emit page->m_controls[0]->signal_selected(page->m_controls[0]);
  m_editor.button_copy();
  page->slot_paste();
  EXPECT_STREQ(page->m_controls.back()->m_eib_control.Eib_Unit_Name[0], "licht");
  // The setting counts at the time of pasting: the clipboard is unchanged since the first paste,
  // yet this copy loses the name, type and write address of its data point.
  m_editor.keep_points = false;
  page->slot_paste();
  const _eib_control& pasted = page->m_controls.back()->m_eib_control;
  EXPECT_STREQ(pasted.Eib_Unit_Name[0], "");
  EXPECT_EQ(pasted.EibUnit[0].Eis_Typ, 0);
  EXPECT_FALSE(pasted.EibUnit[0].has_write_addr());
}

TEST_F(VisuPageEdit, PastingAGroupMakesOneNewGroup) {
  _eib_control a = Named(0, "A", 10, 10), b = Named(0, "B", 200, 10);
  a.Id_Group = b.Id_Group = 5;
  CQFrame_Eib_Control_Container* page = ShownPage({a, b});
  emit page->m_controls[0]->signal_selected(page->m_controls[0]);
  ASSERT_EQ(m_editor.selection.size(), 2u);
  m_editor.button_copy();
  ASSERT_EQ(m_editor.clip_list.size(), 2u);
  page->slot_paste();
  ASSERT_EQ(page->m_controls.size(), 4u);
  CQFrame_Eib_Control* p1 = page->m_controls[2];
  CQFrame_Eib_Control* p2 = page->m_controls[3];
  // Pasted members share one fresh number instead of joining group 5. Each moves by 5 from its own
  // original place, so their arrangement is kept.
  EXPECT_NE(p1->m_eib_control.Id_Group, 5u);
  EXPECT_NE(p1->m_eib_control.Id_Group, 0u);
  EXPECT_EQ(p1->m_eib_control.Id_Group, p2->m_eib_control.Id_Group);
  EXPECT_EQ(p1->pos(), QPoint(15, 15));
  EXPECT_EQ(p2->pos(), QPoint(205, 15));
  EXPECT_EQ(m_editor.selection, (std::vector<CQFrame_Eib_Control*>{p1, p2}));
  EXPECT_TRUE(p1->m_selected && p2->m_selected);

  // A second multi paste in the same second is a group of its own.
  page->slot_paste();
  // Two originals and two first copies come before it, so index 4 is the first control of the
  // second paste.
  EXPECT_NE(page->m_controls[4]->m_eib_control.Id_Group, p1->m_eib_control.Id_Group);
}

TEST_F(VisuPageEdit, PastedPhoneAppControlTakesTheNextPage) {
  struct Case {
    std::vector<int> others;
    int expected;
  } cases[] = {{{1, 2, 5}, 6}, {{16}, 16}, {{}, 3}};
  for (const Case& c : cases) {
    // Drops the previous case's pages, whose phone-app numbers would otherwise be counted in this
    // one.
    m_pages.clear();
    std::vector<_eib_control> records;
    for (int n : c.others) {
      _eib_control r = Named(28, "P", 10, 10);
      r.AndroidPage = n;
      records.push_back(r);
    }
    ShownPage(records, 1)->hide_page();
    CQFrame_Eib_Control_Container* page = ShownPage({});
    _eib_control clip = Named(28, "Q", 10, 10);
    clip.AndroidPage = 3;
    clip.Page = 1;
    // Stands in for a copy made on page 1; the single control and the list are both filled, as
    // after a real copy.
    m_editor.clipboard = clip;
    m_editor.clip_list = {clip};
    page->slot_paste();
    ASSERT_EQ(page->m_controls.size(), 1u);
    EXPECT_EQ(page->m_controls[0]->m_eib_control.AndroidPage, c.expected);
  }
}

TEST_F(VisuPageEdit, PasteRefusedWhenLockedOrPageFull) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10)});
  emit page->m_controls[0]->signal_selected(page->m_controls[0]);
  m_editor.button_copy();
  g_controls_locked = true;
  page->slot_paste();
  // The lock is a global, so it is lifted before the first assertion that could end the test and
  // leave it set for others.
  g_controls_locked = false;
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].text,
            QStringLiteral("Einfügen nicht möglich wenn Controls gesperrt sind!"));
  EXPECT_EQ(page->m_controls.size(), 1u);

  std::vector<_eib_control> full(CONTROL_MAX_PER_PAGE, Named(0, "F", 10, 10, 10, 10));
  CQFrame_Eib_Control_Container* crowded = ShownPage(full, 2);
  page->hide_page();
  crowded->slot_paste();
  crowded->slot_new_control(1);
  EXPECT_EQ(crowded->m_controls.size(), static_cast<size_t>(CONTROL_MAX_PER_PAGE));
  // One prompt came from the locked paste; the full page adds one for the paste and one for the
  // new control.
  EXPECT_EQ(m_prompt.asked().size(), 3u);
}

TEST_F(VisuPageEdit, UndoGoesBackOneGeometryAtATime) {
  CQFrame_Eib_Control_Container* other = ShownPage({Named(0, "X", 10, 10)}, 1);
  other->hide_page();
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10)});
  CQFrame_Eib_Control* a = page->m_controls[0];
  EXPECT_EQ(m_editor.list.count(), 0);  // loading records nothing
  a->record_undo();                     // press: before
  a->move_control(300, 200);
  a->record_undo();  // release: after
  a->move_control(500, 500);
  // Two geometries are recorded, 10, 10 and 300, 200, and the control has since gone to 500, 500.
  // Each step restores the newest entry and removes it, so the tooltip shows the 1 that is left.
  QTest::keyClick(a, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(a->pos(), QPoint(300, 200));
  EXPECT_EQ(m_editor.undo_tooltip, QStringLiteral("Rückgängig (Strg+Z) 1"));
  EXPECT_TRUE(m_editor.undo_enabled);
  // Despite its name this slot steps back just as Ctrl+Z does; it uses up the last entry, which
  // disables the button.
  page->slot_redo();
  EXPECT_EQ(a->pos(), QPoint(10, 10));
  EXPECT_FALSE(m_editor.undo_enabled);
  EXPECT_EQ(m_editor.list.count(), 0);

  // An entry of a control on a hidden page switches to that page first.
  other->m_controls[0]->record_undo();
  other->m_controls[0]->move_control(50, 50);
  page->slot_redo();
  EXPECT_EQ(m_main.pages, std::vector<int>{1});

  // An entry whose control was deleted is dropped without effect.
  a->record_undo();
  emit a->signal_selected(a);
  page->slot_button_remove_widget();
  page->slot_redo();
  EXPECT_EQ(m_editor.list.count(), 0);
  // The flag must be clear again even after a step that found no control to act on.
  EXPECT_FALSE(m_editor.list.suspended);
}

TEST_F(VisuPageEdit, ShowingUpdatesTheEditor) {
  // The caption holds a backslash and an n as two characters. The editor's caption field keeps
  // them, while the window title shows a space in their place.
  WritePage(6, {}, {{"Caption", "Bad\\nOben"}, {"CenterBgImage", "1"}});
  CQFrame_Eib_Control_Container* page = MakePage(6, true);
  EXPECT_EQ(m_editor.current_page, 6);
  EXPECT_EQ(m_editor.caption, QStringLiteral("Bad\\nOben"));
  EXPECT_EQ(m_editor.window_title, QStringLiteral("Konfig Seite \"Bad Oben\", Nummer 6 "));
  EXPECT_EQ(m_editor.checks, (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(m_editor.editor_shows, 1);
  // The cascade point of a freshly shown page is 0, 0, which is why its first new control lands at
  // 5, 5.
  EXPECT_EQ(page->m_cascade_pos, QPoint(0, 0));
}
