// The button group: configured buttons, layout, clicks on a common or on
// separate addresses, and the marking by telegrams.
#include "controls/control_button_group.h"
#include "controls_test_support.h"
#include "visu/control_style.h"
#include "visu/qframe_eib_control_pushbutton.h"

namespace {

class PanelControlSceneGroup : public ControlTest {
 protected:
  _eib_control GroupRecord(std::initializer_list<const char*> texts,
                           std::initializer_list<double> values, int w = 100) {
    _eib_control c = Record(14, 0, 0, w, 40);
    c.Bg_Color_On = 0x00FF00;
    c.Bg_Color_Off = 0x0000FF;
    int i = 0;
    for (const char* t : texts) CopyText(c.Param_Str[i], sizeof(c.Param_Str[i]), t), ++i;
    i = 0;
    for (double v : values) c.Param_Float[i++] = v;
    SetUnit(c, 0, "mode", 5, 1, 1, 1);
    return c;
  }
  // Indices of the buttons that carry the on style.
  static std::vector<int> Marked(CQFrame_Eib_Control_SceneGroup* g) {
    std::vector<int> on;
    for (int i = 0; i < CQFrame_Eib_Control_SceneGroup::BUTTONS; ++i) {
      if (g->button_marked(i)) on.push_back(i);
    }
    return on;
  }
};

// The buttons take the on and off looks from the control's one sheet: the
// group draws exactly what it drew with the on or off sheet on each button,
// marked or not, pressed or not.
TEST_F(PanelControlSceneGroup, ButtonsDrawAsWithASheetOnEachButton) {
  _eib_control c = GroupRecord({"A", "B", "C", "D"}, {10, 20, 30, 40}, 200);
  c.Font_Color_On = 0xFFFF00;
  c.Font_Color_Off = 0x202020;
  auto* group = Make<CQFrame_Eib_Control_SceneGroup>(c);
  auto* own = Make<CQFrame_Eib_Control_SceneGroup>(c);
  // `own` as the group was: the off sheet on the control, the on or off
  // sheet on each button.
  const auto same = [&] {
    own->setStyleSheet(own->m_style_sheet_off);
    for (int i = 0; i < CQFrame_Eib_Control_SceneGroup::BUTTONS; ++i) {
      own->m_buttons[i]->setStyleSheet(own->button_marked(i) ? own->m_style_sheet_on
                                                             : own->m_style_sheet_off);
    }
    QApplication::processEvents();
    const QImage a = group->grab().toImage();
    return a.size() == QSize(200, 40) && a == own->grab().toImage();
  };
  EXPECT_TRUE(same()) << "none marked after configuration";
  for (auto* g : {group, own}) g->on_eib_telegram(Telegram(CMD_WRITE, 1, 1, 1, 5, 30));
  EXPECT_EQ(Marked(group), (std::vector<int>{2}));
  EXPECT_TRUE(same());
  for (auto* g : {group, own}) {
    g->m_buttons[2]->setDown(true);
    g->m_buttons[0]->setDown(true);
  }
  EXPECT_TRUE(same()) << "pressed";
  EXPECT_EQ(group->m_buttons[2]->styleSheet(), "") << "no button carries a sheet";
}

TEST_F(PanelControlSceneGroup, TheFirstEmptyCaptionEndsTheButtons) {
  auto* none = Make<CQFrame_Eib_Control_SceneGroup>(GroupRecord({}, {}));
  EXPECT_EQ(none->m_button_count, 0);
  EXPECT_FALSE(none->m_buttons[0]->isVisible());
  auto* two = Make<CQFrame_Eib_Control_SceneGroup>(GroupRecord({"A", "B", "", "D"}, {}));
  EXPECT_EQ(two->m_button_count, 2);
  EXPECT_TRUE(two->m_buttons[1]->isVisible());
  EXPECT_FALSE(two->m_buttons[3]->isVisible());
}

TEST_F(PanelControlSceneGroup, ButtonsTileTheControl) {
  auto* row = Make<CQFrame_Eib_Control_SceneGroup>(GroupRecord({"A", "B", "C"}, {}));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(row->m_buttons[i]->geometry(), QRect(33 * i, 0, 33, 40)) << i;
  _eib_control c = GroupRecord({"A", "B"}, {});
  c.Vertical = 1;
  auto* column = Make<CQFrame_Eib_Control_SceneGroup>(c);
  EXPECT_EQ(column->m_buttons[1]->geometry(), QRect(0, 20, 100, 20));
}

TEST_F(PanelControlSceneGroup, CommonAddressClickSendsAndMarks) {
  auto* group = Make<CQFrame_Eib_Control_SceneGroup>(GroupRecord({"A", "B", "C"}, {10, 20, 30}));
  EXPECT_TRUE(Marked(group).empty()) << "none on after configuration";
  QTest::mouseClick(group->m_buttons[1], Qt::LeftButton);
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 1, 1, 5, 20)}));
  EXPECT_EQ(Marked(group), (std::vector<int>{1}));
}

// A password on the group guards its buttons: a click asks for it and
// neither sends nor marks; within the grace period clicks work.
TEST_F(PanelControlSceneGroup, APasswordGuardsTheButtons) {
  _eib_control c = GroupRecord({"A", "B"}, {10, 20});
  CopyText(c.Password, sizeof(c.Password), "Pin");
  auto* group = Make<CQFrame_Eib_Control_SceneGroup>(c);
  m_prompt.push_text(QStringLiteral("falsch"));
  QTest::mouseClick(group->m_buttons[1], Qt::LeftButton);
  EXPECT_TRUE(m_sent.empty());
  EXPECT_TRUE(Marked(group).empty()) << "the marks stay";
  m_prompt.push_text(QStringLiteral("pin"));
  QTest::mouseClick(group->m_buttons[1], Qt::LeftButton);
  EXPECT_TRUE(m_sent.empty()) << "the click that takes the password does nothing more";
  QTest::mouseClick(group->m_buttons[1], Qt::LeftButton);
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 1, 1, 5, 20)}));
  EXPECT_EQ(Marked(group), (std::vector<int>{1}));
}

TEST_F(PanelControlSceneGroup, NothingIsWrittenToAnUnsetAddress) {
  _eib_control c = GroupRecord({"A"}, {10});
  c.EibUnit[0] = _eib_unit();
  auto* group = Make<CQFrame_Eib_Control_SceneGroup>(c);
  group->slot_button_clicked(0);
  EXPECT_TRUE(m_sent.empty());
  EXPECT_EQ(Marked(group), (std::vector<int>{0}));
}

TEST_F(PanelControlSceneGroup, SeparateAddressesClearTheOtherSlots) {
  _eib_control c = GroupRecord({"A", "B", "C", "D", "E", "F", "G", "H"}, {1, 2, 3, 4, 5, 6, 7, 8});
  c.Scale = 1;
  SetUnit(c, 1, "b", 1, 1, 1, 2);
  SetUnit(c, 2, "c", 1, 1, 1, 3);  // slots 3 and 4 have no address
  auto* group = Make<CQFrame_Eib_Control_SceneGroup>(c);
  group->slot_button_clicked(1);
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 1, 1, 5, 0), Sent(1, 1, 3, 1, 0),
                                            Sent(1, 1, 2, 1, 2)}));
  EXPECT_EQ(Marked(group), (std::vector<int>{1}));
  m_sent.clear();
  group->slot_button_clicked(7);
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 1, 1, 5, 0), Sent(1, 1, 2, 1, 0),
                                            Sent(1, 1, 3, 1, 0)}));
  EXPECT_TRUE(Marked(group).empty()) << "button 7 keeps its off style";
}

TEST_F(PanelControlSceneGroup, TelegramsMarkTheLastButtonWithTheirValue) {
  auto* group =
      Make<CQFrame_Eib_Control_SceneGroup>(GroupRecord({"A", "B", "C"}, {10, 20, 20, 30}));
  EXPECT_EQ(group->on_eib_telegram(Telegram(CMD_WRITE, 1, 1, 1, 5, 20)), 1);
  EXPECT_EQ(Marked(group), (std::vector<int>{2}));
  EXPECT_EQ(group->on_eib_telegram(Telegram(CMD_READ, 1, 1, 1, 5, 10)), 0);
  EXPECT_EQ(Marked(group), (std::vector<int>{2})) << "a read changes nothing";
  group->on_eib_telegram(Telegram(CMD_WRITE, 1, 1, 1, 5, 30));  // only hidden button 3 has it
  EXPECT_TRUE(Marked(group).empty());
}

// A group whose data point holds a value none of its buttons has shows no
// button selected: after configuration, and after a telegram with such a
// value (only a hidden button's or none at all), on the screen as well.
TEST_F(PanelControlSceneGroup, AValueNoButtonHasShowsNoneSelected) {
  auto* group = Make<CQFrame_Eib_Control_SceneGroup>(
      GroupRecord({"Komfort", "Nacht", "Frost"}, {1, 2, 3, 0}, 300));
  const QColor on = RecordColor(0x00FF00);
  const auto drawn_on = [&] {
    QApplication::processEvents();
    return CountNear(group->grab().toImage(), on, 12);
  };
  EXPECT_TRUE(Marked(group).empty()) << "after configuration";
  EXPECT_EQ(drawn_on(), 0) << "after configuration";
  const struct {
    double value;
    std::vector<int> marked;
  } steps[] = {{2, {1}}, {0, {}}, {3, {2}}, {7, {}}, {1, {0}}};
  for (const auto& step : steps) {
    group->on_eib_telegram(Telegram(CMD_WRITE, 1, 1, 1, 5, step.value));
    EXPECT_EQ(Marked(group), step.marked) << step.value;
    if (step.marked.empty()) {
      EXPECT_EQ(drawn_on(), 0) << step.value;
    } else {
      EXPECT_GT(drawn_on(), 0) << step.value;
    }
  }
}

// On a page not shown yet the group builds its buttons when the page is
// first shown; they show the mark the telegrams left meanwhile in the
// record's colours, as on a group that was shown all along.
TEST_F(PanelControlSceneGroup, AGroupOnAHiddenPageShowsItsMarkWhenFirstShown) {
  for (const int scale : {0, 1}) {
    SCOPED_TRACE(scale);
    _eib_control c = GroupRecord({"A", "B", "C"}, {10, 20, 1, 30}, 300);
    c.Scale = scale;
    SetUnit(c, 2, "c", 1, 1, 1, 3);
    ExpectHiddenControlShowsWhatItMissed(c, [](CQFrame_Eib_Control* control) {
      control->on_eib_telegram(Telegram(CMD_WRITE, 1, 1, 1, 5, 20));
      control->on_eib_telegram(Telegram(CMD_WRITE, 1, 1, 3, 1, 1));
    });
  }
}

TEST_F(PanelControlSceneGroup, SeparateAddressTelegramUnmarksOnlyItsButton) {
  _eib_control c = GroupRecord({"A", "B", "C"}, {1, 1, 1});
  c.Scale = 1;
  SetUnit(c, 2, "c", 1, 1, 1, 3);
  auto* group = Make<CQFrame_Eib_Control_SceneGroup>(c);
  group->on_eib_telegram(Telegram(CMD_WRITE, 1, 1, 3, 1, 1));
  EXPECT_EQ(Marked(group), (std::vector<int>{2}));
  group->slot_button_clicked(0);
  group->on_eib_telegram(Telegram(CMD_WRITE, 1, 1, 3, 1, 0));
  EXPECT_EQ(Marked(group), (std::vector<int>{0}));
}

TEST_F(PanelControlSceneGroup, EditModeShowsTheFirstButtonPressedAndSendsNothing) {
  g_config.EditMode = 1;
  auto* group = Make<CQFrame_Eib_Control_SceneGroup>(GroupRecord({"A", "B"}, {1, 2}));
  EXPECT_FALSE(group->m_buttons[1]->isEnabled());
  EXPECT_TRUE(group->m_buttons[0]->isDown());
  group->update_style_sheet();
  EXPECT_EQ(Marked(group), (std::vector<int>{0}));
  EXPECT_EQ(group->remote_click(group->m_id), 0);
}

}  // namespace
