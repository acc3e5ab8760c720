// The logger setup dialog and its channel options: defaults, what OK
// stores and writes, what is stored at once, and the page around it.
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <cstdlib>
#include <cstring>
#include <QTest>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "ini_file.h"
#include "settings_files.h"
#include "shell/base/unsaved_edits.h"
#include "logging/dlg_config_logger.h"
#include "logging/log_widgets.h"
#include "panel/logging/log_test_support.h"
#include "panel/modal_driver.h"
#include "panel/number_pad.h"
#include "shell/base/keyboard.h"

namespace {

// Creates the dialog after the base fixture has set up the configuration and destroys it before
// that is torn down. Tests that write a settings file first create the dialog anew, because it
// takes its starting state when it is constructed.
class LoggerSetup : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    m_dlg = std::make_unique<CDlg_Config_Logger>(nullptr);
  }
  void TearDown() override {
    m_dlg.reset();
    LogTest::TearDown();
  }
  // Fills the widgets from the record of one tab. m_tab has to be set as well, since it decides
  // which tab OK stores to: after Load(3) the name lands in NameView[3].
  void Load(int tab) {
    m_dlg->m_tab = tab;
    m_dlg->update_data(tab, false);
  }
  // Gives an empty string when the file cannot be opened, so a missing file and an empty one look
  // the same.
  std::string FileText() const {
    QFile file(ConfigFile("quarzel_logging.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }
  // Reads the file from disk on every call, so the values are those written and not those in
  // memory. The reference is to a member, which the next call fills again.
  CIniFile& Written() {
    m_ini.Read(g_config.GetConfigDir(), "quarzel_logging.ini");
    return m_ini;
  }
  std::unique_ptr<CDlg_Config_Logger> m_dlg;
  CIniFile m_ini;
};

TEST_F(LoggerSetup, WithoutAFileTheDialogShowsTheDefaults) {
  Load(0);
  EXPECT_EQ(m_dlg->m_max_tabs->value(), 12);
  EXPECT_EQ(m_dlg->m_duration->value(), 1);
  EXPECT_EQ(m_dlg->m_duration_unit->currentText(), "Tage");
  EXPECT_EQ(m_dlg->m_history->value(), 10);
  EXPECT_TRUE(m_dlg->m_changes_only->isChecked());
  EXPECT_FALSE(m_dlg->m_lines_to_edge->isChecked());
  EXPECT_EQ(m_dlg->m_tab_name->text(), "Name");
  const char* colours[] = {"rgb(0, 0, 255)",     "rgb(0, 255, 0)",   "rgb(255, 0, 0)",
                           "rgb(255, 200, 20)",  "rgb(0, 255, 255)", "rgb(100, 192, 192)",
                           "rgb(160, 160, 164)", "rgb(0, 0, 0)"};
  for (int i = 0; i < LOG_CHANNEL_COUNT; ++i) {
    EXPECT_TRUE(m_dlg->m_activ[i]->isChecked());
    EXPECT_TRUE(m_dlg->m_caption[i]->text().isEmpty());
    EXPECT_TRUE(m_dlg->m_unit_name[i]->text().isEmpty());
    // Only the start of the style sheet is compared; what follows the background is covered by the
    // next test, which looks at the drawn text.
    EXPECT_TRUE(m_dlg->m_button_color[i]->styleSheet().startsWith(
        QString("background: %1; ").arg(colours[i])))
        << m_dlg->m_button_color[i]->styleSheet().toStdString();
  }
  EXPECT_EQ(m_dlg->windowTitle(), "LOG Config");
}

// A channel's colour button shows its "COL" on every colour: dark, light
// and in between, as loaded and as chosen.
TEST_F(LoggerSetup, TheColourButtonsTextReadsOnItsColour) {
  // 0x7F7F7F and 0x808080 lie on either side of the middle, where a choice between dark and light
  // text turns over.
  const uint32_t colours[] = {0x000000, 0xFFFFFF, 0x0000FF, 0xFFFF00, 0x808080, 0x7F7F7F, 0x400040};
  const auto lightness = [](const QColor& c) {
    // The weights add up to 1000, so the result stays within 0 to 255. Blue counts least: 0x0000FF
    // gives 255 * 114 / 1000 = 29, a dark colour, while yellow, 0xFFFF00, gives 225.
    return (c.red() * 299 + c.green() * 587 + c.blue() * 114) / 1000;
  };
  for (const uint32_t colour : colours) {
    g_config.m_logging_config.channels[0][7].Color = colour;
    Load(0);
    QPushButton* button = m_dlg->m_button_color[7];
    button->resize(button->sizeHint());
    const QImage shot = button->grab().toImage();
    const int background = lightness(LogColor(colour));
    int text = 0;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        // Counts pixels that stand out clearly from the background. Even on mid grey, 128, black
        // text is 128 away and white text 127, so a limit of 100 can be met on every colour in the
        // list.
        if (std::abs(lightness(shot.pixelColor(x, y)) - background) > 100) ++text;
      }
    }
    EXPECT_GT(text, 8) << std::hex << colour;
  }
}

TEST_F(LoggerSetup, ColumnHeadingsShowTheirWholeText) {
  Load(0);
  // The size the layout asks for, so that the height measured below is the one the heading gets
  // without being stretched or squeezed.
  m_dlg->resize(m_dlg->sizeHint());
  m_dlg->show();
  QLabel* heading = nullptr;
  for (QLabel* label : m_dlg->findChildren<QLabel*>()) {
    if (label->text() == QString::fromUtf8("Überschrift")) heading = label;
  }
  ASSERT_NE(heading, nullptr);
  // The frame leaves room for the whole line, the dots of the Ü included.
  EXPECT_GE(heading->contentsRect().height(), heading->fontMetrics().height());
  m_dlg->hide();
}

// A number typed on the number pad outside its field's range is refused
// with a notice; the field keeps its value and OK stores that.
TEST_F(LoggerSetup, NumbersOutOfRangeFromTheNumberPadAreRefused) {
  // Sends input for the fields through the number pad. The flag sits in the global configuration
  // and is set back at the end of the test.
  g_config.m_system_config.UseInputDialog = 1;
  Load(0);
  auto type = [this](CQDoubleSpinBox* box, const QString& text) {
    TypeOnNumberPad(m_prompt, box, text);
  };
  // The history ends at 365, so 400 is refused, as is 40 for the tabs. The notice checked below is
  // the last one, which belongs to the 40.
  type(m_dlg->m_history, "400");
  type(m_dlg->m_max_tabs, "40");
  EXPECT_EQ(m_dlg->m_history->value(), 10);
  EXPECT_EQ(m_dlg->m_max_tabs->value(), 12);
  ASSERT_FALSE(m_prompt.asked().empty());
  EXPECT_TRUE(m_prompt.asked().back().text.startsWith(QString::fromUtf8("Ungültige Eingabe: 40")))
      << m_prompt.asked().back().text.toStdString();
  type(m_dlg->m_history, "30");
  EXPECT_EQ(m_dlg->m_history->value(), 30);
  g_config.m_system_config.UseInputDialog = 0;
}

TEST_F(LoggerSetup, OkStoresTheWidgetsAndWritesTheFile) {
  Load(3);
  // An emptied name is stored as "Log " and the number of the tab counted from 1, so index 3 gives
  // "Log 4".
  m_dlg->m_tab_name->clear();
  m_dlg->m_caption[2]->setText("Außen");
  m_dlg->m_activ[2]->setChecked(false);
  m_dlg->m_history->setValue(400);
  EXPECT_EQ(m_dlg->m_history->value(), 365) << "the field holds its range";
  m_dlg->slot_ok();
  EXPECT_EQ(m_dlg->result(), 1);
  EXPECT_TRUE(m_prompt.asked().empty()) << "no restart note with the count unchanged";
  EXPECT_STREQ(Cfg().NameView[3], "Log 4");
  // The record holds one byte for the ß, 0xDF. The literal is split because a hex escape takes in
  // every hex digit that follows: "\xdfen" would read the e as part of the number.
  EXPECT_STREQ(Cfg().channels[3][2].Caption,
               "Au\xdf"
               "en")
      << "Latin-1";
  CIniFile& ini = Written();
  EXPECT_EQ(ini.GetString("LogWindow_3", "NameView", ""), "Log 4");
  // The default passed is 1, so a 0 can only come from the file. The same goes for the other two
  // defaults, "" and 0.
  EXPECT_EQ(ini.GetInt("LogWindow_3", "Activ_2", 1), 0);
  EXPECT_EQ(ini.GetInt("Global", "History", 0), 365);
}

// Another panel renames the tab while a heading is typed here: OK keeps
// its name and writes the heading, unasked. Cancel leaves the record as
// the file is then, not as the dialog read it.
TEST_F(LoggerSetup, AnotherPanelsSaveStaysUnderOkAndCancel) {
  auto file_says = [] {
    _logging_config stored;
    ReadLogging(g_config.BaseDir, g_config.PathConfig, stored);
    return stored;
  };
  // Starts from the file as it is now and changes the name only, then lets this panel read the
  // file as if it had just arrived. Whatever was stored before stays in it.
  auto other_panel_names_tab = [&](const char* name) {
    _logging_config other = file_says();
    std::strcpy(other.NameView[0], name);
    ASSERT_TRUE(WriteLogging(g_config.BaseDir, g_config.PathConfig, other));
    ReadArrivingSettingsFile(SETTINGS_FILE_LOGGING);
  };
  // Puts a file in place before the dialog is created again, so that the dialog starts from the
  // name "Name" and the later "B-Tab" counts as a change made elsewhere.
  _logging_config first = Cfg();
  std::strcpy(first.NameView[0], "Name");
  ASSERT_TRUE(WriteLogging(g_config.BaseDir, g_config.PathConfig, first));
  m_dlg = std::make_unique<CDlg_Config_Logger>(nullptr);
  Load(0);
  // The two panels change different fields, the heading here and the tab name there, so both can
  // be kept without a question.
  QTest::keyClicks(m_dlg->m_caption[1], "Heizung");
  other_panel_names_tab("B-Tab");
  QTest::mouseClick(m_dlg->m_button_ok, Qt::LeftButton);
  EXPECT_EQ(m_dlg->result(), 1);
  EXPECT_TRUE(m_prompt.asked().empty());
  EXPECT_STREQ(file_says().NameView[0], "B-Tab");
  EXPECT_STREQ(file_says().channels[0][1].Caption, "Heizung");
  EXPECT_STREQ(Cfg().NameView[0], "B-Tab");

  m_dlg = std::make_unique<CDlg_Config_Logger>(nullptr);
  Load(0);
  // This time both sides change the tab name. Cancel drops the "x" and must not bring back
  // "B-Tab", which the dialog read when it was created.
  QTest::keyClicks(m_dlg->m_tab_name, "x");
  other_panel_names_tab("C-Tab");
  QTest::mouseClick(m_dlg->m_button_cancel, Qt::LeftButton);
  EXPECT_STREQ(Cfg().NameView[0], "C-Tab") << "the record as the file is";
  EXPECT_STREQ(file_says().NameView[0], "C-Tab");
}

// No logger file yet: the dialog's base is the defaults it showed, so
// another panel's save that creates the file stays under OK here, which
// adds only what was typed here.
TEST_F(LoggerSetup, AnotherPanelsSaveOfAFileNotThereBeforeStaysUnderOk) {
  ASSERT_FALSE(QFile::exists(
      QString::fromStdString(g_config.GetConfigDir() + SettingsFileName(SETTINGS_FILE_LOGGING))));
  m_dlg = std::make_unique<CDlg_Config_Logger>(nullptr);
  Load(0);
  QTest::keyClicks(m_dlg->m_caption[1], "Heizung");
  // With no file to read, the other panel starts from the defaults too. Its save then holds those
  // defaults plus its two names.
  _logging_config other;
  ReadLogging(g_config.BaseDir, g_config.PathConfig, other);
  std::strcpy(other.NameView[0], "B-Tab");
  std::strcpy(other.channels[0][2].Caption, "Fremd");
  ASSERT_TRUE(WriteLogging(g_config.BaseDir, g_config.PathConfig, other));
  ReadArrivingSettingsFile(SETTINGS_FILE_LOGGING);
  QTest::mouseClick(m_dlg->m_button_ok, Qt::LeftButton);
  EXPECT_EQ(m_dlg->result(), 1);
  // The text after the check is evaluated only if the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(m_prompt.asked().empty()) << m_prompt.asked().front().text.toStdString();
  _logging_config stored;
  ReadLogging(g_config.BaseDir, g_config.PathConfig, stored);
  EXPECT_STREQ(stored.NameView[0], "B-Tab");
  EXPECT_STREQ(stored.channels[0][2].Caption, "Fremd");
  EXPECT_STREQ(stored.channels[0][1].Caption, "Heizung");
}

TEST_F(LoggerSetup, ChangingTheCountShowsTheRestartNote) {
  Load(0);
  // One more than the default of 12; a save with the count unchanged asks nothing.
  m_dlg->m_max_tabs->setValue(13);
  m_dlg->slot_ok();
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].text,
            "Nach Änderung der Logger Anzahl muss Anwendung neu gestartet werden");
  EXPECT_EQ(Written().GetInt("Global", "MaxTabs", 0), 13);
}

TEST_F(LoggerSetup, ClearResetsTheNumbersAtOnceAndCancelGivesThemBack) {
  SetChannel(0, 1, "Licht", "Licht");
  Load(0);
  EXPECT_EQ(m_dlg->m_unit_name[1]->text(), "Licht");
  // Refers to the live record in the global configuration, so it stays usable when the dialog is
  // replaced and shows at once what the dialog writes there.
  _log_channel& ch = Cfg().channels[0][1];
  ch.Factor = 3;
  ch.Filter = 20;
  ch.Invert = 1;
  ch.Color = 0x123456;
  // The numbers must be in the file before the dialog is created again, because Cancel goes back
  // to that state: 3 and 20, not the defaults.
  ASSERT_TRUE(WriteLogging(g_config.BaseDir, g_config.PathConfig, Cfg()));
  m_dlg = std::make_unique<CDlg_Config_Logger>(nullptr);  // reads that file
  Load(0);
  const std::string written = FileText();
  // Works in two places: the name is emptied in its widget only, while factor, minimum and filter
  // are reset in the record straight away. Cancel therefore has to restore the numbers but finds
  // the name untouched.
  m_dlg->clr_eib(1);
  EXPECT_TRUE(m_dlg->m_unit_name[1]->text().isEmpty());
  EXPECT_EQ(ch.Factor, 1.0);
  EXPECT_EQ(ch.Min, -999999.0);
  EXPECT_EQ(ch.Filter, 0);
  EXPECT_EQ(ch.Invert, 1) << "CLR keeps inversion and colour";
  EXPECT_EQ(ch.Color, 0x123456u);
  // Stands in for the user in the options dialog that sel_option opens; returning 1 counts as OK
  // there.
  m_prompt.push_fn([](QDialog* dlg) {
    static_cast<CDlg_Config_Logger_Options*>(dlg)->m_rect->setChecked(true);
    return 1;
  });
  m_dlg->sel_option(1);
  EXPECT_EQ(ch.Rect, 1);
  m_dlg->slot_cancel();
  EXPECT_EQ(m_dlg->result(), 0);
  EXPECT_STREQ(ch.EibUnitName, "Licht") << "names reach the record only with OK";
  EXPECT_EQ(ch.Factor, 3.0) << "a cancelled reset is taken back";
  EXPECT_EQ(ch.Filter, 20);
  EXPECT_EQ(ch.Rect, 0) << "cancelled options are taken back";
  EXPECT_EQ(ch.Color, 0x123456u);
  EXPECT_EQ(FileText(), written);
}

TEST_F(LoggerSetup, ColourAndOptionsGoIntoTheRecordAtOnce) {
  Load(0);
  m_prompt.push(0);  // colour dialog cancelled
  m_dlg->sel_color(0);
  // 255 is 0x0000FF, the default blue of the first channel, so the cancelled dialog has changed
  // nothing.
  EXPECT_EQ(Cfg().channels[0][0].Color, 255u);
  m_prompt.push_fn([](QDialog* dlg) {
    auto* options = static_cast<CDlg_Config_Logger_Options*>(dlg);
    options->m_factor->setValue(0);
    // The field has no decimals and rounds 12.7 to 13 when it is set, before the value is stored.
    options->m_filter->setValue(12.7);
    options->m_rect->setChecked(true);
    return 1;
  });
  m_dlg->sel_option(2);
  EXPECT_EQ(Cfg().channels[0][2].Factor, 0.0) << "stored as entered";
  EXPECT_EQ(Cfg().channels[0][2].Filter, 13) << "the field has no decimals";
  EXPECT_EQ(Cfg().channels[0][2].Rect, 1);
  // The key of a channel whose options differ from the defaults is drawn dark grey.
  EXPECT_EQ(m_dlg->m_button_option[2]->palette().color(m_dlg->m_button_option[2]->backgroundRole()),
            QColor(Qt::darkGray));
  m_prompt.push(0);  // Escape
  m_dlg->sel_option(3);
  EXPECT_EQ(Cfg().channels[0][3].Rect, 0);
}

TEST_F(LoggerSetup, TooltipNamesTheDataPoint) {
  Load(0);
  m_dlg->m_unit_name[0]->setText("Licht");
  m_dlg->set_tooltip(0);
  EXPECT_EQ(m_dlg->m_unit_name[0]->toolTip(),
            "EIB Name: \"Licht\"\nAdresse: 1/2/3\nEIS Typ 1 - Bit (Schalten)");
  // Names are matched with their case: "licht" is not the data point "Licht", so the tooltip is
  // emptied and does not keep the old text.
  m_dlg->m_unit_name[0]->setText("licht");
  m_dlg->set_tooltip(0);
  EXPECT_TRUE(m_dlg->m_unit_name[0]->toolTip().isEmpty());
}

TEST_F(LoggerSetup, AFailedSaveIsReportedAndNotTransferred) {
  // A folder with the name of the file makes the write fail.
  ASSERT_TRUE(QDir().mkpath(ConfigFile("quarzel_logging.ini")));  // a folder: no file there
  Page();
  m_prompt.push_fn([](QDialog* dlg) {
    static_cast<CDlg_Config_Logger*>(dlg)->slot_ok();
    return dlg->result();
  });
  Page()->OnFKey(4);
  // The setup dialog itself is the first entry and the error notice the second, hence the index 1
  // below.
  ASSERT_EQ(m_prompt.asked().size(), 2u);
  EXPECT_TRUE(m_prompt.asked()[1].text.startsWith("Fehler beim Speichern der Datei"));
  EXPECT_TRUE(m_link.transfers.empty());
}

TEST_F(LoggerSetup, ThePageRenamesItsTabsAndSendsTheFile) {
  Page()->m_tab_widget->setCurrentIndex(2);
  // The real modal loop: empty the name, press OK.
  SetPrompt(nullptr);
  ModalDriver driver({ModalDriver::On<CDlg_Config_Logger>([](CDlg_Config_Logger* dlg) {
    dlg->m_tab_name->clear();
    dlg->m_button_ok->click();
  })});
  Page()->OnFKey(4);
  EXPECT_TRUE(driver.finished());
  // Put back before the second part, which reads the notice from m_prompt.
  SetPrompt(&m_prompt);
  EXPECT_EQ(Page()->m_tab_widget->tabText(2), "Log 3");
  EXPECT_EQ(Page()->m_tab_widget->count(), 12) << "the tab count of the construction";
  EXPECT_EQ(m_link.transfers, (std::vector<std::string>{"quarzel_logging.ini"}));

  // Without the rights of root the key shows a notice and sends nothing: the one transfer counted
  // below is the earlier one.
  g_config.User = 3;
  Page()->OnFKey(4);
  ASSERT_FALSE(m_prompt.asked().empty());
  EXPECT_EQ(m_prompt.asked().back().text,
            "Seite nicht freigeschaltet!\nBitte melden sie sich mit Benutzer root an.");
  EXPECT_EQ(m_link.transfers.size(), 1u);
}

}  // namespace
