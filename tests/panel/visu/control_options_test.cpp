// Option dialog: loading and storing the five binding kinds, cancel,
// limits, and copying options to the selected controls of the same type.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "page_test_support.h"
#include "panel/modal_driver.h"
#include "shell/base/keyboard.h"
#include "visu/dlg_control_options.h"

using VisuOptionDialog = PageTest;

namespace {

// Clicks the dialog's OK button.
int ClickOk(QDialog* dlg) {
  for (QPushButton* button : dlg->findChildren<QPushButton*>()) {
    // click() runs the connected code before it returns, so the result below already reflects it.
    if (button->text() == QStringLiteral("OK")) button->click();
  }
  // Still 0 when OK was refused and the dialog stayed open, 1 when it was accepted.
  return dlg->result();
}

}  // namespace

TEST_F(VisuOptionDialog, OkRewritesEveryBoundField) {
  _eib_control c;
  c.Param_Float[0] = 1.26;       // number: one decimal shown, left alone
  c.Param_Float[1] = 2000000.0;  // number: clamped in the box, left alone
  c.Param_Float[5] = 1.26;       // number: one decimal shown, then typed
  c.Param_Float[2] = 5.0;        // double switch
  c.Param_Float[3] = 7.0;        // choice beyond the entries
  c.Param_Float[4] = 1.9;        // choice, truncated
  c.Hidden = 3;                  // int switch
  CopyText(c.Param_Str[0], sizeof(c.Param_Str[0]), "Text \xE4");

  CQFrame_Eib_Control_Options dlg(&m_canvas);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Parameter bearbeiten..."));
  dlg.add_label(QStringLiteral("Kopf"));
  // add_label moves on to the next row by itself; after a spin box, check box or line edit the
  // caller has to raise m_row.
  EXPECT_EQ(dlg.m_row, 1);
  CQDoubleSpinBox* number = dlg.add_double_spin_box(0, "Zahl", &c.Param_Float[0], 0);
  ASSERT_NE(number, nullptr);
  EXPECT_TRUE(number->m_no_keyboard);
  ++dlg.m_row;
  dlg.add_double_spin_box(1, "Gross", &c.Param_Float[1], 0);
  ++dlg.m_row;
  CQDoubleSpinBox* typed = dlg.add_double_spin_box(2, "Getippt", &c.Param_Float[5], 0);
  ++dlg.m_row;
  dlg.add_check_box_double(0, "Schalter", &c.Param_Float[2], 0);
  ++dlg.m_row;
  QComboBox* beyond = dlg.add_combo_box(0, "Wahl", &c.Param_Float[3], 0);
  // The entries arrive only after add_combo_box has returned, so the stored index can be selected
  // no earlier than here.
  beyond->addItems({"a", "b"});
  QComboBox* choice = dlg.add_combo_box(1, "Wahl 2", &c.Param_Float[4], 0);
  choice->addItems({"a", "b", "c"});
  // One label, four raised rows and two combo boxes, which advance the row themselves.
  EXPECT_EQ(dlg.m_row, 7);
  dlg.add_check_box(0, "Versteckt", &c.Hidden, 0);
  ++dlg.m_row;
  dlg.add_line_edit(0, "Text", c.Param_Str[0], 0);

  // The queued function plays the user while exec_dialog runs, when the fields have been loaded.
  m_prompt.push_fn([typed](QDialog* d) {
    // The box keeps one decimal, so 2.44 becomes 2.4, and that is what gets stored.
    typed->setValue(2.44);
    return ClickOk(d);
  });
  EXPECT_EQ(dlg.exec_dialog(), 1);
  // A number the user left alone keeps its stored value (a message value of
  // 0.25 must not become 0.3 by an OK on another row); a typed one is stored
  // as the box shows it.
  EXPECT_DOUBLE_EQ(c.Param_Float[0], 1.26);
  EXPECT_DOUBLE_EQ(c.Param_Float[1], 2000000.0);
  EXPECT_DOUBLE_EQ(c.Param_Float[5], 2.4);
  // Any value other than zero loads as checked, and a checked box stores 1, so 5.0 is normalised.
  EXPECT_EQ(c.Param_Float[2], 1.0);
  // Index 7 does not exist among two entries; nothing is selected, and that is stored as -1.
  EXPECT_EQ(c.Param_Float[3], -1.0);
  EXPECT_EQ(c.Param_Float[4], 1.0);
  EXPECT_EQ(c.Hidden, 1);
  // The umlaut is a single Latin-1 byte and must come back as one, not as a two-byte UTF-8
  // sequence.
  EXPECT_STREQ(c.Param_Str[0], "Text \xE4");
}

TEST_F(VisuOptionDialog, CancelStoresNothing) {
  _eib_control c;
  c.Param_Float[0] = 5.0;
  CQFrame_Eib_Control_Options dlg(&m_canvas);
  QCheckBox* box = dlg.add_check_box_double(0, "Schalter", &c.Param_Float[0], 0);
  m_prompt.push_fn([box](QDialog*) {
    // The box starts checked because 5.0 is not zero. An OK would now store 0.0, so the unchanged
    // 5.0 shows that cancel wrote nothing.
    box->setChecked(false);
    return 0;
  });
  EXPECT_EQ(dlg.exec_dialog(), 0);
  EXPECT_EQ(c.Param_Float[0], 5.0);
}

TEST_F(VisuOptionDialog, RealLoopStoresOnOkOnly) {
  SetPrompt(nullptr);
  _eib_control c;
  c.Param_Float[0] = 5.0;
  // The steps are used in order: the first dialog is cancelled, the second accepted.
  ModalDriver driver({
      ModalDriver::On<CQFrame_Eib_Control_Options>([](CQFrame_Eib_Control_Options* dlg) {
        dlg->findChildren<QCheckBox*>().value(0)->setChecked(false);
        ModalDriver::Click(dlg, "Abbrechen");
      }),
      ModalDriver::On<CQFrame_Eib_Control_Options>([](CQFrame_Eib_Control_Options* dlg) {
        dlg->findChildren<QCheckBox*>().value(0)->setChecked(false);
        ModalDriver::Click(dlg, "OK");
      }),
  });
  for (int expected : {0, 1}) {
    CQFrame_Eib_Control_Options dlg(&m_canvas);
    dlg.add_check_box_double(0, "Schalter", &c.Param_Float[0], 0);
    EXPECT_EQ(dlg.exec_dialog(), expected);
    // The record is shared by both rounds. Cancel leaves 5.0, so the second box starts checked
    // again and OK turns it into 0.0.
    EXPECT_EQ(c.Param_Float[0], expected ? 0.0 : 5.0);
  }
  // Proves that both dialogs really opened and that each used one step.
  EXPECT_EQ(driver.steps_done(), 2u);
  EXPECT_FALSE(driver.timed_out());
}

// A text longer than its field is never cut: OK is refused and says the
// limit, the dialog stays open and stores nothing; the text that fits is
// taken whole.
TEST_F(VisuOptionDialog, TextsStayInsideTheirFields) {
  _eib_control c;
  CopyText(c.Password, sizeof(c.Password), "alt");
  CQFrame_Eib_Control_Options dlg(&m_canvas);
  // The last argument is the size of the field in bytes, including the terminating zero.
  QLineEdit* password = dlg.add_line_edit(0, "Passwort", c.Password, 0, sizeof(c.Password));
  QLineEdit* param = dlg.add_line_edit(1, "Text", c.Param_Str[1], 0);
  const QString longest(127, QLatin1Char('q'));
  std::vector<QString> refused;
  m_prompt.push_fn([&](QDialog* d) {
    password->setFocus();
    // As many characters as the field has bytes, one too many once the terminator is counted. They
    // are typed, so an input limit on the box would cut them and the refusal would not appear.
    QTest::keyClicks(password, QString(sizeof(c.Password), QLatin1Char('p')));
    param->setText(longest);
    // One text that is too long refuses the whole OK.
    EXPECT_EQ(ClickOk(d), 0);
    EXPECT_STREQ(c.Password, "alt");  // nothing stored
    for (const PromptRecord& r : m_prompt.asked()) {
      if (r.kind == PromptKind::Notice) refused.push_back(r.text);
    }
    // One character less leaves room for the terminator, and the same dialog now accepts.
    password->setText(QString(sizeof(c.Password) - 1, QLatin1Char('p')));
    return ClickOk(d);
  });
  ASSERT_EQ(dlg.exec_dialog(), 1);
  // Gathered before the second OK, so the first one gave exactly one notice.
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_TRUE(refused[0].startsWith(
      QString::fromUtf8("Eingabe zu lang (höchstens %1 Zeichen)").arg(sizeof(c.Password) - 1)))
      << refused[0].toStdString();
  EXPECT_EQ(strlen(c.Password), sizeof(c.Password) - 1);
  EXPECT_EQ(QString::fromLatin1(c.Param_Str[1]), longest);
  EXPECT_EQ(c.Param_Str[2][0], 0);  // the next field is untouched
}

TEST_F(VisuOptionDialog, IndexAboveFifteenAddsNothing) {
  _eib_control c;
  CQFrame_Eib_Control_Options dlg(&m_canvas);
  // Compared again at the end, so that a refused call leaves no label or other widget behind.
  const int widgets = dlg.findChildren<QWidget*>().size();
  EXPECT_EQ(dlg.add_double_spin_box(16, "x", &c.Param_Float[0], 0), nullptr);
  EXPECT_EQ(dlg.add_combo_box(16, "x", &c.Param_Float[0], 0), nullptr);
  EXPECT_EQ(dlg.add_check_box(16, "x", &c.Hidden, 0), nullptr);
  EXPECT_EQ(dlg.add_check_box_double(-1, "x", &c.Param_Float[0], 0), nullptr);
  EXPECT_EQ(dlg.add_line_edit(16, "x", c.Param_Str[0], 0), nullptr);
  // Not even the combo box call, which otherwise advances the row, may move it.
  EXPECT_EQ(dlg.m_row, 0);
  EXPECT_EQ(dlg.findChildren<QWidget*>().size(), widgets);
}

TEST_F(VisuOptionDialog, OptionsCopyToSelectedControlsOfTheSameType) {
  EnableEditMode();
  // Three controls of type 6 and one of type 1, which must be passed over.
  WritePage(0,
            {Named(6, "a", 0, 0), Named(6, "b", 0, 0), Named(6, "c", 0, 0), Named(1, "d", 0, 0)});
  CQFrame_Eib_Control_Container* page = MakePage(0, true);
  // A reference to the editor's own selection, so assigning to it changes what
  // CopyOptionsToSelection sees.
  std::vector<CQFrame_Eib_Control*>& sel = m_editor.selection;
  sel.assign(page->m_controls.begin(), page->m_controls.end());
  page->m_controls[0]->m_eib_control.Param_Float[3] = 9.0;
  const int copied = CopyOptionsToSelection(
      page->m_controls[0],
      [](const _eib_control& from, _eib_control& to) { to.Param_Float[3] = from.Param_Float[3]; });
  // Four are selected; the source itself and the control of the other type do not count.
  EXPECT_EQ(copied, 2);
  EXPECT_EQ(page->m_controls[1]->m_eib_control.Param_Float[3], 9.0);
  EXPECT_EQ(page->m_controls[2]->m_eib_control.Param_Float[3], 9.0);
  EXPECT_EQ(page->m_controls[3]->m_eib_control.Param_Float[3], 0.0);

  sel = {page->m_controls[0]};
  // With only the source selected there is nothing to copy to.
  EXPECT_EQ(CopyOptionsToSelection(page->m_controls[0], [](const _eib_control&, _eib_control&) {}),
            0);
}
