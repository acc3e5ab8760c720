/*
 * Edits the shared logging record in g_config through two modal dialogs, one for a logger tab and
 * one for the options of a single channel. The record is read from the file and copied when the
 * main dialog is built; update_data then moves values between widgets and record, and its saving
 * direction also writes the file. Colour, options and the numeric reset bypass the widgets and
 * change the record directly, which is why done() has to restore it after any end other than OK.
 */
#include "dlg_config_logger.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "controls/control_common.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "log_widgets.h"
#include "shell/base/keyboard.h"
#include "ini_file.h"
#include "shell/base/link_port.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "visu/control_info.h"
#include "settings_files.h"

namespace {

constexpr int kHeadingMaxHeight = 20;
constexpr int kNarrowButton = 40;
constexpr int kUnitFieldMaxWidth = 180;
// Texts of the record hold 254 characters and their terminator.
constexpr int kTextLimit = LOG_TEXT_SIZE - 1;
constexpr double kReaderFactor = 1.0;
constexpr double kReaderOffset = 0.0;
constexpr double kReaderMin = -999999.0;
constexpr double kReaderMax = 999999.0;
// Limit in both directions for the option fields; the filter time uses it only as its upper limit
// and starts at 0.
constexpr double kOptionRange = 10000000;

// A reference to the shared record, not a copy: what is assigned through it is seen at once by
// other readers of g_config.
_logging_config& Logging() { return g_config.m_logging_config; }

QString Field(const char* text) { return Latin1Field(text, LOG_TEXT_SIZE); }

// Changes only the brush of the button's own background role in a copy of its palette, so the
// other roles keep their colours.
void SetButtonBackground(QPushButton* button, Qt::GlobalColor color) {
  QPalette palette = button->palette();
  palette.setBrush(QPalette::All, button->backgroundRole(), QBrush(color));
  button->setPalette(palette);
}

QPushButton* NarrowButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setMaximumWidth(kNarrowButton);
  // In a dialog a push button is auto-default unless told otherwise and would take Enter away from
  // OK while it has the focus.
  button->setAutoDefault(false);
  return button;
}

QLabel* Heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Low, but never lower than its text: a larger font would cut the tops
  // of the letters (the dots of "Ü").
  label->setMaximumHeight(std::max(kHeadingMaxHeight, label->sizeHint().height()));
  return label;
}

// Connects the eight buttons of a row kind to the action on their channel.
void ConnectRow(QPushButton* const (&buttons)[LOG_CHANNEL_COUNT], CDlg_Config_Logger* dlg,
                void (CDlg_Config_Logger::*action)(int)) {
  // i is captured by value, so each button keeps its own channel. With dlg as the context object
  // the connection ends when the dialog is destroyed.
  for (int i = 0; i < LOG_CHANNEL_COUNT; ++i)
    QObject::connect(buttons[i], &QPushButton::clicked, dlg,
                     [dlg, action, i] { (dlg->*action)(i); });
}

}  // namespace

// Builds the widgets and reads the record but shows no values yet. Whoever opens the dialog has to
// set m_tab and call update_data(m_tab, false) first, otherwise OK would store the empty fields
// over the tab.
CDlg_Config_Logger::CDlg_Config_Logger(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
  auto* outer = new QGridLayout(this);
  auto* panel = new QFrame(this);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  outer->addWidget(panel, 0, 0, 1, 6);
  auto* grid = new QGridLayout(panel);

  auto* globals = new QHBoxLayout();
  m_changes_only = new QCheckBox(tr("Nur Änderungen\naufzeichnen"), panel);
  globals->addWidget(m_changes_only);
  globals->addWidget(new QLabel(tr("Aufzeichnungs-\ndauer"), panel));
  // Whole numbers from 1 to 200000, counted in the unit chosen in the box beside it.
  m_duration = LogNumberField(panel, 0, 1, 1, 200000);
  globals->addWidget(m_duration);
  m_duration_unit = new QComboBox(panel);
  m_duration_unit->addItems({tr("Stunden"), tr("Tage"), tr("Wochen")});
  globals->addWidget(m_duration_unit);
  globals->addWidget(new QLabel(tr("Ringpuffer"), panel));
  m_history = LogNumberField(panel, 0, 1, 0, 365);
  globals->addWidget(m_history);
  m_lines_to_edge = new QCheckBox(tr("Linien bis zum\nBildschirmrand"), panel);
  globals->addWidget(m_lines_to_edge);
  grid->addLayout(globals, 0, 0, 1, 7);

  const QString headings[] = {tr("Überschrift"), tr("EIB Gerät"), QString(), tr("Aktiv"),
                              QString(),         QString(),       QString()};
  for (int col = 0; col < 7; ++col) grid->addWidget(Heading(headings[col], panel), 1, col);

  for (int i = 0; i < LOG_CHANNEL_COUNT; ++i) {
    // Row 0 holds the shared settings and row 1 the headings, so channel 0 is in row 2.
    const int row = i + 2;
    m_caption[i] = new QLineEdit(panel);
    grid->addWidget(m_caption[i], row, 0);
    // A label, so the name cannot be typed; sel_eib and clr_eib change it, and update_data reads
    // its text back into the record.
    m_unit_name[i] = new QLabel(panel);
    m_unit_name[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_unit_name[i]->setMaximumWidth(kUnitFieldMaxWidth);
    m_unit_name[i]->setStyleSheet(LogBackgroundStyle(QColor(255, 255, 0)));
    grid->addWidget(m_unit_name[i], row, 1);
    m_button_sel[i] = NarrowButton(QStringLiteral("..."), panel);
    grid->addWidget(m_button_sel[i], row, 2);
    m_activ[i] = new QCheckBox(tr("Ja"), panel);
    grid->addWidget(m_activ[i], row, 3);
    m_button_color[i] = NarrowButton(QStringLiteral("COL"), panel);
    grid->addWidget(m_button_color[i], row, 4);
    m_button_option[i] = new QPushButton(tr("Optionen"), panel);
    m_button_option[i]->setAutoDefault(false);
    SetButtonBackground(m_button_option[i], Qt::gray);
    grid->addWidget(m_button_option[i], row, 5);
    m_button_clr[i] = NarrowButton(tr("CLR"), panel);
    grid->addWidget(m_button_clr[i], row, 6);
  }

  m_button_cancel = new QPushButton(tr("Abbrechen"), this);
  m_button_cancel->setAutoDefault(false);
  m_button_cancel->setDefault(false);
  outer->addWidget(m_button_cancel, 1, 0);
  outer->addWidget(new QLabel(tr("Name Reiter"), this), 1, 1);
  m_tab_name = new QLineEdit(this);
  outer->addWidget(m_tab_name, 1, 2);
  outer->addWidget(new QLabel(tr("Anzahl Logger"), this), 1, 3);
  m_max_tabs = LogNumberField(this, 0, 1, 1, LOG_WINDOW_COUNT);
  outer->addWidget(m_max_tabs, 1, 4);
  m_button_ok = new QPushButton(tr("OK"), this);
  // Enter in one of the text fields presses the default button, so it saves like a click on OK.
  m_button_ok->setAutoDefault(true);
  m_button_ok->setDefault(true);
  outer->addWidget(m_button_ok, 1, 5);

  // Connected to slot_ok and not to accept(), which is overridden to do nothing; ending with 1
  // needs a successful write first.
  connect(m_button_ok, &QAbstractButton::clicked, this, &CDlg_Config_Logger::slot_ok);
  connect(m_button_cancel, &QAbstractButton::clicked, this, &CDlg_Config_Logger::slot_cancel);
  ConnectRow(m_button_sel, this, &CDlg_Config_Logger::sel_eib);
  ConnectRow(m_button_color, this, &CDlg_Config_Logger::sel_color);
  ConnectRow(m_button_option, this, &CDlg_Config_Logger::sel_option);
  ConnectRow(m_button_clr, this, &CDlg_Config_Logger::clr_eib);

  ReadLogging(g_config.BaseDir, g_config.PathConfig, Logging());
  m_file.take();
  // Copied after the read, so the copy holds the file's values and not what the record held before
  // the dialog was opened.
  m_as_read = std::make_unique<_logging_config>(Logging());
  // One selection dialog serves all channels; as a child it is destroyed with this dialog.
  m_select = new CDlg_Select_Eib_Unit(this);
  setMaximumWidth(g_config.m_system_config.ScreenWidth);
  setWindowTitle(tr("LOG Config"));
}

CDlg_Config_Logger::~CDlg_Config_Logger() = default;

// Cancel, Escape and the close button arrive here with 0. slot_ok arrives with 1 after a
// successful write and with 0 after a failed one, so a failed write takes the edits out of the
// record too.
void CDlg_Config_Logger::done(int result) {
  // Cancelled: the record is the file as it is now (another panel may have
  // saved it meanwhile), or what was read when there is none.
  if (result != 1) {
    if (FileExists(g_config.GetConfigDir() + m_file.name())) {
      ReadLogging(g_config.BaseDir, g_config.PathConfig, Logging());
    } else {
      Logging() = *m_as_read;
    }
  }
  QDialog::done(result);
}

// Uses m_tab, while update_data uses the tab it is given. Both must name the same tab, or the
// colour and "CLR" would change a tab that is not on show. The indexes are not checked here.
_log_channel& CDlg_Config_Logger::channel_record(int channel) {
  return Logging().channels[m_tab][channel];
}

// The two directions are not mirror images: the colour is shown here but not stored, because
// sel_color has already put it into the record, and the channel options do not appear at all.
bool CDlg_Config_Logger::update_data(int tab, bool save) {
  _logging_config& cfg = Logging();
  if (!save) {
    m_max_tabs->setValue(cfg.MaxTabs);
    m_history->setValue(cfg.History);
    // Read as unsigned, so a stored -1 counts as 4294967295 and not as a negative duration.
    m_duration->setValue(static_cast<uint32_t>(cfg.MaxInternalLog));
    // The unsigned comparison also catches negative values: -1 becomes 4294967295, is above 2 and
    // is set to 2 (weeks). The record itself is corrected, so the index below always names one of
    // the three entries.
    if (static_cast<uint32_t>(cfg.MaxInternalLogSuffix) > 2) cfg.MaxInternalLogSuffix = 2;
    m_duration_unit->setCurrentIndex(cfg.MaxInternalLogSuffix);
    m_changes_only->setChecked(cfg.ChangesOnly != 0);
    m_lines_to_edge->setChecked(cfg.DrawLinesToActDate != 0);
    m_tab_name->setText(Field(cfg.NameView[tab]));
    for (int i = 0; i < LOG_CHANNEL_COUNT; ++i) {
      const _log_channel& ch = cfg.channels[tab][i];
      m_caption[i]->setText(Field(ch.Caption));
      m_unit_name[i]->setText(Field(ch.EibUnitName));
      // Comes after the label's text is set, because the tooltip is looked up by that text.
      set_tooltip(i);
      m_activ[i]->setChecked(ch.Activ != 0);
      m_button_color[i]->setStyleSheet(LogColourButtonStyle(LogColor(ch.Color)));
    }
    return true;
  }

  const int max_tabs = static_cast<int>(m_max_tabs->value());
  // Compared before the record takes the new number, since afterwards the change could no longer
  // be seen.
  if (cfg.MaxTabs != max_tabs) {
    ShowInfoBox(tr("Nach Änderung der Logger Anzahl muss Anwendung neu gestartet werden"), 60);
  }
  cfg.MaxTabs = max_tabs;
  cfg.History = static_cast<int32_t>(m_history->value());
  cfg.MaxInternalLog = static_cast<int32_t>(static_cast<uint32_t>(m_duration->value()));
  cfg.MaxInternalLogSuffix = m_duration_unit->currentIndex();
  cfg.ChangesOnly = m_changes_only->isChecked() ? 1 : 0;
  cfg.DrawLinesToActDate = m_lines_to_edge->isChecked() ? 1 : 0;
  QString name = m_tab_name->text();
  // A tab never gets an empty name: with tab 2 the field's empty text is stored as "Log 3".
  if (name.isEmpty()) name = QStringLiteral("Log %1").arg(tab + 1);
  PutLatin1Field(cfg.NameView[tab], LOG_TEXT_SIZE, name, kTextLimit);
  for (int i = 0; i < LOG_CHANNEL_COUNT; ++i) {
    _log_channel& ch = cfg.channels[tab][i];
    PutLatin1Field(ch.Caption, LOG_TEXT_SIZE, m_caption[i]->text(), kTextLimit);
    PutLatin1Field(ch.EibUnitName, LOG_TEXT_SIZE, m_unit_name[i]->text(), kTextLimit);
    ch.Activ = m_activ[i]->isChecked() ? 1 : 0;
  }
  // Writes the whole record, not just this tab, so colours and options set earlier in the dialog
  // are saved by the same call.
  return WriteLogging(g_config.BaseDir, g_config.PathConfig, cfg);
}

void CDlg_Config_Logger::set_tooltip(int channel) {
  QLabel* field = m_unit_name[channel];
  // Cleared first, so an empty name or one that is not found does not keep the tooltip of the
  // previous data point.
  field->setToolTip(QString());
  const QString name = field->text();
  if (name.isEmpty()) return;
  _eib_unit unit;
  if (!g_config.EibUnits().Find(name.toLatin1().constData(), unit)) return;
  field->setToolTip(DataPointTooltip(unit));
}

void CDlg_Config_Logger::sel_eib(int channel) {
  // A result of 0 leaves the name as it was. Only the label changes; the record gets the name when
  // update_data saves.
  if (m_select->exec_dialog() != 0) m_unit_name[channel]->setText(m_select->m_eib_unit_name);
  set_tooltip(channel);
}

// Empties the two texts in the widgets and resets the numbers in the record. The active flag, the
// colour, the rectangle and the inversion stay as they are.
void CDlg_Config_Logger::clr_eib(int channel) {
  m_unit_name[channel]->clear();
  m_caption[channel]->clear();
  _log_channel& ch = channel_record(channel);
  ch.Factor = kReaderFactor;
  ch.Offset = kReaderOffset;
  ch.Min = kReaderMin;
  ch.Max = kReaderMax;
  ch.Filter = 0;
  set_tooltip(channel);
}

void CDlg_Config_Logger::sel_color(int channel) {
  _log_channel& ch = channel_record(channel);
  QColor color = LogColor(ch.Color);
  // Leaves before the record is touched, so a cancelled colour choice changes neither the record
  // nor the button.
  if (!PromptGetColor(this, color)) return;
  ch.Color = LogColorValue(color);
  m_button_color[channel]->setStyleSheet(LogColourButtonStyle(color));
}

void CDlg_Config_Logger::sel_option(int channel) {
  // All option buttons are set back before one is darkened, so only the channel opened last stands
  // out.
  for (QPushButton* button : m_button_option) SetButtonBackground(button, Qt::lightGray);
  SetButtonBackground(m_button_option[channel], Qt::darkGray);
  CDlg_Config_Logger_Options options(this);
  // The tab and channel must be set before update_data, which uses them to find the record; with
  // the defaults it would show channel 0 of tab 0.
  options.m_tab = m_tab;
  options.m_channel = channel;
  options.update_data(false);
  // The result 1 comes from the options dialog's accept(). Any other result leaves the channel's
  // options unchanged.
  if (Prompt()->run(PromptKind::Dialog, &options, tr("Optionen")) == 1) options.update_data(true);
}

void CDlg_Config_Logger::slot_ok() {
  // Created before update_data writes the file and asked for the outcome afterwards, so it has to
  // span the write.
  CEditorSave save(m_file);
  if (update_data(m_tab, true)) {
    // Sent after every successful write, before the outcome is looked at, so also when the dialog
    // stays open.
    LinkSendFile(m_file.name().c_str());
    // Both copies of a record kept: the dialog stays with the edits.
    if (save.outcome() == CEditorSave::Outcome::Kept) return;
    // The file holds another panel's changes too: the record is the file.
    if (save.outcome() == CEditorSave::Outcome::Merged)
      ReadLogging(g_config.BaseDir, g_config.PathConfig, Logging());
    done(1);
    return;
  }
  ShowInfoBox(tr("Fehler beim Speichern der Datei") + ":\n" +
                  QString::fromLocal8Bit(
                      (g_config.GetConfigDir() + SettingsFileName(SETTINGS_FILE_LOGGING)).c_str()),
              60);
  done(0);
}

CDlg_Config_Logger_Options::CDlg_Config_Logger_Options(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
  auto* grid = new QGridLayout(this);
  struct Row {
    const char* label;
    CQDoubleSpinBox** field;
    int decimals;
    double lo;
  };
  // Each row carries the address of the member that receives its field, so one loop can create all
  // five. QT_TR_NOOP only marks the labels for translation; tr() in the loop translates them.
  const Row rows[] = {
      {QT_TR_NOOP("Faktor"), &m_factor, 5, -kOptionRange},
      {QT_TR_NOOP("Offset"), &m_offset, 5, -kOptionRange},
      {QT_TR_NOOP("Minimum"), &m_min, 5, -kOptionRange},
      {QT_TR_NOOP("Maximum"), &m_max, 5, -kOptionRange},
      {QT_TR_NOOP("Filter in s"), &m_filter, 0, 0},
  };
  int row = 0;
  // The number fields take grid rows 0 to 4; the check boxes follow in rows 5 and 6.
  for (const Row& r : rows) {
    grid->addWidget(new QLabel(tr(r.label), this), row, 0);
    *r.field = LogNumberField(this, r.decimals, 1, r.lo, kOptionRange);
    grid->addWidget(*r.field, row, 1);
    ++row;
  }
  m_rect = new QCheckBox(tr("Rechteck"), this);
  grid->addWidget(m_rect, 5, 0, 1, 2);
  m_invert = new QCheckBox(tr("Invertiert"), this);
  grid->addWidget(m_invert, 6, 0, 1, 2);
  auto* ok = new QPushButton(tr("Ok"), this);
  grid->addWidget(ok, 9, 0, 1, 2);
  connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
}

// Works directly on the channel named by m_tab and m_channel, which are not checked. Saving
// changes only the record in memory; the file is written by OK in the main dialog.
void CDlg_Config_Logger_Options::update_data(bool save) {
  _log_channel& ch = g_config.m_logging_config.channels[m_tab][m_channel];
  if (!save) {
    m_factor->setValue(ch.Factor);
    m_offset->setValue(ch.Offset);
    m_min->setValue(ch.Min);
    m_max->setValue(ch.Max);
    m_filter->setValue(ch.Filter);
    m_rect->setChecked(ch.Rect != 0);
    m_invert->setChecked(ch.Invert != 0);
    return;
  }
  ch.Factor = m_factor->value();
  ch.Offset = m_offset->value();
  ch.Min = m_min->value();
  ch.Max = m_max->value();
  // The field has no decimals, so the cast to whole seconds loses nothing.
  ch.Filter = static_cast<int32_t>(m_filter->value());
  ch.Rect = m_rect->isChecked() ? 1 : 0;
  ch.Invert = m_invert->isChecked() ? 1 : 0;
}
