// The generic settings form: every input kind copies its member in and out
// the way the pages did by hand (Latin-1 text cut to the field, spin boxes
// clamped, unknown numbers kept in a choice of numbers), the Use box greys
// the inputs that follow it, and repeated rows are built element by
// element.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QWidget>
#include <cstdint>
#include <cstring>
#include <functional>

#include "settings/settings_form.h"
#include "shell/base/msgbox.h"

namespace {

struct Record {
  int32_t use = 0;
  int32_t check = 0;
  char text[8] = {};
  int32_t spin = 0;
  int32_t choice = 0;
  int32_t number = 0;
  int32_t port = 0;
  uint8_t byte = 0;
  int32_t each[3] = {};
  char names[3][4] = {};
  int32_t free_choice = 0;
};

#define REC(m) INI_AT(Record, m)
const char* const kLetters[] = {"a", "b"};
const char* const kRates[] = {"300", "9600"};
const FormRow kRows[] = {
    FormUse(REC(use), 0, 0, "Use"),
    FormCheck(REC(check), 0, 1, "Check"),
    FormLine(REC(text), 1, 1, "Text").Length(20),
    FormSpin(REC(spin), 1, 3, "Spin", 1, 10).Suffix(" s"),
    FormChoice(REC(choice), 2, 1).Items(kLetters),
    FormNumbers(REC(number), 2, 3, "Rate").Items(kRates),
    FormNumberLine(REC(port), 3, 1, "Port"),
    FormSpin(REC(byte), 3, 3, "Byte", 0, 255),
    FormSpin(INI_EACH(Record, each), 4, 1, "Item %1", 0, 99).Repeat(3).Columns(2, 3),
    FormLine(INI_EACH(Record, names), 4, 2).Repeat(3).Columns(2, 3),
    FormChoice(REC(free_choice), 6, 1).Items(kLetters).Free(),
};
#undef REC

class SettingsForm : public ::testing::Test {
 protected:
  void SetUp() override {
    m_grid = new QGridLayout(&m_page);
    m_form.Build(&m_page, m_grid, "Test", kRows);
    m_form.Bind(m_use, m_check, m_text, m_spin, m_choice, m_number, m_port, m_byte);
  }
  // The grid cell of w.
  std::pair<int, int> Cell(QWidget* w) const {
    int row = -1, column = -1, rs = 0, cs = 0;
    m_grid->getItemPosition(m_grid->indexOf(w), &row, &column, &rs, &cs);
    return {row, column};
  }

  QWidget m_page;
  QGridLayout* m_grid = nullptr;
  CSettingsForm m_form;
  QCheckBox *m_use = nullptr, *m_check = nullptr;
  QLineEdit *m_text = nullptr, *m_port = nullptr;
  QSpinBox *m_spin = nullptr, *m_byte = nullptr;
  QComboBox *m_choice = nullptr, *m_number = nullptr;
};

TEST_F(SettingsForm, InputsCarryTheirMembersBothWays) {
  Record in;
  in.use = 2;  // any non-zero value is on, saved as 1
  in.check = 0;
  std::strcpy(in.text, "Gr\xfc\xdf");  // Latin-1
  in.spin = 42;                        // above the range
  in.choice = 5;                       // no such entry
  in.number = 1234;                    // not offered
  in.port = 8080;
  in.byte = 200;
  in.each[2] = 7;
  std::strcpy(in.names[1], "ab");
  in.free_choice = 1;
  m_form.Load(&in);

  EXPECT_TRUE(m_use->isChecked());
  EXPECT_EQ(m_text->text(), QString::fromUtf8("Grüß"));
  EXPECT_EQ(m_spin->value(), 10);
  EXPECT_EQ(m_spin->suffix(), " s");
  EXPECT_EQ(m_choice->currentIndex(), -1);
  EXPECT_EQ(m_number->currentText(), "1234");  // in place of the current entry
  EXPECT_EQ(m_number->count(), 2);
  EXPECT_EQ(m_port->text(), "8080");
  EXPECT_EQ(m_byte->value(), 200);
  EXPECT_EQ(m_form.Get<QSpinBox>(8, 2)->value(), 7);
  EXPECT_EQ(m_form.Get<QLineEdit>(9, 1)->text(), "ab");

  Record out;
  std::memset(out.text, 'x', sizeof(out.text));
  m_form.Save(&out);
  EXPECT_EQ(out.use, 1);
  EXPECT_EQ(out.check, 0);
  EXPECT_EQ(std::memcmp(out.text, "Gr\xfc\xdf\0\0\0\0", 8), 0);  // rest of the field zero
  EXPECT_EQ(out.spin, 10);
  EXPECT_EQ(out.choice, -1);
  EXPECT_EQ(out.number, 1234);
  EXPECT_EQ(out.port, 8080);
  EXPECT_EQ(out.byte, 200);
  EXPECT_EQ(out.each[2], 7);
  EXPECT_STREQ(out.names[1], "ab");
  EXPECT_EQ(out.free_choice, 1);

  // Texts are cut to the field; a letter outside Latin-1 becomes "?"; a
  // port that is no number is 0; an offered number selects its entry.
  m_text->setText(QString::fromUtf8("Straße\u20ac123"));
  m_port->setText(" 80a");
  in.number = 9600;
  m_form.Load(&in);
  EXPECT_EQ(m_number->currentIndex(), 1);
  m_text->setText(QString::fromUtf8("Straße\u20ac123"));
  m_port->setText(" 80a");
  m_form.Save(&out);
  EXPECT_STREQ(out.text,
               "Stra\xdf"
               "e?");
  EXPECT_EQ(out.port, 0);
  EXPECT_EQ(out.number, 9600);
}

// A number row's spin box takes an entry in its range as it is typed and
// refuses one beyond it when the edit ends (Enter, or the field left):
// the whole entry is typed, a note names the range, and the field shows
// its value from before the edit again, which is what is saved.
TEST_F(SettingsForm, SpinBoxRefusesAnEntryBeyondItsRangeAndKeepsItsValue) {
  Record in;
  in.use = 1;
  in.spin = 4;
  in.byte = 17;
  m_form.Load(&in);
  m_page.show();
  QLineEdit other_field(&m_page);
  m_grid->addWidget(&other_field, 9, 1);
  QApplication::setActiveWindow(&m_page);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&m_page));
  const auto type = [](QSpinBox* box, const QString& text) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
  };
  const auto end_by_enter = [](QSpinBox* box) { QTest::keyClick(box, Qt::Key_Return); };
  const auto end_by_leaving = [&other_field](QSpinBox*) { other_field.setFocus(); };
  for (const auto& end : {std::function<void(QSpinBox*)>(end_by_enter),
                          std::function<void(QSpinBox*)>(end_by_leaving)}) {
    delete ShownNote();
    type(m_byte, "999999");
    EXPECT_EQ(m_byte->findChild<QLineEdit*>()->text(), "999999") << "typed whole";
    end(m_byte);
    EXPECT_EQ(m_byte->value(), 17);
    EXPECT_EQ(m_byte->findChild<QLineEdit*>()->text(), "17");
    auto* note = qobject_cast<QLabel*>(ShownNote());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), "Die Eingabe 999999 liegt außerhalb des Bereichs 0 bis 255.");

    // The box with a suffix: the same.
    type(m_spin, "25");
    end(m_spin);
    EXPECT_EQ(m_spin->value(), 4);
    ASSERT_NE(ShownNote(), nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(ShownNote())->text(),
              "Die Eingabe 25 liegt außerhalb des Bereichs 1 bis 10.");

    // An entry in the range is taken; no note.
    delete ShownNote();
    type(m_byte, "200");
    EXPECT_EQ(m_byte->value(), 200) << "taken as typed";
    end(m_byte);
    EXPECT_EQ(m_byte->value(), 200);
    EXPECT_EQ(ShownNote(), nullptr);
    Record out;
    m_form.Save(&out);
    EXPECT_EQ(out.byte, 200);
    EXPECT_EQ(out.spin, 4);
    m_form.Load(&in);
  }
}

TEST_F(SettingsForm, UseBoxGreysWhatFollowsIt) {
  QWidget own(&m_page);
  m_form.FollowUse(&own);
  Record in;
  m_form.Load(&in);  // use off
  EXPECT_TRUE(m_use->isEnabled());
  EXPECT_FALSE(m_check->isEnabled());
  EXPECT_FALSE(m_form.Get<QLineEdit>(9, 2)->isEnabled());
  EXPECT_FALSE(own.isEnabled());
  EXPECT_TRUE(m_form.Get<QComboBox>(10)->isEnabled());  // a free row

  m_use->click();
  EXPECT_TRUE(m_check->isEnabled());
  EXPECT_TRUE(m_form.Get<QLineEdit>(9, 2)->isEnabled());
  EXPECT_TRUE(own.isEnabled());
}

TEST_F(SettingsForm, LayoutLabelsAndRepeatedRows) {
  EXPECT_EQ(m_use->text(), "Use");
  EXPECT_EQ(Cell(m_text), std::make_pair(1, 1));
  // The label of an input is left of it; a check box carries its own.
  QStringList labels;
  for (QLabel* label : m_page.findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains("Text"));
  EXPECT_FALSE(labels.contains("Check"));
  EXPECT_TRUE(labels.contains("Item 3"));

  // Elements of the repeated rows: two per column, three columns apart.
  QSpinBox* third = m_form.Get<QSpinBox>(8, 2);
  EXPECT_EQ(Cell(third), std::make_pair(4, 4));
  EXPECT_EQ(Cell(m_form.Get<QLineEdit>(9, 1)), std::make_pair(5, 2));
  // Built element by element (the focus chain follows): item, name, item,
  // name, ...
  const QObjectList built = m_page.children();
  const int item0 = built.indexOf(m_form.Get<QSpinBox>(8, 0));
  const int name0 = built.indexOf(m_form.Get<QLineEdit>(9, 0));
  const int item1 = built.indexOf(m_form.Get<QSpinBox>(8, 1));
  EXPECT_LT(item0, name0);
  EXPECT_LT(name0, item1);
}

}  // namespace
