// The program's table of control classes as the page widgets use it.
#include <memory>
#include <typeinfo>

#include "controls/control_classes.h"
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
