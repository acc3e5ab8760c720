// CQFrame_Logic_GUI_Find ("Suche"): the logic editor's find dialog. It lists
// every input, output and lock pin of the sheet whose bound name contains a
// text (typed, or the name of a chosen data point) with its page, kind,
// current value and block; a double click on a row shows that block. The
// lock pins are listed too, so a data point that only locks a block is not
// taken for unused.
//
// m_result_controls holds the block of each row; the editor empties the
// results whenever it deletes blocks, so a row never leads to a deleted
// block. GUI thread only.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <vector>

class CQFrame_Logic_GUI;
class CQFrame_Logic_GUI_Control;
class CQTable;
class QPushButton;

// Columns of the result table.
enum LogicFindColumn {
  FIND_COL_PAGE = 0,  // hidden
  FIND_COL_PAGE_NAME = 1,
  FIND_COL_PIN = 2,  // hidden
  FIND_COL_TYP = 3,
  FIND_COL_VALUE = 4,
  FIND_COL_NAME = 5,
  FIND_COL_BLOCK = 6,
  FIND_COLUMNS = 7,
};

class CQFrame_Logic_GUI_Find : public QDialog {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_GUI_Find(CQFrame_Logic_GUI* gui,
                                  Qt::WindowFlags flags = Qt::WindowFlags());
  ~CQFrame_Logic_GUI_Find() override;

  // Shows the dialog (not modal) with an empty result table and list.
  void show_cleared();
  // Empties the result table and list.
  void clear_results();
  // Fills the already inserted row for pin `pin` of the block on page
  // `page`; kind is TREE_KIND_INPUT, TREE_KIND_OUTPUT or TREE_KIND_LOCK (pin
  // 0).
  void add_result(CQFrame_Logic_GUI_Control* block, int kind, int row, int page, int pin);

  QString m_search_text;
  CQTable* m_results;
  QPushButton* m_button_find_eib;
  QPushButton* m_button_find_name;
  CQFrame_Logic_GUI* m_gui;
  std::vector<CQFrame_Logic_GUI_Control*> m_result_controls;

 public slots:
  void slot_button_find_eib();
  void slot_button_find_name();
  // Appends the rows of every bound pin whose name contains text (case
  // ignored): page by page, blocks in list order, inputs, then outputs,
  // then the lock.
  void slot_button_find(QString text);
  void slot_tab_eib_unit_doubleClicked(int row, int column, int button, const QPoint& pos);

 private:
  // Gives the dialog the width of its columns, within the screen.
  void size_to_columns();
  bool m_sized = false;
};
