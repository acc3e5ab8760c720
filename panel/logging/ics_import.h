// The iCalendar import of the year calendar: a plain line scanner that
// puts the events of an ".ics" file into a tree of categories (Typ "0"),
// event summaries ("1"), start dates ("2") and end dates ("3"), and the
// days an entry of that tree stands for. Keywords count anywhere in a
// line, a line's value is everything after its first colon; continuation
// lines, parameters, times, time zones and recurrence rules are not looked
// at, only the eight date digits of a start or end value.
#pragma once

#include <functional>

class QString;
class QTextStream;
class QTreeWidget;
class QTreeWidgetItem;

// Clears tree and fills it with the events read from in.
void IcsReadIntoTree(QTextStream& in, QTreeWidget* tree);

struct _ics_date {
  unsigned year = 0;
  unsigned month = 0;
  unsigned day = 0;
};
// Year, month and day of the first eight characters of a date text; a part
// that is no number is 0.
_ics_date IcsDate(const QString& text);

// Calls mark(month 0..11, day 0..30) for the days item stands for: of a
// category or a summary the start dates in year (expanding what it marks),
// of a single date its own day whatever its year. Dates that name no day
// of the 12 x 31 table are skipped.
void IcsMarkDays(QTreeWidgetItem* item, int year, const std::function<void(int, int)>& mark);
