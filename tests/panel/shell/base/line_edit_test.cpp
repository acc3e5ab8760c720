// The text field that opens the full on-screen keyboard when touched.
#include <QSignalSpy>
#include <QtTest/QTest>

#include "panel/modal_driver.h"
#include "shell/base/keyboard.h"
#include "shell/base/line_edit.h"
#include "shell_test_support.h"

namespace {

// Sends CQLineEdit a mouse release and checks how the field and its keyboard dialog hand text to
// each other. The fixture turns UseInputDialog on after the base set-up, which has just switched
// it off. Most tests queue an answer in m_prompt, which is handed the dialog and plays the user.
// The last test removes the prompt and lets the real modal loop run, with a ModalDriver acting
// inside it.
class PanelShellLineEdit : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    g_config.m_system_config.UseInputDialog = 1;
  }
  // Sends a release without a press before it; for these tests that alone is a touch.
  static void Touch(CQLineEdit& edit) {
    QTest::mouseRelease(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  }
};

TEST_F(PanelShellLineEdit, KeyboardStartsWithTheTextAndOkReplacesIt) {
  CQLineEdit edit;
  edit.setText("Kueche");
  QSignalSpy changed(&edit, &QLineEdit::textChanged);
  QString shown;
  m_prompt.push_fn([&](QDialog* dlg) {
    auto* keyboard = static_cast<CDlg_Keyboard*>(dlg);
    shown = keyboard->m_edit->text();
    keyboard->m_edit->setText("Bad");
    keyboard->accept();
    return 1;
  });
  Touch(edit);
  EXPECT_EQ(m_prompt.pending(), 0u);
  EXPECT_EQ(shown, "Kueche");
  EXPECT_EQ(edit.text(), "Bad");
  // The spy was connected after the first setText, so the one signal is the change to "Bad".
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(PanelShellLineEdit, KeyboardTakesTheFieldsLengthLimitAndPasswordEcho) {
  CQLineEdit edit;
  edit.setMaxLength(5);
  edit.setEchoMode(QLineEdit::Password);
  edit.setText("abc");
  QString shown_while_typing;
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  m_prompt.push_fn([&](QDialog* dlg) {
    auto* keyboard = static_cast<CDlg_Keyboard*>(dlg);
    echo = keyboard->m_edit->echoMode();
    // Twelve characters against a limit of 5 leave "/dev/".
    keyboard->m_edit->setText("/dev/ttyUSB0");
    shown_while_typing = keyboard->m_edit->text();
    keyboard->accept();
    return 1;
  });
  Touch(edit);
  EXPECT_EQ(echo, QLineEdit::Password) << "a hidden text stays hidden on the keyboard";
  EXPECT_EQ(shown_while_typing, "/dev/") << "the limit shows while typing, not after";
  EXPECT_EQ(edit.text(), "/dev/");
}

TEST_F(PanelShellLineEdit, CancelKeepsTheTextSelected) {
  CQLineEdit edit;
  edit.setText("Kueche");
  m_prompt.push(0);
  Touch(edit);
  EXPECT_EQ(edit.text(), "Kueche");
  EXPECT_EQ(edit.selectedText(), "Kueche");
}

TEST_F(PanelShellLineEdit, NoKeyboardWhenNotAllowed) {
  struct Case {
    const char* name;
    int use_input_dialog, edit_mode;
    bool keyboard_open;
  };
  for (const Case& c : {Case{"setting off", 0, 0, false}, Case{"edit mode", 1, 1, false},
                        Case{"keyboard already open", 1, 0, true}}) {
    SCOPED_TRACE(c.name);
    g_config.m_system_config.UseInputDialog = c.use_input_dialog;
    g_config.EditMode = c.edit_mode;
    g_keyboard_open = c.keyboard_open;
    CQLineEdit edit;
    edit.setText("abc");
    Touch(edit);
    // No answer was queued; an empty asked() shows that the touch never reached the prompt.
    EXPECT_TRUE(m_prompt.asked().empty());
    EXPECT_EQ(edit.text(), "abc");
  }
  // The base TearDown resets neither of these globals.
  g_keyboard_open = false;
  g_config.EditMode = 0;
}

TEST_F(PanelShellLineEdit, RealLoopOfTheKeyboardFromItsField) {
  SetPrompt(nullptr);
  CQLineEdit edit;
  edit.setText("x");
  bool open_inside = false;
  // The driver has to exist before the touch, because Touch does not return until the keyboard is
  // closed.
  ModalDriver driver({ModalDriver::On<CDlg_Keyboard>([&](CDlg_Keyboard* keyboard) {
    open_inside = g_keyboard_open;
    Touch(edit);  // a second touch while the keyboard is open opens none
    keyboard->m_edit->setText("Flur");
    keyboard->accept();
  })});
  Touch(edit);
  EXPECT_EQ(edit.text(), "Flur");
  EXPECT_TRUE(open_inside);
  EXPECT_EQ(driver.steps_done(), 1u);
  EXPECT_FALSE(driver.timed_out());
  EXPECT_FALSE(g_keyboard_open);
}

}  // namespace
