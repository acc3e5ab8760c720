/*
 * Checks the pin rows of a logic block from the inside out: first the pure functions that compute
 * cell rectangles and texts, then the row widget with real mouse events. The widget tests take
 * their click points from cells(), so they depend on the geometry tested first. Results are read
 * from the block's record, its signals, the questions logged by m_prompt and the drawn pixels. An
 * answer has to be queued before the click that raises the question.
 */
#include <QImage>
#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <vector>

#include "panel/logic/logic_test_support.h"
#include "panel/test_translator.h"

namespace logic_widget_test {
namespace {

// One call of pin_cells() and the three rectangles it should return. flag says whether the row
// reserves an invert column, and a default QRect stands for a missing invert cell.
struct CellCase {
  int kind, width, height, count;
  bool flag;
  int pin;
  QRect label, value, invert;
};

// QRect from corner coordinates, as the cells are given.
QRect R(int x0, int y0, int x1, int y1) { return QRect(QPoint(x0, y0), QPoint(x1, y1)); }

// Each cell is its column less a margin of one pixel on all sides. With a flag and width 100 the
// columns are 25, 50 and 25, so the value column covers 25 to 74 and its cell 26 to 73. Pins share
// the height evenly: 40 for 2 pins gives 20 each, hence 1 to 18 and 21 to 38.
TEST(PinCells, GeometryFollowsRowKindWidthAndFlags) {
  const CellCase cases[] = {
      // Input row 100 wide, 2 pins in 40: q 25, v 75 without flags.
      {PIN_ROW_INPUTS, 100, 40, 2, false, 0, R(1, 1, 23, 18), R(26, 1, 98, 18), QRect()},
      {PIN_ROW_INPUTS, 100, 40, 2, false, 1, R(1, 21, 23, 38), R(26, 21, 98, 38), QRect()},
      // With a flag: v 50 and an "Inv" cell of 25 after the value.
      {PIN_ROW_INPUTS, 100, 40, 2, true, 0, R(1, 1, 23, 18), R(26, 1, 73, 18), R(76, 1, 98, 18)},
      // Output row: label at the outer (right) edge, "Inv" innermost.
      {PIN_ROW_OUTPUTS, 100, 20, 1, true, 0, R(76, 1, 98, 18), R(26, 1, 73, 18), R(1, 1, 23, 18)},
      {PIN_ROW_OUTPUTS, 100, 20, 1, false, 0, R(76, 1, 98, 18), R(1, 1, 73, 18), QRect()},
      // Odd width: q and v truncated (q 20, v 61 of 82 without flags).
      {PIN_ROW_INPUTS, 82, 60, 3, false, 2, R(1, 41, 18, 58), R(21, 41, 79, 58), QRect()},
  };
  for (const CellCase& c : cases) {
    const PinCells cells = pin_cells(c.kind, c.width, c.height, c.count, c.flag, c.pin);
    EXPECT_EQ(cells.label, c.label) << c.kind << " " << c.width << " pin " << c.pin;
    EXPECT_EQ(cells.value, c.value) << c.kind << " " << c.width << " pin " << c.pin;
    EXPECT_EQ(cells.invert, c.invert) << c.kind << " " << c.width << " pin " << c.pin;
  }
  EXPECT_TRUE(pin_cells(PIN_ROW_INPUTS, 100, 40, 2, false, 0).invert.isEmpty());
  // No width or no pins yields null rectangles. The count needs its own answer, as the height is
  // divided among the pins.
  EXPECT_TRUE(pin_cells(PIN_ROW_INPUTS, 0, 40, 2, true, 0).value.isNull());
  EXPECT_TRUE(pin_cells(PIN_ROW_INPUTS, 100, 40, 0, true, 0).value.isNull());
}

TEST(PinTexts, ValuesAreLimitedAndMarkedWhenUnknown) {
  // Values are cut to plus or minus 2^48 before they are formatted, so huge numbers keep a bounded
  // length.
  EXPECT_EQ(pin_value_text(1e20), "281474976710656.0");
  EXPECT_EQ(pin_value_text(-1e20), "-281474976710656.0");
  EXPECT_EQ(pin_value_text(0.0, false), "?0.0");
  // 21.25 is exact in binary and lies halfway between two results; formatting takes the even
  // digit, 21.2 and not 21.3.
  EXPECT_EQ(pin_value_text(21.25), "21.2");
}

TEST(PinTexts, TooltipDescribesWhatThePinIsBoundTo) {
  _eib_unit none, constant, point, wire;
  // The name alone decides the kind of binding here: "#" leads to a constant, the "_@ac_" name to
  // an internal one, and none is left without a name. Only point also gets a type and an address.
  constant.set_name("#5");
  point.set_name("Licht");
  point.Eis_Typ = EIS_SWITCH;
  point.Addr_Write[0] = 1;
  point.Addr_Write[1] = 2;
  point.Addr_Write[2] = 3;
  wire.set_name("_@ac_120000000");
  // Without a pin text the heading line is dropped altogether, instead of leaving a lone colon.
  EXPECT_EQ(pin_tooltip_text("", constant, 0.0), "Konstante: \"#5\"\nWert: 0.0");
  EXPECT_EQ(pin_tooltip_text("E1", none, 0.0), "E1:\nNicht belegt\nWert: 0.0");
  EXPECT_EQ(pin_tooltip_text("", wire, 1.5), "Name: \"_@ac_120000000\" (intern) \nWert: 1.5");
  EXPECT_EQ(pin_tooltip_text("A1", point, 1e30),
            "A1:\nEIB Name: \"Licht\"\nAdresse: 1/2/3\nEIS Typ 1 - Bit (Schalten)\nWert: "
            "281474976710656.0");
  // A name holding an argument marker is shown as it is.
  point.set_name("Licht %2");
  // Filling the template one argument at a time would break this: once the name is in, the next
  // call would replace both the %2 of the name and that of the address, giving "Licht 1".
  EXPECT_EQ(pin_tooltip_text("", point, 0.0),
            "EIB Name: \"Licht %2\"\nAdresse: 1/2/3\nEIS Typ 1 - Bit (Schalten)\nWert: 0.0");
  // In another language every part of the tip is that language's.
  TestTranslator english([](const QString& source) {
    if (source == QStringLiteral("Nicht belegt")) return QStringLiteral("Not connected");
    if (source == QStringLiteral("\nWert: %1")) return QStringLiteral("\nValue: %1");
    if (source == QStringLiteral("EIB Name: \"%1\"\nAdresse: %2/%3/%4")) {
      return QStringLiteral("EIB name: \"%1\"\nAddress: %2/%3/%4");
    }
    // The source text has no "EIS " in front, so that prefix is joined on separately and stays the
    // same in the translated tip.
    if (source == QStringLiteral("Typ 1 - Bit (Schalten)")) {
      return QStringLiteral("Type 1 - Bit (switching)");
    }
    // A null string is how a Qt translator reports that it has no translation.
    return QString();
  });
  EXPECT_EQ(pin_tooltip_text("E1", none, 0.0), "E1:\nNot connected\nValue: 0.0");
  EXPECT_EQ(pin_tooltip_text("", point, 0.0),
            "EIB name: \"Licht %2\"\nAddress: 1/2/3\nEIS Type 1 - Bit (switching)\nValue: 0.0");
}

// A bare block whose output row has 8 pins of which only 3..7 invert.
class MixedBlock : public CQFrame_Logic_GUI_Control {
 public:
  explicit MixedBlock(QWidget* parent) : CQFrame_Logic_GUI_Control(parent) {
    for (int i = 0; i < 8; ++i) outputs()->set_pin_text(i, QString("A%1").arg(i + 1));
    // A flag on some pins is enough to give the whole row an invert column, so pins 0 to 2 have a
    // cell there too, although they cannot be inverted.
    for (int i = 3; i < 8; ++i) outputs()->set_pin_flag(i, 1);
  }
};

using PinRow = BlockTest;

TEST_F(PinRow, HeightAndSizeHintFollowPinsAndFlags) {
  // The row is built without a block behind it; its size depends on nothing but its own pins and
  // flags.
  CQFrame_Logic_GUI_Control_Eib_Button_Grp row(PIN_ROW_INPUTS, nullptr, nullptr);
  for (int i = 0; i < 3; ++i) row.set_pin_text(i, "x");
  // Minimum and maximum are equal, which fixes the height at 20 per pin: 3 pins give 60.
  EXPECT_EQ(row.minimumHeight(), 60);
  EXPECT_EQ(row.maximumHeight(), 60);
  EXPECT_EQ(row.sizeHint(), QSize(80, 120));
  row.set_pin_flag(1, 1);
  // One flagged pin widens the hint from 80 to 120, while its height does not change.
  EXPECT_EQ(row.sizeHint(), QSize(120, 120));
  row.set_pin_text(5, "y");  // the highest text makes the pins
  EXPECT_EQ(row.pin_count(), 6);
}

// The share of the drawn pixels within the box that are green.
double GreenShare(QWidget* row, const QRect& box) {
  // Box coordinates are used directly as image coordinates, which presumes a device pixel ratio of
  // 1.
  const QImage image = row->grab().toImage();
  int green = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    // The bounds are inclusive because QRect::right() and bottom() name the last pixel inside the
    // rectangle.
    for (int x = box.left(); x <= box.right(); ++x) green += image.pixelColor(x, y) == Qt::green;
  }
  // An empty box would otherwise divide by zero.
  return box.isEmpty() ? 0.0 : double(green) / (box.width() * box.height());
}

TEST_F(PinRow, InvertBoxAsksAndTogglesOnlyOnYes) {
  auto* block = Make(Record(LOGIC_TYP_AND));
  auto* row = block->inputs();
  const QPoint inv = row->cells(1).invert.center();
  m_prompt.push(QMessageBox::No);
  Press(row, inv);
  Release(row, inv);
  // The question alone changes nothing; after "No" the flag is still 0.
  EXPECT_EQ(block->m_control.InvertInput[1], 0);
  m_prompt.push(QMessageBox::Yes);
  Press(row, inv);
  Release(row, inv);
  EXPECT_EQ(block->m_control.InvertInput[1], 1);
  // The inverted pin's box is green within its bevel; the other one is not.
  EXPECT_GT(GreenShare(row, row->cells(1).invert), 0.5);
  EXPECT_EQ(GreenShare(row, row->cells(0).invert), 0.0);
  ASSERT_EQ(m_prompt.asked().size(), 2u);
  EXPECT_EQ(m_prompt.asked()[0].text, "Ein- Ausgang invertieren?");
  // A second "Yes" takes the flag from 1 back to 0, which shows that the box toggles and does not
  // merely set.
  m_prompt.push(QMessageBox::Yes);
  Press(row, inv);
  Release(row, inv);
  EXPECT_EQ(block->m_control.InvertInput[1], 0);
}

TEST_F(PinRow, ClickingAPinReportsItAndSelectsTheBlock) {
  auto* block = Make(Record(LOGIC_TYP_ASSIGN_1N_58));
  QSignalSpy clicked(block, &CQFrame_Logic_GUI_Control::signal_io_clicked);
  QSignalSpy marks(block, &CQFrame_Logic_GUI_Control::signal_io_mouseover);
  QSignalSpy selected(block, &CQFrame_Logic_GUI_Control::signal_selected);
  auto* row = block->outputs();
  const QPoint label = row->cells(2).label.center();
  Press(row, label);
  // The pin counts as pressed only between press and release.
  EXPECT_TRUE(row->pressed(2));
  Release(row, label);
  EXPECT_FALSE(row->pressed(2));
  ASSERT_EQ(clicked.size(), 1);
  // Argument 1 of the signal is the kind of row and argument 2 the pin, counted from 0.
  EXPECT_EQ(clicked[0][1].toInt(), PIN_ROW_OUTPUTS);
  EXPECT_EQ(clicked[0][2].toInt(), 2);
  EXPECT_EQ(marks.size(), 2);  // marked and cleared
  ASSERT_GE(selected.size(), 1);
  EXPECT_TRUE(selected[0][1].toBool());
  EXPECT_TRUE(m_prompt.asked().empty());
}

TEST_F(PinRow, PinsWithoutFlagIgnoreTheInvertColumn) {
  // The canvas becomes the parent and so deletes the block. The record is loaded separately, since
  // this class is created directly and not through Make().
  auto* block = new MixedBlock(m_canvas.get());
  block->set_logic_control(Record(LOGIC_TYP_INIT));
  QSignalSpy clicked(block, &CQFrame_Logic_GUI_Control::signal_io_clicked);
  auto* row = block->outputs();
  // Makes sure there is a cell to click, otherwise the checks below would pass without testing
  // anything.
  ASSERT_FALSE(row->cells(0).invert.isEmpty());
  Press(row, row->cells(0).invert.center());
  Release(row, row->cells(0).invert.center());
  EXPECT_EQ(clicked.size(), 0);
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_EQ(block->m_control.InvertOutput[0], 0);
  // The same column does work for pin 4, which has the flag.
  m_prompt.push(QMessageBox::Yes);
  Press(row, row->cells(4).invert.center());
  Release(row, row->cells(4).invert.center());
  EXPECT_EQ(block->m_control.InvertOutput[4], 1);
}

TEST_F(PinRow, TooltipFollowsThePointerAndIsReportedOnce) {
  _logic_gui_control rec = Record(LOGIC_TYP_AND);
  rec.EibUnitIn[1].set_name("#5");
  auto* block = Make(rec);
  QSignalSpy tips(block, &CQFrame_Logic_GUI_Control::signal_tooltip);
  auto* row = block->inputs();
  Hover(row, row->cells(0).value.center());
  // Moving from the value to the label of the same pin reports nothing new; only the change to pin
  // 1 gives the second signal.
  Hover(row, row->cells(0).label.center());
  Hover(row, row->cells(1).value.center());
  ASSERT_EQ(tips.size(), 2);
  EXPECT_EQ(tips[0][1].toString(), "E1:\nNicht belegt\nWert: 0.0");
  EXPECT_EQ(tips[1][1].toString(), "E2:\nKonstante: \"#5\"\nWert: 0.0");
  EXPECT_EQ(row->toolTip(), tips[1][1].toString());
}

TEST_F(PinRow, UnknownInputValueShowsYellowInNumberMode) {
  _logic_gui_control rec = Record(LOGIC_TYP_AND);
  rec.InputValid[0] = false;
  rec.InputValid[1] = true;
  rec.InputValue[1] = 3.0;
  auto* block = Make(rec);
  auto* row = block->inputs();
  const QImage image = row->grab().toImage();
  // A point two pixels in from the corner is taken as the cell's background.
  const auto inside = [&](int pin) { return row->cells(pin).value.topLeft() + QPoint(2, 2); };
  EXPECT_EQ(image.pixelColor(inside(0)), QColor(Qt::yellow));
  EXPECT_EQ(image.pixelColor(inside(1)), QColor(Qt::green));
}

}  // namespace
}  // namespace logic_widget_test
