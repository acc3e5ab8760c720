// A choice list the user opens, moves the pointer over an entry and closes
// with Escape without choosing: the box's window must be shown.
#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QtTest/QTest>
#include <gtest/gtest.h>

// Opens the box with a click, moves the pointer over the entry and leaves
// the list with Escape. The entry is highlighted on the way, never chosen.
inline void HoverEntryAndEscape(QComboBox* box, int entry) {
  QTest::mouseClick(box, Qt::LeftButton);
  QAbstractItemView* list = box->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 10000));
  const QRect rect = list->visualRect(box->model()->index(entry, 0));
  QTest::mouseMove(list->viewport(), rect.center() + QPoint(0, 1));
  QTest::mouseMove(list->viewport(), rect.center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->currentIndex().row() == entry; }, 10000));
  QTest::keyClick(list, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 10000));
}
