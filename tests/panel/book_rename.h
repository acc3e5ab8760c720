// The installer renames a data point in the data-point book, as he does
// it: the row chosen, the rename key (Ctrl+R), the new name typed into its
// question, then the book's save.
#pragma once

#include <QString>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "datapoints/dlg_select_eib_unit_table.h"
#include "shell/base/prompt.h"

// The book is made on parent; prompt answers the question of the name.
inline ::testing::AssertionResult RenameInTheBook(QWidget* parent, CPrompt_Scripted& prompt,
                                                  const QString& from, const QString& to) {
  CDlg_Select_Eib_Unit_Table book(parent);
  book.show();
  book.set_select_mode(false);
  book.reload_units();
  int row = 0;
  while (row < book.m_table->rowCount() &&
         book.m_table->cell_text(row, CDlg_Select_Eib_Unit_Table::COL_NAME) != from)
    ++row;
  if (row == book.m_table->rowCount())
    return ::testing::AssertionFailure() << "no data point " << from.toStdString();
  book.m_table->setCurrentCell(row, CDlg_Select_Eib_Unit_Table::COL_NAME);
  prompt.push_text(to);
  QTest::keyClick(book.m_table, Qt::Key_R, Qt::ControlModifier);
  if (!book.save_units()) return ::testing::AssertionFailure() << "the book was not saved";
  return ::testing::AssertionSuccess();
}
