#include "ics_import.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>
#include <QTimeZone>
#include <QTreeWidget>
#include <algorithm>

namespace {

enum IcsTyp { ICS_CATEGORY = 0, ICS_SUMMARY = 1, ICS_START = 2, ICS_END = 3 };

// Item data of a date entry: the first and the last local day it covers.
constexpr int ROLE_FIRST_DAY = Qt::UserRole;
constexpr int ROLE_LAST_DAY = Qt::UserRole + 1;

// One unfolded content line: its name in upper case, its parameters and
// its value (after the first colon outside a quoted parameter value).
struct IcsLine {
  QString name;
  QStringList params;
  QString value;
};

bool ParseLine(const QString& text, IcsLine& line) {
  bool quoted = false;
  int colon = -1;
  for (int i = 0; i < text.size() && colon < 0; ++i) {
    if (text[i] == QLatin1Char('"')) quoted = !quoted;
    if (!quoted && text[i] == QLatin1Char(':')) colon = i;
  }
  if (colon < 0) return false;
  const QStringList head = text.left(colon).split(QLatin1Char(';'));
  line.name = head.first().trimmed().toUpper();
  line.params = head.mid(1);
  line.value = text.mid(colon + 1);
  return !line.name.isEmpty();
}

QString Param(const IcsLine& line, const char* name) {
  const QString key = QLatin1String(name) + QLatin1Char('=');
  for (const QString& param : line.params) {
    if (!param.startsWith(key, Qt::CaseInsensitive)) continue;
    QString value = param.mid(key.size());
    if (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')) && value.size() > 1)
      value = value.mid(1, value.size() - 2);
    return value;
  }
  return QString();
}

// A TEXT value without its escapes ("\," "\;" "\\", "\n" as a blank); with
// list, only its first element.
QString Text(const QString& value, bool list) {
  QString out;
  for (int i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c == QLatin1Char('\\') && i + 1 < value.size()) {
      const QChar next = value[++i];
      out += next == QLatin1Char('n') || next == QLatin1Char('N') ? QLatin1Char(' ') : next;
    } else if (list && c == QLatin1Char(',')) {
      break;
    } else {
      out += c;
    }
  }
  return out.trimmed();
}

// A DATE or DATE-TIME value as the panel's local time: UTC times ("Z") and
// times of a named zone (TZID) are turned into local time; floating times
// and dates stand as written. Invalid when the digits name no date.
struct IcsTime {
  QDateTime local;
  bool date_only = false;
};

IcsTime Time(const IcsLine& line) {
  IcsTime t;
  const QString v = line.value.trimmed();
  const QDate date(v.mid(0, 4).toInt(), v.mid(4, 2).toInt(), v.mid(6, 2).toInt());
  if (!date.isValid() || v.size() < 8) return t;
  if (v.size() < 15 || v[8] != QLatin1Char('T')) {
    t.date_only = true;
    t.local = QDateTime(date, QTime(0, 0));
    return t;
  }
  const QTime time(v.mid(9, 2).toInt(), v.mid(11, 2).toInt(), v.mid(13, 2).toInt());
  if (!time.isValid()) return t;
  if (v.endsWith(QLatin1Char('Z'))) {
    t.local = QDateTime(date, time, Qt::UTC).toLocalTime();
    return t;
  }
  const QTimeZone zone(Param(line, "TZID").toLatin1());
  t.local = zone.isValid() ? QDateTime(date, time, zone).toLocalTime() : QDateTime(date, time);
  return t;
}

// Seconds of a DURATION value such as "P2D", "P1W" or "PT1H30M"; -1 when
// it is none.
qint64 DurationSeconds(const QString& value) {
  static const QRegularExpression pattern(
      QStringLiteral("^\\+?P(?:(\\d+)W)?(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+)S)?)?$"));
  const QRegularExpressionMatch m = pattern.match(value.trimmed());
  if (!m.hasMatch()) return -1;
  const qint64 factors[] = {604800, 86400, 3600, 60, 1};
  qint64 seconds = 0;
  for (int i = 0; i < 5; ++i) seconds += m.captured(i + 1).toLongLong() * factors[i];
  return seconds;
}

// The last local day of an event: an end is the first moment after it, so
// an all-day end names the day after the last one, and a time end at
// midnight ends on the day before.
QDate LastDay(const IcsTime& start, const QDateTime& end) {
  if (!end.isValid() || end <= start.local) return start.local.date();
  QDate last = end.date();
  if (start.date_only || end.time() == QTime(0, 0)) last = last.addDays(-1);
  return last < start.local.date() ? start.local.date() : last;
}

QTreeWidgetItem* NewEntry(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& text,
                          int typ) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  item->setText(0, text);
  item->setText(1, QString::number(typ));
  return item;
}

const IcsLine* Find(const QList<IcsLine>& lines, const char* name) {
  for (const IcsLine& line : lines) {
    if (line.name == QLatin1String(name)) return &line;
  }
  return nullptr;
}

// The entries of one event: its category (shared with other events of the
// same category), its summary under it, and its start and end dates under
// the summary (under the category when the event has no summary).
void EventIntoTree(const QList<IcsLine>& lines, QTreeWidget* tree) {
  QTreeWidgetItem* parent = nullptr;
  if (const IcsLine* line = Find(lines, "CATEGORIES")) {
    const QString name = Text(line->value, true);
    for (QTreeWidgetItem* item : tree->findItems(name, Qt::MatchFixedString, 0)) {
      if (item->parent() == nullptr) {
        parent = item;
        break;
      }
    }
    if (!parent) parent = NewEntry(tree, nullptr, name, ICS_CATEGORY);
  }
  if (const IcsLine* line = Find(lines, "SUMMARY"))
    parent = NewEntry(tree, parent, Text(line->value, false), ICS_SUMMARY);
  const IcsLine* start_line = Find(lines, "DTSTART");
  if (!parent || !start_line) return;

  const IcsTime start = Time(*start_line);
  QDateTime end;
  const IcsLine* end_line = Find(lines, "DTEND");
  if (end_line) {
    end = Time(*end_line).local;
  } else if (const IcsLine* duration = Find(lines, "DURATION")) {
    const qint64 seconds = DurationSeconds(duration->value);
    if (seconds >= 0) end = start.local.addSecs(seconds);
  } else if (start.date_only) {
    end = start.local.addDays(1);  // an all-day event without an end lasts the day
  }
  const QDate last = start.local.isValid() ? LastDay(start, end) : QDate();

  QTreeWidgetItem* item = NewEntry(tree, parent, start_line->value, ICS_START);
  if (start.local.isValid()) {
    item->setData(0, ROLE_FIRST_DAY, start.local.date());
    item->setData(0, ROLE_LAST_DAY, last);
  }
  if (end_line) {
    item = NewEntry(tree, parent, end_line->value, ICS_END);
    if (last.isValid()) {
      item->setData(0, ROLE_FIRST_DAY, last);
      item->setData(0, ROLE_LAST_DAY, last);
    }
  }
}

void Mark(const QDate& day, const std::function<void(int, int)>& mark) {
  mark(day.month() - 1, day.day() - 1);
}

// The days of the start dates below item that fall in year: expanded and
// marked, every day from an event's first to its last.
void MarkChildren(QTreeWidgetItem* item, int year, const std::function<void(int, int)>& mark,
                  const std::function<void()>& expand_parents) {
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* date = item->child(i);
    if (date->text(1).toUInt() != ICS_START) continue;
    const QDate first = date->data(0, ROLE_FIRST_DAY).toDate();
    const QDate last = date->data(0, ROLE_LAST_DAY).toDate();
    if (!first.isValid() || !last.isValid() || first.year() > year || last.year() < year) continue;
    expand_parents();
    item->setExpanded(true);
    date->setExpanded(true);
    // Only the days of the year shown: an event over centuries costs no
    // more than one of a year.
    const QDate from = std::max(first, QDate(year, 1, 1));
    const QDate to = std::min(last, QDate(year, 12, 31));
    for (QDate day = from; day <= to; day = day.addDays(1)) Mark(day, mark);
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
  // Unfolded: a line that begins with a blank or a tab continues the one
  // before it.
  QStringList lines;
  while (!in.atEnd()) {
    const QString text = in.readLine();
    if (!text.isEmpty() && (text[0] == QLatin1Char(' ') || text[0] == QLatin1Char('\t')) &&
        !lines.isEmpty()) {
      lines.last() += text.mid(1);
    } else if (!text.isEmpty()) {
      lines << text;
    }
  }
  QList<IcsLine> event;
  bool in_event = false;
  int nested = 0;  // depth of components inside the event (alarms)
  for (const QString& text : lines) {
    IcsLine line;
    if (!ParseLine(text, line)) continue;
    const QString component = line.value.trimmed().toUpper();
    if (line.name == QLatin1String("BEGIN")) {
      if (component == QLatin1String("VEVENT")) {
        event.clear();
        in_event = true;
        nested = 0;
      } else if (in_event) {
        ++nested;
      }
    } else if (line.name == QLatin1String("END")) {
      if (in_event && component == QLatin1String("VEVENT")) {
        EventIntoTree(event, tree);
        in_event = false;
      } else if (in_event && nested > 0) {
        --nested;
      }
    } else if (in_event && nested == 0) {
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
    case ICS_END: {
      // A single date: the first day of the event, or the last one for an
      // end date, whatever the year.
      const QDate day = item->data(0, ROLE_FIRST_DAY).toDate();
      if (day.isValid()) Mark(day, mark);
      return;
    }
    default:
      return;
  }
}
