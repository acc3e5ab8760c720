// The program's table of control classes as the page widgets use it: derived
// from the control type rows, a class for every row's type and one more row
// all a new type needs.
#include <QTime>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <iterator>
#include <memory>
#include <typeinfo>
#include <vector>

#include "clock.h"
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

  // One control of every type of the shared table, side by side, each
  // showing data point 1/2/3 with one decimal.
  static std::vector<_eib_control> EveryType() {
    size_t count = 0;
    const ControlTypeEntry* entries = control_type_entries(count);
    std::vector<_eib_control> records;
    for (size_t i = 0; i < count; ++i) {
      const int x = static_cast<int>(i % 6) * 170;
      const int y = static_cast<int>(i / 6) * 130;
      _eib_control c = Named(entries[i].typ, entries[i].name, x, y, 160, 120);
      SetUnit(c, 0, "temp", 5, 1, 2, 3);
      CopyText(c.Caption, sizeof(c.Caption), "T ");
      CopyText(c.Caption_Mask, sizeof(c.Caption_Mask), "%.1f");
      c.MinValue = 0;
      c.MaxValue = 40;
      records.push_back(c);
    }
    return records;
  }

  // Records resolve their data points from the (empty) table; bound here.
  static void Bind(CQFrame_Eib_Control_Container* page, const std::vector<_eib_control>& records) {
    ASSERT_EQ(page->m_controls.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) page->m_controls[i]->set_eib_control(records[i]);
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

// Controls of a page that is not shown: the panel builds every page at its
// start and shows one. A control built on a hidden page builds its look
// (sheets, the toolkit's polish of it and its child widgets, a web page's
// view, a calendar's days) when its page is first shown, and then draws
// exactly what the same control draws when it was built on a shown page,
// values that reached it while hidden included.
TEST_F(PanelControlTable, ControlsBuiltHiddenDrawAsControlsBuiltShown) {
  // The clocks of both pages read one time that stands still: a clock
  // shown earlier ticks in a phase of its own and may still show the second
  // before.
  CManualClock clock;
  clock.set_local(2026, 3, 14, 9, 26, 53);
  SetClock(&clock);
  const std::shared_ptr<void> restore(nullptr, [](void*) { SetClock(nullptr); });
  const std::vector<_eib_control> records = EveryType();
  // Page 0 builds its controls when it is shown (quick start): the look at
  // once. Page 1 is built hidden, as the panel builds its pages.
  WritePage(0, records, {{"QuickStart", "1"}});
  WritePage(1, records);
  CQFrame_Eib_Control_Container* shown = MakePage(0, true);
  Bind(shown, records);
  CQFrame_Eib_Control_Container* hidden = MakePage(1);
  Bind(hidden, records);
  ASSERT_FALSE(hidden->isVisible());

  // Nothing of the look is built while the page is hidden.
  for (CQFrame_Eib_Control* control : hidden->m_controls) {
    EXPECT_TRUE(control->style_waiting()) << control->m_eib_control.Name;
  }
  for (CQFrame_Eib_Control* control : shown->m_controls) EXPECT_FALSE(control->style_waiting());
  auto* hidden_ie = hidden->findChild<CQFrame_Eib_Control_IE*>();
  ASSERT_NE(hidden_ie, nullptr);
  EXPECT_EQ(hidden_ie->m_view_area, nullptr);
  auto* hidden_calendar = hidden->findChild<CQFrame_Eib_Control_CALENDER*>();
  ASSERT_NE(hidden_calendar, nullptr);
  EXPECT_EQ(hidden_calendar->m_days[0][0], nullptr) << "the days are built with the look";
  // Windows the user opens are built when first opened, on either page.
  for (CQFrame_Eib_Control_Container* page : {shown, hidden}) {
    auto* log = page->findChild<CQFrame_Eib_Control_EIBLOG*>();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->m_dlg, nullptr);
    auto* cam = page->findChild<CQFrame_Eib_Control_CAM*>();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->m_snapshot, nullptr);
  }

  // A value reaches both pages while page 1 is hidden.
  const _eib_telegram value = Telegram(CMD_WRITE, 1, 2, 3, 5, 21.5);
  // Within one second on both pages: the telegram list shows the time of
  // arrival (a second telegram of the same value renews it).
  for (int attempt = 0; attempt < 5; ++attempt) {
    const QTime before = QTime::currentTime();
    shown->on_eib_telegram(value);
    hidden->on_eib_telegram(value);
    if (QTime::currentTime().second() == before.second()) break;
  }
  auto* hidden_dial = hidden->findChild<CQFrame_Eib_Control_Dial*>();
  ASSERT_NE(hidden_dial, nullptr);
  EXPECT_FLOAT_EQ(hidden_dial->m_gauge->shownValue(), 21.5f);

  hidden->show();
  QApplication::processEvents();
  EXPECT_NE(hidden_ie->m_view_area, nullptr);
  EXPECT_NE(hidden_calendar->m_days[0][0], nullptr);
  for (size_t i = 0; i < records.size(); ++i) {
    CQFrame_Eib_Control* a = shown->m_controls[i];
    CQFrame_Eib_Control* b = hidden->m_controls[i];
    SCOPED_TRACE(a->m_eib_control.Name);
    EXPECT_FALSE(b->style_waiting());
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->styleSheet(), a->styleSheet());
    EXPECT_EQ(b->caption_off(), a->caption_off());
    // Grabbed again when a second passed between the two grabs (the
    // clocks draw the time).
    int differ = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
      const QTime before = QTime::currentTime();
      const QImage image_a = a->grab().toImage();
      const QImage image_b = b->grab().toImage();
      ASSERT_EQ(image_a.size(), image_b.size());
      differ = 0;
      for (int y = 0; y < image_a.height(); ++y) {
        for (int x = 0; x < image_a.width(); ++x) {
          if (image_a.pixel(x, y) != image_b.pixel(x, y)) ++differ;
        }
      }
      if (differ == 0 || QTime::currentTime().second() == before.second()) break;
    }
    EXPECT_EQ(differ, 0);
  }
  auto* label = hidden->m_controls[0];
  EXPECT_EQ(label->caption_off(), QStringLiteral("T 21.5"));
}

// A record applied again while the page is hidden (a page file that comes
// again) keeps the look waiting; a control the page shows at once is built
// as before.
TEST_F(PanelControlTable, ARecordAppliedAgainWhileHiddenStillWaits) {
  const std::vector<_eib_control> records = EveryType();
  WritePage(1, records);
  CQFrame_Eib_Control_Container* page = MakePage(1);
  Bind(page, records);
  auto* calendar = page->findChild<CQFrame_Eib_Control_CALENDER*>();
  ASSERT_NE(calendar, nullptr);
  EXPECT_TRUE(calendar->style_waiting());
  EXPECT_FALSE(calendar->look_built()) << "the month row waits with the look";
  page->show();
  EXPECT_FALSE(calendar->style_waiting());
  // The month row is built: the month's name and its year.
  EXPECT_EQ(calendar->m_month_label->text().section(' ', 1),
            QString::number(calendar->m_date.year()));
  page->hide_page();
  calendar->set_eib_control(calendar->m_eib_control);
  EXPECT_TRUE(calendar->style_waiting());
  page->show();
  EXPECT_FALSE(calendar->style_waiting());
}
