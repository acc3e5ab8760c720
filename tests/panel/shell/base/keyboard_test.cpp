// On-screen keyboard and the number field that opens it.
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QWheelEvent>
#include <QtTest/QTest>

#include "panel/modal_driver.h"
#include "panel/shipped_language.h"
#include "shell/base/keyboard.h"
#include "shell/base/line_edit.h"
#include "shell_test_support.h"
#include "test_support/log_capture.h"

namespace {

// Presses the keyboard keys with these labels in order.
CPrompt_Scripted::Answer PressKeys(QStringList labels, QString* shown = nullptr) {
  // The labels are copied because the answer runs later, when the dialog opens. shown is only a
  // pointer, so its target must live until then.
  return [labels, shown](QDialog* dlg) {
    auto* keyboard = static_cast<CDlg_Keyboard*>(dlg);
    // Read before the first key is pressed, so it holds what the keyboard opened with.
    if (shown) *shown = keyboard->m_edit->selectedText();
    for (const QString& label : labels) {
      bool found = false;
      for (auto* key : dlg->findChildren<CDlg_Keyboard_Button*>()) {
        if (key->text() == label) {
          QTest::mouseClick(key, Qt::LeftButton);
          found = true;
          break;
        }
      }
      // A label without a key fails the test but does not stop the remaining presses.
      EXPECT_TRUE(found) << label.toStdString();
    }
    // The OK and Abbrechen keys have set the result by now; the scripted prompt hands it on as the
    // return value of exec().
    return dlg->result();
  };
}

// Switches the input dialog on, so that touching a field opens the keyboard; tests that type into
// the field itself switch it off again. Touch returns only after the keyboard has closed, so the
// box can be checked right behind it.
class PanelShellKeyboard : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    g_config.m_system_config.UseInputDialog = 1;
  }
  // A spin box as the pages build it.
  static void Setup(CQDoubleSpinBox& box, int decimals, double min, double max, double value,
                    const QString& suffix) {
    // The decimals come first because the spin box rounds range and value to them. The value comes
    // last, or the default range could clamp it.
    box.setDecimals(decimals);
    box.setSingleStep(1);
    box.setRange(min, max);
    // Without tracking, typed text becomes a reported value only when the entry is finished, not
    // with each key.
    box.setKeyboardTracking(false);
    box.setSuffix(suffix);
    box.setValue(value);
  }
  // The mouse and key events have to reach the line edit inside the spin box, not the box around
  // it.
  static QLineEdit* Edit(CQDoubleSpinBox& box) { return box.findChild<QLineEdit*>(); }
  static void Touch(CQDoubleSpinBox& box) {
    QTest::mouseRelease(Edit(box), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  }
};

TEST_F(PanelShellKeyboard, NumberPadEntries) {
  struct Case {
    const char* name;
    int decimals;
    double min, max, value;
    const char* suffix;
    QStringList keys;
    double expected;
  };
  // A digit as first key replaces the selected 12, while Del first turns it into 1, so that 5
  // makes 15. 2.35 becomes slightly less than 2.35 in single precision and rounds to 2.3, where
  // double precision would give 2.4. 999 is clamped to the maximum of 100. The entry 1-2 must
  // leave 7, neither 0 nor the minimum.
  const Case cases[] = {
      {"first key replaces", 0, -1000000, 1000000, 12, " s", {"3", "OK"}, 3},
      {"delete first edits", 0, -1000000, 1000000, 12, " s", {"Del", "5", "OK"}, 15},
      {"single precision then rounding",
       1,
       -1000000,
       1000000,
       0,
       "",
       {"2", ".", "3", "5", "OK"},
       2.3},
      {"no number keeps the value", 0, -10, 10, 7, "", {"1", "-", "2", "OK"}, 7},
      {"no number keeps the value above the minimum", 0, 5, 10, 7, "", {"1", "-", "2", "OK"}, 7},
      {"above maximum", 0, 0, 100, 7, "", {"9", "9", "9", "OK"}, 100},
      {"cancel keeps the value", 0, 0, 100, 7, "", {"4", "Abbrechen"}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQDoubleSpinBox box;
    Setup(box, c.decimals, c.min, c.max, c.value, c.suffix);
    QString shown;
    m_prompt.push_fn(PressKeys(c.keys, &shown));
    Touch(box);
    // The scripted answer was used up, so the keyboard really did open.
    EXPECT_EQ(m_prompt.pending(), 0u);
    EXPECT_DOUBLE_EQ(box.value(), c.expected);
    EXPECT_EQ(shown, box.textFromValue(c.value)) << "opened all selected, without the suffix";
    // The flag must be down again, or the next touch of a field would open nothing.
    EXPECT_FALSE(g_keyboard_open);
  }
}

// A number-pad entry that is no number is refused in a field that takes
// any range too: it keeps its value, and a notice says what is allowed.
TEST_F(PanelShellKeyboard, APadEntryThatIsNoNumberIsRefusedWithANotice) {
  CQDoubleSpinBox box;
  Setup(box, 0, -10, 10, 7, "");
  test_support::LogCapture log;
  m_prompt.push_fn(PressKeys({"1", "-", "2", "OK"}));
  Touch(box);
  EXPECT_DOUBLE_EQ(box.value(), 7);
  std::vector<QString> notices;
  // The list also holds the keyboard itself as a prompt, so the notices are picked out by their
  // kind.
  for (const PromptRecord& r : m_prompt.asked()) {
    if (r.kind == PromptKind::Notice) notices.push_back(r.text);
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].contains("Ungültige Eingabe: 1-2")) << notices[0].toStdString();
  EXPECT_TRUE(log.contains("entry \"1-2\" refused, allowed -10 - 10\n"));
}

// A key the field's length limit refuses leaves the entry as it was, and
// the keyboard's info line says why while it is open.
TEST_F(PanelShellKeyboard, AKeyBeyondTheFieldsLengthIsRefusedWithANote) {
  CQLineEdit edit;
  edit.setMaxLength(3);
  QString info;
  m_prompt.push_fn([&info](QDialog* dlg) {
    // The answer is called on the open dialog directly, in two parts, so that the info line can be
    // read before OK closes the keyboard.
    PressKeys({"A", "B", "C", "D"})(dlg);
    info = static_cast<CDlg_Keyboard*>(dlg)->m_label->text();
    return PressKeys({"OK"})(dlg);
  });
  QTest::mouseRelease(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  // The refused D leaves the three letters in place, and OK still accepts them.
  EXPECT_EQ(edit.text(), "ABC");
  EXPECT_TRUE(info.contains("Höchstens 3 Zeichen")) << info.toStdString();
}

// A field that refuses entries out of its range keeps its value, logs and
// says what is allowed; entries in range (the ends included) are taken.
TEST_F(PanelShellKeyboard, FieldRefusingOutOfRangeEntriesKeepsItsValue) {
  struct Case {
    QStringList keys;
    double expected;
    bool refused;
  };
  // The range is 0 to 59: 75 and -1 lie outside and 1-2 is no number, so 30 stays. The ends 59 and
  // 0 are accepted.
  const Case cases[] = {{{"7", "5", "OK"}, 30, true},      {{"-", "1", "OK"}, 30, true},
                        {{"1", "-", "2", "OK"}, 30, true}, {{"5", "9", "OK"}, 59, false},
                        {{"0", "OK"}, 0, false},           {{"1", "2", "OK"}, 12, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.join(" ").toStdString());
    CQDoubleSpinBox box;
    Setup(box, 0, 0, 59, 30, " m");
    // Without this flag an entry above the maximum is clamped instead, as 999 becomes 100 in the
    // number pad cases.
    box.m_refuse_out_of_range = true;
    // m_prompt outlives the round, so the records of the case before are dropped; its notice would
    // be counted again otherwise.
    m_prompt.clear();
    test_support::LogCapture log;
    m_prompt.push_fn(PressKeys(c.keys, nullptr));
    Touch(box);
    EXPECT_DOUBLE_EQ(box.value(), c.expected);
    std::vector<QString> notices;
    for (const PromptRecord& r : m_prompt.asked()) {
      if (r.kind == PromptKind::Notice) notices.push_back(r.text);
    }
    EXPECT_EQ(notices.size(), c.refused ? 1u : 0u);
    if (c.refused && !notices.empty()) {
      EXPECT_TRUE(notices[0].contains("Erlaubt ist 0 - 59")) << notices[0].toStdString();
      EXPECT_TRUE(log.contains("refused, allowed 0 - 59\n"));
    }
  }
}

// Typed into the field itself (no number pad), a comma is the decimal
// separator as a point is, in the panel's locale and in a German one: the
// value is the number the user meant, never one a hundred times larger.
TEST_F(PanelShellKeyboard, ACommaTypedIntoTheFieldIsTheDecimalSeparator) {
  // With the dialog off, the key events go into the box's own line edit and its own reading of the
  // text is tested.
  g_config.m_system_config.UseInputDialog = 0;
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
    for (const char* typed : {"2,5", "21,5", "2.5", "21.5"}) {
      SCOPED_TRACE(locale.name().toStdString() + " " + typed);
      CQDoubleSpinBox box;
      box.setLocale(locale);
      Setup(box, 2, 0, 100, 7, "");
      box.show();
      // Selecting all makes the typed text replace the 7 instead of being added to it.
      Edit(box)->selectAll();
      QTest::keyClicks(Edit(box), QString::fromLatin1(typed));
      // Return finishes the entry; with keyboard tracking off, this is when the value is taken
      // over.
      QTest::keyClick(Edit(box), Qt::Key_Return);
      EXPECT_DOUBLE_EQ(box.value(), QString::fromLatin1(typed).replace(',', '.').toDouble());
    }
  }
}

TEST_F(PanelShellKeyboard, FieldOpensNoKeyboardWhenNotAllowed) {
  struct Case {
    const char* name;
    int use_input_dialog, edit_mode;
    bool keyboard_open, no_keyboard, enabled;
  };
  // Each case turns a single condition against the keyboard and leaves the others in the state
  // that allows it, so a failure points to that condition.
  const Case cases[] = {
      {"setting off", 0, 0, false, false, true},
      {"edit mode", 1, 1, false, false, true},
      {"keyboard already open", 1, 0, true, false, true},
      {"box forbids it", 1, 0, false, true, true},
      {"box disabled", 1, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The three globals are written in every round, so no case inherits a value from the one
    // before.
    g_config.m_system_config.UseInputDialog = c.use_input_dialog;
    g_config.EditMode = c.edit_mode;
    g_keyboard_open = c.keyboard_open;
    CQDoubleSpinBox box;
    Setup(box, 0, 0, 100, 12, "");
    box.m_no_keyboard = c.no_keyboard;
    box.setEnabled(c.enabled);
    Touch(box);
    // An empty list shows that neither a keyboard nor a notice was asked for.
    EXPECT_TRUE(m_prompt.asked().empty());
  }
}

TEST_F(PanelShellKeyboard, DoubleClickSelectsAllAndWheelChangesNothing) {
  g_config.m_system_config.UseInputDialog = 0;
  CQDoubleSpinBox box;
  Setup(box, 0, 0, 100, 12, " s");
  // The selection is cleared first, so that only the double click can have made it. It covers the
  // suffix, which the keyboard leaves out.
  Edit(box)->deselect();
  QTest::mouseDClick(Edit(box), Qt::LeftButton);
  EXPECT_EQ(Edit(box)->selectedText(), "12 s");

  // An angle of 120 is one wheel notch, which a plain spin box would take as a step from 12 to 13.
  QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Edit(box), &wheel);
  EXPECT_EQ(box.value(), 12);
  box.stepUp();  // the arrows keep working
  EXPECT_EQ(box.value(), 13);
}

TEST_F(PanelShellKeyboard, RunSetsOpenFlagAndRestartsScreensaverCountdown) {
  g_config.ScreensaverSeconds = 30;
  g_screensaver_countdown = 12;
  bool open_inside = false;
  int countdown_inside = -1;
  // The flag and the countdown are sampled while the dialog runs, because exec() sets both anew
  // before it returns: the countdown goes from 12 to 0 inside and to the configured 30 afterwards.
  m_prompt.push_fn([&](QDialog*) {
    open_inside = g_keyboard_open;
    countdown_inside = g_screensaver_countdown;
    // Returning 1 without pressing a key accepts the dialog and leaves m_text as it was set.
    return 1;
  });
  CDlg_Keyboard keyboard(nullptr, true, QString());
  keyboard.m_text = "abc";
  keyboard.m_label->setText("Info");
  EXPECT_EQ(keyboard.exec(), 1);
  EXPECT_TRUE(open_inside);
  EXPECT_EQ(countdown_inside, 0);
  EXPECT_EQ(m_main.screensaver_hidden, 1);
  EXPECT_FALSE(g_keyboard_open);
  EXPECT_EQ(g_screensaver_countdown, 30);
  EXPECT_EQ(keyboard.m_text, "abc");
  // A keyboard built without a parent is attached to the main window's widget.
  EXPECT_EQ(keyboard.parentWidget(), &m_main.widget);
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].kind, PromptKind::Keyboard);
  EXPECT_EQ(m_prompt.asked()[0].text, "Info");
  EXPECT_EQ(m_prompt.asked()[0].title, "Tastatur");
}

// The keyboard opens with the text it is given, all selected: OK with
// nothing typed keeps it, the first character key replaces it.
TEST_F(PanelShellKeyboard, OpensWithTheTextItIsGiven) {
  for (bool full : {true, false}) {
    SCOPED_TRACE(full);
    CDlg_Keyboard untouched(nullptr, full, "42");
    QString shown;
    m_prompt.push_fn(PressKeys({"OK"}, &shown));
    EXPECT_EQ(untouched.exec(), 1);
    EXPECT_EQ(shown, "42");
    EXPECT_EQ(untouched.m_text, "42");

    CDlg_Keyboard typed(nullptr, full, "42");
    m_prompt.push_fn(PressKeys({"7", "OK"}));
    EXPECT_EQ(typed.exec(), 1);
    EXPECT_EQ(typed.m_text, "7");
  }
}

TEST_F(PanelShellKeyboard, FullKeyboardTypesUmlautSpaceAndHash) {
  CDlg_Keyboard keyboard(nullptr, true, QString());
  QString typed;
  // The text is read from the edit while the dialog is open, since after Abbrechen m_text is
  // empty.
  m_prompt.push_fn([&](QDialog* dlg) {
    PressKeys({"Ü", " ", "#"})(dlg);
    typed = keyboard.m_edit->text();
    // The character typed last stands selected, yet the next key does not replace it: the Ü and
    // the space are still in front.
    EXPECT_EQ(keyboard.m_edit->selectedText(), "#");
    return PressKeys({"Abbrechen"})(dlg);
  });
  EXPECT_EQ(keyboard.exec(), 0);
  EXPECT_EQ(typed, "Ü #");
  EXPECT_TRUE(keyboard.m_text.isEmpty());
}

// The letter keys follow the panel's language: the German panel types on
// QWERTZ with its umlauts, the English one on QWERTY without them; both
// rows are whole on their keys.
TEST_F(PanelShellKeyboard, TheLettersFollowThePanelsLanguage) {
  const struct {
    const char* table;
    const char* rows[4];
  } cases[] = {
      {"deutsch.txt", {"1234567890Del", "QWERTZUIOPÜ*", "ASDFGHJKLÖÄ#", "YXCVBNM,.-"}},
      {"english.txt", {"1234567890Del", "QWERTYUIOP*", "ASDFGHJKL#", "ZXCVBNM,.-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // The language is loaded before the keyboard is built and lasts for this round only.
    const ShippedLanguage language(c.table);
    ASSERT_TRUE(language.loaded());
    CDlg_Keyboard keyboard(nullptr, true, QString());
    // Shown so that the layout gives the keys their real widths, which the caption check below
    // compares.
    keyboard.show();
    keyboard.grab().save(QString("%1/keyboard_%2.png").arg(m_dir.path(), c.table));
    for (int r = 0; r < 4; ++r) {
      QString row;
      for (int column = 0; column < 12; ++column) {
        // The rows of character keys start at grid row 2, hence r + 2.
        QLayoutItem* item = keyboard.m_layout->itemAtPosition(r + 2, column);
        auto* key = item ? qobject_cast<CDlg_Keyboard_Button*>(item->widget()) : nullptr;
        // A key spanning several columns is returned for each column it covers. Comparing with the
        // item to the left counts it once; empty cells and items that are no keys are skipped too.
        if (key == nullptr ||
            (column > 0 && keyboard.m_layout->itemAtPosition(r + 2, column - 1) == item)) {
          continue;
        }
        row += key->text();
        EXPECT_LE(key->fontMetrics().horizontalAdvance(key->text()), key->width())
            << key->text().toStdString();
      }
      EXPECT_EQ(row, QString::fromUtf8(c.rows[r]));
    }
  }
}

TEST_F(PanelShellKeyboard, RealKeysReturnAndEscape) {
  for (auto [key, result] :
       {std::pair<int, int>{Qt::Key_Return, 1}, {Qt::Key_Enter, 1}, {Qt::Key_Escape, 0}}) {
    CDlg_Keyboard keyboard(nullptr, true, QString());
    keyboard.m_text = "HALLO";
    // The structured binding is copied into a variable of its own, because C++17 lambdas cannot
    // capture a binding directly.
    m_prompt.push_fn([key = key](QDialog* dlg) {
      QTest::keyRelease(dlg, static_cast<Qt::Key>(key));
      return dlg->result();
    });
    EXPECT_EQ(keyboard.exec(), result);
    // Escape empties even a text that was set before the keyboard opened.
    EXPECT_EQ(keyboard.m_text, result ? "HALLO" : "");
  }
}

TEST_F(PanelShellKeyboard, RealLoopOfTheNumberPadFromItsField) {
  // Without the scripted prompt, exec() runs its real event loop, and the driver below has to
  // operate the dialog from inside it.
  SetPrompt(nullptr);
  CQDoubleSpinBox box;
  Setup(box, 1, 0, 100, 12, "");
  // Does for the driver what PressKeys does for the scripted prompt, without a result to return. A
  // label that matches no key is not reported here; the value of the box shows it.
  auto press = [](QStringList labels) {
    return [labels](CDlg_Keyboard* keyboard) {
      for (const QString& label : labels) {
        for (auto* key : keyboard->findChildren<CDlg_Keyboard_Button*>()) {
          if (key->text() == label) QTest::mouseClick(key, Qt::LeftButton);
        }
      }
    };
  };
  bool open_inside = false;
  // The steps are used in order, one for each keyboard that opens: the first types 25.5 and
  // confirms, the second leaves with Escape.
  ModalDriver driver({
      ModalDriver::On<CDlg_Keyboard>([&](CDlg_Keyboard* keyboard) {
        open_inside = g_keyboard_open;
        press({"2", "5", ".", "5", "OK"})(keyboard);
      }),
      ModalDriver::On<CDlg_Keyboard>(
          [](CDlg_Keyboard* keyboard) { QTest::keyClick(keyboard, Qt::Key_Escape); }),
  });
  Touch(box);
  EXPECT_DOUBLE_EQ(box.value(), 25.5);
  EXPECT_TRUE(open_inside);
  Touch(box);  // the second keyboard is left with Escape
  EXPECT_DOUBLE_EQ(box.value(), 25.5);
  EXPECT_EQ(driver.steps_done(), 2u);
  // The driver must have finished by its steps and not by running out of time.
  EXPECT_FALSE(driver.timed_out());
  EXPECT_FALSE(g_keyboard_open);
}

// An info of more lines than the usual two (a password prompt has three)
// is shown whole, its last line with its descenders.
TEST_F(PanelShellKeyboard, AnInfoOfSeveralLinesIsShownWhole) {
  SetPrompt(nullptr);
  CDlg_Keyboard keyboard(nullptr, true, QString());
  keyboard.m_label->setText(
      "This function is password protected!\nPlease enter the password,\n"
      "then operate the function once more.\ngjpqy");
  int shown = 0;
  int needed = 0;
  ModalDriver driver({ModalDriver::On<CDlg_Keyboard>([&](CDlg_Keyboard* k) {
    // The heights are measured while the keyboard is on screen, when the layout has given the
    // label its final size.
    shown = k->m_label->height();
    needed = k->m_label->sizeHint().height();
    QTest::keyClick(k, Qt::Key_Escape);
  })});
  EXPECT_EQ(keyboard.exec(), 0);
  EXPECT_EQ(driver.steps_done(), 1u);
  // Makes the next comparison meaningful: the text must need more than 40, and a step that never
  // ran would leave needed at 0.
  EXPECT_GT(needed, 40);
  EXPECT_GE(shown, needed);
}

TEST_F(PanelShellKeyboard, NumberPadLayout) {
  CDlg_Keyboard keyboard(nullptr, false, QString());
  struct Place {
    const char* label;
    int row, column, column_span;
  };
  const Place places[] = {{"7", 2, 0, 1},         {"Del", 2, 3, 1}, {"-", 3, 3, 1},
                          {"#", 4, 3, 1},         {"0", 5, 0, 2},   {".", 5, 2, 1},
                          {"Abbrechen", 6, 0, 2}, {"OK", 6, 2, 2}};
  for (const Place& p : places) {
    SCOPED_TRACE(p.label);
    CDlg_Keyboard_Button* key = nullptr;
    for (auto* k : keyboard.findChildren<CDlg_Keyboard_Button*>())
      if (k->text() == QString::fromUtf8(p.label)) key = k;
    // Stops the test here, because the lines below use the key.
    ASSERT_NE(key, nullptr);
    // getItemPosition fills these four from the key's index in the layout.
    int row, column, row_span, column_span;
    keyboard.m_layout->getItemPosition(keyboard.m_layout->indexOf(key), &row, &column, &row_span,
                                       &column_span);
    EXPECT_EQ(row, p.row);
    EXPECT_EQ(column, p.column);
    EXPECT_EQ(column_span, p.column_span);
    EXPECT_EQ(key->minimumSize(), QSize(60, 40));
  }
  // Ten digits and six other keys: Del, -, #, the point, Abbrechen and OK.
  EXPECT_EQ(keyboard.findChildren<CDlg_Keyboard_Button*>().size(), 16);
}

}  // namespace
