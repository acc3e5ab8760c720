// The panel's table widget: the Qt 5 table with the methods and signals of
// the old Qt 3 table that the pages use, plus cells that keep their own
// text alignment and background colour. Sorting always moves whole rows,
// so a row's colours and alignments travel with it.
#pragma once

#include <QColor>
#include <QPoint>
#include <QTableWidget>

class CQTable_AlignTableItem : public QTableWidgetItem {
 public:
  CQTable_AlignTableItem(const QString& text, int alignment, const QColor& color, bool use_color);

  QTableWidgetItem* clone() const override;
  QVariant data(int role) const override;
  void setData(int role, const QVariant& value) override;

  // Qt alignment flags of the text.
  int alignment() const { return m_alignment; }

  bool m_use_color;
  int m_alignment;
  QColor m_color;
};

class CQTable : public QTableWidget {
  Q_OBJECT
 public:
  CQTable(int rows, int columns, QWidget* parent = nullptr, const char* name = nullptr);

  // Cell operations of the panel.
  void setColumnLabel(int column, const QString& text);
  void setRowLabel(int row, const QString& text, bool adjustHeight);
  void setCellTextAlign(int row, int column, const QString& text, int alignment);
  void setCellText(int row, int column, const QString& text);
  void setCellColor(int row, int column, const QColor& color);
  void setRowColor(int row, const QColor& color);
  QColor cellColor(int row, int column) const;
  void adjustColumnWidth(int column, int minimumWidth);
  void adjustColumns();
  // Sorts by the column's texts; whole rows move whatever wholeRows says.
  virtual void sortColumn(int column, bool ascending = true, bool wholeRows = true);

  // Operations of the Qt 3 table.
  int numRows() const { return rowCount(); }
  int numCols() const { return columnCount(); }
  void setNumRows(int rows) { setRowCount(rows); }
  QString text(int row, int column) const;
  // Sets a cell's text; a new cell gets left and vertically centred text.
  void setText(int row, int column, const QString& text);
  void clearCell(int row, int column);
  void insertRows(int row, int count = 1);
  void removeRows(const QList<int>& rows);
  void setReadOnly(bool read_only);
  bool isReadOnly() const { return m_read_only; }
  void ensureCellVisible(int row, int column);
  // A click on a column label sorts by that column, alternating the order.
  void setSorting(bool on);
  bool sorting() const { return m_sorting; }
  int textWidth(const QString& text) const;

 signals:
  void currentChanged(int row, int column);
  // A left click on a cell (the toolkit reports no other button here); a
  // right click, and the menu key, come as contextMenuRequested.
  void clicked(int row, int column, int button, const QPoint& mousePos);
  void doubleClicked(int row, int column, int button, const QPoint& mousePos);
  // The cell under a right click (or the current one for the menu key; -1
  // outside the cells) and the global position for the menu. The press has
  // made the clicked cell current before.
  void contextMenuRequested(int row, int column, const QPoint& pos);

 protected:
  using QTableWidget::currentChanged;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void slot_header_clicked(int column);
  QString headerText(int column) const;

  bool m_read_only = false;
  bool m_sorting = false;
  int m_sort_column = -1;
  bool m_sort_ascending = true;
  int m_last_button = 0;
  QPoint m_last_pos;
};
