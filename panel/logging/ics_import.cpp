#include "ics_import.h"

#include <QStringList>
#include <QTextStream>
#include <QTreeWidget>

namespace {

enum IcsTyp { ICS_CATEGORY = 0, ICS_SUMMARY = 1, ICS_START = 2, ICS_END = 3 };

QString ValueOf(const QString& line) { return line.mid(line.indexOf(QLatin1Char(':')) + 1); }

// Finds the first line holding keyword, drops the lines without a colon at
// its place and takes the line that then stands there. False when there is
// none.
bool TakeKeyword(QStringList& lines, const char* keyword, QString& value) {
  int i = 0;
  while (i < lines.size() && !lines[i].contains(QLatin1String(keyword))) ++i;
  if (i == lines.size()) return false;
  while (i < lines.size() && !lines[i].contains(QLatin1Char(':'))) lines.removeAt(i);
  if (i == lines.size()) return false;
  value = ValueOf(lines[i]);
  lines.removeAt(i);
  return true;
}

QTreeWidgetItem* NewEntry(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& text,
                          int typ) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  item->setText(0, text);
  item->setText(1, QString::number(typ));
  return item;
}

void EventIntoTree(QStringList lines, QTreeWidget* tree) {
  QTreeWidgetItem* parent = nullptr;
  while (!lines.isEmpty()) {
    QString value;
    if (TakeKeyword(lines, "CATEGORIES", value)) {
      const QList<QTreeWidgetItem*> found = tree->findItems(value, Qt::MatchStartsWith, 0);
      QTreeWidgetItem* category = nullptr;
      for (QTreeWidgetItem* item : found) {
        if (item->parent() == nullptr) {
          category = item;
          break;
        }
      }
      if (!category) category = new QTreeWidgetItem(tree);
      category->setText(0, value);
      category->setText(1, QString::number(ICS_CATEGORY));
      parent = category;
    }
    if (TakeKeyword(lines, "SUMMARY", value)) parent = NewEntry(tree, parent, value, ICS_SUMMARY);
    if (parent && TakeKeyword(lines, "DTSTART", value)) NewEntry(tree, parent, value, ICS_START);
    if (parent && TakeKeyword(lines, "DTEND", value)) NewEntry(tree, parent, value, ICS_END);
    if (!lines.isEmpty()) lines.removeFirst();
  }
}

// Marks the day of a date entry when it is a start date (or any date when
// only_start is false).
void MarkDate(QTreeWidgetItem* item, bool only_start, const std::function<void(int, int)>& mark) {
  if (only_start && item->text(1).toUInt() != ICS_START) return;
  const _ics_date date = IcsDate(item->text(0));
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return;
  mark(static_cast<int>(date.month) - 1, static_cast<int>(date.day) - 1);
}

// The dates below item: expanded when of year, start dates marked.
void MarkChildren(QTreeWidgetItem* item, int year, const std::function<void(int, int)>& mark,
                  const std::function<void()>& expand_parents) {
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* date = item->child(i);
    if (IcsDate(date->text(0)).year != static_cast<unsigned>(year)) continue;
    expand_parents();
    item->setExpanded(true);
    date->setExpanded(true);
    MarkDate(date, true, mark);
  }
}

}  // namespace

_ics_date IcsDate(const QString& text) {
  _ics_date date;
  date.year = text.mid(0, 4).toUInt();
  date.month = text.mid(4, 2).toUInt();
  date.day = text.mid(6, 2).toUInt();
  return date;
}

void IcsReadIntoTree(QTextStream& in, QTreeWidget* tree) {
  tree->clear();
  tree->setColumnCount(2);
  tree->setSortingEnabled(false);
  QStringList event;
  bool in_event = false;
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.isEmpty()) continue;
    if (line.contains(QLatin1String("BEGIN:VEVENT"))) {
      event.clear();
      in_event = true;
    }
    if (in_event && line.contains(QLatin1String("END:VEVENT"))) {
      EventIntoTree(event, tree);
      in_event = false;
    } else if (in_event) {
      event << line;
    }
  }
  tree->setSortingEnabled(true);
  tree->sortByColumn(0, Qt::AscendingOrder);
}

void IcsMarkDays(QTreeWidgetItem* item, int year, const std::function<void(int, int)>& mark) {
  if (!item) return;
  switch (item->text(1).toUInt()) {
    case ICS_CATEGORY:
      for (int i = 0; i < item->childCount(); ++i) {
        MarkChildren(item->child(i), year, mark, [item] { item->setExpanded(true); });
      }
      return;
    case ICS_SUMMARY:
      MarkChildren(item, year, mark, [] {});
      return;
    case ICS_START:
    case ICS_END:
      MarkDate(item, false, mark);
      return;
    default:
      return;
  }
}
