// The data-logger page's options panel, its input dialogs and the page's
// tabs, channel bar, time ranges and read-outs.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include "ini_file.h"
#include "logging/log_input.h"
#include "logging/log_options.h"
#include "msg_ids.h"
#include "panel/logging/log_test_support.h"
#include "shell/base/keyboard.h"

namespace {

class LogOptions : public LogTest {
 protected:
  // Like Page(), this builds the page on first use, so settings the page reads while it is built
  // have to be made earlier.
  CQFrame_Log_Options* Options() { return Page()->m_options; }
  CQFrame_Log_Input_Diagram* Diagram() { return Options()->m_dlg_diagram; }
  void Fill() {
    // Two points two hours apart; the read-outs at 9 and 11 o'clock in the cursor test rely on
    // them.
    Page()->m_records = {LogRec(2, 0, 1, 20, Local(2026, 3, 15, 8, 0, 0)),
                         LogRec(2, 0, 1, 22, Local(2026, 3, 15, 10, 0, 0))};
    Page()->UpdateCurves(Page()->m_records);
  }
};

TEST_F(LogOptions, ThePageBuildsItsTabsAndChannelBar) {
  // The names are set before the first Page() call, because the tabs take their texts when the
  // page is built.
  std::strcpy(Cfg().NameView[0], "");
  // The name holds a backslash and an n as two characters, not a line break; on the tab they
  // become " - ".
  std::strcpy(Cfg().NameView[1], "Erdgeschoss\\nWohnen");
  EXPECT_EQ(Page()->m_tab_widget->count(), 3);
  EXPECT_EQ(Page()->m_tab_widget->tabText(0), "");
  EXPECT_EQ(Page()->m_tab_widget->tabText(1), "Erdgeschoss - Wohnen");
  EXPECT_EQ(Page()->m_label[2]->text(), "Temperatur");
  EXPECT_EQ(Page()->m_label[0]->styleSheet(),
            "color: rgb(255, 255, 0); background: rgb(0, 0, 255); ");
  EXPECT_EQ(Page()->m_fkey[2]->text(), "Update Online");
  g_server_is_local = true;
  // Showing the page again gives the function keys their texts anew: with a local server key 2 is
  // empty and key 3 offers the update.
  Page()->ShowDlg();
  EXPECT_EQ(Page()->m_fkey[2]->text(), "");
  EXPECT_EQ(Page()->m_fkey[3]->text(), "Update");
}

TEST_F(LogOptions, ChannelSelectionSurvivesTabSwitchesAndPenWidthsStep) {
  Fill();
  Page()->m_checkbox_show[2]->click();
  EXPECT_FALSE(Page()->m_scope->m_channel_visible[2]);
  // The selection is kept per tab: channel 2 hidden in tab 0 is still ticked in tab 1, and on the
  // way back both the box and the chart have to take up tab 0's state.
  Page()->m_tab_widget->setCurrentIndex(1);
  EXPECT_TRUE(Page()->m_checkbox_show[2]->isChecked());
  Page()->m_tab_widget->setCurrentIndex(0);
  EXPECT_FALSE(Page()->m_checkbox_show[2]->isChecked());
  EXPECT_FALSE(Page()->m_scope->m_channel_visible[2]);
  std::vector<int> widths;
  for (int i = 0; i < 4; ++i) {
    Page()->m_label[0]->click();
    widths.push_back(Page()->m_scope->m_channel_width[0]);
  }
  // The width starts at 1, grows with each click up to 4 and then returns to 1.
  EXPECT_EQ(widths, (std::vector<int>{2, 3, 4, 1}));
}

TEST_F(LogOptions, TimeRangesFollowTheLocalDate) {
  struct Case {
    int id;
    // The clock stands on 15 March, so 13 is two days back and 8 is seven. Each of these ranges
    // ends with the last second of today.
    int from_day;
  } cases[] = {{1000, 15}, {1001, 13}, {1006, 8}, {1007, 1}};
  for (const Case& c : cases) {
    Options()->slot_popup_zoom(c.id);
    EXPECT_EQ(Page()->m_scope->m_time_from, Local(2026, 3, c.from_day, 0, 0, 0)) << c.id;
    EXPECT_EQ(Page()->m_scope->m_time_to, Local(2026, 3, 15, 23, 59, 59)) << c.id;
  }
  // A width that is not the default serves as a marker: a cancelled input leaves it at 3, an
  // accepted one sets it back to 1.
  Page()->m_scope->m_channel_width[1] = 3;
  m_prompt.push(0);  // "Datum Zeit aus Eingabe" cancelled
  Options()->slot_popup_zoom(LOG_RANGE_INPUT);
  // Still the start from the last case of the loop.
  EXPECT_EQ(Page()->m_scope->m_time_from, Local(2026, 3, 1, 0, 0, 0));
  EXPECT_EQ(Page()->m_scope->m_channel_width[1], 3);
  m_prompt.push_fn([](QDialog* dlg) {
    static_cast<CQFrame_Log_Input_Date*>(dlg)->m_from->setDateTime(
        QDateTime(QDate(2026, 2, 1), QTime(6, 0)));
    return 1;
  });
  Options()->slot_popup_zoom(LOG_RANGE_INPUT);
  EXPECT_EQ(Page()->m_scope->m_time_from, Local(2026, 2, 1, 6, 0, 0));
  EXPECT_EQ(Page()->m_scope->m_channel_width[1], 1);
  Options()->slot_popup_zoom(LOG_RANGE_ALL);
  // From 0 to the year 3000 stands for everything; the input dialog takes over this end date.
  EXPECT_EQ(Page()->m_scope->m_time_from, 0);
  EXPECT_EQ(Options()->m_dlg_date->m_to->date(), QDate(3000, 1, 1));
}

TEST_F(LogOptions, DragZoomsAndTheCursorShowsValues) {
  Fill();
  const int64_t noon = Local(2026, 3, 15, 12, 0, 0);
  // Pressing marks the start and releasing the end of the new range, here only 8 seconds long.
  Page()->slot_cursor_left_button_down(noon, 0);
  Page()->slot_cursor_left_button_up(noon + 8, 0);
  EXPECT_EQ(Page()->m_scope->m_time_to, noon + 8);
  Options()->m_mouse_values->setChecked(true);
  // The cursor value is shown with one decimal, so 21.04 becomes 21.0.
  Page()->slot_cursor_pos(Local(2026, 3, 15, 9, 0, 0), 21.04);
  EXPECT_EQ(Page()->m_cursor_label->text(), "21.0 / 09:00:00\n15.03.2026");
  EXPECT_TRUE(Page()->m_cursor_label->isVisible());
  EXPECT_EQ(Page()->m_label_countdown, 1);
  // A hidden channel gets no value in the bar: its label below stays at the plain caption.
  Page()->m_checkbox_show[1]->setChecked(false);
  // Sent by hand, the event runs the page's timer handler at once, so the test does not have to
  // wait for a real timer.
  QTimerEvent tick(0);
  QApplication::sendEvent(Page(), &tick);
  // 9:00 lies between the points at 8:00 and 10:00, and the earlier one, 20, holds until the next.
  EXPECT_EQ(Page()->m_label[2]->text(), "Temperatur\n20.0");
  EXPECT_EQ(Page()->m_label[1]->text(), "Licht inv");
  Page()->slot_cursor_pos(Local(2026, 3, 15, 11, 0, 0), 0);
  QApplication::sendEvent(Page(), &tick);
  EXPECT_EQ(Page()->m_label[2]->text(), "Temperatur\n22.0") << "after the last point: its value";
  // The time goes into the field as seconds from the start of the chart, so m_time_min + 600 shows
  // as 600.
  Page()->slot_cursor_right_button_up(Page()->m_scope->m_time_min + 600, 21.5);
  EXPECT_EQ(Options()->m_hlp_value_x->value(), 600);
  EXPECT_EQ(Page()->m_scope->m_hlp_line_value_y, 21.5);
  EXPECT_FALSE(Page()->m_scope->m_show_hlp_line_y) << "stored, not drawn";
  Options()->m_hlp_line_y->click();
  EXPECT_TRUE(Page()->m_scope->m_show_hlp_line_y);
  EXPECT_TRUE(Options()->m_hlp_value_y->isEnabled());
}

TEST_F(LogOptions, ShortPagesHideTheDisplayFrame) {
  // The limit lies between these two heights: at 480 the frame is hidden, from 481 it is shown.
  Page()->resize(1024, 480);
  EXPECT_TRUE(Options()->m_display->isHidden());
  Page()->resize(1024, 481);
  EXPECT_FALSE(Options()->m_display->isHidden());
}

TEST_F(LogOptions, ViewSettingsDefaultAndKeepForeignSections) {
  Page();
  EXPECT_TRUE(Options()->m_min_max->isChecked());
  EXPECT_TRUE(Options()->m_data->isChecked());
  EXPECT_EQ(Diagram()->m_period->value(), 3600);
  EXPECT_EQ(Diagram()->m_unit->currentText(), "Wochen");
  EXPECT_EQ(Diagram()->m_transparency->value(), 1);
  EXPECT_FALSE(QFile::exists(ConfigFile(kLogViewFile))) << "reading writes nothing";

  {
    CIniFile old;
    old.Read(g_config.GetConfigDir(), kLogViewFile);
    // The page has three tabs, with the sections Show_Channel_0 to Show_Channel_2. This section
    // belongs to none of them and must survive the saving.
    old.PutInt("Show_Channel_5", "Show_Channel_0", 0);
  }
  Page()->m_checkbox_show[4]->setChecked(false);
  Page()->OnFKey(5);
  CIniFile ini;
  ini.Read(g_config.GetConfigDir(), kLogViewFile);
  // In these checks the default passed in is never the expected value, so a missing key cannot
  // pass for a stored one.
  EXPECT_EQ(ini.GetInt("Show_Channel_0", "Show_Channel_4", 1), 0);
  EXPECT_EQ(ini.GetInt("Show_Channel_2", "Show_Channel_7", 0), 1);
  EXPECT_EQ(ini.GetInt("Show_Channel_5", "Show_Channel_0", 1), 0);
  EXPECT_EQ(ini.GetInt("DateTimeSel", "AvrChartTime", 0), 3600);
  EXPECT_FALSE(Page()->isVisible());
}

// Opening the logger and leaving it with "Zurück" writes the view settings
// file only when a setting was changed: a page only looked at neither
// creates the file nor rewrites the one there.
TEST_F(LogOptions, ViewSettingsAreWrittenOnlyWhenChanged) {
  const QString path = ConfigFile(kLogViewFile);
  Page()->m_fkey[5]->click();  // "Zurück"
  EXPECT_FALSE(Page()->isVisible());
  EXPECT_FALSE(QFile::exists(path)) << "nothing changed, nothing written";

  // The comment line and the missing keys would not outlast a rewrite, so comparing the bytes
  // shows whether the page has written the file.
  const QByteArray own("; kept as written\n[DateTimeSel]\nShowData=0\n");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(own);
  }
  // Opens the file anew on each call, so it gives the contents at that moment.
  const auto text = [&] {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  Page()->ShowDlg();
  // Showing the page reads the settings again; the file's 0 replaces the default, which is ticked.
  EXPECT_FALSE(Options()->m_data->isChecked());
  Page()->m_fkey[5]->click();
  EXPECT_EQ(text(), own);

  Page()->ShowDlg();
  QTest::mouseClick(Options()->m_data, Qt::LeftButton);
  Page()->m_fkey[5]->click();
  CIniFile ini;
  ini.Read(g_config.GetConfigDir(), kLogViewFile);
  EXPECT_EQ(ini.GetInt("DateTimeSel", "ShowData", 0), 1);
}

TEST_F(LogOptions, TheDiagramDialogSetsTheChart) {
  Page();
  m_prompt.push_fn([](QDialog* dlg) {
    auto* d = static_cast<CQFrame_Log_Input_Diagram*>(dlg);
    // Entry 3 is the sum; exactly one of the chart flags may be set afterwards.
    d->m_chart->setCurrentIndex(3);
    d->m_period->setValue(2);
    d->m_unit->setCurrentIndex(1);
    d->m_transparency->setValue(10);
    return 1;
  });
  Options()->m_button_chart->click();
  EXPECT_TRUE(Page()->m_scope->m_chart_sum);
  EXPECT_FALSE(Page()->m_scope->m_chart_avr || Page()->m_scope->m_chart_max);
  // Period 2 with unit 1, which is days, gives 172800 seconds.
  EXPECT_EQ(Page()->m_scope->m_chart_interval, 2 * 86400);
  // The transparency is a percentage: 1 - 10 / 100.
  EXPECT_DOUBLE_EQ(Page()->m_scope->m_chart_opacity, 0.9);
  EXPECT_TRUE(Diagram()->m_pie->isEnabled());
  // With entry 0 there is no chart to set up, so the fields for it are locked.
  Diagram()->m_chart->setCurrentIndex(0);
  EXPECT_FALSE(Diagram()->m_pie->isEnabled());
  EXPECT_FALSE(Diagram()->m_period->isEnabled());
  m_prompt.push(0);  // closed: nothing changes
  // The dialog's list still stands at entry 0 from above. That the sum stays on shows that a
  // cancelled dialog is not taken over.
  Options()->m_button_chart->click();
  EXPECT_TRUE(Page()->m_scope->m_chart_sum);
}

TEST_F(LogOptions, PngNamesKeepTheirCase) {
  EXPECT_EQ(CQFrame_Log_Options::PngPath("/a/Bild.PNG"), "/a/Bild.PNG");
  // A ".png" anywhere in the file name is enough, in either case, and nothing is added. One in a
  // folder's name does not count, as the last of these paths shows.
  EXPECT_EQ(CQFrame_Log_Options::PngPath("/a/chart.png.old"), "/a/chart.png.old");
  EXPECT_EQ(CQFrame_Log_Options::PngPath("/Daten/Tag"), "/Daten/Tag.png");
  EXPECT_EQ(CQFrame_Log_Options::PngPath("/Daten/Bilder.png/Tag"), "/Daten/Bilder.png/Tag.png");
  Fill();
  const QString chosen = base_path("Tageskurve");
  m_prompt.push_fn([chosen](QDialog* dlg) {
    static_cast<QFileDialog*>(dlg)->selectFile(chosen);
    return 1;
  });
  Options()->slot_image_save();
  EXPECT_TRUE(QFile::exists(chosen + ".png"));
}

TEST_F(LogOptions, DeletingTheLogNeedsRootAndAYes) {
  WriteRecords(ConfigFile("quarzel.log"), {LogRec(2, 0, 1, 4, 100)});
  Fill();
  // After a no, neither the local file nor the daemon may be touched.
  m_prompt.push(QMessageBox::No);
  Options()->m_button_delete->click();
  EXPECT_TRUE(QFile::exists(ConfigFile("quarzel.log")));
  EXPECT_EQ(m_link.count(MSG_LOG_CLEAR), 0);
  // Any user but 0 gets the notice instead of the question, so no answer is queued for this click.
  g_config.User = 2;
  Options()->m_button_delete->click();
  EXPECT_EQ(m_prompt.asked().back().text,
            "Seite nicht freigeschaltet!\nBitte melden sie sich mit Benutzer root an.");
  g_config.User = 0;
  m_prompt.push(QMessageBox::Yes);
  Options()->m_button_delete->click();
  EXPECT_FALSE(QFile::exists(ConfigFile("quarzel.log")));
  EXPECT_TRUE(Page()->m_points[0][2].empty());
  EXPECT_EQ(m_link.count(MSG_LOG_CLEAR), 1);
}

}  // namespace
