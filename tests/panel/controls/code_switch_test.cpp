// The keypad code switch: the keys, the code check, the impulse, the
// entry display and the option copy.
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QLineEdit>
#include <cmath>

#include "controls/control_code_switch.h"
#include "controls_test_support.h"
#include "panel/visu/page_test_support.h"
#include "shell/base/keyboard.h"
#include "test_support/wait.h"

namespace {

// Drives a live keypad control through the fixture and checks what it sends, what it tells the
// user and what its entry field shows. A record holds the codes in Param_Str, their values in
// Param_Float and one data point per code; the tests fill the entry by key clicks or directly,
// then confirm with OK or slot_ok(). Writes collect in m_sent and messages in m_prompt, so a test
// that checks several entries in turn clears them between. Impulse ends arrive only while the
// event loop runs, hence the waits.
class PanelControlCodeSwitch : public ControlTest {
 protected:
  // Codes "11", "22", "33" with values 10, 20, 30 on 1/1/1, 1/1/2, 1/1/3.
  _eib_control KeypadRecord(double impulse = 0) {
    _eib_control c = Record(32, 10, 20, 200, 300);
    for (int n = 0; n < 3; ++n) {
      // The same digit twice: n = 1 gives "22", whose value below is 10.0 * 2 = 20 on 1/1/2.
      const std::string code(2, static_cast<char>('1' + n));
      CopyText(c.Param_Str[n], sizeof(c.Param_Str[n]), code.c_str());
      c.Param_Float[n] = 10.0 * (n + 1);
      SetUnit(c, n, "door", 5, 1, 1, static_cast<uint8_t>(n + 1));
    }
    // Param_Float[6] is the impulse in seconds; with the default 0 a code writes its value and no
    // zero follows.
    c.Param_Float[6] = impulse;
    return c;
  }
  CQFrame_Eib_Control_CodeSchalter* Keypad(const _eib_control& c) {
    return Make<CQFrame_Eib_Control_CodeSchalter>(c);
  }
  // Keys are found by their exact label, so the string lists labels separated by spaces, such as
  // "2 2 OK". A missing label ends only this helper, and the calling test runs on after the
  // failure.
  static void Press(CQFrame_Eib_Control_CodeSchalter* keypad, const QString& keys) {
    for (const QString& label : keys.split(' ', Qt::SkipEmptyParts)) {
      CDlg_Keyboard_Button* key = nullptr;
      for (auto* k : keypad->findChildren<CDlg_Keyboard_Button*>()) {
        if (k->text() == label) key = k;
      }
      ASSERT_NE(key, nullptr) << label.toStdString();
      QTest::mouseClick(key, Qt::LeftButton);
    }
  }
  bool WrongCodeShown() const {
    // Looks through everything asked since the last m_prompt.clear(), so an older message would
    // still count.
    for (const PromptRecord& r : m_prompt.asked()) {
      if (r.kind == PromptKind::Notice && r.text == "Falscher Code!") return true;
    }
    return false;
  }
};

TEST_F(PanelControlCodeSwitch, KeysTypeAndDelEmptiesTheWholeEntry) {
  auto* keypad = Keypad(KeypadRecord());
  Press(keypad, "7 8 9 4 5 6 1 2 3 0");
  EXPECT_EQ(keypad->m_input_edit->text(), "7894561230");
  // The key typed last stays selected, yet the next key is appended and does not replace it.
  EXPECT_EQ(keypad->m_input_edit->selectedText(), "0");
  Press(keypad, "Del");
  EXPECT_EQ(keypad->m_input_edit->text(), "");
  EXPECT_TRUE(m_sent.empty());
}

TEST_F(PanelControlCodeSwitch, RightCodeWritesItsValueOnceWrongCodesShowTheMessage) {
  auto* keypad = Keypad(KeypadRecord());
  Press(keypad, "2 2 OK");
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 1, 2, 5, 20)}));
  EXPECT_EQ(keypad->m_input_edit->text(), "");
  EXPECT_FALSE(WrongCodeShown());

  // One character more than code "22", one less, and nothing at all: a partial match is not
  // enough.
  for (const char* entry : {"222", "2", ""}) {
    m_prompt.clear();
    keypad->m_input_edit->setText(QString::fromLatin1(entry));
    keypad->slot_ok();
    EXPECT_TRUE(WrongCodeShown()) << entry;
    EXPECT_EQ(keypad->m_input_edit->text(), "") << entry;
  }
  EXPECT_EQ(m_sent.size(), 1u);
}

TEST_F(PanelControlCodeSwitch, CodesCompareExactlyLowerNumberWinsAndEisZeroOnlyClears) {
  _eib_control c = KeypadRecord();
  CopyText(c.Param_Str[0], sizeof(c.Param_Str[0]), "Ab");
  CopyText(c.Param_Str[1], sizeof(c.Param_Str[1]), "33");  // equal to code 3
  CopyText(c.Param_Str[3], sizeof(c.Param_Str[3]), "44");
  // Slot 3 has a code but EIS type 0, so "44" is accepted without a message and without a write.
  SetUnit(c, 3, "none", 0, 1, 1, 4);
  auto* keypad = Keypad(c);
  for (const char* entry : {"ab", "AB", "Ab", "33", "44"}) {
    keypad->m_input_edit->setText(QString::fromLatin1(entry));
    keypad->slot_ok();
    EXPECT_EQ(keypad->m_input_edit->text(), "") << entry;
  }
  // "33" fits slots 1 and 2; the lower one answers, which gives 20 on 1/1/2 and not 30 on 1/1/3.
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 1, 1, 5, 10), Sent(1, 1, 2, 5, 20)}));
  const auto wrong =
      std::count_if(m_prompt.asked().begin(), m_prompt.asked().end(),
                    [](const PromptRecord& r) { return r.kind == PromptKind::Notice; });
  EXPECT_EQ(wrong, 2) << "only the two case variants are wrong";
}

TEST_F(PanelControlCodeSwitch, ImpulseWritesZeroAfterWholeSeconds) {
  m_prompt.set_time_divisor(1000);  // one second takes a millisecond
  struct Case {
    double impulse;
    bool zero;
  };
  // Zero, negative and NaN impulses leave the value standing. 1e300 seconds stays out of reach
  // even when divided by 1000.
  for (const Case& k : {Case{3, true}, Case{0.5, true}, Case{0, false}, Case{-2, false},
                        Case{std::nan(""), false}, Case{1e300, false} /* far beyond the wait */}) {
    m_sent.clear();
    auto* keypad = Keypad(KeypadRecord(k.impulse));
    keypad->m_input_edit->setText("22");
    keypad->slot_ok();
    ASSERT_EQ(m_sent.size(), 1u) << k.impulse;
    if (k.zero) {
      EXPECT_TRUE(QTest::qWaitFor([this] { return m_sent.size() == 2; }, 10000)) << k.impulse;
      EXPECT_EQ(m_sent.back(), Sent(1, 1, 2, 5, 0));
    } else {
      // At this divisor 20 ms stand for 20 seconds, well over the 3 seconds of the longest impulse
      // that ends here.
      QTest::qWait(20);
      EXPECT_EQ(m_sent.size(), 1u) << k.impulse;
    }
    delete keypad;  // takes its pending impulse with it
  }
}

// A write the keypad makes by itself, the impulse's end, cannot go out while
// the link is down: the user is told, once until a write goes out again.
TEST_F(PanelControlCodeSwitch, AnImpulseEndThatCannotGoOutIsSaid) {
  m_prompt.set_time_divisor(1000);
  auto* keypad = Keypad(KeypadRecord(3));
  Press(keypad, "2 2");
  keypad->slot_ok();
  ASSERT_EQ(m_sent.size(), 1u);
  // Set before the event loop runs again, so the impulse's end finds the link down.
  m_page_main.offline = true;
  const auto unsent = [this] {
    int count = 0;
    // Counts the messages instead of looking for one, so that a repeated message fails the test.
    for (const PromptRecord& r : m_prompt.asked())
      count += r.kind == PromptKind::Notice &&
               r.text == "Keine Verbindung zum Server: 1/1/2 nicht gesendet";
    return count;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return unsent() == 1; }, test_support::kWaitMs));
  EXPECT_EQ(m_sent.size(), 1u);
  Press(keypad, "1 1");
  keypad->slot_ok();
  EXPECT_EQ(unsent(), 1) << "said once while the link is down";
  m_page_main.offline = false;
  delete keypad;
}

TEST_F(PanelControlCodeSwitch, EachImpulseEndsOnTheSlotOfItsOwnCode) {
  m_prompt.set_time_divisor(1000);
  auto* keypad = Keypad(KeypadRecord(5));
  keypad->m_input_edit->setText("11");
  keypad->slot_ok();
  // Entered while the first impulse of 5 ms still runs, so both are pending together and each
  // needs its own zero.
  keypad->m_input_edit->setText("33");
  keypad->slot_ok();
  EXPECT_TRUE(QTest::qWaitFor([this] { return m_sent.size() == 4; }, 10000));
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 1, 1, 5, 10), Sent(1, 1, 3, 5, 30),
                                            Sent(1, 1, 1, 5, 0), Sent(1, 1, 3, 5, 0)}))
      << "a second code within the impulse time leaves no data point on";
}

// On a page not shown yet the keypad is built when the page is first shown,
// with the caption and the entry's echo as on a shown keypad.
TEST_F(PanelControlCodeSwitch, AKeypadOnAHiddenPageIsBuiltWhenFirstShown) {
  for (const double clear : {0.0, 1.0}) {
    SCOPED_TRACE(clear);
    _eib_control c = Record(32, 10, 20, 200, 300);
    CopyText(c.Caption, sizeof(c.Caption), "Tor");
    c.Param_Float[5] = clear;
    ExpectHiddenControlShowsWhatItMissed(c, [](CQFrame_Eib_Control*) {});
  }
}

TEST_F(PanelControlCodeSwitch, EntryShownInClearOnlyWithParamFloat5) {
  _eib_control c = KeypadRecord();
  EXPECT_EQ(Keypad(c)->m_input_edit->echoMode(), QLineEdit::Password);
  c.Param_Float[5] = 1;
  EXPECT_EQ(Keypad(c)->m_input_edit->echoMode(), QLineEdit::Normal);
}

TEST_F(PanelControlCodeSwitch, EditModeSendsNothing) {
  g_config.EditMode = 1;
  auto* keypad = Keypad(KeypadRecord(0.5));
  // A valid code: outside edit mode it would write 10 to 1/1/1.
  keypad->m_input_edit->setText("11");
  keypad->slot_ok();
  QTest::qWait(20);
  EXPECT_TRUE(m_sent.empty());
}

TEST_F(PanelControlCodeSwitch, OptionDialogCopiesAllParametersIntoTheOtherKeypad) {
  g_config.EditMode = 1;
  FakePageEditor editor;
  SetPageEditor(&editor);
  auto* source = Keypad(KeypadRecord());
  // Starts without the codes and values of the source, so what is found in it below came through
  // the dialog.
  auto* other = Keypad(Record(32));
  editor.selection = {source, other};
  // Queued before show_options() opens the dialog, which this function then fills in and accepts.
  m_prompt.push_fn([](QDialog* dlg) {
    for (QLineEdit* edit : dlg->findChildren<QLineEdit*>()) {
      // A spin box has a line edit of its own inside; skipping those leaves the plain text fields.
      if (qobject_cast<QAbstractSpinBox*>(edit->parent())) continue;
      edit->setText("9876");  // the first code field
      break;
    }
    dlg->findChild<QCheckBox*>()->setChecked(true);
    dlg->accept();
    return 1;
  });
  source->show_options();
  EXPECT_EQ(editor.widget_updates, 1);
  for (auto* keypad : {source, other}) {
    const _eib_control& r = keypad->m_eib_control;
    EXPECT_STREQ(r.Param_Str[0], "9876");
    // The dialog function did not touch this code or the value 20 below, so they show that
    // unchanged parameters are copied too.
    EXPECT_STREQ(r.Param_Str[2], "33");
    EXPECT_EQ(r.Param_Float[1], 20);
    EXPECT_EQ(r.Param_Float[5], 1);
    // The new option reaches the existing entry fields as well as the records.
    EXPECT_EQ(keypad->m_input_edit->echoMode(), QLineEdit::Normal);
  }
  // The editor is a local object, so the pointer to it is taken back before it goes out of scope.
  SetPageEditor(nullptr);
}

}  // namespace
