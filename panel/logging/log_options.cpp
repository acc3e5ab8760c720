/*
 * Turns clicks and field changes in the control column into state of the page's chart. Most
 * handlers copy a widget's value into the chart and then ask for either a plain repaint or a full
 * rebuild of the picture. Channel selection passes through the page's m_show table, which the
 * record table and the settings file also rely on, so the visible check boxes must be copied there
 * first. The page has to set m_page before a handler or ViewSettings runs, and it calls
 * ViewSettings to load on showing and to save on leaving.
 */
#include "log_options.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>

#include "shell/base/link_port.h"
#include "ini_file.h"
#include "log_data.h"
#include "log_input.h"
#include "log_page.h"
#include "log_widgets.h"
#include "msg_ids.h"
#include "shell/base/keyboard.h"
#include "shell/base/main_services.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"

// A const at namespace scope is local to its file by default; the extern declaration in the header
// is what makes this one visible elsewhere.
const char* const kLogViewFile = "quarzel_logging_view.ini";

namespace {

constexpr const char* kLogFile = "quarzel.log";
constexpr const char* kSection = "DateTimeSel";
constexpr int kSpacerScreenHeight = 600;
// Indexed by the unit box, so the order must stay hours, days, weeks. A period of 2 with index 1
// gives 2 * 86400 = 172800 seconds.
constexpr double kPeriodUnitSeconds[] = {3600, 86400, 604800};

// Section and key share one prefix but count different things: the section number is the tab, the
// key number the channel. Channel 0 of tab 2 is key Show_Channel_0 in section Show_Channel_2.
std::string ShowSection(int tab) { return "Show_Channel_" + std::to_string(tab); }
std::string ShowKey(int channel) { return "Show_Channel_" + std::to_string(channel); }

QCheckBox* CheckBox(const QString& text, bool checked, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setChecked(checked);
  return box;
}

}  // namespace

// m_page is still null here, so nothing in the constructor may reach the page. The signals are
// connected last, after the start values are set, so those values call no handler.
CQFrame_Log_Options::CQFrame_Log_Options(QWidget* parent, Qt::WindowFlags flags)
    : QFrame(parent, flags) {
  setFrameStyle(QFrame::WinPanel | QFrame::Raised);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);

  auto* top = new QFrame(this);
  auto* top_grid = new QGridLayout(top);
  top_grid->setContentsMargins(0, 0, 0, 0);
  m_button_range = new QPushButton(tr("Anzeige Bereich"), top);
  m_range_menu = new QMenu(m_button_range);
  CQFrame_Log::AddRangeItems(m_range_menu);
  m_button_range->setMenu(m_range_menu);
  // One connection serves the whole menu: each action carries its range id as data, and that id is
  // passed on.
  connect(m_range_menu, &QMenu::triggered, this,
          [this](QAction* action) { slot_popup_zoom(action->data().toInt()); });
  top_grid->addWidget(m_button_range, 0, 0);
  m_mouse_pos = CheckBox(tr("Mausposition"), true, top);
  top_grid->addWidget(m_mouse_pos, 1, 0);
  m_mouse_values = CheckBox(tr("Werte an Mausposition"), false, top);
  top_grid->addWidget(m_mouse_values, 2, 0);
  int row = 0;
  grid->addWidget(top, row++, 0, 1, 3);

  m_display = new QFrame(this);
  m_display->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
  auto* display = new QGridLayout(m_display);
  display->setContentsMargins(0, 0, 0, 0);
  m_legend = CheckBox(tr("Legende"), false, m_display);
  display->addWidget(m_legend, 0, 0, 1, 2);
  m_min_max = CheckBox(tr("Min/Max/Avr Linien"), false, m_display);
  display->addWidget(m_min_max, 1, 0, 1, 2);
  m_hlp_line_x = CheckBox(tr("Hilfslinie vertikal"), false, m_display);
  display->addWidget(m_hlp_line_x, 2, 0, 1, 2);
  m_hlp_value_x = LogNumberField(m_display, 0, 5, 0, 900000);
  m_hlp_value_x->setSuffix(QStringLiteral(" s"));
  m_hlp_value_x->setEnabled(false);
  display->addWidget(m_hlp_value_x, 3, 0, 1, 2);
  m_hlp_line_y = CheckBox(tr("Hilfslinie horizontal"), false, m_display);
  display->addWidget(m_hlp_line_y, 4, 0, 1, 2);
  m_hlp_value_y = LogNumberField(m_display, 1, 0.1, -100000, 100000);
  m_hlp_value_y->setEnabled(false);
  display->addWidget(m_hlp_value_y, 5, 0, 1, 2);
  m_grid = CheckBox(tr("Raster"), true, m_display);
  display->addWidget(m_grid, 6, 0);
  m_data = CheckBox(tr("Daten"), true, m_display);
  display->addWidget(m_data, 6, 1);
  grid->addWidget(m_display, row++, 0, 1, 3);

  // The spacer is left out on screens lower than 600. Since row only advances when a widget is
  // added, the rows below close up without a gap.
  if (g_config.m_system_config.ScreenHeight >= kSpacerScreenHeight)
    grid->addWidget(new QLabel(QStringLiteral("     "), this), row++, 0, 1, 3);
  m_button_chart = new QPushButton(tr("Diagramm"), this);
  grid->addWidget(m_button_chart, row++, 0, 1, 3);
  m_button_export = new QPushButton(tr("CSV Export"), this);
  m_export_menu = new QMenu(m_button_export);
  m_export_menu->addAction(tr("CSV Export Aktuelle Ansicht"), this,
                           &CQFrame_Log_Options::slot_csv_export_actual);
  m_export_menu->addAction(tr("CSV Export Alle Ansichten"), this,
                           &CQFrame_Log_Options::slot_csv_export_all);
  m_export_menu->addSeparator();
  m_export_menu->addAction(tr("Grafik kopieren"), this, &CQFrame_Log_Options::slot_image_copy);
  m_export_menu->addAction(tr("Grafik speichern"), this, &CQFrame_Log_Options::slot_image_save);
  m_button_export->setMenu(m_export_menu);
  grid->addWidget(m_button_export, row++, 0, 1, 3);
  m_button_delete = new QPushButton(tr("Log löschen"), this);
  grid->addWidget(m_button_delete, row++, 0, 1, 3);
  // row now points behind the last button; the stretch there keeps the controls together at the
  // top.
  grid->setRowStretch(row, 1);

  m_dlg_date = new CQFrame_Log_Input_Date(MainWidget());
  m_dlg_diagram = new CQFrame_Log_Input_Diagram(MainWidget());

  // The buttons and boxes are connected by clicked, which setChecked() does not emit. Code that
  // sets a box itself, as ViewSettings does, must therefore copy the state to the chart as well.
  connect(m_button_chart, &QAbstractButton::clicked, this, &CQFrame_Log_Options::slot_show_chart);
  connect(m_button_delete, &QAbstractButton::clicked, this, &CQFrame_Log_Options::slot_delete_log);
  connect(m_mouse_pos, &QAbstractButton::clicked, this, &CQFrame_Log_Options::slot_show_mouse_pos);
  connect(m_mouse_values, &QAbstractButton::clicked, this,
          &CQFrame_Log_Options::slot_show_mouse_values);
  connect(m_legend, &QAbstractButton::clicked, this, &CQFrame_Log_Options::slot_show_legend);
  connect(m_min_max, &QAbstractButton::clicked, this, &CQFrame_Log_Options::slot_show_min_max_line);
  connect(m_hlp_line_x, &QAbstractButton::clicked, this,
          &CQFrame_Log_Options::slot_show_hlp_line_x);
  connect(m_hlp_line_y, &QAbstractButton::clicked, this,
          &CQFrame_Log_Options::slot_show_hlp_line_y);
  // valueChanged also fires for setValue() from code. The page counts on this when a right click
  // in the chart writes a position into the two fields.
  connect(m_hlp_value_x, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          &CQFrame_Log_Options::slot_hlp_line_value_changed_x);
  connect(m_hlp_value_y, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          &CQFrame_Log_Options::slot_hlp_line_value_changed_y);
  connect(m_grid, &QAbstractButton::clicked, this, &CQFrame_Log_Options::slot_show_grid);
  connect(m_data, &QAbstractButton::clicked, this, &CQFrame_Log_Options::slot_show_data);
}

void CQFrame_Log_Options::FullRedraw() {
  ShowBusy(true, this, QStringLiteral("UpdateView"));
  m_page->m_scope->set_data(nullptr);
  ShowBusy(false, this, QString());
}

void CQFrame_Log_Options::slot_popup_zoom(int id) { m_page->slot_popup_eib_activated(id); }

void CQFrame_Log_Options::slot_show_mouse_pos() {
  m_page->m_cursor_label->setVisible(m_mouse_pos->isChecked());
}

// Starts the page's countdown whether the box was switched on or off: the next timer tick then
// writes the values to the channel buttons or restores the plain captions.
void CQFrame_Log_Options::slot_show_mouse_values() { m_page->m_label_countdown = 1; }

// on and value refer directly to the chart's own members. update() only schedules a repaint, so
// moving a line does not pay for the rebuild that FullRedraw triggers.
void CQFrame_Log_Options::ApplyGuideLine(QCheckBox* box, CQDoubleSpinBox* field, bool& on,
                                         double& value) {
  on = box->isChecked();
  value = field->value();
  field->setEnabled(on);
  m_page->m_scope->update();
}

void CQFrame_Log_Options::slot_show_hlp_line_x() {
  CQFrame_Scope* scope = m_page->m_scope;
  ApplyGuideLine(m_hlp_line_x, m_hlp_value_x, scope->m_show_hlp_line_x, scope->m_hlp_line_value_x);
}

// The new value is ignored because the shared handler reads box and field again anyway.
void CQFrame_Log_Options::slot_hlp_line_value_changed_x(double) { slot_show_hlp_line_x(); }

void CQFrame_Log_Options::slot_show_hlp_line_y() {
  CQFrame_Scope* scope = m_page->m_scope;
  ApplyGuideLine(m_hlp_line_y, m_hlp_value_y, scope->m_show_hlp_line_y, scope->m_hlp_line_value_y);
}

void CQFrame_Log_Options::slot_hlp_line_value_changed_y(double) { slot_show_hlp_line_y(); }

void CQFrame_Log_Options::slot_show_min_max_line() {
  m_page->m_scope->m_show_min_max_line = m_min_max->isChecked();
  m_page->m_scope->update();
}

void CQFrame_Log_Options::slot_show_legend() {
  m_page->m_scope->m_show_legend = m_legend->isChecked();
  FullRedraw();
}

void CQFrame_Log_Options::slot_show_grid() {
  m_page->m_scope->m_show_grid = m_grid->isChecked();
  FullRedraw();
}

void CQFrame_Log_Options::slot_show_data() {
  m_page->m_scope->m_show_data = m_data->isChecked();
  FullRedraw();
}

void CQFrame_Log_Options::slot_show_chart() {
  CQFrame_Log_Input_Diagram* dlg = m_dlg_diagram;
  // Any result but Accepted leaves the chart as it was, although the dialog's widgets keep what
  // was entered.
  if (Prompt()->run(PromptKind::Dialog, dlg, tr("Diagramm")) != QDialog::Accepted) return;
  CQFrame_Scope* scope = m_page->m_scope;
  const int type = dlg->m_chart->currentIndex();
  // At most one of the three flags becomes true; with CHART_NONE all are false.
  scope->m_chart_avr = type == CQFrame_Log_Input_Diagram::CHART_AVERAGE;
  scope->m_chart_max = type == CQFrame_Log_Input_Diagram::CHART_MAXIMUM;
  scope->m_chart_sum = type == CQFrame_Log_Input_Diagram::CHART_SUM;
  // A combo box without a selection reports -1, for instance after an index outside its list was
  // loaded from the settings file. The bound keeps the array access valid.
  const int unit = qBound(0, dlg->m_unit->currentIndex(), 2);
  // The chart's period is an unsigned 32-bit number of seconds; a longer
  // period is held at its largest value.
  const double seconds = dlg->m_period->value() * kPeriodUnitSeconds[unit];
  // The limit is applied while the value is still a double, because converting a double beyond the
  // int range is undefined. 100000 weeks would be 60480000000 seconds and is held at 2147483647.
  scope->m_chart_interval = static_cast<int>(qMin(seconds, 2147483647.0));
  scope->m_chart_pie = dlg->m_pie->isChecked();
  // Transparency in percent becomes opacity from 0 to 1: a slider value of 10 gives 0.9, and 100
  // gives 0.
  scope->m_chart_opacity = (100 - dlg->m_transparency->value()) / 100.0;
  FullRedraw();
}

void CQFrame_Log_Options::slot_image_copy() {
  if (QClipboard* clipboard = QApplication::clipboard())
    clipboard->setPixmap(m_page->m_scope->picture(), QClipboard::Clipboard);
}

QString CQFrame_Log_Options::PngPath(const QString& chosen) {
  return FileNameWithSuffix(chosen, QStringLiteral(".png"));
}

void CQFrame_Log_Options::slot_image_save() {
  QString chosen;
  if (!PromptSaveFile(this, tr("Dateiname für Ausgabe"), QFile::decodeName(g_config.BaseDir),
                      QStringLiteral("PNG Files (*.png)"), chosen)) {
    return;
  }
  if (!m_page->m_scope->picture().save(PngPath(chosen), "PNG"))
    ShowInfoBox(tr("Fehler beim Speichern der Datei"), 60);
}

void CQFrame_Log_Options::ShowRecordTable(int tab) {
  // The page stores its check boxes in m_show only at certain moments, such as a tab change.
  // Copying them here brings the current tab's entry up to date before the table opens.
  for (int i = 0; i < LOG_CHANNEL_COUNT; ++i)
    m_page->m_show[m_page->m_current_tab][i] = m_page->m_checkbox_show[i]->isChecked();
  // Created once and then reused, with the main window as its parent. Page and tab are set again
  // at each call, and before show(), because the table reacts to its show event.
  if (m_log_data == nullptr) m_log_data = new CQFrame_Log_Data(MainWidget());
  m_log_data->m_page = m_page;
  m_log_data->m_tab = tab;
  m_log_data->show();
}

void CQFrame_Log_Options::slot_csv_export_actual() { ShowRecordTable(m_page->m_current_tab); }

void CQFrame_Log_Options::slot_csv_export_all() { ShowRecordTable(-1); }

void CQFrame_Log_Options::slot_delete_log() {
  if (g_config.User != 0) {
    ShowInfoBox(tr("Seite nicht freigeschaltet!\nBitte melden sie sich mit Benutzer root an."), 60);
    return;
  }
  if (AskYesNo(tr("Log wirklich löschen?")) != QMessageBox::Yes) return;
  // The log lies on the server: without a link to it nothing is cleared.
  if (!LinkSendCommand(MSG_LOG_CLEAR, tr("Log löschen"))) return;
  // The local file and the curves go only after the clear command was accepted for sending, so a
  // refused command leaves the local data untouched.
  QFile::remove(CQFrame_Log::ConfigPath(kLogFile));
  m_page->ClearCurves();
  FullRedraw();
}

void CQFrame_Log_Options::ViewSettings(bool write) {
  // MaxTabs comes from the configuration, while m_show has LOG_WINDOW_COUNT rows; the bound keeps
  // each tab index below inside the array.
  const int max_tabs = qBound(0, g_config.m_logging_config.MaxTabs, LOG_WINDOW_COUNT);
  CIniFile ini;
  ini.Read(g_config.GetConfigDir(), kLogViewFile);
  CQFrame_Log* page = m_page;
  if (!write) {
    for (int t = 0; t < max_tabs; ++t) {
      for (int c = 0; c < LOG_CHANNEL_COUNT; ++c) {
        // A missing key counts as shown.
        const bool shown = ini.GetInt(ShowSection(t), ShowKey(c), 1) != 0;
        page->m_show[t][c] = shown;
        // The boxes of the current tab must follow at once: the page's tab handler first writes
        // the boxes back into m_show and would otherwise overwrite what was just loaded.
        if (t == page->m_current_tab) page->m_checkbox_show[c]->setChecked(shown);
      }
    }
    m_min_max->setChecked(ini.GetInt(kSection, "ShowMinMaxLines", 1) != 0);
    // Called directly because currentIndexChanged is not emitted while the index stays the same,
    // and the enabled states have to match it in any case.
    m_dlg_diagram->slot_chart_currentIndexChanged(m_dlg_diagram->m_chart->currentIndex());
    m_dlg_diagram->m_period->setValue(ini.GetInt(kSection, "AvrChartTime", 3600));
    m_dlg_diagram->m_unit->setCurrentIndex(ini.GetInt(kSection, "AvrChartTime_Offset", 2));
    m_data->setChecked(ini.GetInt(kSection, "ShowData", 1) != 0);
    m_dlg_diagram->m_transparency->setValue(ini.GetInt(kSection, "Transparenz", 0));
    // The chart follows the two boxes at once, so what it draws matches them.
    page->m_scope->m_show_min_max_line = m_min_max->isChecked();
    page->m_scope->m_show_data = m_data->isChecked();
    // The snapshot is taken from the widgets after loading, not from the raw file values. A
    // missing "Transparenz" reads as 0 but the slider holds 1, its minimum; the snapshot has 1
    // too, so this does not pass for a change by the user.
    m_view_read.clear();
    for (const ViewEntry& e : ViewEntries(max_tabs)) m_view_read.push_back(e.value);
    return;
  }
  for (int c = 0; c < LOG_CHANNEL_COUNT; ++c) {
    if (page->m_current_tab >= 0 && page->m_current_tab < max_tabs)
      page->m_show[page->m_current_tab][c] = page->m_checkbox_show[c]->isChecked();
  }
  // Only what the user changed since the file was read is written: a
  // page only looked at leaves the file as it is.
  std::vector<ViewEntry> entries = ViewEntries(max_tabs);
  std::vector<int> values;
  for (const ViewEntry& e : entries) values.push_back(e.value);
  // The lists are compared position by position. A different number of tabs since the last read
  // also makes them unequal and leads to a write.
  if (values == m_view_read) return;
  for (const ViewEntry& e : entries) ini.PutInt(e.section, e.key, e.value);
  // The snapshot moves on only if Write() returns nonzero; otherwise the values still differ from
  // it and the next call tries again.
  if (ini.Write() != 0) m_view_read = values;
}

// The order must be the same at each call, since ViewSettings compares only the values, by
// position. max_tabs must not exceed LOG_WINDOW_COUNT, because it indexes m_show unchecked.
std::vector<CQFrame_Log_Options::ViewEntry> CQFrame_Log_Options::ViewEntries(int max_tabs) const {
  std::vector<ViewEntry> out;
  for (int t = 0; t < max_tabs; ++t) {
    for (int c = 0; c < LOG_CHANNEL_COUNT; ++c)
      out.push_back({ShowSection(t), ShowKey(c), m_page->m_show[t][c] ? 1 : 0});
  }
  out.push_back({kSection, "ShowMinMaxLines", m_min_max->isChecked() ? 1 : 0});
  out.push_back({kSection, "ShowChart", m_dlg_diagram->m_chart->currentIndex()});
  out.push_back({kSection, "AvrChartTime", static_cast<int32_t>(m_dlg_diagram->m_period->value())});
  out.push_back({kSection, "AvrChartTime_Offset", m_dlg_diagram->m_unit->currentIndex()});
  out.push_back({kSection, "ShowData", m_data->isChecked() ? 1 : 0});
  out.push_back({kSection, "Transparenz", m_dlg_diagram->m_transparency->value()});
  return out;
}
