// The year calendar dialog of a time program and its iCalendar import,
// laid out by the year of an injected clock.
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QTextStream>
#include <QTreeWidget>
#include <cstring>
#include <functional>
#include <string>

#include "clock.h"
#include "logging/dlg_config_timer_year.h"
#include "logging/ics_import.h"
#include "panel/test_translator.h"
#include "panel/modal_driver.h"
#include "shell/base/prompt.h"
#include "shell/base/qtable.h"
#include "shell/base/shell_globals.h"
#include "test_support/config_dir.h"
#include "test_support/time_zone.h"

namespace {

// Runs the year calendar dialog against an injected clock, a scripted prompt and a temporary
// config directory. Every test starts on 10 March 2025 with fresh timer records, and the dialog
// edits the third of them. A test either queues an answer and lets exec_dialog() or a slot consume
// it, or shows the dialog and calls its buttons and slots directly, then checks cell colours and
// the YearCalendar array. Clock and prompt are installed as global pointers to members of the
// fixture, so they must be taken out again before the fixture is destroyed.
class YearCalendar : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    // The expectations depend on this year: 2025 has no 29 February, and 8 March is a Saturday.
    m_clock.set_local(2025, 3, 10, 12, 0);
    SetClock(&m_clock);
    SetPrompt(&m_prompt);
    ASSERT_TRUE(test_support::UseConfigDir(g_config, m_dir.path()));
    // Captions count from 1 while the array counts from 0, so the edited record m_timers[2] is
    // "Uhr3" and m_timers[4] is "Uhr5".
    for (int i = 0; i < TIMER_COUNT; ++i) {
      m_timers[i] = _timer();
      std::snprintf(m_timers[i].Caption, sizeof(m_timers[i].Caption), "Uhr%d", i + 1);
    }
    m_dlg.m_timers = m_timers;
    m_dlg.m_timer = &m_timers[2];
  }
  void TearDown() override {
    // The message box is a global that would outlive the test. Clearing the pointer after the
    // delete keeps the next test from reaching a destroyed box; deleting null does nothing.
    delete g_msgbox;
    g_msgbox = nullptr;
    SetPrompt(nullptr);
    SetClock(nullptr);
  }
  // Takes month and day counted from 1, as a date is written, while the table counts from 0:
  // Cell(2, 29) reads row 1, column 28.
  QColor Cell(int month, int day) { return m_dlg.m_table->cellColor(month - 1, day - 1); }
  // Finds a button by its visible text and returns null if none matches. The callers click the
  // result unchecked, so the text must be exactly the label in the dialog.
  QPushButton* Button(const QString& text) {
    for (QPushButton* b : m_dlg.findChildren<QPushButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
  // Runs the dialog: the answer does what acts does in the shown dialog,
  // then presses "Speichern" (or "Abbrechen").
  int Run(
      bool save, const std::function<void()>& acts = [] {}) {
    // The answer has to be queued before exec_dialog() is called, because that call consumes it.
    // It returns the result the slot has set: 1 after saving, 0 after cancelling.
    m_prompt.push_fn([save, acts](QDialog* dlg) {
      auto* year = static_cast<CDlg_Config_Timer_Year*>(dlg);
      acts();
      if (save) year->slot_button_ok();
      if (!save) year->slot_button_cancel();
      return year->result();
    });
    return m_dlg.exec_dialog();
  }
  // Writes the bytes unchanged, so a test controls line ends and encoding itself. Each call
  // overwrites the same file. The QFile closes when the function returns, so the import that
  // follows reads the complete text.
  QString WriteIcs(const QByteArray& text) {
    const QString path = m_dir.path() + "/ferien.ics";
    QFile file(path);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns a QString.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
  }
  // Queues the answer to the file dialog first, then presses the import button's slot, which opens
  // that dialog. Returning 1 accepts the selected path.
  void Import(const QString& path) {
    m_prompt.push_fn([path](QDialog* dlg) {
      static_cast<QFileDialog*>(dlg)->selectFile(path);
      return 1;
    });
    m_dlg.slot_button_ics();
  }
  // Looks only at top-level items and only for the whole text, so "Feier" does not find
  // "Feiertage". Returns null when there is no such entry.
  QTreeWidgetItem* Top(const QString& text) {
    const QList<QTreeWidgetItem*> items = m_dlg.m_tree->findItems(text, Qt::MatchExactly, 0);
    return items.isEmpty() ? nullptr : items.first();
  }

  QTemporaryDir m_dir;
  CManualClock m_clock;
  CPrompt_Scripted m_prompt;
  _timer m_timers[TIMER_COUNT];
  // Declared last and therefore destroyed first, while the timer records it points into still
  // exist.
  CDlg_Config_Timer_Year m_dlg{nullptr};
};

using test_support::ScopedTimeZone;

// Finds a direct child by the type number in column 1: "0" is a category, "1" an event, "2" a
// start date and "3" an end date. Returns null if there is none, as for the end of an event
// without DTEND.
QTreeWidgetItem* ChildOfTyp(QTreeWidgetItem* item, const char* typ) {
  for (int i = 0; i < item->childCount(); ++i) {
    if (item->child(i)->text(1) == typ) return item->child(i);
  }
  return nullptr;
}

TEST_F(YearCalendar, DaysTheYearLacksShowWhiteAndKeepWhatWasStored) {
  // Switches on the whole array, including entries such as 31 April that 2025 does not have. Their
  // later values show whether saving touched them.
  std::memset(m_timers[2].YearCalendar, 1, sizeof(m_timers[2].YearCalendar));
  EXPECT_EQ(Run(true,
                [this] {
                  EXPECT_EQ(Cell(2, 28), QColor(Qt::blue));
                  EXPECT_EQ(Cell(2, 29), QColor(Qt::white)) << "2025 is no leap year";
                  EXPECT_EQ(Cell(4, 31), QColor(Qt::white));
                  Button("Alle Aus")->click();
                  EXPECT_EQ(Cell(1, 1), QColor(Qt::lightGray));
                  EXPECT_EQ(Cell(2, 30), QColor(Qt::white));
                }),
            1);
  EXPECT_EQ(m_timers[2].YearCalendar[0][0], 0);
  // Index [1][28] is 29 February. Its cell was white when the dialog was saved, and a white cell
  // leaves the stored 1 alone, although "Alle Aus" cleared the real days.
  EXPECT_EQ(m_timers[2].YearCalendar[1][28], 1) << "29 February of a leap year stays";

  // A tapped white cell turns blue and is stored as active.
  EXPECT_EQ(Run(true,
                [this] {
                  // The slot takes row and column from 0, so 3, 30 is 31 April and 0, 4 is 5
                  // January.
                  m_dlg.slot_tab_clicked(3, 30, 1, QPoint());
                  EXPECT_EQ(Cell(4, 31), QColor(Qt::blue));
                  m_dlg.slot_tab_clicked(0, 4, 1, QPoint());
                  EXPECT_EQ(Cell(1, 5), QColor(Qt::blue));
                }),
            1);
  EXPECT_EQ(m_timers[2].YearCalendar[3][30], 1);
  EXPECT_EQ(m_timers[2].YearCalendar[0][4], 1);
  // 6 January was not tapped and keeps the 0 from the first run, so the tap on its neighbour
  // changed one day only.
  EXPECT_EQ(m_timers[2].YearCalendar[0][5], 0);

  EXPECT_EQ(Run(false,
                [this] {
                  // Inverting twice brings the real days back to where they were, but leaves 31
                  // April white even though it is stored as 1.
                  Button("Invertieren")->click();
                  Button("Invertieren")->click();
                  EXPECT_EQ(Cell(1, 5), QColor(Qt::blue));
                  EXPECT_EQ(Cell(4, 31), QColor(Qt::white)) << "invert whitens the missing days";
                  Button("Alle Ein")->click();
                }),
            0);
  EXPECT_EQ(m_timers[2].YearCalendar[0][5], 0) << "cancelled";
}

TEST_F(YearCalendar, WeekendsAndCopyToAnotherProgram) {
  // Shows the dialog without a modal loop, so the test can go on clicking buttons itself.
  m_dlg.show_dialog();
  Button("Alle Ein")->click();
  // The button toggles the weekends: off, on again, and off with the third click below. That last
  // state, 8 March off and 10 March on, is what gets copied.
  Button("SA/SO")->click();
  EXPECT_EQ(Cell(3, 8), QColor(Qt::lightGray)) << "Saturday 8 March 2025";
  EXPECT_EQ(Cell(3, 9), QColor(Qt::lightGray));
  EXPECT_EQ(Cell(3, 10), QColor(Qt::blue));
  Button("SA/SO")->click();
  EXPECT_EQ(Cell(3, 8), QColor(Qt::blue));
  Button("SA/SO")->click();
  // Fatal, because the next lines index into the list of actions.
  ASSERT_EQ(m_dlg.m_popup_copy->actions().size(), TIMER_COUNT);
  EXPECT_EQ(m_dlg.m_popup_copy->actions()[4]->text(), "5-Uhr5");
  m_dlg.m_popup_copy->actions()[4]->trigger();
  EXPECT_EQ(m_timers[4].YearCalendar[2][7], 0);
  EXPECT_EQ(m_timers[4].YearCalendar[2][9], 1);
  // The copy takes over the calendar but not the caption; the target keeps its own name.
  EXPECT_STREQ(m_timers[4].Caption, "Uhr5");
  // Cancelling does not undo the copy: it had already written the edited days to both records.
  EXPECT_EQ(Run(false), 0);
  EXPECT_EQ(m_timers[2].YearCalendar[2][9], 1) << "the copy stored the edited record too";
}

TEST_F(YearCalendar, IcsTreeOfCategoriesSummariesAndDates) {
  // Set before the import, because times in UTC are turned into local days and the expected days
  // are those of Vienna.
  ScopedTimeZone vienna("Europe/Vienna");
  // The last two events must leave no entry: one has neither category nor summary, the other never
  // reaches its END:VEVENT. The folded summary continues with two spaces; unfolding removes one,
  // and the other separates "der" from "Arbeit". CRLF and plain LF line ends are mixed on purpose
  // of the check for both.
  const QString path = WriteIcs(
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nCATEGORIES:Feiertage\r\nSUMMARY:Neujahr\r\n"
      "DTSTART;VALUE=DATE:20250101\r\nDTEND;VALUE=DATE:20250102\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nCATEGORIES:Feiertage\r\nSUMMARY:Tag der\r\n  Arbeit\r\n"
      "DTSTART;TZID=Europe/Vienna:20250501T230000\r\nDTEND:20250502T000000Z\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\nCATEGORIES:Feier\nSUMMARY:Alt\nDTSTART:20200301\nRRULE:FREQ=YEARLY\nEND:"
      "VEVENT\n"
      "BEGIN:VEVENT\nDTSTART:20250601\nDTEND:20250602\nEND:VEVENT\n"
      "BEGIN:VEVENT\nCATEGORIES:Offen\nSUMMARY:Nie beendet\nDTSTART:20250701\n"
      "END:VCALENDAR\n");
  m_dlg.show_dialog();
  Import(path);
  ASSERT_EQ(m_dlg.m_tree->topLevelItemCount(), 2) << "one entry per category, nothing else";
  QTreeWidgetItem* feier = Top("Feier");
  ASSERT_NE(feier, nullptr);
  ASSERT_EQ(feier->childCount(), 1);
  EXPECT_EQ(feier->child(0)->text(0), "Alt");
  QTreeWidgetItem* category = Top("Feiertage");
  ASSERT_NE(category, nullptr) << "shared by both holidays";
  EXPECT_EQ(category->text(1), "0");
  ASSERT_EQ(category->childCount(), 2);
  // The tree sorts: Neujahr, Tag der Arbeit.
  QTreeWidgetItem* neujahr = category->child(0);
  EXPECT_EQ(neujahr->text(0), "Neujahr");
  EXPECT_EQ(neujahr->text(1), "1");
  ASSERT_EQ(neujahr->childCount(), 2);
  // A date entry shows the value as written in the file. The event below likewise keeps
  // "20250501T230000", without its time zone.
  EXPECT_EQ(neujahr->child(0)->text(0), "20250101");
  EXPECT_EQ(neujahr->child(0)->text(1), "2");
  EXPECT_EQ(neujahr->child(1)->text(1), "3");
  EXPECT_EQ(category->child(1)->text(0), "Tag der Arbeit") << "a folded line is unfolded";
  EXPECT_EQ(category->child(1)->child(0)->text(0), "20250501T230000");

  // Importing the category marks the days of this year's events.
  Button("Alle Aus")->click();
  // slot_popup_tree() works on the tree's current item, so the item has to be selected before each
  // call. A category stands for all its events.
  m_dlg.m_tree->setCurrentItem(category);
  m_dlg.slot_popup_tree(CDlg_Config_Timer_Year::ID_IMPORT_ON);
  EXPECT_EQ(Cell(1, 1), QColor(Qt::blue));
  EXPECT_EQ(Cell(1, 2), QColor(Qt::lightGray)) << "an all-day end is the day after";
  EXPECT_EQ(Cell(5, 1), QColor(Qt::blue));
  // The event runs from 23:00 on 1 May to 02:00 on 2 May local time and so touches both days.
  EXPECT_EQ(Cell(5, 2), QColor(Qt::blue)) << "midnight UTC is 02:00 in Vienna";
  EXPECT_TRUE(category->isExpanded());
  m_dlg.m_tree->setCurrentItem(feier);
  m_dlg.slot_popup_tree(CDlg_Config_Timer_Year::ID_IMPORT_ON);
  // The yearly rule is not expanded: only the dates of 2020 count, and none of them lies in 2025.
  EXPECT_EQ(Cell(3, 1), QColor(Qt::lightGray)) << "a recurring event of 2020";
  m_dlg.m_tree->setCurrentItem(neujahr);
  m_dlg.slot_popup_tree(CDlg_Config_Timer_Year::ID_IMPORT_OFF);
  EXPECT_EQ(Cell(1, 1), QColor(Qt::lightGray));

  // In another year only a single date entry marks its day; an end date
  // the last day of its event.
  m_clock.set_local(2026, 1, 5, 12, 0);
  m_dlg.m_tree->setCurrentItem(category);
  m_dlg.slot_popup_tree(CDlg_Config_Timer_Year::ID_IMPORT_ON);
  EXPECT_EQ(Cell(1, 1), QColor(Qt::lightGray));
  // The second child is the end date 20250102. Chosen alone it marks the day before, 1 January,
  // whatever year it names.
  m_dlg.m_tree->setCurrentItem(neujahr->child(1));
  m_dlg.slot_popup_tree(CDlg_Config_Timer_Year::ID_IMPORT_ON);
  EXPECT_EQ(Cell(1, 1), QColor(Qt::blue));
  EXPECT_EQ(Cell(1, 2), QColor(Qt::lightGray));
}

TEST_F(YearCalendar, IcsImportReadsTheFileAsTheStandardWritesIt) {
  // A calendar as calendar programs export it: UTF-8, folded lines, escaped
  // commas, exclusive all-day ends, UTC and zoned times, a duration and an
  // alarm inside an event. The panel's local time is Berlin's.
  ScopedTimeZone berlin("Europe/Berlin");
  QTextCodec* locale_codec = QTextCodec::codecForLocale();
  // Makes Latin-1 the default for text streams. The import must decode UTF-8 regardless, or the
  // "ö" in "Könige" would arrive as two characters.
  QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
  const QString path = WriteIcs(
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nCATEGORIES:Schulferien\r\nSUMMARY:Weihnachts\r\n"
      " ferien\r\nDTSTART;VALUE=DATE:20241223\r\nDTEND;VALUE=DATE:20250107\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nDESCRIPTION:kein SUMMARY und kein DTSTART:20250909\r\n"
      "CATEGORIES:Schulferien\r\nSUMMARY:Heilige Drei K\xc3\xb6nige\\, frei\r\n"
      "DTSTART;VALUE=DATE:20250106\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nCATEGORIES:Feier\r\nSUMMARY:Nachtfeier\r\nDTSTART:20250301T233000Z\r\n"
      "DTEND:20250302T010000Z\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nCATEGORIES:Feiertage\r\nSUMMARY:Tag der Arbeit\r\n"
      "DTSTART;TZID=America/New_York:20250430T200000\r\n"
      "DTEND;TZID=\"America/New_York\":20250430T210000\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nCATEGORIES:Feiertage\r\nSUMMARY:Mit Alarm\r\n"
      "DTSTART;VALUE=DATE:20250804\r\nDURATION:P2D\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
      "SUMMARY:Erinnerung\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  m_dlg.show_dialog();
  Import(path);
  // The codec is global to the process, so it is put back right after the import, before a fatal
  // assertion below can leave the test.
  QTextCodec::setCodecForLocale(locale_codec);

  ASSERT_EQ(m_dlg.m_tree->topLevelItemCount(), 3) << "Feier is not Feiertage";
  QTreeWidgetItem* ferien = Top("Schulferien");
  ASSERT_NE(ferien, nullptr);
  ASSERT_EQ(ferien->childCount(), 2);
  EXPECT_EQ(ferien->child(0)->text(0), QString::fromUtf8("Heilige Drei Könige, frei"));
  EXPECT_EQ(ferien->child(1)->text(0), "Weihnachtsferien") << "a folded line is one line";
  // This event has a start and no end. Had the text "DTSTART:20250909" inside the description been
  // read as a property, there would be a second date.
  EXPECT_EQ(ferien->child(0)->childCount(), 1) << "a description is no start date";
  QTreeWidgetItem* feiertage = Top("Feiertage");
  ASSERT_NE(feiertage, nullptr);
  EXPECT_EQ(feiertage->childCount(), 2) << "the alarm's summary is no event";

  Button("Alle Aus")->click();
  // The three imports add up in the table: switching on one category does not clear the days of
  // another.
  for (QTreeWidgetItem* category : {ferien, feiertage, Top("Feier")}) {
    m_dlg.m_tree->setCurrentItem(category);
    m_dlg.slot_popup_tree(CDlg_Config_Timer_Year::ID_IMPORT_ON);
  }
  // 23 December to 6 January: this year's part of the holidays, the end
  // date is the first day after them.
  for (int day = 1; day <= 6; ++day) EXPECT_EQ(Cell(1, day), QColor(Qt::blue)) << day;
  EXPECT_EQ(Cell(1, 7), QColor(Qt::lightGray));
  // 23:30 UTC on 1 March is 00:30 on 2 March in Berlin.
  EXPECT_EQ(Cell(3, 1), QColor(Qt::lightGray));
  // The event ends at 01:00 UTC, which is 02:00 in Berlin, so it lies wholly on 2 March.
  EXPECT_EQ(Cell(3, 2), QColor(Qt::blue));
  // 20:00 in New York on 30 April is 02:00 on 1 May in Berlin.
  EXPECT_EQ(Cell(4, 30), QColor(Qt::lightGray));
  EXPECT_EQ(Cell(5, 1), QColor(Qt::blue));
  // Two days from 4 August.
  EXPECT_EQ(Cell(8, 4), QColor(Qt::blue));
  // The duration counts from the start: 4 August plus two days gives 6 August as the exclusive
  // end, so 4 and 5 August are marked.
  EXPECT_EQ(Cell(8, 5), QColor(Qt::blue));
  EXPECT_EQ(Cell(8, 6), QColor(Qt::lightGray));

  // An end date chosen by itself marks the last day of the event.
  Button("Alle Aus")->click();
  // The second child is "Weihnachtsferien", whose DTEND is 20250107; the day before it is 6
  // January. The end is looked up by type, not by its position.
  m_dlg.m_tree->setCurrentItem(ChildOfTyp(ferien->child(1), "3"));
  m_dlg.slot_popup_tree(CDlg_Config_Timer_Year::ID_IMPORT_ON);
  EXPECT_EQ(Cell(1, 6), QColor(Qt::blue));
  EXPECT_EQ(Cell(1, 7), QColor(Qt::lightGray));
}

// Events over thousands of years (a calendar's "always") mark the days of
// the year shown at once, as an event of one year does: the dialog does
// not stand still over them.
TEST_F(YearCalendar, EventsOverCenturiesMarkTheYearShownAtOnce) {
  QString ics = "BEGIN:VCALENDAR\n";
  // Each event spans about 3.65 million days, so walking all hundred day by day would take some
  // 365 million steps.
  for (int i = 0; i < 100; ++i) {
    ics += QString(
               "BEGIN:VEVENT\nCATEGORIES:Immer\nSUMMARY:Immer %1\nDTSTART:00010101\n"
               "DTEND:99991231\nEND:VEVENT\n")
               .arg(i);
  }
  ics += "END:VCALENDAR\n";
  const QString path = WriteIcs(ics.toLatin1().constData());
  m_dlg.show_dialog();
  Import(path);
  Button("Alle Aus")->click();
  m_dlg.m_tree->setCurrentItem(Top("Immer"));
  QElapsedTimer took;
  // The timer starts after the import, so only the marking of the days is measured, not reading
  // the file.
  took.start();
  m_dlg.slot_popup_tree(CDlg_Config_Timer_Year::ID_IMPORT_ON);
  // Far below what walking every day of the events takes (seconds).
  EXPECT_LT(took.elapsed(), 1500);
  EXPECT_EQ(Cell(1, 1), QColor(Qt::blue));
  EXPECT_EQ(Cell(12, 31), QColor(Qt::blue));
}

TEST_F(YearCalendar, TheFileDialogAsksInThePanelsLanguage) {
  m_dlg.show_dialog();
  // Installed after the dialog is shown and valid until the end of the test, so the file dialog
  // has to look up its title when it opens.
  TestTranslator english(
      [](const QString& text) { return text == "Dateiname" ? QString("File name") : QString(); });
  QString title;
  // Returning 0 cancels the file dialog, so nothing is imported; only the title is of interest.
  m_prompt.push_fn([&title](QDialog* dlg) {
    title = dlg->windowTitle();
    return 0;
  });
  m_dlg.slot_button_ics();
  EXPECT_EQ(title, "File name");
}

TEST_F(YearCalendar, MissingFileIsReportedAndBadDatesMarkNothing) {
  m_dlg.show_dialog();
  const QString missing = m_dir.path() + "/weg.ics";
  m_prompt.push_fn([missing](QDialog* dlg) {
    static_cast<QFileDialog*>(dlg)->selectFile(missing);
    return 1;
  });
  m_dlg.slot_button_ics();
  // Fatal, because back() on an empty list is undefined.
  ASSERT_FALSE(m_prompt.asked().empty());
  EXPECT_EQ(m_prompt.asked().back().text, "Fehler beim Öffnen der Datei:\n" + missing);
  EXPECT_EQ(g_msgbox_seconds, 60);

  QTreeWidget tree;
  // Neither date names a day: "2025" stops after the year, and "20251399" has month 13 and day 99.
  QString text = "BEGIN:VEVENT\nSUMMARY:Kurz\nDTSTART:2025\nDTEND:20251399\nEND:VEVENT\n";
  QTextStream in(&text);
  IcsReadIntoTree(in, &tree);
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  int marks = 0;
  // Each date is tried by itself, so a day wrongly marked by either one raises the count.
  for (int i = 0; i < 2; ++i) {
    IcsMarkDays(tree.topLevelItem(0)->child(i), 2025, [&marks](int, int) { ++marks; });
  }
  EXPECT_EQ(marks, 0);
}

TEST_F(YearCalendar, RealModalLoopOpenedAndSavedKeepsTheCalendarAndATapOnTheFirstDayCounts) {
  std::memset(m_timers[2].YearCalendar, 1, sizeof(m_timers[2].YearCalendar));
  // A copy of the whole record, so the comparison after saving also covers the caption and the
  // stored days that 2025 lacks.
  const _timer before = m_timers[2];
  // Without a scripted prompt exec_dialog() runs its real event loop and blocks until the dialog
  // closes. The driver must therefore exist before that call, and its steps run inside the loop.
  SetPrompt(nullptr);
  auto focused = [](CDlg_Config_Timer_Year* dlg) { return dlg->m_table->hasFocus(); };
  ModalDriver unchanged({ModalDriver::On<CDlg_Config_Timer_Year>(
      [](CDlg_Config_Timer_Year* dlg) { ModalDriver::Click(dlg, "Speichern"); }, focused)});
  EXPECT_EQ(m_dlg.exec_dialog(), 1);
  EXPECT_TRUE(unchanged.finished());
  EXPECT_EQ(std::memcmp(&m_timers[2], &before, sizeof before), 0);

  // With the focus in the calendar, a tap on 1 January switches it off.
  CDlg_Config_Timer_Year again(nullptr);
  // A second dialog on the same records. SetUp() connected only m_dlg, so the pointers have to be
  // set here.
  again.m_timers = m_timers;
  again.m_timer = &m_timers[2];
  ModalDriver tapped({ModalDriver::On<CDlg_Config_Timer_Year>(
      [](CDlg_Config_Timer_Year* dlg) {
        // An item view receives mouse events through its viewport, and visualRect() gives
        // coordinates in that viewport.
        QWidget* cells = dlg->m_table->viewport();
        QTest::mouseClick(cells, Qt::LeftButton, Qt::NoModifier,
                          dlg->m_table->visualRect(dlg->m_table->model()->index(0, 0)).center());
        ModalDriver::Click(dlg, "Speichern");
      },
      focused)});
  EXPECT_EQ(again.exec_dialog(), 1);
  EXPECT_TRUE(tapped.finished());
  SetPrompt(&m_prompt);
  EXPECT_EQ(m_timers[2].YearCalendar[0][0], 0);
  // 2 January stays on: the tap reached one cell only.
  EXPECT_EQ(m_timers[2].YearCalendar[0][1], 1);
}

// Tab and the arrow keys only move the current day; Space, Enter and a
// click toggle a day, a double click toggles it twice.
TEST_F(YearCalendar, KeyboardMovesTheCurrentDayWithoutChangingAnyDay) {
  std::memset(m_timers[2].YearCalendar, 1, sizeof(m_timers[2].YearCalendar));
  SetPrompt(nullptr);
  auto focused = [](CDlg_Config_Timer_Year* dlg) { return dlg->m_table->hasFocus(); };
  ModalDriver driver({ModalDriver::On<CDlg_Config_Timer_Year>(
      [](CDlg_Config_Timer_Year* dlg) {
        CQTable* table = dlg->m_table;
        // Tracing back from the position checked below, the Tabs end on 14 January. The arrows
        // then lead to 14 February, 15 February, 15 March, 14 March and 14 February, and the
        // Backtab to 13 February.
        for (int i = 0; i < 14; ++i) QTest::keyClick(table, Qt::Key_Tab);
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) {
          QTest::keyClick(table, key);
        }
        QTest::keyClick(table, Qt::Key_Backtab);
        for (int m = 0; m < TIMER_MONTHS; ++m) {
          // DaysInMonth() takes the month from 0. Days the year lacks are skipped because their
          // cells are white, not blue.
          for (int d = 0; d < DaysInMonth(2025, m); ++d) {
            EXPECT_EQ(table->cellColor(m, d), QColor(Qt::blue)) << m + 1 << "/" << d + 1;
          }
        }
        // The current day is now 13 February: Space switches it off.
        EXPECT_EQ(table->currentRow(), 1);
        EXPECT_EQ(table->currentColumn(), 12);
        QTest::keyClick(table, Qt::Key_Space);
        EXPECT_EQ(table->cellColor(1, 12), QColor(Qt::lightGray));
        QTest::keyClick(table, Qt::Key_Right);
        // Return switches off 14 February. One step further, Enter on 15 February is pressed twice
        // and so leaves that day on.
        QTest::keyClick(table, Qt::Key_Return);
        QTest::keyClick(table, Qt::Key_Right);
        QTest::keyClick(table, Qt::Key_Enter);
        QTest::keyClick(table, Qt::Key_Enter);
        QWidget* cells = table->viewport();
        auto centre = [table](int row, int column) {
          return table->visualRect(table->model()->index(row, column)).center();
        };
        // Two clicks on 3 June cancel out, one click on 4 July switches it off, and a double click
        // on 5 August counts as two toggles and leaves it on.
        QTest::mouseClick(cells, Qt::LeftButton, Qt::NoModifier, centre(5, 2));
        QTest::mouseClick(cells, Qt::LeftButton, Qt::NoModifier, centre(5, 2));
        QTest::mouseClick(cells, Qt::LeftButton, Qt::NoModifier, centre(6, 3));
        QTest::mouseDClick(cells, Qt::LeftButton, Qt::NoModifier, centre(7, 4));
        ModalDriver::Click(dlg, "Speichern");
      },
      focused)});
  EXPECT_EQ(m_dlg.exec_dialog(), 1);
  EXPECT_TRUE(driver.finished());
  SetPrompt(&m_prompt);
  int off = 0;
  for (int m = 0; m < TIMER_MONTHS; ++m) {
    for (int d = 0; d < DaysInMonth(2025, m); ++d) off += m_timers[2].YearCalendar[m][d] == 0;
  }
  // Exactly 13 February, 14 February and 4 July are off. The total also catches a day switched off
  // by mistake that no line below names.
  EXPECT_EQ(off, 3);
  EXPECT_EQ(m_timers[2].YearCalendar[1][12], 0) << "Space";
  EXPECT_EQ(m_timers[2].YearCalendar[1][13], 0) << "Return";
  EXPECT_EQ(m_timers[2].YearCalendar[1][14], 1) << "Enter twice";
  EXPECT_EQ(m_timers[2].YearCalendar[5][2], 1) << "clicked twice";
  EXPECT_EQ(m_timers[2].YearCalendar[6][3], 0) << "clicked once";
  EXPECT_EQ(m_timers[2].YearCalendar[7][4], 1) << "double click";
}

// At its opening size on a 1280x1024 screen the calendar shows every day of
// the year and the buttons without scrolling.
TEST_F(YearCalendar, OpensShowingTheWholeYear) {
  const QRect panel_screen(0, 0, 1280, 1024);
  // Opened on this screen: its size is the one for the screen's free area.
  QSize opened;
  EXPECT_EQ(Run(false, [this, &opened] { opened = m_dlg.size(); }), 0);
  // Asking for the size of the free area again must give the size the dialog opened with, which
  // ties size_for() to the real opening.
  m_dlg.size_for(QGuiApplication::primaryScreen()->availableGeometry());
  EXPECT_EQ(m_dlg.size(), opened);
  // From here on the size is computed for the given rectangle, so the result does not depend on
  // the screen of the machine running the test.
  m_dlg.size_for(panel_screen);
  EXPECT_LE(m_dlg.width(), panel_screen.width());
  EXPECT_LE(m_dlg.height(), panel_screen.height());
  const QSize opening = m_dlg.size();
  m_dlg.show();
  // Lets the layout settle; scroll bar ranges and button positions are meaningful only after that.
  // The size must not change in the process.
  QApplication::processEvents();
  EXPECT_EQ(m_dlg.size(), opening);
  CQTable* table = m_dlg.m_table;
  // A maximum of 0 means there is nothing to scroll.
  EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(table->verticalScrollBar()->maximum(), 0);
  const QRect last =
      table->visualRect(table->model()->index(TIMER_MONTHS - 1, TIMER_MONTH_DAYS - 1));
  // The whole cell of 31 December has to lie inside the viewport, not just its corner.
  EXPECT_TRUE(table->viewport()->rect().contains(last)) << last.x() << "," << last.y();
  // Guards against fitting the year in by squeezing the days: 31 columns of 25 pixels need 775.
  EXPECT_EQ(table->columnWidth(0), 25);
  for (QPushButton* button : m_dlg.findChildren<QPushButton*>()) {
    // geometry() is relative to the button's parent, so this comparison relies on the buttons
    // sitting directly in the dialog.
    EXPECT_TRUE(m_dlg.rect().contains(button->geometry())) << button->text().toStdString();
    // A button narrower than its minimum hint would cut off its label.
    EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->text().toStdString();
  }
  m_dlg.hide();
}

TEST_F(YearCalendar, RealModalLoopEndsWithSave) {
  SetPrompt(nullptr);
  ModalDriver driver({ModalDriver::On<CDlg_Config_Timer_Year>([](CDlg_Config_Timer_Year* dlg) {
    ModalDriver::Click(dlg, "Alle Ein");
    ModalDriver::Click(dlg, "Speichern");
  })});
  EXPECT_EQ(m_dlg.exec_dialog(), 1);
  EXPECT_TRUE(driver.finished());
  // 31 December, the last entry of the array, started as 0, so the 1 shows that "Alle Ein" reached
  // the end and was saved.
  EXPECT_EQ(m_timers[2].YearCalendar[11][30], 1);
  SetPrompt(&m_prompt);
}

}  // namespace
