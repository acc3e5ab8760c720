// An ".ics" file imported into the year calendar: the category tree, then
// the days of every entry in it. One tree, made once, is emptied before
// each input.
#include <QApplication>
#include <QByteArray>
#include <QTextStream>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdint>
#include <cstdlib>

#include "ics_import.h"

namespace {
// Lives to the end of the process (never destroyed, so nothing Qt keeps
// for it counts as a leak at exit).
QApplication* g_app = nullptr;
QTreeWidget* g_tree = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  g_app = new QApplication(*argc, *argv);
  g_tree = new QTreeWidget;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  QTextStream in(&bytes);
  g_tree->clear();
  IcsReadIntoTree(in, g_tree);
  for (QTreeWidgetItemIterator it(g_tree); *it; ++it) {
    IcsMarkDays(*it, 2026, [](int, int) {});
    IcsDate((*it)->text(0));
  }
  return 0;
}
