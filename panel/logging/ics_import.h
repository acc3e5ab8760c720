// The iCalendar (RFC 5545) import of the year calendar: puts the events of
// an ".ics" file into a tree of categories (Typ "0"), event summaries
// ("1"), start dates ("2") and end dates ("3"), and gives the days an
// entry of that tree stands for. Lines are unfolded, property names are
// matched as names (not as words inside a value), text values lose their
// escapes, alarms inside an event are skipped. Dates are the panel's local
// days: UTC times and times of a named zone are turned into local time, an
// end (DTEND, or DTSTART plus DURATION) is the first moment after the
// event, so an all-day event ends on the day before its end date.
// Recurrence rules are not expanded: an event counts where it starts.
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
// category or a summary every day in year of its events, from the first to
// the last (expanding what it marks); of a single start date the event's
// first day, of an end date its last day, whatever the year. Dates that
// name no day are skipped.
void IcsMarkDays(QTreeWidgetItem* item, int year, const std::function<void(int, int)>& mark);
