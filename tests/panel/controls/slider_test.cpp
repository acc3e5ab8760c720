// The slider: layout, range and step, sending with factor, offset and
// mirroring, delayed feedback through the inverse mapping, the step
// buttons with auto-repeat, and the option dialog.
#include <QCheckBox>
#include <QSlider>
#include <climits>
#include <limits>

#include "controls/control_slider.h"
#include "controls_test_support.h"

namespace {

// Drives a real slider widget without a clock: time passes only through direct calls of on_timer,
// and what the control sends is read back from m_sent. A test changes a copy of the record first
// and builds the control last, because range, layout and corrections are worked out from the
// record when the control takes it over.
class PanelControlSlider : public ControlTest {
 protected:
  // The base case: range 0 to 100 in steps of 1 and one data point at 1/2/3. Without Factor and
  // Offset a position and its sent value are the same number, so a test can compare them directly.
  _eib_control SliderRecord(int w = 400, int h = 100) {
    _eib_control c = Record(3, 0, 0, w, h);
    c.MinValue = 0;
    c.MaxValue = 100;
    c.Step = 1;
    SetUnit(c, 0, "level", 9, 1, 2, 3);  // 4-byte float: values arrive exactly
    return c;
  }
  CQFrame_Eib_Control_Slider* Slider(const _eib_control& c) {
    return Make<CQFrame_Eib_Control_Slider>(c);
  }
  static void Ticks(CQFrame_Eib_Control_Slider* s, int n) {
    for (int i = 0; i < n; ++i) s->on_timer();
  }
  // The button stays held until Release is called, so ticks in between count as holding. The
  // rectangle comes from the control itself, which keeps the tests independent of the layout
  // numbers.
  static void Press(CQFrame_Eib_Control_Slider* s, const QRect& r, Qt::MouseButton b) {
    QTest::mousePress(s, b, Qt::NoModifier, r.center());
  }
  static void Release(CQFrame_Eib_Control_Slider* s, const QRect& r, Qt::MouseButton b) {
    QTest::mouseRelease(s, b, Qt::NoModifier, r.center());
  }
};

TEST_F(PanelControlSlider, LayoutFollowsOrientationButtonsAndText) {
  struct Case {
    int w, h, vertical;
    double hide, text, text_width;
    QRect minus, slider, plus, text_area;
  };
  // The step buttons are squares of the short side. In the first row the handle area runs from 101
  // to 299, one pixel after the minus button and right up to plus at 300. A text width of 0 counts
  // as 40 percent, 160 of 400 pixels; 25 percent gives 100. The upright control has no text area
  // although the text is switched on.
  const Case cases[] = {
      {400, 100, 0, 0, 0, 0, {0, 0, 100, 100}, {101, 0, 199, 100}, {300, 0, 100, 100}, {}},
      {400,
       100,
       0,
       0,
       1,
       0,
       {160, 0, 100, 100},
       {262, 0, 38, 100},
       {300, 0, 100, 100},
       {0, 0, 160, 100}},
      {400, 100, 0, 1, 0, 0, {}, {0, 0, 400, 100}, {}, {}},
      {400, 100, 0, 1, 1, 25, {}, {100, 0, 298, 100}, {}, {0, 0, 100, 100}},
      {100, 400, 1, 0, 1, 0, {0, 0, 100, 100}, {1, 101, 99, 199}, {0, 300, 100, 100}, {}},
  };
  for (const Case& k : cases) {
    _eib_control c = SliderRecord(k.w, k.h);
    c.Vertical = k.vertical;
    c.Param_Float[1] = k.hide;
    c.Param_Float[3] = k.text;
    c.Param_Float[4] = k.text_width;
    auto* s = Slider(c);
    EXPECT_EQ(s->m_rect_minus, k.minus) << k.w << " " << k.hide << " " << k.text;
    EXPECT_EQ(s->m_rect_slider, k.slider) << k.w << " " << k.hide << " " << k.text;
    EXPECT_EQ(s->m_rect_plus, k.plus);
    EXPECT_EQ(s->m_rect_text, k.text_area);
    EXPECT_EQ(s->m_slider->geometry(), k.slider);
    EXPECT_EQ(s->m_slider->orientation(), k.vertical ? Qt::Vertical : Qt::Horizontal);
  }
}

TEST_F(PanelControlSlider, RangeStepAndParameterCorrections) {
  struct Case {
    double min, max, step;
    int decimals;
    double handle;
    int lo, hi, single;
    double stored_step, stored_handle;
  };
  const double huge = 1e300;
  // Limits lose their fraction, so 0.7 to 99.9 becomes 0 to 99. With no decimals a step of 0.5 is
  // raised to 1, with one decimal it stays 0.5 in the record while the widget's whole-number step
  // is 0. A step of 0 becomes 1, a handle of 3 becomes 5 and one of 0 becomes 30. Values of 1e300
  // are held at the int limits before they reach the widget.
  const Case cases[] = {
      {0.7, 99.9, 0.5, 0, 3, 0, 99, 1, 1, 5},
      {0, 100, 0, 1, 0, 0, 100, 1, 1, 30},
      {0, 100, 0.5, 1, 12, 0, 100, 0, 0.5, 12},
      {-huge, huge, huge, 0, 40, INT_MIN, INT_MAX, INT_MAX, huge, 40},
  };
  for (const Case& k : cases) {
    _eib_control c = SliderRecord();
    c.MinValue = k.min;
    c.MaxValue = k.max;
    c.Step = k.step;
    c.Decimals = k.decimals;
    c.Param_Float[2] = k.handle;
    auto* s = Slider(c);
    EXPECT_EQ(s->m_slider->minimum(), k.lo);
    EXPECT_EQ(s->m_slider->maximum(), k.hi);
    EXPECT_EQ(s->m_slider->singleStep(), k.single);
    EXPECT_EQ(s->m_eib_control.Step, k.stored_step);
    EXPECT_EQ(s->m_eib_control.Param_Float[2], k.stored_handle);
  }
}

TEST_F(PanelControlSlider, SendsAndReceivesThroughInverseMappings) {
  struct Case {
    double factor, offset, mirror;
    int position;
    double value;
  };
  // The sent value is position x Factor + Offset: 20 x 2 + 10 = 50. Mirroring turns 30 into 100 -
  // 30 = 70. It does not act on the position before the scaling, which in the row with 2, 10 and
  // mirroring would give 80 x 2 + 10 = 170.
  const Case cases[] = {
      {1, 0, 1, 30, 70},  {2, 0, 0, 50, 100}, {1, 10, 0, 20, 30}, {2, 10, 0, 20, 50},
      {2, 10, 1, 20, 50}, {0.1, 0, 0, 50, 5}, {0, 0, 0, 42, 42},  // a Factor of 0 counts as 1
  };
  for (const Case& k : cases) {
    // All rounds share m_sent, so what the previous slider sent must go before this one is
    // counted.
    m_sent.clear();
    _eib_control c = SliderRecord();
    c.Factor = k.factor;
    c.Offset = k.offset;
    c.Param_Float[0] = k.mirror;
    auto* s = Slider(c);
    s->m_slider->setValue(k.position);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_DOUBLE_EQ(m_sent[0].value, k.value) << k.factor << " " << k.offset << " " << k.mirror;
    // Moves the handle away from the expected position, otherwise the check below would hold even
    // if the telegram did nothing. This move sends a value too, hence the clearing after it.
    s->m_slider->setValue(0);
    m_sent.clear();
    // The way back undoes the sending: for 50 with Factor 2 and Offset 10 it is (50 - 10) / 2 =
    // 20, the position the value came from.
    s->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, k.value));
    Ticks(s, CQFrame_Eib_Control_Slider::APPLY_DELAY_TICKS);
    EXPECT_EQ(s->m_slider->value(), k.position) << k.factor << " " << k.offset << " " << k.mirror;
    EXPECT_TRUE(m_sent.empty()) << "a received value is never sent back";
  }
}

TEST_F(PanelControlSlider, ReceivedValuesWaitOneSecondAfterTheLastNewValue) {
  auto* s = Slider(SliderRecord());
  s->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 20));
  Ticks(s, 5);
  // A different value starts the wait anew. After 5 + 9 ticks the first value would long be due,
  // but the second has waited only 9, so the handle is still at 0. The tenth tick shows 30, and 20
  // is skipped.
  s->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 30));
  Ticks(s, 9);
  EXPECT_EQ(s->m_slider->value(), 0);
  Ticks(s, 1);
  EXPECT_EQ(s->m_slider->value(), 30);
  QTest::qWait(0);
  s->m_slider->setValue(60);  // the user moved it
  // A value is compared with the last received one, not with the handle. 30 was received before,
  // so it is no news and the user's 60 stays even after twice the delay.
  s->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 30));
  Ticks(s, 20);
  EXPECT_EQ(s->m_slider->value(), 60) << "the same value again does not move it";
  // A read request carries no value to show; the result 0 says that the control did not take the
  // telegram.
  EXPECT_EQ(s->on_eib_telegram(Telegram(CMD_READ, 1, 2, 3, 9, 50)), 0);
  // The order matters: 1e300 goes to the maximum 100, then -1e300 to the minimum 0, and NaN comes
  // last so that the 0 left by its predecessor shows it changed nothing.
  const double out_of_range[] = {1e300, -1e300, std::numeric_limits<double>::quiet_NaN()};
  for (double v : out_of_range) {
    s->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, v));
    Ticks(s, 10);
  }
  EXPECT_EQ(s->m_slider->value(), 0) << "limited to the range, NaN ignored";
}

// The page's tick may pass the slider by only while nothing waits for a
// tick: no received value still to show, no step button held or running.
// A new value and a press bring it back into the tick.
TEST_F(PanelControlSlider, ItsTickRestsOnlyWhileNothingWaits) {
  _eib_control c = SliderRecord();
  // A short range lets the run down to the minimum end within the ten ticks allowed below.
  c.MaxValue = 4;
  auto* s = Slider(c);
  EXPECT_FALSE(s->tick_needed());
  // Set by hand in place of the page, to see whether the telegram clears it. If it stayed set, the
  // waiting value would get no ticks and would not be shown.
  s->m_tick_resting = true;
  s->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 3));
  EXPECT_FALSE(s->m_tick_resting);
  EXPECT_TRUE(s->tick_needed()) << "a value to show";
  Ticks(s, CQFrame_Eib_Control_Slider::APPLY_DELAY_TICKS);
  EXPECT_EQ(s->m_slider->value(), 3);
  EXPECT_FALSE(s->tick_needed());
  s->m_tick_resting = true;
  s->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 3));
  EXPECT_TRUE(s->m_tick_resting) << "the same value again brings nothing to show";

  Press(s, s->m_rect_plus, Qt::LeftButton);
  EXPECT_FALSE(s->m_tick_resting);
  EXPECT_TRUE(s->tick_needed()) << "held";
  Release(s, s->m_rect_plus, Qt::LeftButton);
  EXPECT_FALSE(s->tick_needed());
  // The click before took the handle from 3 to 4. A right press starts a run that needs no held
  // button, so the tick stays needed until the run ends.
  Press(s, s->m_rect_minus, Qt::RightButton);
  EXPECT_TRUE(s->tick_needed()) << "running down";
  // The bound makes a run that does not stop fail the test instead of hanging it; from 4 down to 0
  // four steps are enough.
  for (int i = 0; i < 10 && s->tick_needed(); ++i) Ticks(s, 1);
  EXPECT_EQ(s->m_slider->value(), 0);
  EXPECT_FALSE(s->tick_needed()) << "stopped at the minimum";
}

TEST_F(PanelControlSlider, DoesNotJumpWhileTheUserHoldsIt) {
  auto* s = Slider(SliderRecord());
  s->m_slider->setSliderDown(true);
  s->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 40));
  // Longer than the delay, so only the held handle keeps 40 back. The wait goes on meanwhile,
  // which is why a single tick after the release is enough to show it. The handle was not moved,
  // so the value is not dropped.
  Ticks(s, 15);
  EXPECT_EQ(s->m_slider->value(), 0);
  s->m_slider->setSliderDown(false);
  Ticks(s, 1);
  EXPECT_EQ(s->m_slider->value(), 40);
  Press(s, s->m_rect_plus, Qt::LeftButton);
  s->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 70));
  // Seven ticks stay below the eighth, at which a held button starts repeating, so the button
  // itself cannot have changed the position.
  Ticks(s, 7);
  EXPECT_EQ(s->m_slider->value(), 40) << "nor while a step button is held";
}

TEST_F(PanelControlSlider, ReleaseAtANewPositionSendsItAndDropsTheValueReceivedMeanwhile) {
  auto* s = Slider(SliderRecord());
  s->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 40));
  Ticks(s, CQFrame_Eib_Control_Slider::APPLY_DELAY_TICKS);
  ASSERT_EQ(s->m_slider->value(), 40);
  // A drag: the handle goes down, moves to 70 (tracking is off, so nothing
  // is sent yet), a value arrives from the bus, and the handle is released.
  s->m_slider->setSliderDown(true);
  s->m_slider->setSliderPosition(70);
  s->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 55));
  Ticks(s, 15);
  EXPECT_TRUE(m_sent.empty());
  // Letting go makes Qt take over the dragged position as the value. That one change is sent, and
  // it also discards the 55 that was waiting.
  s->m_slider->setSliderDown(false);
  ASSERT_EQ(m_sent.size(), 1u);
  EXPECT_DOUBLE_EQ(m_sent[0].value, 70);
  // Twice the delay: a 55 that was only postponed would have moved the handle by now.
  Ticks(s, 20);
  EXPECT_EQ(s->m_slider->value(), 70) << "the handle shows what was sent";
  EXPECT_EQ(m_sent.size(), 1u);
  // The same number as the dropped one. If it were still remembered as the last received value, it
  // would be taken for a repetition and the handle would stay at 70.
  s->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 55));
  Ticks(s, CQFrame_Eib_Control_Slider::APPLY_DELAY_TICKS);
  EXPECT_EQ(s->m_slider->value(), 55) << "the dropped value counts as new afterwards";

  // The same with a step button: the click's step is the user's value.
  m_sent.clear();
  Press(s, s->m_rect_plus, Qt::LeftButton);
  s->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 20));
  Ticks(s, 5);
  // A short click steps on release, from the shown 55 to 56. The 20 that came in while the button
  // was down is discarded, just as after a drag.
  Release(s, s->m_rect_plus, Qt::LeftButton);
  ASSERT_EQ(m_sent.size(), 1u);
  EXPECT_DOUBLE_EQ(m_sent[0].value, 56);
  Ticks(s, 20);
  EXPECT_EQ(s->m_slider->value(), 56);
}

TEST_F(PanelControlSlider, StyleSheetColoursTheGrooveAndItsFilledPart) {
  _eib_control c = SliderRecord(420, 50);
  c.Bg_Color_Off = 0x3C3C3C;
  c.Bg_Color_On = 0x1E5AA0;
  auto* s = Slider(c);
  s->m_slider->setValue(20);
  const QImage image = s->grab().toImage();
  const QRect area = s->m_slider->geometry();
  const int mid = area.center().y();
  // With the value at 20 of 100 the handle stands about a fifth along. A point at 5 percent
  // therefore lies in the filled part and one at 90 percent in the empty groove, both clear of the
  // handle.
  const QColor filled = image.pixelColor(area.left() + area.width() / 20, mid);
  const QColor groove = image.pixelColor(area.left() + area.width() * 9 / 10, mid);
  EXPECT_EQ(filled, QColor(0x1E, 0x5A, 0xA0)) << "filled part: Bg_Color_On";
  EXPECT_EQ(groove, QColor(0x3C, 0x3C, 0x3C)) << "groove: Bg_Color_Off";
}

TEST_F(PanelControlSlider, StepButtonsStepOnceOrRepeatWhileHeld) {
  _eib_control c = SliderRecord();
  c.MaxValue = 12;
  c.Step = 2;
  auto* s = Slider(c);
  Press(s, s->m_rect_plus, Qt::LeftButton);
  Release(s, s->m_rect_plus, Qt::LeftButton);
  EXPECT_EQ(s->m_slider->value(), 2) << "a short click is one step";
  Press(s, s->m_rect_plus, Qt::LeftButton);
  // The first repeat comes with the eighth tick. After that every tick is a step of 2: 6, 8, 10
  // and 12 take four of the ten ticks below, and the rest must not send 12 again.
  Ticks(s, 7);
  EXPECT_EQ(s->m_slider->value(), 2);
  Ticks(s, 1);
  EXPECT_EQ(s->m_slider->value(), 4);
  Ticks(s, 10);
  EXPECT_EQ(s->m_slider->value(), 12);
  EXPECT_FALSE(s->m_repeat_plus) << "stops at the maximum";
  // A press that has already repeated adds no click step on release; otherwise the list of sent
  // values would not end with a single 12.
  Release(s, s->m_rect_plus, Qt::LeftButton);
  EXPECT_EQ(s->m_slider->value(), 12);
  std::vector<double> values;
  for (const SentValue& v : m_sent) values.push_back(v.value);
  EXPECT_EQ(values, (std::vector<double>{2, 4, 6, 8, 10, 12}));

  m_sent.clear();
  Press(s, s->m_rect_minus, Qt::RightButton);  // sends the value again and runs down
  EXPECT_EQ(m_sent.size(), 1u);
  // The run starts with the first tick, without the delay of a held left button: 12 goes to 10 and
  // then 8.
  Ticks(s, 2);
  EXPECT_EQ(s->m_slider->value(), 8);
  Press(s, s->m_rect_minus, Qt::RightButton);
  Ticks(s, 3);
  EXPECT_EQ(s->m_slider->value(), 8) << "a second right press stops the run";
}

// A minimum set above the maximum in the options still gives the whole
// span: the handle moves instead of sticking to one end.
TEST_F(PanelControlSlider, AnInvertedRangeStillMovesOverTheWholeSpan) {
  _eib_control c = SliderRecord();
  c.MinValue = 12;
  c.MaxValue = 0;
  // The limits are swapped when the control is built, so 12 to 0 becomes 0 to 12 and the plus
  // button leads from 0 to 1.
  auto* s = Slider(c);
  EXPECT_EQ(s->m_slider->minimum(), 0);
  EXPECT_EQ(s->m_slider->maximum(), 12);
  Press(s, s->m_rect_plus, Qt::LeftButton);
  Release(s, s->m_rect_plus, Qt::LeftButton);
  std::vector<double> values;
  for (const SentValue& v : m_sent) values.push_back(v.value);
  EXPECT_EQ(values, (std::vector<double>{1}));
}

TEST_F(PanelControlSlider, AMoveThePasswordRefusesPutsTheHandleBack) {
  _eib_control c = SliderRecord();
  CopyText(c.Password, sizeof(c.Password), "Pin");
  auto* s = Slider(c);
  // The answer has to be queued before the move, because the prompt opens inside setValue. It
  // differs from the stored password in case only and is accepted, as the second move shows.
  m_prompt.push_text(QStringLiteral("PIN"));
  s->m_slider->setValue(40);
  EXPECT_TRUE(m_sent.empty()) << "the move that took the password sends nothing";
  EXPECT_EQ(s->m_slider->value(), 0) << "and the handle shows the value the data point has";
  s->m_slider->setValue(40);
  ASSERT_EQ(m_sent.size(), 1u) << "within the grace period the move is sent";
  EXPECT_DOUBLE_EQ(m_sent[0].value, 40);
  EXPECT_EQ(s->m_slider->value(), 40);
  m_sent.clear();
  s->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 70));
  Ticks(s, CQFrame_Eib_Control_Slider::APPLY_DELAY_TICKS);
  // Ends the grace period at once, so the next move asks again. By then 70 was received after 40
  // was sent, so the handle shows which of the two a refusal restores.
  s->m_password_grace = 0;
  m_prompt.push_text(QStringLiteral("wrong"));
  s->m_slider->setValue(10);
  EXPECT_TRUE(m_sent.empty());
  EXPECT_EQ(s->m_slider->value(), 70) << "a refused move goes back to the received value";
}

TEST_F(PanelControlSlider, NeverWritesWithoutAddressOrInEditMode) {
  _eib_control c = SliderRecord();
  // An empty unit leaves the control without an address. Neither a direct move nor a running step
  // button may then send anything.
  c.EibUnit[0] = _eib_unit();
  auto* s = Slider(c);
  s->m_slider->setValue(50);
  Press(s, s->m_rect_plus, Qt::RightButton);
  Ticks(s, 5);
  // Set before the second slider is built, which is then disabled. setValue still moves a disabled
  // widget, so the sending itself has to be held back as well.
  g_config.EditMode = 1;
  auto* edit = Slider(SliderRecord());
  EXPECT_FALSE(edit->m_slider->isEnabled());
  edit->m_slider->setValue(50);
  EXPECT_TRUE(m_sent.empty());
}

TEST_F(PanelControlSlider, OptionDialogTurnsTheControl) {
  FakeEditor editor;
  SetPageEditor(&editor);
  auto* s = Slider(SliderRecord(200, 40));
  // show_options blocks until its dialog closes, so the clicks are queued beforehand and run while
  // it is open. The box is found by its label; if none matched, the size check below would fail.
  m_prompt.push_fn([](QDialog* dlg) {
    for (QCheckBox* box : dlg->findChildren<QCheckBox*>()) {
      if (box->text() == "Vertikal") box->setChecked(true);
    }
    dlg->accept();
    return 1;
  });
  s->show_options();
  // Turning swaps width and height, 200 x 40 to 40 x 200, so that the control keeps its shape
  // along the new direction.
  EXPECT_EQ(s->size(), QSize(40, 200));
  EXPECT_EQ(s->m_slider->orientation(), Qt::Vertical);
  EXPECT_EQ(s->m_eib_control.Param_Float[4], 40) << "text width default stored";
  EXPECT_EQ(editor.widget_updates, 1);
}

}  // namespace
