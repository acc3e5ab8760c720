// The program's table of control classes as the page widgets use it.
#include <memory>
#include <typeinfo>

#include "controls/control_classes.h"
#include "controls/control_dial.h"
#include "visu/qneedle_indicator.h"
#include "panel/visu/page_test_support.h"

class PanelControlTable : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    SetControlFactory(&PanelControlClasses());
  }
  void TearDown() override {
    SetControlFactory(nullptr);
    PageTest::TearDown();
  }
};

TEST_F(PanelControlTable, UnknownAndReservedTypesGiveTheLabelClass) {
  EXPECT_TRUE(ControlTypeHasClass(0));
  for (int typ : {20, 40, 255}) {
    std::unique_ptr<CQFrame_Eib_Control> control(CreateControlOfType(typ, &m_canvas));
    std::unique_ptr<CQFrame_Eib_Control> label(CreateControlOfType(0, &m_canvas));
    EXPECT_EQ(typeid(*control), typeid(*label)) << typ;
  }
  WritePage(0, {Record(20), Record(40)});
  CQFrame_Eib_Control_Container* page = MakePage(0);
  ASSERT_EQ(page->m_controls.size(), 2u);
  EXPECT_EQ(page->m_controls[1]->m_eib_control.Typ, 40);
}

// A page file (they also come from the daemon) whose dial asks for 100000000
// decimals: the page draws the dial at once with the most decimals a record
// keeps, and the camera's refresh interval stays a number of milliseconds.
TEST_F(PanelControlTable, PageFileNumbersOutOfRangeDrawAtOnce) {
  _eib_control dial = Named(6, "Druck", 10, 10, 200, 200);
  dial.MinValue = 0;
  dial.MaxValue = 100;
  dial.Decimals = 100000000;
  _eib_control cam = Named(26, "Kamera", 300, 10, 320, 240);
  cam.Param_Float[0] = 1e12;
  WritePage(0, {dial, cam});

  CQFrame_Eib_Control_Container* page = MakePage(0, true);
  ASSERT_EQ(page->m_controls.size(), 2u);
  auto* shown = dynamic_cast<CQFrame_Eib_Control_Dial*>(page->m_controls[0]);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->m_eib_control.Decimals, CONTROL_MAX_DECIMALS);
  EXPECT_EQ(shown->m_gauge->numberText(1), QString("10.00000000"));
  EXPECT_FALSE(page->grab().isNull());
  EXPECT_EQ(page->m_controls[1]->m_eib_control.Param_Float[0], CONTROL_MAX_PARAM);
}
