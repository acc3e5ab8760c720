// Values that reach a control while its page is hidden are drawn when the
// page is shown again, as if the page had been shown all along.
#include <QImage>

#include "clock.h"

#include "controls_test_support.h"
#include "visu/control_factory.h"

namespace {

class ControlHiddenPageValues : public ControlTest {
 protected:
  // The time a chart writes beside its value is the same for both.
  void SetUp() override {
    ControlTest::SetUp();
    m_clock.set_weekday_time(1, 7, 0, 30);
    SetClock(&m_clock);
  }
  void TearDown() override {
    SetClock(nullptr);
    ControlTest::TearDown();
  }
  CQFrame_Eib_Control* Build(QWidget* page, const _eib_control& record) {
    CQFrame_Eib_Control* control = CreateControlOfType(record.Typ, page);
    control->set_eib_control(record);
    control->show();
    return control;
  }

  CManualClock m_clock;
};

TEST_F(ControlHiddenPageValues, ValuesReceivedWhileHiddenAreDrawnWhenShown) {
  const int types[] = {0, 2, 3, 4, 5, 6, 7, 10, 14, 15, 16, 19, 21, 22, 23, 24, 25, 29};
  for (int typ : types) {
    for (uint8_t eis : {uint8_t(1), uint8_t(5), uint8_t(6)}) {
      _eib_control c = Record(typ, 10, 10, 300, 120);
      SetUnit(c, 0, "Wert", eis, 1, 2, 3);
      CopyText(c.Caption, sizeof(c.Caption), "Aus");
      CopyText(c.Caption_On, sizeof(c.Caption_On), "An");
      CopyText(c.Caption_Mask, sizeof(c.Caption_Mask), "%.1f");
      c.MaxValue = 100;
      QWidget shown, hidden;  // two pages
      shown.setGeometry(0, 0, 400, 200);
      hidden.setGeometry(0, 0, 400, 200);
      // Both built on a hidden page, as every page is at the start.
      CQFrame_Eib_Control* a = Build(&shown, c);
      CQFrame_Eib_Control* b = Build(&hidden, c);
      shown.show();
      QApplication::processEvents();
      const double value = eis == 1 ? 1 : 42;
      a->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, eis, value));
      b->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, eis, value));
      hidden.show();
      QApplication::processEvents();
      EXPECT_TRUE(a->grab().toImage() == b->grab().toImage())
          << "type " << typ << " eis " << int(eis);
    }
  }
}

}  // namespace
