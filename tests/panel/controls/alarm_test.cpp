// The alarm: edge evaluation, page change, acknowledge by touch, reset by
// the second data point, the right-button write and the option copy.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <cmath>

#include "controls/control_alarm.h"
#include "controls/control_button.h"
#include "controls/control_cam.h"
#include "controls/control_ie.h"
#include "controls/control_label.h"
#include "controls/control_log.h"
#include "controls_test_support.h"
#include "panel/test_translator.h"
#include "panel/visu/page_test_support.h"

namespace {

// Feeds an alarm control hand-built telegrams and mouse clicks, then checks its state number, its
// shown on/off state, the page changes noted in m_main.pages and the writes noted in m_sent. The
// state runs from 0 (quiet) to 1 (the condition holds) to 2 (ended, not yet acknowledged), and a
// touch or a matching reset telegram takes 2 back to 0. The tests from the option copy on switch
// to edit mode and look into option dialogs; there the function that plays the user is queued on
// m_prompt first, because show_options runs it while the dialog is open.
constexpr int ALARM_PAGE = 4;

// AlarmRecord, Value and Reset share the two addresses 1/2/3 and 1/2/4. Change one of them and the
// telegrams no longer reach the slot that the record sets up.
class PanelControlAlarm : public ControlTest {
 protected:
  // Alarm on 1/2/3 (EIS 1), reset on 1/2/4 (EIS 1), on page ALARM_PAGE.
  _eib_control AlarmRecord(double edge, double lock = 0, double reset = 0, double reset_value = 1) {
    _eib_control c = Record(21);
    c.Page = ALARM_PAGE;
    c.Frame = 1;
    // Param_Float[0] chooses the edge (0 rising, 1 falling), [1] other than 0 locks the page
    // change, and [2] switches the reset address on. StandValue does two jobs: it is the value a
    // reset telegram must carry and the value a right click writes.
    c.Param_Float[0] = edge;
    c.Param_Float[1] = lock;
    c.Param_Float[2] = reset;
    c.StandValue = reset_value;
    SetUnit(c, 0, "alarm", 1, 1, 2, 3);
    SetUnit(c, 1, "reset", 1, 1, 2, 4);
    return c;
  }
  CQFrame_Eib_Control_Alarm* Alarm(const _eib_control& c) {
    return Make<CQFrame_Eib_Control_Alarm>(c);
  }
  // The command is a parameter because a response to a read has to be told from a write: both set
  // the alarm, but the response brings no page.
  static _eib_telegram Value(double v, uint8_t cmd = CMD_WRITE) {
    return Telegram(cmd, 1, 2, 3, 1, v);
  }
  static _eib_telegram Reset(double v) { return Telegram(CMD_WRITE, 1, 2, 4, 1, v); }
};

TEST_F(PanelControlAlarm, RisingAlarmChangesToItsPageOnlyForAnUnlockedWriteWhileHidden) {
  struct Case {
    const char* name;
    double lock;
    uint8_t cmd;
    bool page_shown;
    std::vector<int> pages;
  };
  // Each row after the first changes one condition of the hidden write, so a failure points at
  // that condition. NaN is unequal to 0 and counts as locked, just as 1 does.
  const Case cases[] = {
      {"hidden write", 0, CMD_WRITE, false, {ALARM_PAGE}},
      {"locked", 1, CMD_WRITE, false, {}},
      {"lock NaN", std::nan(""), CMD_WRITE, false, {}},
      {"response", 0, CMD_RESPONSE, false, {}},
      {"page shown", 0, CMD_WRITE, true, {}},
  };
  for (const Case& k : cases) {
    // The recorder outlives the loop's rounds; without clearing, the page change of the first row
    // would show up in the rows that expect none.
    m_main.pages.clear();
    m_main.visible_pages.clear();
    if (k.page_shown) m_main.visible_pages.insert(ALARM_PAGE);
    auto* alarm = Alarm(AlarmRecord(0, k.lock));
    // The telegram is reported as handled (1) even where the page change is held back; lock,
    // command and visible page decide about the page alone, not about the state.
    EXPECT_EQ(alarm->on_eib_telegram(Value(1, k.cmd)), 1) << k.name;
    EXPECT_EQ(m_main.pages, k.pages) << k.name;
    EXPECT_EQ(alarm->m_alarm_state, 1) << k.name << ": the state changes in every case";
    EXPECT_TRUE(alarm->get_state()) << k.name;
  }
  EXPECT_TRUE(m_sent.empty());
}

TEST_F(PanelControlAlarm, RisingSequenceNeedsATouchAfterTheConditionEnded) {
  auto* alarm = Alarm(AlarmRecord(0));
  // The states along this test are 0, 1, 1, 1 (touched too early), 2, 0 (touched) and 1 again. Two
  // page changes come out of it, one for each step from 0 to 1.
  alarm->on_eib_telegram(Value(0));
  EXPECT_EQ(alarm->m_alarm_state, 0);
  alarm->on_eib_telegram(Value(1));
  alarm->on_eib_telegram(Value(1));
  EXPECT_EQ(m_main.pages, (std::vector<int>{ALARM_PAGE})) << "a second 1 changes no page";
  QTest::mouseClick(alarm, Qt::LeftButton);
  EXPECT_EQ(alarm->m_alarm_state, 1) << "a touch while the condition holds leaves it";
  alarm->on_eib_telegram(Value(0));
  EXPECT_EQ(alarm->m_alarm_state, 2);
  // The display follows the value, so it is already off in state 2, although the alarm still waits
  // for its touch.
  EXPECT_FALSE(alarm->get_state());
  QTest::mouseClick(alarm, Qt::LeftButton);
  EXPECT_EQ(alarm->m_alarm_state, 0);
  alarm->on_eib_telegram(Value(1));
  EXPECT_EQ(alarm->m_alarm_state, 1);
  EXPECT_EQ(m_main.pages, (std::vector<int>{ALARM_PAGE, ALARM_PAGE}));
}

// A falling-edge alarm behaves like a rising one with the values swapped: the
// 0 that raises it brings its page once, a repeated 0 does not pull the
// panel back to it again.
TEST_F(PanelControlAlarm, FallingSequence) {
  auto* alarm = Alarm(AlarmRecord(1));
  // With the falling edge 1 is the value at rest, so this first telegram must raise nothing.
  alarm->on_eib_telegram(Value(1));
  EXPECT_EQ(alarm->m_alarm_state, 0);
  EXPECT_TRUE(m_main.pages.empty());
  alarm->on_eib_telegram(Value(0));
  EXPECT_EQ(alarm->m_alarm_state, 1);
  EXPECT_TRUE(alarm->get_state());
  EXPECT_EQ(m_main.pages, (std::vector<int>{ALARM_PAGE})) << "the alarm brings its page";
  alarm->on_eib_telegram(Value(0));
  EXPECT_EQ(m_main.pages, (std::vector<int>{ALARM_PAGE})) << "a second 0 changes no page";
  alarm->on_eib_telegram(Value(1));
  EXPECT_EQ(alarm->m_alarm_state, 2);
  EXPECT_FALSE(alarm->get_state());
  // Going from 2 back to 1 differs from going from 0 to 1: the state rises again, but the page was
  // already brought for this alarm and nobody has acknowledged it.
  alarm->on_eib_telegram(Value(0));
  EXPECT_EQ(alarm->m_alarm_state, 1);
  EXPECT_EQ(m_main.pages.size(), 1u) << "the unacknowledged alarm coming back changes no page";
  // The condition has to end before the acknowledge counts; clicked() is called directly here and
  // does the same as the mouse click in the rising test.
  alarm->on_eib_telegram(Value(1));
  alarm->clicked();
  EXPECT_EQ(alarm->m_alarm_state, 0);
  alarm->on_eib_telegram(Value(0));
  EXPECT_EQ(alarm->m_alarm_state, 1);
  EXPECT_EQ(m_main.pages, (std::vector<int>{ALARM_PAGE, ALARM_PAGE}));
}

TEST_F(PanelControlAlarm, ResetTelegramAcknowledgesOnlyAnEndedAlarmWithTheResetValue) {
  // Rising edge, no lock, reset switched on, reset value 1.
  auto* alarm = Alarm(AlarmRecord(0, 0, 1, 1));
  alarm->on_eib_telegram(Value(1));
  alarm->on_eib_telegram(Reset(1));
  EXPECT_EQ(alarm->m_alarm_state, 1) << "no reset while the alarm holds";
  alarm->on_eib_telegram(Value(0));
  ASSERT_EQ(alarm->m_alarm_state, 2);
  // The reset address alone is not enough: 0 differs from the StandValue of 1, so the state stays
  // at 2 until the next telegram brings 1.
  alarm->on_eib_telegram(Reset(0));
  EXPECT_EQ(alarm->m_alarm_state, 2) << "another value than StandValue";
  EXPECT_FALSE(alarm->get_state());
  alarm->on_eib_telegram(Reset(1));
  EXPECT_EQ(alarm->m_alarm_state, 0);
  EXPECT_FALSE(alarm->get_state()) << "the display follows the alarm's value, not the reset's";

  // The record still holds 1/2/4 in EibUnit[1], the slot the message below counts as the second,
  // but Param_Float[2] is 0. The same telegrams as above therefore end in state 2.
  auto* off = Alarm(AlarmRecord(0, 0, 0, 1));
  off->on_eib_telegram(Value(1));
  off->on_eib_telegram(Value(0));
  off->on_eib_telegram(Reset(1));
  EXPECT_EQ(off->m_alarm_state, 2) << "without Param_Float_2 slot 2 is no reset address";
}

// A reset telegram is no value of the alarm: while the alarm holds, a touch
// after a reset of 0 finds it holding still.
TEST_F(PanelControlAlarm, AResetWhileTheAlarmHoldsLeavesItToTheAlarmsValue) {
  // The reset value is 0, which is also the value that ends a rising alarm. A control that mixed
  // up the two addresses would take the reset for the end of the alarm.
  auto* alarm = Alarm(AlarmRecord(0, 0, 1, 0));
  alarm->on_eib_telegram(Value(1));
  alarm->on_eib_telegram(Reset(0));
  EXPECT_EQ(alarm->m_alarm_state, 1);
  // The touch brings a wrongly stored value to light: had the 0 of the reset been kept as the
  // alarm's value, this click would acknowledge an alarm that still holds.
  QTest::mouseClick(alarm, Qt::LeftButton);
  EXPECT_EQ(alarm->m_alarm_state, 1);
  EXPECT_TRUE(alarm->get_state());
}

// An alarm that came and went and was reset by a reset value of 1 shows
// quiet, drawn as a control that never saw an alarm, and a touch keeps it
// so; a rising edge and a falling one alike.
TEST_F(PanelControlAlarm, AfterAResetOfOneTheControlIsDrawnQuiet) {
  const QColor red(255, 0, 0);
  for (double edge : {0.0, 1.0}) {
    SCOPED_TRACE(edge == 0 ? "rising edge" : "falling edge");
    // The value that raises the alarm is 1 for the rising edge and 0 for the falling one, so 1 -
    // on is the value at rest in both rounds.
    const double on = edge == 0 ? 1 : 0;
    // The lock is set, so raising the alarm changes no page; this test looks at the drawing alone.
    _eib_control c = AlarmRecord(edge, 1, 1, 1);
    // The off colour holds no red part, so counting red pixels tells the two backgrounds apart.
    // The captions differ too, which lets the comparison of whole pictures catch a wrong text.
    c.Bg_Color_On = 0xFF0000;
    c.Bg_Color_Off = 0x00C000;
    CopyText(c.Caption_On, sizeof(c.Caption_On), "ALARM");
    CopyText(c.Caption, sizeof(c.Caption), "Ruhe");
    // The picture to compare with comes from a second control with the same record that has seen
    // nothing but the value at rest.
    auto* quiet = Alarm(c);
    quiet->on_eib_telegram(Value(1 - on));
    auto* alarm = Alarm(c);
    alarm->on_eib_telegram(Value(on));
    EXPECT_GT(CountNear(alarm->grab().toImage(), red, 40), 0) << "the alarm is drawn red";
    alarm->on_eib_telegram(Value(1 - on));
    alarm->on_eib_telegram(Reset(1));
    EXPECT_EQ(alarm->m_alarm_state, 0);
    EXPECT_EQ(CountNear(alarm->grab().toImage(), red, 40), 0);
    EXPECT_TRUE(alarm->grab().toImage() == quiet->grab().toImage());
    // A touch in state 0 must change neither state nor drawing; a control that toggled on a click
    // would fail here.
    QTest::mouseClick(alarm, Qt::LeftButton);
    EXPECT_EQ(alarm->m_alarm_state, 0);
    EXPECT_TRUE(alarm->grab().toImage() == quiet->grab().toImage());
  }
}

TEST_F(PanelControlAlarm, RightReleaseWritesStandValueInRunModeOnly) {
  // A StandValue of 7 cannot be confused with the alarm's own 0 and 1. The write goes to 1/2/3,
  // the alarm address, not to the reset address.
  _eib_control c = AlarmRecord(0, 0, 0, 7);
  auto* alarm = Alarm(c);
  QTest::mouseClick(alarm, Qt::RightButton);
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 1, 7)}));

  _eib_control no_addr = c;
  // Three zero bytes stand for no write address, so the click sends nothing and the count stays at
  // the one write from before.
  std::memset(no_addr.EibUnit[0].Addr_Write, 0, 3);
  QTest::mouseClick(Alarm(no_addr), Qt::RightButton);
  EXPECT_EQ(m_sent.size(), 1u);

  g_config.EditMode = 1;
  auto* edit = Alarm(c);
  QTest::mouseClick(edit, Qt::RightButton);
  EXPECT_EQ(m_sent.size(), 1u) << "edit mode sends nothing";
  // The assertion guards the index below, which would read past the end if no dialog had been
  // asked for.
  ASSERT_EQ(m_prompt.asked().size(), 1u) << "the release opened the option dialog";
  EXPECT_EQ(m_prompt.asked()[0].kind, PromptKind::Dialog);
}

TEST_F(PanelControlAlarm, OptionDialogCopiesTheThreeSettingsIntoSelectedAlarmsOnly) {
  g_config.EditMode = 1;
  FakePageEditor editor;
  SetPageEditor(&editor);
  auto* source = Alarm(AlarmRecord(0));
  std::vector<CQFrame_Eib_Control*> others = {Alarm(AlarmRecord(0)), Alarm(AlarmRecord(0)),
                                              Make<CQFrame_Eib_Control_Button>(Record(1))};
  // The source is part of the selection, as when the user opens the options of one of several
  // marked controls. The button is in it to prove that the copy looks at the control type.
  editor.selection = {source, others[0], others[1], others[2]};
  QStringList entries;
  m_prompt.push_fn([&entries](QDialog* dlg) {
    auto* combo = dlg->findChild<QComboBox*>();
    for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
    // Index 1 is the falling edge, and the index is what ends up in Param_Float[0]. The two
    // switches fill Param_Float[1] and [2] with 1.
    combo->setCurrentIndex(1);
    for (QCheckBox* box : dlg->findChildren<QCheckBox*>()) box->setChecked(true);
    dlg->accept();
    return 1;
  });
  source->show_options();
  EXPECT_EQ(entries,
            (QStringList{"Steigende Flanke", "Fallende Flanke", "Flankenwechsel", "Immer"}));
  // Three records change, yet the editor is told once.
  EXPECT_EQ(editor.widget_updates, 1);
  for (CQFrame_Eib_Control* control :
       {static_cast<CQFrame_Eib_Control*>(source), others[0], others[1]}) {
    const _eib_control& r = control->m_eib_control;
    EXPECT_EQ(r.Param_Float[0], 1);
    EXPECT_EQ(r.Param_Float[1], 1);
    EXPECT_EQ(r.Param_Float[2], 1);
  }
  EXPECT_EQ(others[2]->m_eib_control.Param_Float[0], 0) << "the button keeps its record";
  // The editor is a local object, so the global pointer must be cleared before it goes out of
  // scope.
  SetPageEditor(nullptr);
}

// The option dialogs of the alarm and the camera speak the panel's language:
// with a table that knows every text, no label or switch keeps its German.
TEST_F(PanelControlAlarm, OptionDialogsOfAlarmAndCameraSpeakThePanelsLanguage) {
  g_config.EditMode = 1;
  // The translator puts a mark before every text it is asked for, so a text without the mark never
  // went through translation.
  TestTranslator english([](const QString& source) { return "EN " + source; });
  CQFrame_Eib_Control* const controls[] = {Alarm(AlarmRecord(0)),
                                           Make<CQFrame_Eib_Control_CAM>(Record(26))};
  for (CQFrame_Eib_Control* control : controls) {
    QStringList german;
    m_prompt.push_fn([&german](QDialog* dlg) {
      for (QLabel* label : dlg->findChildren<QLabel*>()) {
        // Empty labels hold nothing to translate and are passed over.
        if (!label->text().isEmpty() && !label->text().startsWith("EN ")) german << label->text();
      }
      for (QCheckBox* box : dlg->findChildren<QCheckBox*>()) {
        if (!box->text().startsWith("EN ")) german << box->text();
      }
      return 0;
    });
    control->show_options();
    EXPECT_TRUE(german.isEmpty()) << german.join(" | ").toStdString();
  }
}

using PanelOptionDialogs = ControlTest;

// The option dialogs of the web control, the chart and the split label
// show every text in the panel's language.
TEST_F(PanelOptionDialogs, WebChartAndSplitLabelSpeakThePanelsLanguage) {
  g_config.EditMode = 1;
  TestTranslator english(MarkedText);
  auto* web = Make<CQFrame_Eib_Control_IE>(Record(9, 0, 0, 500, 400));
  // Switched off before the dialog opens, as the test needs the control's texts and no browser.
  web->m_create_browser = false;
  CQFrame_Eib_Control* const controls[] = {web, Make<CQFrame_Eib_Control_LOG>(Record(10)),
                                           Make<CQFrame_Eib_Control_Label_Splitt>(Record(29))};
  for (CQFrame_Eib_Control* control : controls) {
    QStringList german;
    m_prompt.push_fn([&german](QDialog* dlg) {
      german = UnmarkedTexts(dlg);
      return 0;
    });
    control->show_options();
    EXPECT_TRUE(german.isEmpty()) << german.join(" | ").toStdString();
  }
}

// Every control type's option dialog, the first dialog its options open,
// shows each label, switch and choice in the panel's language; the slider,
// progress bar, label, shape and seven-segment display spoke German.
TEST_F(PanelOptionDialogs, EveryControlTypesOptionDialogSpeaksThePanelsLanguage) {
  g_config.EditMode = 1;
  TestTranslator english(MarkedText);
  size_t count = 0;
  // The list comes from the class table itself, so a control type added there is tested without a
  // change here.
  const ControlClassEntry* rows = control_classes(count);
  for (size_t i = 0; i < count; ++i) {
    CQFrame_Eib_Control* control = rows[i].make(&m_canvas);
    // The flag has to be set before the record is applied and the control is shown.
    if (auto* web = qobject_cast<CQFrame_Eib_Control_IE*>(control)) web->m_create_browser = false;
    control->set_eib_control(Record(rows[i].typ, 0, 0, 500, 400));
    control->show();
    QStringList german;
    // One answer is queued for each type, for the first dialog. Clearing before and after keeps an
    // unused answer, or the records of a further dialog, from reaching the next type.
    m_prompt.clear();
    m_prompt.push_fn([&german](QDialog* dlg) {
      german = UnmarkedTexts(dlg);
      return 0;
    });
    control->show_options();
    m_prompt.clear();
    // The picture show lists its pictures' file names, which are data.
    german = german.filter(QRegularExpression(QStringLiteral("^(?!.*\\.png$)")));
    // Texts ending in .png were dropped just above: "bild.png" goes, "Bild" stays and would fail.
    // The type number and class name tell which control is meant.
    EXPECT_TRUE(german.isEmpty()) << "type " << rows[i].typ << " ("
                                  << control->metaObject()->className()
                                  << "): " << german.join(" | ").toStdString();
    // Each control goes before the next is made, so they don't pile up on the shared canvas.
    delete control;
  }
}

}  // namespace
