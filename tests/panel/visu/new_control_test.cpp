// New controls: names, sizes, defaults by type, cascade placement and the
// phone-app page number.
#include <QRegularExpression>
#include <iterator>
#include <vector>

#include "clock.h"
#include "page_test_support.h"
#include "panel/test_translator.h"
#include "visu/new_control_defaults.h"

// Checks what an edit-mode page does when a new control is added, from the editor's signal or the
// page's slot down to the record, name and geometry that result. Two helpers are also tested
// without a page: FillNewControlRecord, which fills a record by type, and PlaceNewControl, which
// picks the position and moves the cascade point passed to it. The page tests then show both at
// work together with naming, selection and phone-app numbering. Pages are written to storage first
// and loaded by MakePage, so records must exist before the page does.
class VisuPageNewControl : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    EnableEditMode();
  }
};

// The name is built from the type, the page number and the control count plus one: four controls
// on page 2 give Button_2_5. The existing ones sit at 300, 300, clear of the cascade's first
// place, so the button lands at 5, 5. Its m_number is the zero-based list index, hence 4.
TEST_F(VisuPageNewControl, ButtonOnPageTwoWithFourControls) {
  WritePage(2, {Named(0, "a", 300, 300), Named(0, "b", 300, 300), Named(0, "c", 300, 300),
                Named(0, "d", 300, 300)});
  CQFrame_Eib_Control_Container* page = MakePage(2, true);
  emit m_editor.hub.signal_add_control(1);
  ASSERT_EQ(page->m_controls.size(), 5u);
  CQFrame_Eib_Control* button = page->m_controls.back();
  const _eib_control& c = button->m_eib_control;
  EXPECT_STREQ(c.Name, "Button_2_5");
  EXPECT_EQ(button->geometry(), QRect(5, 5, 175, 37));
  EXPECT_STREQ(c.Caption_On, "Ein");
  EXPECT_STREQ(c.Caption, "Aus");
  EXPECT_EQ(c.Toggle, 1);
  EXPECT_EQ(c.FrameWidth, 2);
  EXPECT_EQ(c.StandValue, 1.0);
  EXPECT_EQ(c.Page, 2);
  EXPECT_EQ(m_editor.current, button);
  EXPECT_TRUE(button->m_selected);
  EXPECT_EQ(button->m_number, 4);
}

// An English panel's new controls start with English captions and texts.
TEST_F(VisuPageNewControl, DefaultTextsAreInThePanelsLanguage) {
  // The translator puts "EN " before every text it is asked for, so the prefix in a record proves
  // that the text was looked up, and its absence that it was not.
  const TestTranslator english([](const QString& text) { return QStringLiteral("EN ") + text; });
  const struct Case {
    int typ;
    const char* on;
    const char* off;
    const char* param_str0;
  } cases[] = {
      {0, "EN Ein", "EN Aus", ""},
      {1, "EN Ein", "EN Aus", ""},
      {5, "EN Rechte Maustaste\n=Option", "EN Rechte Maustaste\n=Option", ""},
      {14, "EN SzeneGroup", "EN SzeneGroup", "EN Wert 1"},
      {28, "EN Seitenname", "EN Seitenname", ""},
      {30, "EN Seitenwechsel", "EN Seitenwechsel", ""},
      {11, "TIMER", "TIMER", ""},  // the same in every language: not looked up
  };
  for (const Case& c : cases) {
    _eib_control record;
    FillNewControlRecord(record, c.typ, 0, 0, QTime(1, 2, 3), 0);
    EXPECT_STREQ(record.Caption_On, c.on) << c.typ;
    EXPECT_STREQ(record.Caption, c.off) << c.typ;
    EXPECT_STREQ(record.Param_Str[0], c.param_str0) << c.typ;
  }
}

// A series of new controls of several sizes, then one after a click on a
// control: each lands on the page and covers none of the others, the first
// at the cascade's start and the one after the click next to that control.
TEST_F(VisuPageNewControl, NewControlsCoverNoneAndFollowTheLastClick) {
  CQFrame_Eib_Control_Container* page = MakePage(0, true);
  const int types[] = {0, 1, 3, 0, 6, 2, 1, 7, 0, 4, 29, 1, 0, 0, 1, 2};
  for (int typ : types) page->slot_new_control(typ);
  ASSERT_EQ(page->m_controls.size(), std::size(types));
  EXPECT_EQ(page->m_controls[0]->pos(), QPoint(5, 5));
  // Compares each control with the earlier ones only, which covers every pair once, and also
  // requires the whole rectangle to lie inside the page.
  auto covers_none = [page] {
    for (size_t i = 0; i < page->m_controls.size(); ++i) {
      const QRect placed = page->m_controls[i]->geometry();
      EXPECT_TRUE(page->rect().contains(placed)) << i;
      for (size_t j = 0; j < i; ++j) {
        EXPECT_FALSE(placed.intersects(page->m_controls[j]->geometry())) << i << " on " << j;
      }
    }
  };
  covers_none();

  CQFrame_Eib_Control* clicked = page->m_controls[3];
  // The move has to come before the signal, because selecting a control takes its current position
  // as the new cascade point. The next cascade place, 605, 305, would lie on the clicked label, so
  // the new one goes below it.
  clicked->move_control(600, 300);
  emit clicked->signal_selected(clicked);
  page->slot_new_control(0);
  covers_none();
  // Straight below the clicked label, 5 pixels apart.
  EXPECT_EQ(page->m_controls.back()->pos(), QPoint(600, 300 + clicked->height() + 5));
}

// Where the cascade would put a control on another one, it takes the free
// place nearest to the cascade's control; a full page keeps the cascade.
TEST_F(VisuPageNewControl, PlacementAvoidsTakenPlaces) {
  struct Case {
    const char* what;
    QPoint cascade;
    std::vector<QRect> taken;
    QPoint expected;
    // The cascade point is passed in and changed by the call. It must end at the place actually
    // used, so that the next control continues from there.
    QPoint cascade_after;
  } cases[] = {
      {"free cascade place", {100, 100}, {{0, 0, 50, 50}}, {105, 105}, {105, 105}},
      {"below the clicked one", {100, 100}, {{100, 100, 176, 29}}, {100, 134}, {100, 134}},
      {"above, when below is taken",
       {100, 100},
       {{100, 100, 176, 29}, {0, 140, 1024, 460}},
       {100, 66},
       {100, 66}},
      {"beside, when above and below are taken",
       {100, 100},
       {{100, 100, 176, 29}, {0, 140, 1024, 460}, {0, 0, 1024, 90}},
       {281, 100},
       {281, 100}},
      {"a full page keeps the cascade", {100, 100}, {{0, 0, 1024, 600}}, {105, 105}, {105, 105}},
  };
  for (const Case& c : cases) {
    QPoint cascade = c.cascade;
    // The cascade's own place is the old point plus 5 each way, 105, 105. If that is taken, the
    // candidates keep 5 pixels from the 176 x 29 control at 100, 100: below at 100 + 29 + 5 = 134,
    // above at 100 - 29 - 5 = 66, beside at 100 + 176 + 5 = 281.
    EXPECT_EQ(PlaceNewControl(cascade, QSize(1024, 600), QSize(176, 29), c.taken), c.expected)
        << c.what;
    EXPECT_EQ(cascade, c.cascade_after) << c.what;
  }
}

// With nothing taken, only the edge rule decides. On a 1024 x 600 page a place is refused once its
// right end reaches 1022 or its lower end 598, and placement restarts at 5, 5. In the third case
// 1019 + 2 = 1021 still fits, yet the cascade point goes back to the start for the next control.
TEST_F(VisuPageNewControl, PlacementWrapsAtThePageEdge) {
  struct Case {
    QPoint cascade;
    QSize size;
    QPoint expected;
    QPoint cascade_after;
  } cases[] = {
      {{700, 0}, {350, 250}, {5, 5}, {5, 5}},  // 705 + 350 >= 1022
      {{700, 0}, {176, 29}, {705, 5}, {705, 5}},
      {{1014, 0}, {2, 2}, {1019, 5}, {5, 5}},  // keeps x, cascade restarts
      {{0, 400}, {176, 200}, {5, 5}, {5, 5}},  // 405 + 200 >= 598
  };
  for (const Case& c : cases) {
    QPoint cascade = c.cascade;
    EXPECT_EQ(PlaceNewControl(cascade, QSize(1024, 600), c.size, {}), c.expected);
    EXPECT_EQ(cascade, c.cascade_after);
  }
}

TEST_F(VisuPageNewControl, DefaultsByType) {
  _eib_control c;
  // One record is refilled for type after type, so each call must overwrite whatever the previous
  // type left in the fields checked.
  FillNewControlRecord(c, 21, 0, 0, QTime(1, 2, 3, 4), 0);
  EXPECT_EQ(c.UseIt, 1);
  EXPECT_STREQ(c.Font_Name, "SansSerif");
  EXPECT_EQ(c.Font_Size, 10);
  EXPECT_EQ(c.MaxValue, 100.0);
  EXPECT_EQ(c.TextAlignV, 1);
  EXPECT_EQ(c.Bg_Color_On, RecordRgb(255, 0, 0));
  EXPECT_EQ(c.Bg_Color_Off, RecordRgb(0, 255, 0));
  EXPECT_EQ(c.Font_Color_On, 0u);
  EXPECT_EQ(c.Param_Float[1], 1.0);

  FillNewControlRecord(c, 3, 0, 0, QTime(), 0);
  EXPECT_STREQ(c.Caption, "Wert:");
  EXPECT_EQ(c.Bg_Color_On, RecordRgb(230, 210, 55));
  EXPECT_EQ(c.Bg_Color_Off, RecordRgb(72, 72, 72));
  EXPECT_EQ(c.Param_Float[4], 40.0);

  FillNewControlRecord(c, 5, 0, 0, QTime(), 0);
  EXPECT_STREQ(c.Caption_On, "Rechte Maustaste\n=Option");

  // The last argument is a colour that type 28 takes as its Bg_Color_Off; the other calls pass 0.
  FillNewControlRecord(c, 28, 0, 0, QTime(), RecordRgb(30, 30, 30));
  EXPECT_EQ(c.Bg_Color_Off, RecordRgb(30, 30, 30));
  EXPECT_STREQ(c.Caption, "Seitenname");

  FillNewControlRecord(c, 27, 0, 0, QTime(), 0);
  EXPECT_STREQ(c.Caption_Mask, " %d");
  EXPECT_EQ(c.Font_Color_Off, RecordRgb(160, 160, 164));

  // Types without defaults still get their Typ stored, but the name is empty and the width 0, even
  // though the record was just filled for type 27.
  for (int typ : {20, 34, 200}) {
    FillNewControlRecord(c, typ, 0, 0, QTime(), 0);
    EXPECT_STREQ(c.Name, "");
    EXPECT_EQ(c.w, 0);
    EXPECT_EQ(c.Typ, typ);
  }
}

TEST_F(VisuPageNewControl, TimeSuffixFromTheClock) {
  // Types 5 and 26 append the time as hours, minutes, seconds and milliseconds without separators:
  // 7:08:09 and 42 ms become 070809042. The clock is local to the test, so it is uninstalled
  // before the function ends.
  CManualClock clock;
  clock.set_local(2024, 5, 6, 7, 8, 9);
  clock.advance_ms(42);
  SetClock(&clock);
  CQFrame_Eib_Control_Container* page = MakePage(0, true);
  page->slot_new_control(5);
  page->slot_new_control(26);
  SetClock(nullptr);
  EXPECT_EQ(NameOf(page->m_controls[0]), QStringLiteral("SlideShow_0_1_070809042"));
  EXPECT_EQ(NameOf(page->m_controls[1]), QStringLiteral("CamPic_0_2_070809042"));
}

TEST_F(VisuPageNewControl, NamesNeverRepeat) {
  WritePage(0, {Named(1, "Button_0_2", 300, 300)});
  CQFrame_Eib_Control_Container* page = MakePage(0, true);
  // One control on the page makes 2 the first number tried; as that name exists, the number goes
  // up until the name is free.
  page->slot_new_control(1);  // would be Button_0_2
  EXPECT_EQ(NameOf(page->m_controls.back()), QStringLiteral("Button_0_3"));
}

TEST_F(VisuPageNewControl, PhoneAppPageNumbers) {
  CQFrame_Eib_Control_Container* page = MakePage(0, true);
  page->slot_new_control(28);  // no phone-app control anywhere yet
  EXPECT_EQ(page->m_controls.back()->m_eib_control.AndroidPage, 1);

  // The next number is the highest in use plus one, counted over all pages, hidden ones included.
  // With 1 on page 0 and 3 on page 1 the result is 4; the gap at 2 is not filled.
  _eib_control three = Named(28, "p3", 300, 300);
  three.AndroidPage = 3;
  WritePage(1, {three});
  MakePage(1)->hide_page();
  page->slot_new_control(28);  // pages 1 and 3 in use
  EXPECT_EQ(page->m_controls.back()->m_eib_control.AndroidPage, 4);
}

TEST_F(VisuPageNewControl, TypeWithoutDefaultsIsATinyLabel) {
  CQFrame_Eib_Control_Container* page = MakePage(0, true);
  page->slot_new_control(20);
  ASSERT_EQ(page->m_controls.size(), 1u);
  // The record for this type has width 0, but the control on the page still measures 2 x 2.
  EXPECT_EQ(page->m_controls[0]->size(), QSize(2, 2));

  // Hidden pages and run mode add nothing.
  page->hide_page();
  page->slot_new_control(1);
  EXPECT_EQ(page->m_controls.size(), 1u);
}

// A new label has no mask, so no value follows its caption: it reads its
// state ("Ein", "Aus") and leaves no "Wert:" hanging; a mask the installer
// sets appends the value.
TEST_F(VisuPageNewControl, ANewLabelReadsItsStateAndAMaskAppendsTheValue) {
  CQFrame_Eib_Control_Container* page = MakePage(0, true);
  page->slot_new_control(CONTROL_TYP_LABEL);
  ASSERT_EQ(page->m_controls.size(), 1u);
  CQFrame_Eib_Control* label = page->m_controls.back();
  _eib_control record = label->m_eib_control;
  SetUnit(record, 0, "Licht", EIS_SWITCH, 1, 2, 3);
  // The value goes into a copy of the record, and set_eib_control then rebuilds both captions from
  // it. Without a mask the value 1 appears in neither.
  record.EibUnit[0].set_value(1);
  label->set_eib_control(record);
  EXPECT_EQ(label->m_caption_on, QStringLiteral("Ein"));
  EXPECT_EQ(label->m_caption_off, QStringLiteral("Aus"));
  // The formatted mask is appended to the on and the off caption alike; its leading space is what
  // separates "Ein" from "1".
  CopyText(record.Caption_Mask, sizeof(record.Caption_Mask), " %d");
  label->set_eib_control(record);
  EXPECT_EQ(label->m_caption_on, QStringLiteral("Ein 1"));
  EXPECT_EQ(label->m_caption_off, QStringLiteral("Aus 1"));
}
