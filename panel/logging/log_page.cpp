// The data-logger page: layout, tabs, channel bar, time ranges, cursor and
// zoom, function keys, logger setup, opening and saving log files. The
// curves are in log_page_curves.cpp, the transfer from the daemon in
// log_page_transfer.cpp.
#include "log_page.h"

#include <QCheckBox>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QtDebug>

#include "clock.h"
#include "controls/control_common.h"
#include "descriptor.h"
#include "shell/base/link_port.h"
#include "dlg_config_logger.h"
#include "log_input.h"
#include "log_options.h"
#include "log_widgets.h"
#include "msg_ids.h"
#include "shell/base/keyboard.h"
#include "shell/base/msgbox.h"
#include "shell/base/panel_globals.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "visu/control_info.h"
#include "settings_files.h"

namespace {

constexpr int KEY_OPEN = 0;
constexpr int KEY_SAVE = 1;
constexpr int KEY_UPDATE_ONLINE = 2;
constexpr int KEY_UPDATE_LOCAL = 3;
constexpr int KEY_SETUP = 4;
constexpr int KEY_BACK = 5;

constexpr int kGridColumns = 10;  // columns of the tab widget, chart and channel bar
constexpr int kChartRow = 1;
constexpr int kChartRows = 8;
constexpr int kBarRow = 9;
constexpr int kCursorWidth = 150;
constexpr int kCursorHeight = 50;
constexpr int kCursorOffset = 25;
constexpr int kTimerMs = 1000;
constexpr int kDisplayMinHeight = 480;  // the options' display frame shows above it
constexpr int64_t kMinZoomSeconds = 10;

// The date and time are taken as local time, so the later conversion to epoch seconds follows the
// local zone.
QDateTime LocalDay(const QDate& day, int h, int m, int s) { return QDateTime(day, QTime(h, m, s)); }

QDate Today() {
  // struct tm counts years from 1900 and months from 0, hence the two corrections.
  const struct tm now = GetClock().local_now();
  return QDate(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
}

// Days before today at which a range id starts (1000 to 1009).
int RangeDays(int id) {
  // Ids without a case of their own follow a formula: the id after LOG_RANGE_TODAY gives 2, the
  // next one 3. LOG_RANGE_TODAY itself would give 1, so SetTimeRange replaces it with 0.
  switch (id) {
    case 1007:
      return 14;
    case 1008:
      return 21;
    case LOG_RANGE_LAST_4_WEEKS:
      return 28;
    default:
      return id - (LOG_RANGE_TODAY - 1);
  }
}

}  // namespace

// Builds the page in the order its parts depend on each other: the chart before the channel
// buttons, which take their colours from it, and the options panel before the first range is set,
// which writes to the panel's date dialog.
CQFrame_Log::CQFrame_Log(QWidget* parent) : CQFrame_FKey(parent, false) {
  for (auto& tab : m_show) {
    for (bool& shown : tab) shown = false;
  }
  FindChannelUnits();
  const int max_tabs = g_config.m_logging_config.MaxTabs;
  // MaxTabs is a configured number, so the array size limits the loop too. Rows of m_show beyond
  // the configured tabs stay false.
  for (int t = 0; t < max_tabs && t < LOG_WINDOW_COUNT; ++t) {
    for (bool& shown : m_show[t]) shown = true;
  }

  auto* grid = new QGridLayout(m_content);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  for (int row = 0; row <= kBarRow; ++row) grid->setRowStretch(row, row == 0 ? 1 : 5);

  m_tab_widget = new QTabWidget(m_content);
  for (int t = 0; t < max_tabs && t < LOG_WINDOW_COUNT; ++t) {
    const int index = m_tab_widget->addTab(new QFrame(m_tab_widget), tr("Seite %1").arg(t));
    m_tab_widget->setTabText(index, TabName(t));
  }
  grid->addWidget(m_tab_widget, 0, 0, 1, kGridColumns);
  // Connected only after the tabs exist: adding the first tab makes it current and emits
  // currentChanged, and the handler needs the chart and check boxes that are created further down.
  connect(m_tab_widget, &QTabWidget::currentChanged, this,
          &CQFrame_Log::slot_tab_widget_currentChanged);

  m_scope = new CQFrame_Scope(m_content);
  grid->addWidget(m_scope, kChartRow, 0, kChartRows, kGridColumns);
  connect(m_scope, &CQFrame_Scope::signal_cursor_pos, this, &CQFrame_Log::slot_cursor_pos);
  connect(m_scope, &CQFrame_Scope::signal_cursor_left_button_down, this,
          &CQFrame_Log::slot_cursor_left_button_down);
  connect(m_scope, &CQFrame_Scope::signal_cursor_left_button_up, this,
          &CQFrame_Log::slot_cursor_left_button_up);
  connect(m_scope, &CQFrame_Scope::signal_cursor_right_button_up, this,
          &CQFrame_Log::slot_cursor_right_button_up);

  m_cursor_label = new QLabel(m_content);
  m_cursor_label->setFixedSize(kCursorWidth, kCursorHeight);
  m_cursor_label->setAlignment(Qt::AlignCenter);
  m_cursor_label->setStyleSheet(
      "background: lightgray; border: 1px solid black; border-style: outset; border-radius: 3px; "
      "text-align: center; ");

  const int fh = fontMetrics().height();
  m_channel_bar = new QFrame(m_content);
  m_channel_bar->setMinimumHeight(3 * fh + 4);
  auto* bar = new QGridLayout(m_channel_bar);
  for (int i = 0; i < LOG_CHANNEL_COUNT; ++i) {
    m_label[i] = new QPushButton(m_channel_bar);
    // Two text lines high, because timerEvent puts the value at the mouse position under the
    // caption.
    m_label[i]->setMinimumHeight(2 * (fh + 1));
    m_label[i]->setDefault(false);
    m_label[i]->setAutoDefault(false);
    bar->addWidget(m_label[i], 0, i);
    m_checkbox_show[i] = new QCheckBox(tr("Anzeigen"), m_channel_bar);
    m_checkbox_show[i]->setMinimumHeight(fh + 6);
    m_checkbox_show[i]->setChecked(true);
    bar->addWidget(m_checkbox_show[i], 1, i);
    ShowChannelButton(i);
  }
  grid->addWidget(m_channel_bar, kBarRow, 0, 1, kGridColumns);

  m_fkey[KEY_OPEN]->setText(tr("Öffnen"));
  m_fkey[KEY_SAVE]->setText(tr("Speichern"));
  m_fkey[KEY_UPDATE_ONLINE]->setText(tr("Update Online"));
  m_fkey[KEY_UPDATE_LOCAL]->setText(tr("Update Lokal"));
  m_fkey[KEY_SETUP]->setText(tr("Konfiguration"));
  m_fkey[KEY_BACK]->setText(tr("Zurück"));
  for (int i = 0; i < LOG_CHANNEL_COUNT; ++i) {
    // i is captured by value, so each button keeps its own channel number after the loop has
    // ended.
    connect(m_label[i], &QPushButton::clicked, this, [this, i] { slot_label(i); });
    // clicked is not emitted by setChecked(), so a tab change can set all the boxes without a
    // redraw for each of them.
    connect(m_checkbox_show[i], &QCheckBox::clicked, this, [this, i] { slot_checkbox_show(i); });
  }

  m_options = new CQFrame_Log_Options(this);
  m_options->m_page = this;
  // The panel stands right of the ten shared columns and spans rows 0 to 9, from the tabs down to
  // the channel bar.
  grid->addWidget(m_options, 0, kGridColumns, kBarRow + 1, 2);

  // Sets today as the start range; this needs both m_scope and m_options.
  slot_popup_eib_activated(LOG_RANGE_TODAY);
  LinkSend(MSG_SERVICE_STATUS);
  startTimer(kTimerMs);
  m_link = LinkSubscribe({CLinkPort::kEveryMessage}, this);
}

CQFrame_Log::~CQFrame_Log() = default;

// The name may hold a backslash followed by the letter n as a line break mark, which a tab cannot
// show: "A\nB" in that spelling becomes "A - B". tab is not checked and must be below
// LOG_WINDOW_COUNT.
QString CQFrame_Log::TabName(int tab) {
  const char* name = g_config.m_logging_config.NameView[tab];
  return Latin1Field(name, LOG_TEXT_SIZE).replace(QStringLiteral("\\n"), QStringLiteral(" - "));
}

// Directory and name are joined without a separator, so the directory has to end with one. An
// empty name gives the directory itself, which the file dialogs use as their start.
QString CQFrame_Log::ConfigPath(const char* name) {
  return QFile::decodeName((g_config.GetConfigDir() + name).c_str());
}

void CQFrame_Log::RenameTabs() {
  const int max_tabs = g_config.m_logging_config.MaxTabs;
  // Only tabs made in the constructor are renamed; the widget's own count limits the loop if
  // MaxTabs has grown since.
  for (int t = 0; t < max_tabs && t < m_tab_widget->count(); ++t)
    m_tab_widget->setTabText(t, TabName(t));
}

void CQFrame_Log::ShowDlg() {
  m_cursor_label->hide();
  show_page();
  // The settings must be loaded before the tab handler runs, because that handler carries m_show,
  // the captions and the colours over to the chart.
  m_options->ViewSettings(false);
  slot_tab_widget_currentChanged(m_current_tab);
  // Just one of the two update keys gets a text, depending on where the server runs.
  m_fkey[KEY_UPDATE_ONLINE]->setText(g_server_is_local ? QString() : tr("Update Online"));
  m_fkey[KEY_UPDATE_LOCAL]->setText(g_server_is_local ? tr("Update") : QString());
}

void CQFrame_Log::HideDlg() { hide_page(); }

void CQFrame_Log::ShowChannelButton(int channel) {
  const QColor color = m_scope->m_channel_color[channel];
  // The text takes the complement of the background: (200, 30, 0) gives (55, 225, 255).
  const QColor inverse(255 - color.red(), 255 - color.green(), 255 - color.blue());
  m_label[channel]->setStyleSheet(QStringLiteral("color: rgb(%1, %2, %3); ")
                                      .arg(inverse.red())
                                      .arg(inverse.green())
                                      .arg(inverse.blue()) +
                                  LogBackgroundStyle(color));
}

void CQFrame_Log::slot_tab_widget_currentChanged(int index) {
  // QTabWidget reports -1 when no tab is left, and the index is used on arrays below.
  if (index < 0 || index >= LOG_WINDOW_COUNT) return;
  // The boxes still show the old tab here, so they are stored before m_current_tab changes;
  // afterwards they would land in the new tab's row. When called for the same tab, this just
  // stores and reloads its state.
  for (int i = 0; i < LOG_CHANNEL_COUNT; ++i)
    m_show[m_current_tab][i] = m_checkbox_show[i]->isChecked();
  m_current_tab = index;
  for (int i = 0; i < LOG_CHANNEL_COUNT; ++i) {
    const _log_channel& ch = g_config.m_logging_config.channels[index][i];
    m_scope->m_channel_width[i] = 1;
    m_checkbox_show[i]->setChecked(m_show[index][i]);
    m_scope->m_channel_visible[i] = m_show[index][i];
    m_scope->m_channel_color[i] = LogColor(ch.Color);
    const QString caption = Latin1Field(ch.Caption, LOG_TEXT_SIZE);
    m_label[i]->setText(caption);
    m_scope->set_channel_name(i, caption);
    ShowChannelButton(i);
    SetLabelToolTip(i, index);
  }
  // The read-out belongs to a position in the previous tab's curves, so it disappears until the
  // mouse moves again.
  m_cursor_label->move(0, 0);
  m_cursor_label->hide();
  ShowBusy(true, this, QStringLiteral("UpdateView"));
  // The chart is given the address of this tab's point lists; the other redraws pass nullptr and
  // so stay with these lists.
  m_scope->set_data(&m_points[index]);
  ShowBusy(false, this, QString());
}

void CQFrame_Log::SetLabelToolTip(int channel, int tab) {
  m_label[channel]->setToolTip(DataPointTooltip(m_channel[tab][channel].unit));
}

void CQFrame_Log::BusyRedraw() {
  ShowBusy(true, this, QStringLiteral("UpdateView"));
  m_scope->set_data(nullptr);
  ShowBusy(false, this, QString());
}

void CQFrame_Log::slot_label(int channel) {
  int& width = m_scope->m_channel_width[channel];
  // Each click makes the curve one step wider: 1, 2, 3, 4 and then 1 again. Any value outside 1 to
  // 3 also leads back to 1.
  width = (width >= 1 && width <= 3) ? width + 1 : 1;
  BusyRedraw();
}

// The channel number is not needed because all boxes are copied. m_show is left alone here and
// catches up at the next tab change, export or save.
void CQFrame_Log::slot_checkbox_show(int) {
  for (int i = 0; i < LOG_CHANNEL_COUNT; ++i)
    m_scope->m_channel_visible[i] = m_checkbox_show[i]->isChecked();
  BusyRedraw();
}

void CQFrame_Log::slot_popup_eib_activated(int id) {
  // The dialog runs only for LOG_RANGE_INPUT, thanks to the short-circuit. Cancelling returns
  // before range, line widths or picture change.
  if (id == LOG_RANGE_INPUT && Prompt()->run(PromptKind::Dialog, m_options->m_dlg_date,
                                             tr("Anzeige von:")) != QDialog::Accepted) {
    return;
  }
  SetTimeRange(id);
  for (int& width : m_scope->m_channel_width) width = 1;
  BusyRedraw();
}

void CQFrame_Log::SetRangeAll() {
  // The whole log is expressed as 0 and 0 in the chart, while the date dialog gets a very wide
  // span, so that its fields hold real dates.
  m_scope->m_time_from = 0;
  m_scope->m_time_to = 0;
  m_options->m_dlg_date->m_from->setDateTime(LocalDay(QDate(1980, 1, 1), 0, 0, 0));
  m_options->m_dlg_date->m_to->setDateTime(LocalDay(QDate(3000, 1, 1), 0, 0, 0));
}

void CQFrame_Log::SetTimeRange(int id) {
  CQFrame_Log_Input_Date* date = m_options->m_dlg_date;
  // Preset ranges run from midnight of the first day to the last second of today. For
  // LOG_RANGE_LAST_4_WEEKS the first day is today minus 28.
  if (id >= LOG_RANGE_TODAY && id <= LOG_RANGE_LAST_4_WEEKS) {
    const QDate today = Today();
    date->m_from->setDateTime(
        LocalDay(today.addDays(id == LOG_RANGE_TODAY ? 0 : -RangeDays(id)), 0, 0, 0));
    date->m_to->setDateTime(LocalDay(today, 23, 59, 59));
  } else if (id == LOG_RANGE_ALL) {
    SetRangeAll();
    // Returning here matters: the lines at the end would replace the two zeros with the dates of
    // the dialog.
    return;
  } else if (id != LOG_RANGE_INPUT) {
    return;
  }
  // Presets and typed input meet here. For LOG_RANGE_INPUT the dialog's fields are used as the
  // user left them; an unknown id has already returned.
  m_scope->m_time_from = date->m_from->dateTime().toSecsSinceEpoch();
  m_scope->m_time_to = date->m_to->dateTime().toSecsSinceEpoch();
}

void CQFrame_Log::slot_cursor_pos(qint64 time, double value) {
  m_cursor_label->setText(QStringLiteral("%1 / %2").arg(
      QString::asprintf("%.1f", value),
      QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("hh:mm:ss\ndd.MM.yyyy"))));
  const QPoint pos = m_content->mapFromGlobal(QCursor::pos());
  // The label goes to the side facing the middle of the page, so it stays clear of the edge. On a
  // page 800 wide, a mouse at 100 puts it at 125, and one at 700 at 700 - 25 - 150 = 525.
  const int x = pos.x() <= width() / 2 ? pos.x() + kCursorOffset
                                       : pos.x() - kCursorOffset - m_cursor_label->width();
  const int y = pos.y() <= height() / 2 ? pos.y() + kCursorOffset
                                        : pos.y() - kCursorOffset - m_cursor_label->height();
  m_cursor_label->move(x, y);
  if (m_options->m_mouse_pos->isChecked()) {
    // isHidden() tells whether the label itself was hidden, whereas isVisible() would also be
    // false while the page around it is not shown.
    if (m_cursor_label->isHidden()) m_cursor_label->show();
    m_cursor_label->raise();
  } else if (!m_cursor_label->isHidden()) {
    m_cursor_label->hide();
  }
  m_cursor_time = time;
  // Only the time is noted here; the next timer tick looks up the values. Many mouse moves within
  // a second therefore cost one lookup per shown channel.
  if (m_options->m_mouse_values->isChecked()) m_label_countdown = 1;
}

void CQFrame_Log::slot_cursor_left_button_down(qint64 time, double) {
  // The press only sets the start of the zoom range; the picture is rebuilt on release, and only
  // if the range is longer than 10 seconds.
  m_scope->m_time_from = time;
  setCursor(Qt::SizeHorCursor);
}

void CQFrame_Log::slot_cursor_left_button_up(qint64 time, double) {
  m_scope->m_time_to = time;
  setCursor(Qt::ArrowCursor);
  if (m_scope->m_time_to - m_scope->m_time_from > kMinZoomSeconds) BusyRedraw();
}

void CQFrame_Log::slot_cursor_right_button_up(qint64 time, double value) {
  // The vertical line is held as seconds from the chart's left time, m_time_min, not as an
  // absolute time. A changed value passes through the field's valueChanged signal into the chart.
  m_options->m_hlp_value_x->setValue(static_cast<double>(time - m_scope->m_time_min));
  m_options->m_hlp_value_y->setValue(value);
}

void CQFrame_Log::timerEvent(QTimerEvent*) {
  // 0 means nothing to do. A countdown of 1 reaches 0 on the next tick and refreshes the labels
  // once; a higher one would delay this by as many ticks.
  if (m_label_countdown == 0) return;
  if (--m_label_countdown != 0) return;
  const bool values = m_options->m_mouse_values->isChecked();
  for (int i = 0; i < LOG_CHANNEL_COUNT; ++i) {
    const QString caption =
        Latin1Field(g_config.m_logging_config.channels[m_current_tab][i].Caption, LOG_TEXT_SIZE);
    if (values && m_checkbox_show[i]->isChecked()) {
      // Both parts are filled in by one arg() call, so a caption that contains "%2" itself stays
      // as it is.
      m_label[i]->setText(QStringLiteral("%1\n%2").arg(
          caption, QString::number(ValueAt(m_current_tab, i, m_cursor_time), 'f', 1)));
    } else {
      m_label[i]->setText(caption);
    }
    m_scope->set_channel_name(i, caption);
  }
}

void CQFrame_Log::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // At a height of exactly 480 the display frame is hidden; it needs at least 481.
  const bool tall = event->size().height() > kDisplayMinHeight;
  if (tall && m_options->m_display->isHidden()) m_options->m_display->show();
  if (!tall && !m_options->m_display->isHidden()) m_options->m_display->hide();
}

// Tells the user why when it refuses, so callers just skip their action. Opening, saving and setup
// ask it; the updates and "Zurück" do not.
bool CQFrame_Log::RootOnly() {
  if (g_config.User == 0) return true;
  ShowInfoBox(tr("Seite nicht freigeschaltet!\nBitte melden sie sich mit Benutzer root an."), 60);
  return false;
}

void CQFrame_Log::OnFKey(int index) {
  switch (index) {
    case KEY_OPEN:
      if (RootOnly()) OpenLogFiles();
      return;
    case KEY_SAVE:
      if (RootOnly()) SaveLogFile();
      return;
    case KEY_UPDATE_ONLINE: {
      QMenu menu(this);
      FillUpdateMenu(&menu);
      const QList<QAction*> actions = menu.actions();
      // An empty menu has no first action, so null is passed instead of calling first(). If the
      // menu is closed without a choice, exec() returns null and UpdateOnline gets 0.
      QAction* chosen = menu.exec(QCursor::pos(), actions.isEmpty() ? nullptr : actions.first());
      UpdateOnline(chosen ? chosen->data().toInt() : 0);
      return;
    }
    case KEY_UPDATE_LOCAL:
      UpdateLocal();
      return;
    case KEY_SETUP:
      if (RootOnly()) ConfigureLogger();
      return;
    case KEY_BACK:
      // Leaving by this key is where the view settings are saved, while the page still shows the
      // state to be stored.
      m_options->ViewSettings(true);
      HideDlg();
      return;
    default:
      return;
  }
}

void CQFrame_Log::ConfigureLogger() {
  CDlg_Config_Logger dlg(this);
  dlg.m_tab = m_current_tab;
  dlg.update_data(dlg.m_tab, false);
  // 1 is QDialog::Accepted; any other result skips the rebuild below.
  if (Prompt()->run(PromptKind::Dialog, &dlg, dlg.windowTitle()) != 1) return;
  // The dialog sent the file.
  FindChannelUnits();
  RenameTabs();
  // The records themselves stay valid; only their assignment to tabs and channels may have
  // changed. The curves are therefore emptied and built again from m_records, and the tab handler
  // then applies the new captions and colours.
  ClearCurves();
  UpdateCurves(m_records);
  slot_tab_widget_currentChanged(m_current_tab);
}

void CQFrame_Log::OpenLogFiles() {
  QStringList files;
  if (!PromptOpenFiles(this, QStringLiteral("Select one or more files to open"), ConfigPath(""),
                       QStringLiteral("Log Files (*.log)"), files)) {
    return;
  }
  // From here on the current data is replaced; a cancelled dialog has already returned. The range
  // is opened fully so that old records are not cut off by the range set before.
  SetRangeAll();
  ClearCurves();
  // Cleared once before the loop, so all chosen files are read into the same list.
  m_records.clear();
  for (const QString& file : files) {
    qWarning("%s", qPrintable(file));
    ReadLogFile(file, m_records);
  }
  UpdateCurves(m_records);
}

void CQFrame_Log::SaveLogFile() {
  QString path;
  if (!PromptSaveFile(this, tr("Bitte Datei auswählen"), ConfigPath(""),
                      QStringLiteral("LOG Files (*.log)"), path)) {
    return;
  }
  // "Öffnen" lists only *.log: a name typed without it is given it.
  path = FileNameWithSuffix(path, QStringLiteral(".log"));
  FILE* file = OpenStream(QFile::encodeName(path).constData(), "wb");
  if (file == nullptr) {
    ShowInfoBox(tr("Fehler beim Öffnen der Datei"), 60);
    return;
  }
  ProgressShow(0, static_cast<int>(m_records.size()), QStringLiteral("Exporting Data"), QString());
  bool ok = true;
  int counter = 0;
  for (size_t i = 0; i < m_records.size(); ++i) {
    uint8_t bytes[LOG_RECORD_SIZE];
    LogRecordToBytes(m_records[i], bytes);
    // fwrite stands left of && so that it runs for each record, even after a failure, while ok
    // stays false once it has become false.
    ok = fwrite(bytes, 1, sizeof(bytes), file) == sizeof(bytes) && ok;
    // The progress moves every 1001 records, the first time with the value 1001.
    if (++counter > 1000) {
      ProgressSetValue(static_cast<int>(i + 1));
      counter = 0;
    }
  }
  // fclose also stands on the left, so the file is closed in every case. Its result counts because
  // buffered data may fail to reach the disk only at this point.
  ok = fclose(file) == 0 && ok;
  ProgressHide();
  // A short write is not a saved log.
  if (!ok) ShowInfoBox(tr("Fehler beim Speichern der Datei") + ":\n" + path, 60);
}
