// Typing into a cell of a table as the installer does.
#pragma once

#include <QCoreApplication>
#include <QLineEdit>
#include <QString>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

// Opens the editor of a cell as the installer does (the cell made current,
// F2); null when none opened.
inline QLineEdit* OpenCellEditor(QTableWidget* table, int row, int column) {
  table->setCurrentCell(row, column);
  QTest::keyClick(table, Qt::Key_F2);
  QLineEdit* editor = nullptr;
  for (QLineEdit* edit : table->viewport()->findChildren<QLineEdit*>()) {
    if (edit->isVisible()) editor = edit;
  }
  return editor;
}

// Types text into a cell of an address column as the installer does: the
// cell made current, F2 opens the cell editor, the text replaces what it
// holds and Return takes it.
inline void TypeIntoCell(QTableWidget* table, int row, int column, const QString& text) {
  QLineEdit* editor = OpenCellEditor(table, row, column);
  ASSERT_NE(editor, nullptr) << "no cell editor at " << row << "/" << column;
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Backspace);
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
  // The item view takes the editor's text through a queued call; what the
  // installer is told about it comes once the editor has closed.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}
