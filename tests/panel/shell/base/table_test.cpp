// Table widget: cell texts, colours, alignment, sizing and sorting.
#include <QHeaderView>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "panel/right_click.h"
#include "shell/base/qtable.h"
#include "shell_test_support.h"

namespace {

// Checks CQTable by writing cells through its own setters and reading them back through the
// getters, the items, the model and the headers, so that the different ways to a value must agree.
// The fixture adds nothing to ShellTest and each test builds its own table, so no cell state
// passes between tests. Where setup would itself emit signals, the spy is made after it and counts
// only the step under test. Tests that send mouse clicks show the table and wait for its window
// first, because the click points come from the laid-out geometry.
class PanelShellTable : public ShellTest {};

TEST_F(PanelShellTable, TextAndColourOfACell) {
  CQTable table(2, 2, nullptr, "t");
  table.setCellText(0, 0, "Text");
  // The cell has an item by now, so the getter reports the item's own colour, which is unset. A
  // cell without an item gives the palette's background instead, as checked further down.
  EXPECT_FALSE(table.cellColor(0, 0).isValid()) << "text only: no colour";
  table.setCellColor(0, 0, Qt::blue);
  EXPECT_EQ(table.cellColor(0, 0), QColor(Qt::blue));
  EXPECT_EQ(table.text(0, 0), "Text");
  EXPECT_EQ(table.item(0, 0)->data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::blue));
  // The whole flag value is compared, so a vertical flag added to AlignLeft would fail here.
  EXPECT_EQ(table.item(0, 0)->data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));

  table.setCellTextAlign(0, 0, "Rechts", Qt::AlignRight);
  EXPECT_EQ(table.text(0, 0), "Rechts");
  EXPECT_EQ(table.cellColor(0, 0), QColor(Qt::blue)) << "the colour stays";
  EXPECT_EQ(table.item(0, 0)->data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));

  EXPECT_EQ(table.cellColor(1, 1), table.palette().color(table.backgroundRole()))
      << "no item: the palette's background";
  // Colouring a cell that has no item yet has to create one, and its text must then read as empty.
  table.setCellColor(1, 1, Qt::red);
  EXPECT_EQ(table.cellColor(1, 1), QColor(Qt::red));
  EXPECT_EQ(table.text(1, 1), "");

  // Row 1 covers both cases: column 0 was never touched and has no item, column 1 has one that is
  // already red.
  table.setRowColor(1, Qt::green);
  EXPECT_EQ(table.cellColor(1, 0), QColor(Qt::green));
  EXPECT_EQ(table.cellColor(1, 1), QColor(Qt::green));
}

TEST_F(PanelShellTable, SameColourChangesNothing) {
  CQTable table(1, 1);
  table.setCellText(0, 0, "x");
  table.setCellColor(0, 0, Qt::blue);
  QSignalSpy changed(&table, &QTableWidget::itemChanged);
  table.setCellColor(0, 0, Qt::blue);
  EXPECT_EQ(changed.count(), 0);
  // A different colour must be reported exactly once, which also proves that the spy was connected
  // while it counted zero.
  table.setCellColor(0, 0, Qt::yellow);
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(PanelShellTable, NewAlignmentWithTheSameTextRepaintsTheCell) {
  CQTable table(1, 1);
  table.setCellTextAlign(0, 0, "x", Qt::AlignLeft);
  table.setCellColor(0, 0, Qt::blue);
  // Text and colour are in place before the spy starts. The count then runs on through the test: 1
  // after the change to the right, 2 after the change back, still 2 after the repeat.
  QSignalSpy changed(table.model(), &QAbstractItemModel::dataChanged);
  table.setCellTextAlign(0, 0, "x", Qt::AlignRight);
  ASSERT_EQ(changed.count(), 1) << "the view is told, so it repaints the cell";
  EXPECT_EQ(changed[0][0].toModelIndex(), table.model()->index(0, 0));
  EXPECT_EQ(table.model()->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
  EXPECT_EQ(table.cellColor(0, 0), QColor(Qt::blue));
  table.setCellTextAlign(0, 0, "x", Qt::AlignLeft);
  EXPECT_EQ(changed.count(), 2) << "and back";
  table.setCellTextAlign(0, 0, "x", Qt::AlignLeft);
  EXPECT_EQ(changed.count(), 2) << "nothing changed: nothing to repaint";
}

TEST_F(PanelShellTable, SortingMovesWholeRowsWithColoursAndAlignment) {
  CQTable table(3, 2);
  const char* names[] = {"Kueche", "Bad", "Flur"};
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
  const int aligns[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
  for (int r = 0; r < 3; ++r) {
    table.setCellText(r, 0, names[r]);
    // Column 1 holds the original row number as text, so a row can be identified after it has
    // moved.
    table.setCellTextAlign(r, 1, QString::number(r), aligns[r]);
    table.setRowColor(r, colours[r]);
  }
  // order[r] is the original row expected at position r. With {1, 2, 0}, row 0 must show "Bad",
  // "1", green and AlignRight, all taken from original row 1.
  auto check = [&](const std::vector<int>& order) {
    for (int r = 0; r < 3; ++r) {
      const int from = order[r];
      SCOPED_TRACE(r);
      EXPECT_EQ(table.text(r, 0), names[from]);
      EXPECT_EQ(table.text(r, 1), QString::number(from));
      EXPECT_EQ(table.cellColor(r, 0), colours[from]);
      EXPECT_EQ(table.cellColor(r, 1), colours[from]);
      EXPECT_EQ(table.item(r, 1)->data(Qt::TextAlignmentRole).toInt(), aligns[from]);
    }
  };
  table.sortColumn(0, true, false);  // whole rows even when asked otherwise
  check({1, 2, 0});
  // Descending by name gives Kueche, Flur, Bad, which are the original rows 0, 2, 1.
  table.sortColumn(0, false, false);
  check({0, 2, 1});

  // Clicking a column label sorts once sorting is switched on.
  table.setSorting(true);
  // Calling the signal stands for the click, so the table need not be shown. The rows stand at 0,
  // 2, 1 before it, so the ascending order by column 1 can only come from this sort.
  table.horizontalHeader()->sectionClicked(1);
  check({0, 1, 2});
}

TEST_F(PanelShellTable, ColumnWidthsFromTexts) {
  // Without rows, only the labels can decide the widths.
  CQTable table(0, 2);
  table.setColumnLabel(0, "A");
  table.setColumnLabel(1, QString("Wort ").repeated(60).trimmed());
  table.adjustColumns();
  EXPECT_EQ(table.columnWidth(0), 40);
  // The bound is the 200 pixels of the wrapped text plus the 10 pixels added around it.
  EXPECT_LE(table.columnWidth(1), 210) << "labels wrap at 200 pixels";
  EXPECT_GT(table.columnWidth(1), 100);
  // The text is read back from the header, so the width is compared with the label in the form in
  // which it was stored.
  EXPECT_EQ(table.columnWidth(1), table.textWidth(table.horizontalHeaderItem(1)->text()) + 10);

  table.setNumRows(1);
  table.setCellText(0, 0, "ein etwas laengerer Text");
  // The text needs more than the 20 passed here, so the width follows the text plus 10.
  table.adjustColumnWidth(0, 20);
  EXPECT_EQ(table.columnWidth(0), table.textWidth("ein etwas laengerer Text") + 10);
  table.adjustColumns();
  EXPECT_EQ(table.rowHeight(0), table.fontMetrics().height() + 5);

  table.setRowLabel(0, "Zeile", true);
  const int h = table.fontMetrics().height();
  // The row label changes the height from h + 5 to one and a half text heights. With h = 16 that
  // is 24 instead of 21; the division drops a half pixel.
  EXPECT_EQ(table.rowHeight(0), h + h / 2);
  EXPECT_EQ(table.verticalHeaderItem(0)->text(), "Zeile");
}

TEST_F(PanelShellTable, RowLabelClickSelectsNothingAndCellClickSignals) {
  CQTable table(3, 3);
  for (int r = 0; r < 3; ++r) table.setCellText(r, 0, QString::number(r));
  table.resize(400, 300);
  table.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table, 2000));
  QHeaderView* rows = table.verticalHeader();
  // The header's viewport receives the mouse events, so the point is given in its coordinates: 3
  // pixels below the top of row 1.
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(rows->width() / 2, rows->sectionViewportPosition(1) + 3));
  EXPECT_TRUE(table.selectedItems().isEmpty());

  QSignalSpy clicked(&table, qOverload<int, int, int, const QPoint&>(&CQTable::clicked));
  QSignalSpy current(&table, qOverload<int, int>(&CQTable::currentChanged));
  const QRect cell = table.visualItemRect(table.item(2, 0));
  QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked[0][0].toInt(), 2);
  EXPECT_EQ(clicked[0][1].toInt(), 0);
  EXPECT_EQ(clicked[0][2].toInt(), int(Qt::LeftButton));
  // More than one change of the current cell is accepted; the last one must name the clicked row.
  ASSERT_GE(current.count(), 1);
  EXPECT_EQ(current.last()[0].toInt(), 2);
}

// A right click on a cell makes it current and asks for the context menu
// with that cell; it is no click.
TEST_F(PanelShellTable, RightClickMakesTheCellCurrentAndAsksForTheMenuOfThatCell) {
  CQTable table(4, 3);
  table.resize(400, 300);
  table.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table, 2000));
  QSignalSpy clicked(&table, qOverload<int, int, int, const QPoint&>(&CQTable::clicked));
  QSignalSpy menu(&table, &CQTable::contextMenuRequested);
  struct Case {
    int row;
    int column;
  };
  for (const Case c : {Case{0, 0}, Case{2, 1}, Case{3, 2}}) {
    // These cells have no items, so the rectangle comes from the model index.
    const QRect cell = table.visualRect(table.model()->index(c.row, c.column));
    const QPoint at = cell.topLeft() + QPoint(3, 3);
    // Cleared for each case, so that menu[0] belongs to this click.
    menu.clear();
    RealRightClick(table.viewport(), at);
    ASSERT_EQ(menu.count(), 1) << c.row << "," << c.column;
    EXPECT_EQ(menu[0][0].toInt(), c.row);
    EXPECT_EQ(menu[0][1].toInt(), c.column);
    EXPECT_EQ(menu[0][2].toPoint(), table.viewport()->mapToGlobal(at));
    EXPECT_EQ(table.currentRow(), c.row);
    EXPECT_EQ(table.currentColumn(), c.column);
  }
  EXPECT_EQ(clicked.count(), 0);
}

TEST_F(PanelShellTable, QtThreeOperations) {
  CQTable table(2, 2);
  table.setText(0, 0, "a");
  table.setText(1, 0, "b");
  table.insertRows(1, 2);
  EXPECT_EQ(table.numRows(), 4);
  // Two rows go in before row 1, which moves "b" from row 1 to row 3.
  EXPECT_EQ(table.text(3, 0), "b");
  // Both numbers refer to the table before the call. If the second were applied after the first
  // removal had shifted the rows, it would hit "b".
  table.removeRows({1, 2});
  EXPECT_EQ(table.numRows(), 2);
  EXPECT_EQ(table.text(1, 0), "b");
  table.clearCell(1, 0);
  // Clearing removes the item itself, not just its text.
  EXPECT_EQ(table.item(1, 0), nullptr);
  table.setReadOnly(true);
  EXPECT_TRUE(table.isReadOnly());
  EXPECT_EQ(table.editTriggers(), QAbstractItemView::NoEditTriggers);
}

}  // namespace
