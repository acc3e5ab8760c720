// The data-logger page's model: log files, channel matching, inversion,
// step points, scaling and clamping, and the value at a time.
#include <QFile>
#include <QFileDialog>

#include "test_support/log_capture.h"
#include "panel/logging/log_test_support.h"
#include "panel/test_translator.h"

namespace {

using Points = std::vector<std::pair<int64_t, double>>;

// Reduces each record to its time and value, so a whole curve can be compared with one EXPECT_EQ;
// the addresses and the command of the records take no part.
Points Of(const CScope_Channel& channel) {
  Points out;
  for (const _log_record& p : channel) out.emplace_back(p.time, p.value);
  return out;
}

class LogCurves : public LogTest {
 protected:
  // Goes the two steps a test needs: the records are put on the page, then the curves are worked
  // out from them. UpdateCurves reads factor, offset and limits from Cfg() on each call, so a test
  // may change a channel and call it again.
  void Rebuild(const std::vector<_log_record>& records) {
    Page()->m_records = records;
    Page()->UpdateCurves(Page()->m_records);
  }
};

TEST_F(LogCurves, FilesGiveTheirWholeRecords) {
  std::vector<_log_record> two = {LogRec(1, 2, 3, 1, 100), LogRec(2, 0, 1, 21.5, 200)};
  WriteRecords(ConfigFile("two.log"), two);
  QFile file(ConfigFile("two.log"));
  ASSERT_TRUE(file.open(QIODevice::Append));
  // Two records take 48 bytes, so these two bytes begin a third record that is never completed and
  // must not show up in the list.
  file.write("\x01\x02", 2);  // 50 bytes in all
  file.close();
  // The unnamed QFile closes at the end of the statement and leaves a file of length 0.
  QFile(ConfigFile("empty.log")).open(QIODevice::WriteOnly);

  test_support::LogCapture log;
  std::vector<_log_record> list;
  EXPECT_TRUE(Page()->ReadLogFile(ConfigFile("two.log"), list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_DOUBLE_EQ(list[1].value, 21.5);
  EXPECT_EQ(list[1].time, 200);
  // The list still holds the two records from before and is not cleared by the call, so the size
  // shows what each further read adds.
  EXPECT_TRUE(Page()->ReadLogFile(ConfigFile("empty.log"), list));
  EXPECT_EQ(list.size(), 2u) << "an empty file adds nothing";
  EXPECT_FALSE(Page()->ReadLogFile(ConfigFile("missing.log"), list));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(log.contains("ERROR READ LOG: " + ConfigFile("missing.log").toStdString()));
  EXPECT_TRUE(log.contains("Read: " + ConfigFile("two.log").toStdString()));
}

TEST_F(LogCurves, ASavedLogGetsItsSuffixAndOpensAgain) {
  Rebuild({LogRec(1, 2, 3, 1, 100), LogRec(2, 0, 1, 21.5, 200)});
  const QString chosen = ConfigFile("Sicherung");
  // The function stands in for the user: it gets the open dialog, picks a name without a suffix
  // and returns 1 for accepted. It must be queued before OnFKey, which asks at once.
  m_prompt.push_fn([chosen](QDialog* dlg) {
    static_cast<QFileDialog*>(dlg)->selectFile(chosen);
    return 1;
  });
  Page()->OnFKey(1);
  EXPECT_FALSE(QFile::exists(chosen));
  ASSERT_TRUE(QFile::exists(chosen + ".log")) << "named so that \"Öffnen\" lists it";
  // "Öffnen" offers it under its filter and reads both records back.
  m_prompt.push_fn([chosen](QDialog* dlg) {
    auto* files = static_cast<QFileDialog*>(dlg);
    files->selectFile(chosen + ".log");
    return 1;
  });
  // Without this the two records checked below could be the ones still on the page instead of
  // those read from the file.
  Page()->m_records.clear();
  Page()->OnFKey(0);
  ASSERT_EQ(Page()->m_records.size(), 2u);
  EXPECT_DOUBLE_EQ(Page()->m_records[1].value, 21.5);
}

TEST_F(LogCurves, TheSaveDialogAsksInThePanelsLanguage) {
  TestTranslator english([](const QString& text) {
    return text == QString::fromUtf8("Bitte Datei auswählen") ? QString("Please select a file")
                                                              : QString();
  });
  QString title;
  m_prompt.push_fn([&title](QDialog* dlg) {
    title = dlg->windowTitle();
    // 0 closes the dialog as cancelled, so only the title is taken and no file is saved.
    return 0;
  });
  Page()->OnFKey(1);
  EXPECT_EQ(title, "Please select a file");
}

TEST_F(LogCurves, SwitchChannelsDrawStepsAndInversion) {
  // The limits are wide enough that 0 and 1 pass the clamping unchanged.
  Cfg().channels[0][0].Min = -100;
  Cfg().channels[0][0].Max = 100;
  Rebuild({LogRec(1, 2, 3, 0, 10), LogRec(1, 2, 3, 1, 20), LogRec(1, 2, 3, 1, 30),
           LogRec(1, 2, 3, 0, 40)});
  // The level starts at 0, so the record at 10 gives one point. At 20 the value changes: the old
  // level 0 is drawn first, then 1 at the same time, which makes the edge vertical. The repeated 1
  // at 30 adds one point, and 40 steps down again.
  EXPECT_EQ(Of(Page()->m_points[0][0]),
            (Points{{10, 0}, {20, 0}, {20, 1}, {30, 1}, {40, 1}, {40, 0}}));
  // Inversion comes before the step points: the 0 at time 10 counts as 1 and therefore already
  // steps up from the start level.
  EXPECT_EQ(Of(Page()->m_points[0][1]),
            (Points{{10, 0}, {10, 1}, {20, 1}, {20, 0}, {30, 0}, {40, 0}, {40, 1}}))
      << "the inverted channel on the same address shows 1 where the record has 0";

  Rebuild({LogRec(1, 2, 3, 1, 10)});
  EXPECT_EQ(Of(Page()->m_points[0][0]), (Points{{10, 0}, {10, 1}}))
      << "a first value of 1 steps up from the start level 0";
}

TEST_F(LogCurves, RecordsReachEveryMatchingChannelOfEveryTab) {
  // 2/0/1 is the address of "Temp", which tab 0 shows in channel 2 and tab 1 in channel 0; 9/9/9
  // belongs to no unit and is dropped.
  Rebuild({LogRec(2, 0, 1, 21.5, 100), LogRec(9, 9, 9, 5, 110)});
  EXPECT_EQ(Of(Page()->m_points[0][2]), (Points{{100, 21.5}}));
  EXPECT_EQ(Of(Page()->m_points[1][0]), (Points{{100, 21.5}}));
  EXPECT_TRUE(Page()->m_points[2][0].empty());
  const Points first = Of(Page()->m_points[1][0]);
  Page()->UpdateCurves(Page()->m_records);
  EXPECT_EQ(Of(Page()->m_points[1][0]), first) << "a second rebuild gives the same curves";
}

TEST_F(LogCurves, FactorOffsetAndLimitsScaleTheValue) {
  _log_channel& ch = Cfg().channels[2][0];
  ch.Factor = 2;
  ch.Offset = 1;
  ch.Max = 5;
  Rebuild({LogRec(2, 0, 2, 1, 10), LogRec(2, 0, 2, 3, 20)});
  // 1 * 2 + 1 gives 3; 3 * 2 + 1 gives 7, which the maximum cuts to 5.
  EXPECT_EQ(Of(Page()->m_points[2][0]), (Points{{10, 3}, {20, 5}}));
  // The minimum now lies above the maximum of 5. Both values end at 6, so the lower limit has the
  // last word.
  ch.Min = 6;
  Page()->UpdateCurves(Page()->m_records);
  EXPECT_EQ(Of(Page()->m_points[2][0]), (Points{{10, 6}, {20, 6}})) << "the minimum wins";
  ch.Factor = 0;
  Page()->UpdateCurves(Page()->m_records);
  EXPECT_EQ(ch.Factor, 1.0) << "a factor of 0 is taken and kept as 1";
}

TEST_F(LogCurves, ValueAtIsTheLastPointAtOrBeforeTheTime) {
  Rebuild({LogRec(2, 0, 1, 20.5, 100), LogRec(2, 0, 1, 22.25, 200)});
  struct Case {
    int64_t time;
    // Before the first point the value is 0; between 100 and 200 it stays at 20.5, with nothing
    // interpolated.
    double value;
  } cases[] = {{50, 0}, {100, 20.5}, {150, 20.5}, {200, 22.25}, {500, 22.25}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Page()->ValueAt(0, 2, c.time), c.value) << c.time;
  EXPECT_DOUBLE_EQ(Page()->ValueAt(2, 0, 150), 0) << "an empty curve";
}

TEST_F(LogCurves, UnknownDataPointsGiveNoCurveAndAPlainTooltip) {
  SetChannel(0, 3, "Fehlt", "Nichts");
  SetChannel(0, 4, "#5", "Konstante");
  // The unit names are looked up after SetChannel has changed them; the tab change then brings the
  // tooltips of the bar up to date.
  Page()->FindChannelUnits();
  Page()->slot_tab_widget_currentChanged(0);
  EXPECT_EQ(Page()->m_label[3]->toolTip(),
            QString("EIB Name: \"Fehlt\"\nAdresse: 0/0/0\nEIS Typ 0 - (undefiniert)"));
  EXPECT_EQ(Page()->m_label[0]->toolTip(),
            QString("EIB Name: \"Licht\"\nAdresse: 1/2/3\nEIS Typ 1 - Bit (Schalten)"));
  // A channel without a unit shows 0/0/0 as its address, yet a record sent to 0/0/0 must not end
  // up in it.
  Rebuild({LogRec(0, 0, 0, 1, 10)});
  for (int c = 3; c < 8; ++c) EXPECT_TRUE(Page()->m_points[0][c].empty()) << c;
}

}  // namespace
