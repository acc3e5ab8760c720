// The program's table of control classes as the page widgets use it: derived
// from the control type rows, a class for every row's type and one more row
// all a new type needs.
#include <iterator>
#include <memory>
#include <typeinfo>
#include <vector>

#include "controls/control_alarm.h"
#include "controls/control_android.h"
#include "controls/control_button.h"
#include "controls/control_button_code.h"
#include "controls/control_button_dimm.h"
#include "controls/control_button_group.h"
#include "controls/control_button_rmo.h"
#include "controls/control_calendar.h"
#include "controls/control_cam.h"
#include "controls/control_classes.h"
#include "controls/control_code_switch.h"
#include "controls/control_dial.h"
#include "controls/control_eiblog.h"
#include "controls/control_errmsg.h"
#include "controls/control_fuellst.h"
#include "controls/control_ie.h"
#include "controls/control_label.h"
#include "controls/control_lcd.h"
#include "controls/control_log.h"
#include "controls/control_menu.h"
#include "controls/control_mischer_fernv.h"
#include "controls/control_music_player.h"
#include "controls/control_note.h"
#include "controls/control_progress.h"
#include "controls/control_raumr_fernv.h"
#include "controls/control_rgb_fernv.h"
#include "controls/control_rollo.h"
#include "controls/control_shape.h"
#include "controls/control_slider.h"
#include "controls/control_slideshow.h"
#include "controls/control_spinbox.h"
#include "controls/control_timer.h"
#include "controls/control_timer_fernv.h"
#include "eib_control_table.h"
#include "panel/visu/page_test_support.h"
#include "test_support/control_dummy_type.h"
#include "visu/qneedle_indicator.h"

// The class a new type brings.
class CQFrame_Eib_Control_DUMMY : public CQFrame_Eib_Control {
 public:
  explicit CQFrame_Eib_Control_DUMMY(QWidget* parent) : CQFrame_Eib_Control(parent) {}
};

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

namespace {

struct RowClass {
  int typ;
  const std::type_info* cls;
};
#define CONTROL_ROW_CLASS(name, number, cls, ...) {number, &typeid(cls)},
const RowClass kRowClasses[] = {CONTROL_TYPES(CONTROL_ROW_CLASS)};

}  // namespace

// A page file with a control of every type of the shared table: each comes
// back as the class its row names and with its type.
TEST_F(PanelControlTable, EveryRowsTypeGetsTheClassOfItsRow) {
  size_t count = 0;
  const ControlTypeEntry* entries = control_type_entries(count);
  ASSERT_EQ(count, std::size(kRowClasses));
  std::vector<_eib_control> records;
  for (size_t i = 0; i < count; ++i) {
    EXPECT_TRUE(ControlTypeHasClass(entries[i].typ)) << entries[i].name;
    records.push_back(Record(entries[i].typ));
  }
  WritePage(0, records);
  CQFrame_Eib_Control_Container* page = MakePage(0);
  ASSERT_EQ(page->m_controls.size(), count);
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(entries[i].name);
    const CQFrame_Eib_Control& control = *page->m_controls[i];
    ASSERT_EQ(kRowClasses[i].typ, entries[i].typ);
    EXPECT_EQ(typeid(control), *kRowClasses[i].cls);
    EXPECT_EQ(control.m_eib_control.Typ, entries[i].typ);
  }
}

TEST_F(PanelControlTable, OneRowAddsAControlType) {
  size_t count = 0;
  const ControlClassEntry* table = control_classes(count);
  std::vector<ControlClassEntry> rows(table, table + count);
  const ControlClassEntry added[] = {CONTROL_DUMMY_TYPE_ROW(CONTROL_CLASS_OF_ROW)};
  rows.insert(rows.end(), std::begin(added), std::end(added));

  std::unique_ptr<CQFrame_Eib_Control> dummy(
      new_control(rows.data(), rows.size(), CONTROL_TYP_DUMMY, &m_canvas));
  ASSERT_NE(dummy, nullptr);
  EXPECT_EQ(typeid(*dummy), typeid(CQFrame_Eib_Control_DUMMY));
  EXPECT_EQ(dummy->parentWidget(), &m_canvas);
  // Without its row the type is a label.
  EXPECT_FALSE(ControlTypeHasClass(CONTROL_TYP_DUMMY));
  std::unique_ptr<CQFrame_Eib_Control> label(CreateControlOfType(CONTROL_TYP_DUMMY, &m_canvas));
  EXPECT_EQ(typeid(*label), typeid(CQFrame_Eib_Control_Label));
  // The table's types keep their classes.
  for (size_t i = 0; i < count; ++i) {
    std::unique_ptr<CQFrame_Eib_Control> a(
        new_control(rows.data(), rows.size(), table[i].typ, &m_canvas));
    std::unique_ptr<CQFrame_Eib_Control> b(CreateControlOfType(table[i].typ, &m_canvas));
    EXPECT_EQ(typeid(*a), typeid(*b)) << table[i].typ;
  }
}
