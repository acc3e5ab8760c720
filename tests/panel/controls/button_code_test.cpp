// The code-protected page button: password entry, page change, the
// automatic return to the control's page, the edit-mode page chooser and
// the option dialog with its copy to the selected page buttons.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimerEvent>
#include <cmath>
#include <limits>

#include "controls/control_button_code.h"
#include "controls/control_label.h"
#include "controls/control_menu_dialog.h"
#include "controls_test_support.h"
#include "panel/test_translator.h"
#include "panel/visu/page_test_support.h"
#include "shell/base/keyboard.h"
#include "visu/dlg_control_options.h"

namespace {

// Clicks a page button protected by a password, plays the keyboard dialog through answers queued
// on m_prompt and checks which pages m_main was told to show. An accepted entry opens the target
// page and, with a positive return time, starts a countdown that ends on the control's own page.
// Tick and Ticks send the timer events by hand, so most tests need no waiting, and one test lets
// the real timer run. Each answer must be queued before the click that uses it, since the dialog
// is answered inside clicked().
class PanelControlButtonCode : public ControlTest {
 protected:
  // Param_Float[0] is the page to open, Param_Float[1] the return time, and Page the control's own
  // page to which the return leads.
  static _eib_control CodeRecord(const char* password, double target, double back, int page = 4) {
    _eib_control c = Record(30);
    CopyText(c.Password, sizeof(c.Password), password);
    c.Param_Float[0] = target;
    c.Param_Float[1] = back;
    c.Page = page;
    return c;
  }
  CQFrame_Eib_Control_Button_Code* Code(const _eib_control& c) {
    return Make<CQFrame_Eib_Control_Button_Code>(c);
  }
  // One tick of the control's own timer (or of another timer id).
  static void Tick(CQFrame_Eib_Control_Button_Code* code, int id = 0) {
    // An id of 0 picks the control's own timer. Once that has stopped its id is 0 as well, so
    // further ticks then carry an id that belongs to no running timer.
    QTimerEvent event(id ? id : code->m_tick_timer.timerId());
    QCoreApplication::sendEvent(code, &event);
  }
  static void Ticks(CQFrame_Eib_Control_Button_Code* code, int n) {
    for (int i = 0; i < n; ++i) Tick(code);
  }
  size_t notices() const {
    size_t n = 0;
    for (const PromptRecord& r : m_prompt.asked()) n += r.kind == PromptKind::Notice;
    return n;
  }
};

TEST_F(PanelControlButtonCode, EntryIsComparedWithoutLetterCase) {
  struct Case {
    const char* password;
    const char* entry;  // nullptr: cancelled
    bool page_changes;
  };
  // An empty password is still asked for and is met by an empty entry, while "x" is refused. Where
  // the entry is null no answer is queued, which the prompt takes as a cancel.
  const Case cases[] = {
      {"Geheim", "gEHEIM", true}, {"geheim", "geheim1", false}, {"", "", true},
      {"", "x", false},           {"geheim", nullptr, false},
  };
  for (const Case& k : cases) {
    m_main.pages.clear();
    m_prompt.clear();
    auto* code = Code(CodeRecord(k.password, 7, 0));
    if (k.entry) m_prompt.push_text(QString::fromLatin1(k.entry));
    code->clicked();
    EXPECT_EQ(m_main.pages, k.page_changes ? std::vector<int>{7} : std::vector<int>{})
        << k.password << " / " << (k.entry ? k.entry : "(cancel)");
    // A cancel changes no page either, but it is no wrong entry and must bring no notice.
    const bool wrong = k.entry && !k.page_changes;
    EXPECT_EQ(notices(), wrong ? 1u : 0u) << k.password;
    if (wrong) {
      EXPECT_EQ(m_prompt.asked().back().text,
                QString::fromUtf8("Falsches Passwort\nBitte geben Sie das Passwort erneut ein."));
      EXPECT_EQ(g_msgbox_seconds, 60);
    }
    EXPECT_TRUE(m_sent.empty()) << "the page button writes nothing";
  }
}

TEST_F(PanelControlButtonCode, EveryClickAsksAgainWithAHiddenEntry) {
  // The fraction is cut off, not rounded: 3.9 opens page 3.
  auto* code = Code(CodeRecord("abc", 3.9, 0));
  // No echo mode has the value -1, so a dialog that never ran cannot pass for a hidden entry.
  int echo = -1;
  QString info;
  for (int i = 0; i < 2; ++i) {
    m_prompt.push_fn([&](QDialog* dlg) {
      auto* keyboard = static_cast<CDlg_Keyboard*>(dlg);
      echo = keyboard->m_edit->echoMode();
      info = keyboard->m_label->text();
      keyboard->m_edit->setText(QStringLiteral("ABC"));
      keyboard->accept();
      return 1;
    });
    code->clicked();
  }
  EXPECT_EQ(echo, QLineEdit::Password);
  EXPECT_TRUE(info.startsWith(QString::fromUtf8("Diese Funktion ist passortgeschützt!")))
      << info.toStdString();
  EXPECT_EQ(m_main.pages, (std::vector<int>{3, 3})) << "no grace period; fraction dropped";
  EXPECT_EQ(m_prompt.asked().size(), 2u);
  // The prompt speaks the panel's language, here and in every control's
  // own password check.
  TestTranslator english([](const QString& source) {
    return source.startsWith(QString::fromUtf8("Diese Funktion ist passortgeschützt!"))
               ? QStringLiteral("This function is password protected!")
               : QString();
  });
  // The click and check_password ask on their own paths, so both are tried.
  for (bool own_check : {false, true}) {
    m_prompt.push_fn([&](QDialog* dlg) {
      info = static_cast<CDlg_Keyboard*>(dlg)->m_label->text();
      return 0;
    });
    // Emptied so that the text of the first round cannot satisfy the second.
    info.clear();
    if (own_check) {
      code->check_password();
    } else {
      code->clicked();
    }
    EXPECT_EQ(info, "This function is password protected!") << own_check;
  }
}

TEST_F(PanelControlButtonCode, PressLightsReleaseSwitchesOff) {
  auto* code = Code(CodeRecord("x", 7, 0));
  QTest::mousePress(code, Qt::LeftButton);
  EXPECT_TRUE(code->get_state());
  // The release runs the click, and with no answer queued the keyboard counts as cancelled: the
  // light goes off and no page is shown.
  QTest::mouseRelease(code, Qt::LeftButton);  // keyboard cancelled
  EXPECT_FALSE(code->get_state());
  EXPECT_TRUE(m_main.pages.empty());
}

TEST_F(PanelControlButtonCode, ReturnsToItsOwnPageAfterTheReturnTime) {
  // 30.8 becomes a countdown of 30, again with the fraction dropped.
  auto* code = Code(CodeRecord("", 7, 30.8, 4));
  EXPECT_EQ(code->m_tick_timer.timerId(), 0) << "no tick while no return waits";
  m_prompt.push_text(QString());
  code->clicked();
  EXPECT_EQ(code->m_return_countdown, 30);
  ASSERT_NE(code->m_tick_timer.timerId(), 0);
  Tick(code, code->m_tick_timer.timerId() + 1000);  // some other timer: ignored
  // After 29 ticks the countdown stands at 1 and page 7 is still shown; the 30th tick brings page
  // 4.
  Ticks(code, 29);
  EXPECT_EQ(m_main.pages, (std::vector<int>{7}));
  Tick(code);
  EXPECT_EQ(m_main.pages, (std::vector<int>{7, 4}));
  EXPECT_EQ(code->m_tick_timer.timerId(), 0) << "the tick stops with the return";
  Ticks(code, 100);
  EXPECT_EQ(m_main.pages, (std::vector<int>{7, 4})) << "one return only";
}

TEST_F(PanelControlButtonCode, ANewEntryRestartsTheReturnTime) {
  auto* code = Code(CodeRecord("", 7, 30, 4));
  m_prompt.push_text(QString());
  code->clicked();
  Ticks(code, 10);
  m_prompt.push_text(QString());
  code->clicked();
  // The second entry sets the countdown back to 30. Had the first gone on, 20 were left after its
  // 10 ticks and the return would fall inside these 29.
  Ticks(code, 29);
  EXPECT_EQ(m_main.pages, (std::vector<int>{7, 7}));
  Tick(code);
  EXPECT_EQ(m_main.pages, (std::vector<int>{7, 7, 4}));
}

TEST_F(PanelControlButtonCode, NoReturnForZeroNegativeOrNonNumberTimes) {
  // NaN is not greater than 0, so it starts no countdown, just like zero and a negative time.
  for (double back : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
    m_main.pages.clear();
    auto* code = Code(CodeRecord("", 7, back, 4));
    m_prompt.push_text(QString());
    code->clicked();
    EXPECT_EQ(code->m_tick_timer.timerId(), 0) << back;
    // The timer is not running, so these ticks carry the id 0; they must not set off a return.
    Ticks(code, 50);
    EXPECT_EQ(m_main.pages, (std::vector<int>{7})) << back;
  }
}

TEST_F(PanelControlButtonCode, OutOfRangeTargetIsRefused) {
  // 100 is refused although 7 and 250 are accepted elsewhere in these tests, so the valid pages
  // are not one unbroken range. 1e12 and NaN have no defined conversion to int, which makes them
  // worth trying.
  for (double target : {-1.0, 1e12, 100.0, std::numeric_limits<double>::quiet_NaN()}) {
    m_main.pages.clear();
    auto* code = Code(CodeRecord("", target, 0));
    m_prompt.push_text(QString());
    code->clicked();
    EXPECT_TRUE(m_main.pages.empty()) << target;
  }
}

TEST_F(PanelControlButtonCode, RealTickReturnsOnItsOwn) {
  // Dividing by 100 turns the one-second tick into 10 ms, so the return time of 3 runs out after
  // about 30 ms; the 10000 ms below are an upper limit for slow machines.
  m_prompt.set_time_divisor(100);  // 10 ms ticks
  auto* code = Code(CodeRecord("", 250, 3, 2));
  code->set_eib_control(code->m_eib_control);  // applying again keeps one timer
  m_prompt.push_text(QString());
  code->clicked();
  EXPECT_TRUE(QTest::qWaitFor([this] { return m_main.pages.size() >= 2; }, 10000));
  EXPECT_EQ(m_main.pages, (std::vector<int>{250, 2}));
}

// Runs the same control in edit mode, with a page editor in place before a test makes its first
// control.
class PanelControlButtonCodeEdit : public PanelControlButtonCode {
 protected:
  void SetUp() override {
    PanelControlButtonCode::SetUp();
    g_config.EditMode = 1;
    SetPageEditor(&m_editor);
  }
  FakePageEditor m_editor;
};

TEST_F(PanelControlButtonCodeEdit, ClickOnlySwitchesTheDisplayOff) {
  auto* code = Code(CodeRecord("x", 7, 0));
  // Switched on first, so that the off state shows the click did something.
  code->set_state(true);
  code->clicked();
  EXPECT_FALSE(code->get_state());
  EXPECT_TRUE(m_prompt.asked().empty()) << "no keyboard in edit mode";
  EXPECT_EQ(code->m_tick_timer.timerId(), 0);
}

TEST_F(PanelControlButtonCodeEdit, PageChooserStoresTheChosenPage) {
  auto* code = Code(CodeRecord("x", 7, 5));
  ASSERT_NE(code->m_action_button, nullptr);
  EXPECT_EQ(code->m_action_button->text(), QStringLiteral("Seite..."));
  EXPECT_TRUE(code->m_action_button->isVisible());
  QStringList texts;
  m_prompt.push_fn([&texts](QDialog* dlg) {
    auto* menu = static_cast<CControl_Menu_Dialog*>(dlg);
    for (QAction* a : menu->menu()->actions()) {
      texts << a->text() + (a->menu() ? QStringLiteral(" >") : QString());
    }
    // The chosen entry's number becomes the dialog's result, and that number is stored as the
    // target page.
    return menu->choose(252);
  });
  code->m_action_button->click();
  EXPECT_EQ(texts, (QStringList{"Weitere... >", "249 - Logiken", "250 - System", "251 - Logger",
                                "252 - Uhren", "253 - Szenen", "254 - Benutzer", "255 - Beenden",
                                "245 - Reinigen"}));
  EXPECT_EQ(code->m_eib_control.Param_Float[0], 252);
  EXPECT_EQ(code->m_eib_control.Param_Float[1], 5) << "the return time stays";
  EXPECT_EQ(m_editor.widget_updates, 1);
  // A result of 0 means closed without a choice: the target stays at 252 and the editor hears of
  // no further change.
  m_prompt.push(0);  // closed without a choice
  code->m_action_button->click();
  EXPECT_EQ(code->m_eib_control.Param_Float[0], 252);
  EXPECT_EQ(m_editor.widget_updates, 1);
}

TEST_F(PanelControlButtonCodeEdit, PageChooserSpeaksThePanelsLanguage) {
  TestTranslator english([](const QString& source) { return "EN " + source; });
  auto* code = Code(CodeRecord("x", 7, 5));
  // The page number stays outside the translated text, so the mark stands after "249 - " and not
  // before it.
  EXPECT_EQ(
      ChooserMenuTexts(code->m_action_button),
      "EN Weitere... | 249 - EN Logiken | 250 - EN System | 251 - EN Logger | 252 - EN Uhren | "
      "253 - EN Szenen | 254 - EN Benutzer | 255 - EN Beenden | 245 - EN Reinigen");
}

TEST_F(PanelControlButtonCodeEdit, OptionsAreCopiedToTheSelectedPageButtonsOnly) {
  auto* code = Code(CodeRecord("old", 1, 0));
  auto* other1 = Code(CodeRecord("a", 2, 0));
  auto* other2 = Code(CodeRecord("b", 3, 0));
  auto* label = Make<CQFrame_Eib_Control_Label>(Record(0));
  m_editor.selection = {code, other1, other2, label};
  std::vector<int> rows;
  m_prompt.push_fn([&rows](QDialog* dlg) {
    auto* options = static_cast<CQFrame_Eib_Control_Options*>(dlg);
    QList<QLineEdit*> edits = options->findChildren<QLineEdit*>();
    QList<CQDoubleSpinBox*> spins = options->findChildren<CQDoubleSpinBox*>();
    // Leaves before edits[0] or spins[1] is read when the fields are not there; rows then stays
    // empty and the size check after show_options fails instead of a crash.
    if (edits.isEmpty() || spins.size() != 2) return 0;
    for (QWidget* w : {static_cast<QWidget*>(edits[0]), static_cast<QWidget*>(spins[0]),
                       static_cast<QWidget*>(spins[1])}) {
      // The positions are taken relative to the dialog, so they compare even if the fields sit in
      // different parent widgets.
      rows.push_back(w->mapTo(options, QPoint(0, 0)).y());
    }
    edits[0]->setText(QStringLiteral("neu"));
    spins[0]->setValue(12);
    spins[1]->setValue(45);
    options->accept();
    return 1;
  });
  code->show_options();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_LT(rows[0], rows[1]);
  EXPECT_LT(rows[1], rows[2]) << "three rows one below the other";
  EXPECT_EQ(m_editor.widget_updates, 1);
  // The values 12, 45 and "neu" differ from what the three records held, so each match proves a
  // copy.
  for (auto* c : {code, other1, other2}) {
    EXPECT_STREQ(c->m_eib_control.Password, "neu");
    EXPECT_EQ(c->m_eib_control.Param_Float[0], 12);
    EXPECT_EQ(c->m_eib_control.Param_Float[1], 45);
  }
  // The label was selected too, but it is no page button and keeps its record.
  EXPECT_STREQ(label->m_eib_control.Password, "");
  EXPECT_EQ(label->m_eib_control.Param_Float[0], 0);
}

}  // namespace
