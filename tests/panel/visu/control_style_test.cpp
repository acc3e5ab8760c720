// The on and off style sheets of the controls, text for text.
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

#include "visu/control_style.h"
#include "visu_test_support.h"

namespace {

class VisuControlStyle : public VisuTest {};

const char kNeutral[] =
    "background: rgb(255, 255, 255); color: rgb(0, 0, 0); font-family: \"Arial\"; "
    "font-size: 8pt; font-weight: 0; ";

// The sheets of a record with black text, white backgrounds and the font
// Sans Seriv 12 / 50: the highlight of white is white darker by 110.
const char kDefaultOn[] =
    "QSlider, QLabel  { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 "
    "rgb(232, 232, 232), stop: 1 rgb(255, 255, 255)); border-radius: 3px; border-style: ridge; "
    "color: rgb(0, 0, 0); padding: 0px; margin: 0px; font-family: \"Sans Seriv\"; font-size: "
    "12pt; font-weight: normal;  } QPushButton:pressed { background-color: qlineargradient(x1: 0, "
    "y1: 0, x2: 0, y2: 1, stop: 0 rgb(170, 170, 170), stop: 1 rgb(155, 155, 155)); } "
    "QCheckBox { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(232, "
    "232, 232), stop: 1 rgb(255, 255, 255)); color: rgb(0, 0, 0); border: 0px solid black;  "
    "font-family: \"Sans Seriv\"; font-size: 12pt; font-weight: normal;  } "
    "QFrame{ background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(232, 232, "
    "232), stop: 1 rgb(255, 255, 255)); border-radius: 0px; } "
    "QAbstractSpinBox, QSpinBox{ border: 1px solid rgb(0, 0, 0);  border-radius: 3px; "
    "background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(255, 255, 255), "
    "stop: 1 rgb(255, 255, 255)); color: rgb(0, 0, 0); font-family: \"Sans Seriv\"; font-size: "
    "12pt; font-weight: normal;  } "
    "QProgressBar{ background-color: rgb(255, 255, 255); border-radius: 3px; padding: 0px; "
    "text-align: center center; color: rgb(0, 0, 0); font-family: \"Sans Seriv\"; font-size: "
    "12pt; font-weight: normal;  } QProgressBar::chunk {background-color: rgb(255, 255, 255); "
    "border-radius: 3px; color: rgb(0, 0, 0); }"
    "QPushButton { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(232, "
    "232, 232), stop: 1 rgb(255, 255, 255)); border-radius: 3px; border-style: ridge; color: "
    "rgb(0, 0, 0); border: 1px solid rgb(0, 0, 0);  padding: 0px 4px; font-family: \"Sans Seriv\"; "
    "font-size: 12pt; font-weight: normal;  } QPushButton:pressed { background-color: "
    "qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(170, 170, 170), stop: 1 rgb(155, "
    "155, 155)); } "
    "QLineEdit{ border: 1px solid black;  border-radius: 3px; background-color: rgb(255, 255, "
    "255); color: rgb(0, 0, 0); font-family: \"Sans Seriv\"; font-size: 12pt; font-weight: normal; "
    " "
    "} "
    "QLCDNumber{ border: 0px solid black;  border-radius: 0px; background-color: rgb(255, 255, "
    "255); color: rgb(0, 0, 0); font-family: \"Sans Seriv\"; font-size: 12pt; font-weight: normal; "
    " "
    "} ";

TEST_F(VisuControlStyle, DefaultColoursExactText) {
  TestControl* control = MakeControl(Record(2));
  EXPECT_EQ(control->m_style_sheet_on.toStdString(), kDefaultOn);
  // With equal on and off colours only the blank before the first brace
  // differs.
  QString off = QString::fromLatin1(kDefaultOn);
  off.replace(QStringLiteral("QSlider, QLabel  {"), QStringLiteral("QSlider, QLabel {"));
  EXPECT_EQ(control->m_style_sheet_off, off);
  EXPECT_EQ(control->styleSheet(), kNeutral);
  EXPECT_FALSE(control->autoFillBackground());

  control->update_style_sheet();
  EXPECT_EQ(control->m_style_sheet_on.toStdString(), kDefaultOn);  // same text twice

  // Controls with the same colours and font share one stored copy.
  TestControl* same = MakeControl(Record(3));
  EXPECT_EQ(same->m_style_sheet_off.constData(), control->m_style_sheet_off.constData());
  EXPECT_EQ(NeutralStyleSheet().constData(), control->styleSheet().constData());
}

TEST_F(VisuControlStyle, TypesWithoutSheets) {
  for (int typ : {0, 1, 5, 22, 29, 30, 31, 33}) {
    _eib_control record = Record(typ);
    record.Transparent = 0;
    TestControl* control = MakeControl(record);
    control->update_transparent();
    EXPECT_TRUE(control->m_style_sheet_on.isEmpty()) << typ;
    EXPECT_TRUE(control->m_style_sheet_off.isEmpty()) << typ;
    // The plain types wait with their neutral sheet until it would show.
    EXPECT_EQ(control->neutral_sheet_waiting(), ControlNeutralSheetCanWait(typ)) << typ;
    control->apply_neutral_sheet();
    EXPECT_EQ(control->styleSheet(), kNeutral) << typ;
    control->update_style_sheet();
    EXPECT_EQ(control->styleSheet(), kNeutral) << typ;
    EXPECT_FALSE(control->autoFillBackground()) << typ;
  }
  for (int typ : {21, 24, 34, 200}) {
    EXPECT_FALSE(MakeControl(Record(typ))->m_style_sheet_off.isEmpty()) << typ;
  }
}

// A plain control without child widgets goes without its neutral sheet
// until a child widget joins or its tooltip shows; in edit mode, or with a
// child widget from the start, it has the sheet at once.
TEST_F(VisuControlStyle, NeutralSheetWaitsUntilItWouldShow) {
  TestControl* plain = MakeControl(Record(1));
  EXPECT_TRUE(plain->neutral_sheet_waiting());
  EXPECT_TRUE(plain->styleSheet().isEmpty());
  new QLabel(QStringLiteral("x"), plain);
  EXPECT_FALSE(plain->neutral_sheet_waiting());
  EXPECT_EQ(plain->styleSheet(), kNeutral);

  TestControl* hovered = MakeControl(Record(0));
  ASSERT_FALSE(hovered->toolTip().isEmpty());
  QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), hovered->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(hovered, &help);
  EXPECT_EQ(hovered->styleSheet(), kNeutral);
  QToolTip::hideText();

  auto* with_child = new TestControl(&m_canvas);
  new QLabel(QStringLiteral("x"), with_child);
  with_child->set_eib_control(Record(0));
  EXPECT_EQ(with_child->styleSheet(), kNeutral);

  g_config.EditMode = 1;
  EXPECT_EQ(MakeControl(Record(0))->styleSheet(), kNeutral);
}

TEST_F(VisuControlStyle, HighlightColours) {
  EXPECT_EQ(StyleHighlight(0xFFFFFF), QColor(255, 255, 255).darker(110));
  EXPECT_EQ(StyleHighlight(0xFFFFFFFF), QColor(255, 255, 255).darker(110));  // top byte ignored
  EXPECT_EQ(StyleHighlight(0xFEFEFE), QColor(255, 255, 255));  // lighter path, then white
  EXPECT_EQ(StyleHighlight(0x204060), QColor(0x20, 0x40, 0x60).lighter(160));
  EXPECT_EQ(StyleColorText(RecordColor(0x0A0B0C)), "rgb(10, 11, 12)");
}

TEST_F(VisuControlStyle, OnBackgroundChangesOnlyItsRules) {
  _eib_control record = Record(3);
  const _control_style_sheets before = BuildControlStyleSheets(record);
  record.Bg_Color_On = 0x00FF00;
  const _control_style_sheets after = BuildControlStyleSheets(record);
  const QString green = "rgb(0, 255, 0)";
  // Off sheet: only the progress chunk.
  QString expected_off = before.off;
  expected_off.replace("QProgressBar::chunk {background-color: rgb(255, 255, 255)",
                       "QProgressBar::chunk {background-color: " + green);
  EXPECT_EQ(after.off, expected_off);
  // On sheet: the first rule, the chunk and the push button.
  EXPECT_TRUE(
      after.on.startsWith("QSlider, QLabel  { background-color: qlineargradient(x1: 0, "
                          "y1: 0, x2: 0, y2: 1, stop: 0 " +
                          StyleColorText(QColor(0, 255, 0).lighter(160)) + ", stop: 1 " + green));
  EXPECT_TRUE(after.on.contains("QProgressBar::chunk {background-color: " + green));
  EXPECT_TRUE(
      after.on.contains("QPushButton { background-color: qlineargradient(x1: 0, y1: 0, "
                        "x2: 0, y2: 1, stop: 0 " +
                        StyleColorText(QColor(0, 255, 0).lighter(160)) + ", stop: 1 " + green));
  EXPECT_TRUE(
      after.on.contains("QCheckBox { background-color: qlineargradient(x1: 0, y1: 0, "
                        "x2: 0, y2: 1, stop: 0 rgb(232, 232, 232), stop: 1 rgb(255, 255, "
                        "255))"));
}

TEST_F(VisuControlStyle, FontFragment) {
  _eib_control record = Record(7);
  CopyText(record.Font_Name, sizeof(record.Font_Name), "Ma%2 \xC4gypt");  // Latin-1
  record.Font_Weight = 75;
  record.Font_Size = 9;
  const _control_style_sheets sheets = BuildControlStyleSheets(record);
  const QString font =
      QString::fromUtf8("font-family: \"Ma%2 Ägypt\"; font-size: 9pt; font-weight: bold; ");
  EXPECT_EQ(sheets.on.count(font), 7);
  EXPECT_EQ(sheets.off.count(font), 7);
}

// The record's weight is the toolkit's (50 normal, 75 bold): a widget the
// sheet reaches gets exactly that weight, not the weight a bare CSS number
// would give (75 read as a CSS weight is the extra-light face).
TEST_F(VisuControlStyle, SheetWeightDrawsTheRecordWeight) {
  struct Case {
    int weight;
    const char* text;
  };
  const Case cases[] = {{50, "normal"}, {75, "bold"}, {0, "0"},    {25, "200"},
                        {63, "504"},    {87, "696"},  {99, "792"}, {150, "792"}};
  for (const Case& k : cases) {
    EXPECT_EQ(StyleSheetWeightText(k.weight), QString::fromLatin1(k.text)) << k.weight;
    _eib_control record = Record(0);
    CopyText(record.Font_Name, sizeof(record.Font_Name), "DejaVu Sans");
    record.Font_Weight = k.weight;
    QWidget holder(&m_canvas);
    holder.setStyleSheet(BuildControlStyleSheets(record).off);
    auto* label = new QLabel(QStringLiteral("Wg"), &holder);
    label->ensurePolished();
    const int expected = std::min(k.weight, 99);
    EXPECT_EQ(label->font().weight(), expected) << k.weight;
    EXPECT_EQ(RecordSheetFont(record).weight(), expected) << k.weight;
  }
}

}  // namespace
