// The spin box: sending typed and stepped values times Factor, received
// values divided by it (never sent back, never over a running entry), the
// layout, step and decimals corrections, the held step buttons and the
// number pad refusing what the field would clamp.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include "controls/control_spinbox.h"
#include "controls_test_support.h"
#include "shell/base/keyboard.h"

namespace {

// Operates the field as a user would: keys go to its inner line edit, mouse events to the control
// around it, and ticks come from direct on_timer calls. Sent values are collected in m_sent, where
// bus values carry the Factor while the field and its limits do not.
class PanelControlSpinbox : public ControlTest {
 protected:
  // The limits 0 and 100 are field values: with a Factor of 10 the bus sees 0 to 1000. The size of
  // 200 x 35 is what the mouse positions in the tests rely on.
  static _eib_control SpinRecord(double factor, int decimals, double step = 1) {
    _eib_control c = Record(2, 10, 20, 200, 35);
    c.Factor = factor;
    c.Decimals = decimals;
    c.Step = step;
    c.MinValue = 0;
    c.MaxValue = 100;
    SetUnit(c, 0, "setpoint", 9, 1, 2, 3);
    return c;
  }
  CQFrame_Eib_Control_Spinbox* Spin(const _eib_control& c) {
    return Make<CQFrame_Eib_Control_Spinbox>(c);
  }
  // The spin box keeps its editor as a child widget. Going through it lets key presses take the
  // same way as real typing, unlike setValue.
  static QLineEdit* Edit(CQFrame_Eib_Control_Spinbox* spin) {
    return spin->m_spin_box->findChild<QLineEdit*>();
  }
  // Selecting everything makes the keys replace the old text. No Return follows, so the entry is
  // still running afterwards and a test can look at that state.
  static void Type(CQFrame_Eib_Control_Spinbox* spin, const QString& text) {
    QLineEdit* edit = Edit(spin);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
};

TEST_F(PanelControlSpinbox, FactoryBuildsItForType2) {
  std::unique_ptr<CQFrame_Eib_Control> control(PanelControlClasses().create(2, &m_canvas));
  EXPECT_NE(dynamic_cast<CQFrame_Eib_Control_Spinbox*>(control.get()), nullptr);
}

TEST_F(PanelControlSpinbox, TypedValueIsSentTimesFactorAndReceivedOneDividedWithoutEcho) {
  _eib_control c = SpinRecord(10, 1);
  // An Offset that must have no effect here: 21.5 x 10 is sent as 215, not 220, and a received 333
  // is shown as 33.3.
  c.Offset = 5;
  auto* spin = Spin(c);
  Type(spin, "21.5");
  EXPECT_TRUE(m_sent.empty()) << "nothing leaves before the entry is finished";
  QTest::keyClick(Edit(spin), Qt::Key_Return);
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 9, 215)}));

  m_sent.clear();
  EXPECT_EQ(spin->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 333)), 1);
  EXPECT_DOUBLE_EQ(spin->m_spin_box->value(), 33.3);
  EXPECT_TRUE(m_sent.empty()) << "a received value is not sent back";
  EXPECT_EQ(spin->on_eib_telegram(Telegram(CMD_READ, 1, 2, 3, 9, 1)), 0);
}

// The number pad takes any text: an entry outside the range or no number
// is refused with a notice instead of writing the clamped end or 0.
TEST_F(PanelControlSpinbox, ANumberPadEntryOutsideTheRangeIsRefusedNotClamped) {
  // Has to be set before the mouse release on the field, which then opens the number pad instead
  // of only placing the cursor.
  g_config.m_system_config.UseInputDialog = 1;
  struct Case {
    const char* entry;
    std::vector<SentValue> sent;
    bool refused;
  };
  // The check uses the field's own range before the Factor: 42 passes and is sent as 420. The end
  // itself is allowed, so 100 goes out as 1000, while 500 and -3 send nothing at all.
  const Case cases[] = {{"500", {}, true},
                        {"-3", {}, true},
                        {"abc", {}, true},
                        {"42", {Sent(1, 2, 3, 9, 420)}, false},
                        {"100", {Sent(1, 2, 3, 9, 1000)}, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.entry);
    m_sent.clear();
    // Also drops the prompts of the round before, otherwise an old notice would be counted for an
    // entry that was accepted.
    m_prompt.clear();
    auto* spin = Spin(SpinRecord(10, 1));
    m_prompt.push_text(QString::fromLatin1(k.entry));
    QTest::mouseRelease(Edit(spin), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(m_sent, k.sent);
    bool notice = false;
    for (const PromptRecord& r : m_prompt.asked()) {
      notice = notice || (r.kind == PromptKind::Notice && r.text.contains("Erlaubt ist 0 - 100"));
    }
    EXPECT_EQ(notice, k.refused);
  }
}

TEST_F(PanelControlSpinbox, AReceivedValueDoesNotOverwriteARunningEntry) {
  auto* spin = Spin(SpinRecord(1, 0));
  // The entry is protected while the field has the keyboard focus. Focus is granted by the window
  // system through the event loop, so the test activates the window and waits for it before
  // typing.
  QApplication::setActiveWindow(&m_canvas);
  Edit(spin)->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Edit(spin)->hasFocus(); }, 5000));
  Type(spin, "42");
  spin->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 7));
  EXPECT_EQ(Edit(spin)->text(), "42");
  // Return commits what the user typed. Had the 7 reached the field unseen, it would be sent here
  // instead of 42.
  QTest::keyClick(Edit(spin), Qt::Key_Return);
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 9, 42)}));
  // The same 7 as before has to be shown now, so the value held back during the entry must not
  // count as already displayed.
  spin->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 7));
  EXPECT_EQ(spin->m_spin_box->value(), 7) << "once committed, received values show again";
}

TEST_F(PanelControlSpinbox, LaysOutButtonsAndFieldWithOrWithoutButtons) {
  auto* spin = Spin(SpinRecord(1, 0));
  EXPECT_EQ(spin->m_rect_minus, QRect(0, 0, 50, 35));
  // Between the 50 wide buttons 100 pixels remain; the field takes 95 of them, starting 3 after
  // the minus button, and is 35 - 6 = 29 high. Without buttons the same margins leave 200 - 5 =
  // 195.
  EXPECT_EQ(spin->m_rect_box, QRect(53, 3, 95, 29));
  EXPECT_EQ(spin->m_rect_plus, QRect(150, 0, 50, 35));
  _eib_control c = SpinRecord(1, 0);
  c.Param_Float[0] = 1;
  auto* bare = Spin(c);
  EXPECT_EQ(bare->m_rect_box, QRect(3, 3, 195, 29));
  // This point lies where the minus button would be. With the buttons switched off a click there
  // must not step.
  QTest::mouseClick(bare, Qt::LeftButton, {}, QPoint(1, 17));
  EXPECT_TRUE(m_sent.empty());
  c.w = 80;
  auto* narrow = Spin(c);
  c.Param_Float[0] = 0;
  // Handing over a changed record lays the existing control out again. The control is too narrow
  // for 50 pixel buttons and a field side by side, yet the field keeps a width of 25.
  narrow->set_eib_control(c);
  EXPECT_EQ(narrow->m_rect_box.width(), 25);
}

TEST_F(PanelControlSpinbox, StepAndDecimalsAreCorrected) {
  struct Case {
    int decimals;
    double step;
    int shown_decimals;
    double corrected;
  };
  // Decimals are corrected first: 400 is cut to the maximum and -3 becomes 0. The step follows
  // from that result, so 0.5 turns into 1 without decimals and stays 0.5 with them. A step of 0
  // would not move the field and becomes 1.
  for (const Case& k :
       {Case{0, 0.5, 0, 1}, Case{1, 0.5, 1, 0.5}, Case{1, 0, 1, 1},
        Case{400, 0.5, CQFrame_Eib_Control_Spinbox::MAX_DECIMALS, 0.5}, Case{-3, 0.5, 0, 1}}) {
    auto* spin = Spin(SpinRecord(1, k.decimals, k.step));
    EXPECT_EQ(spin->m_spin_box->decimals(), k.shown_decimals) << k.decimals;
    EXPECT_EQ(spin->m_eib_control.Step, k.corrected) << k.decimals << " " << k.step;
    EXPECT_EQ(spin->m_spin_box->singleStep(), k.corrected);
  }
}

TEST_F(PanelControlSpinbox, HeldPlusRepeatsFromTheEighthTickUntilTheMaximum) {
  _eib_control c = SpinRecord(1, 0);
  c.MaxValue = 3;
  auto* spin = Spin(c);
  // x = 190 lies in the plus button, which covers 150 to 199. Nothing is sent on the press itself,
  // since it may still become a short click or a repeat.
  QTest::mousePress(spin, Qt::LeftButton, {}, QPoint(190, 17));
  for (int i = 0; i < 7; ++i) spin->on_timer();
  EXPECT_TRUE(m_sent.empty());
  spin->on_timer();
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 9, 1)}));
  // Two of these ticks lead to 2 and 3. At the maximum the others send nothing, and neither does
  // the release after a repeat.
  for (int i = 0; i < 5; ++i) spin->on_timer();
  QTest::mouseRelease(spin, Qt::LeftButton, {}, QPoint(190, 17));
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 9, 1), Sent(1, 2, 3, 9, 2),
                                            Sent(1, 2, 3, 9, 3)}));
  m_sent.clear();
  QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(5, 17));
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 9, 2)})) << "a short click is one step";
}

// A minimum set above the maximum in the options still gives the whole
// span: the field steps and takes typed values instead of sticking to one end.
TEST_F(PanelControlSpinbox, AnInvertedRangeStillStepsOverTheWholeSpan) {
  _eib_control c = SpinRecord(1, 0);
  c.MinValue = 100;
  c.MaxValue = 0;
  auto* spin = Spin(c);
  // The swapped limits act as 0 to 100, so the field starts at 0 and one click gives 1. A typed 55
  // lies inside the range and is taken as it is.
  QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(190, 17));
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 9, 1)}));
  m_sent.clear();
  Type(spin, "55");
  QTest::keyClick(Edit(spin), Qt::Key_Return);
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 9, 55)}));
}

TEST_F(PanelControlSpinbox, RightPressOnMinusResendsAndRunsDownToTheMinimum) {
  auto* spin = Spin(SpinRecord(1, 0));
  // Gives the run a start above the minimum. The received 2 is not sent by itself; the first 2 in
  // the list comes from the right press.
  spin->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 2));
  QTest::mousePress(spin, Qt::RightButton, {}, QPoint(5, 17));
  // Letting go does not end a run started with the right button. The ticks after it send 1 and 0,
  // and the remaining three send nothing.
  QTest::mouseRelease(spin, Qt::RightButton, {}, QPoint(5, 17));
  for (int i = 0; i < 5; ++i) spin->on_timer();
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 9, 2), Sent(1, 2, 3, 9, 1),
                                            Sent(1, 2, 3, 9, 0)}));
}

// The page's tick may pass the spinbox by only while nothing waits for a
// tick: no step button held or running, no password that enables its
// field; a press brings it back into the tick.
TEST_F(PanelControlSpinbox, ItsTickRestsOnlyWhileNothingWaits) {
  auto* spin = Spin(SpinRecord(1, 0));
  EXPECT_FALSE(spin->tick_needed());
  // Set by hand in place of the page. The press has to clear it, or the held button would get no
  // ticks and could not repeat.
  spin->m_tick_resting = true;
  QTest::mousePress(spin, Qt::LeftButton, {}, QPoint(190, 17));
  EXPECT_FALSE(spin->m_tick_resting);
  EXPECT_TRUE(spin->tick_needed()) << "held";
  QTest::mouseRelease(spin, Qt::LeftButton, {}, QPoint(190, 17));
  EXPECT_FALSE(spin->tick_needed());
  // The click above left the field at 1, so the run has one step to go before it reaches the
  // minimum.
  QTest::mousePress(spin, Qt::RightButton, {}, QPoint(5, 17));
  QTest::mouseRelease(spin, Qt::RightButton, {}, QPoint(5, 17));
  EXPECT_TRUE(spin->tick_needed()) << "running down";
  for (int i = 0; i < 5 && spin->tick_needed(); ++i) spin->on_timer();
  EXPECT_FALSE(spin->tick_needed()) << "stopped at the minimum";

  // With a password the tick stays needed although nobody touches the control: the field is
  // enabled or disabled in the tick, so a resting control would not follow the grace period.
  _eib_control locked = SpinRecord(1, 0);
  CopyText(locked.Password, sizeof(locked.Password), "1234");
  auto* guarded = Spin(locked);
  EXPECT_TRUE(guarded->tick_needed()) << "the grace enables the field tick by tick";
}

TEST_F(PanelControlSpinbox, EditModeShowsTheTextInALabelAndSendsNothing) {
  // Has to be set before the control is built, because the label is created only then.
  g_config.EditMode = 1;
  _eib_control c = SpinRecord(1, 1);
  CopyText(c.Param_Str[0], sizeof(c.Param_Str[0]), "kWh");
  auto* spin = Spin(c);
  ASSERT_NE(spin->m_label, nullptr);
  EXPECT_EQ(spin->m_label->text(), "0.0kWh");
  EXPECT_FALSE(spin->m_spin_box->isVisible());
  // In edit mode a received value still reaches the label, with one decimal and the unit text
  // appended: 4 is shown as 4.0kWh.
  spin->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 4));
  EXPECT_EQ(spin->m_label->text(), "4.0kWh");
  EXPECT_TRUE(m_sent.empty());
}

}  // namespace

namespace {

// The field carries only the rules that can reach it: it looks exactly as
// with the whole off sheet (colours, font, disabled by a password, a value
// with decimals and a suffix).
TEST_F(PanelControlSpinbox, FieldLooksAsWithTheWholeOffSheet) {
  struct Look {
    uint32_t bg_off, bg_on, font_off, font_on;
    const char* font;
    int size;
    const char* password;
  };
  // The rows vary colours, font and size. The last one adds a password, which disables the field,
  // and uses the same background for on and off, so the disabled look is compared as well.
  const Look looks[] = {
      {0xFFFFFF, 0x000000, 0x000000, 0xFFFFFF, "SansSerif", 10, ""},
      {0xE0C080, 0x304050, 0x106010, 0xF0F0F0, "DejaVu Serif", 15, ""},
      {0x202020, 0x202020, 0xF0F000, 0x00FFFF, "DejaVu Sans", 8, "1234"},
  };
  for (const Look& look : looks) {
    _eib_control c = SpinRecord(1, 2, 0.5);
    c.Bg_Color_Off = look.bg_off;
    c.Bg_Color_On = look.bg_on;
    c.Font_Color_Off = look.font_off;
    c.Font_Color_On = look.font_on;
    c.Font_Size = look.size;
    CopyText(c.Font_Name, sizeof(c.Font_Name), look.font);
    CopyText(c.Password, sizeof(c.Password), look.password);
    CopyText(c.Param_Str[0], sizeof(c.Param_Str[0]), " kWh");
    auto* field = Spin(c);
    auto* whole = Spin(c);
    // The second control gets the complete sheet and serves as the reference image. Both come from
    // the same record, so only the sheet can make them differ.
    whole->m_spin_box->setStyleSheet(whole->m_style_sheet_off);
    // Without this difference the image comparison would be between two equal set-ups and prove
    // nothing.
    EXPECT_NE(field->m_spin_box->styleSheet(), whole->m_spin_box->styleSheet());
    for (auto* s : {field, whole}) s->m_spin_box->setValue(42.5);
    // Lets pending style and layout events finish in both controls before they are drawn;
    // otherwise the images could show different stages.
    QApplication::processEvents();
    EXPECT_EQ(field->grab().toImage(), whole->grab().toImage()) << look.font;
    delete field;
    delete whole;
  }
}

}  // namespace
