/*
 * Edits the mail relay's settings and a table of mail rules, each tying a data point and a trigger
 * to a message. CreateWidgets builds the page once, slot_load copies g_config into the inputs, and
 * the context menu changes the data point and trigger of the current row. slot_save runs
 * CheckFields over all inputs first, and only if nothing is refused does StoreShownEntry copy them
 * to g_config, from where WriteMail takes them. The tables kRelay, kMailTexts and kTriggers drive
 * these loops, so their order and contents matter.
 */
#include "sys_settings_mail.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

#include "controls/control_common.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "settings_main_services.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "sys_settings_table.h"
#include "settings_files.h"

const char* const kSysSettingsMailFile = SettingsFileName(SETTINGS_FILE_MAIL);

namespace {

using RelayText = char (_mail_config::*)[MAIL_TEXT_SIZE];

// One relay key: its label (the key, or the label's own start), its text,
// whether it belongs to the advanced group and whether it is the password.
struct RelayRow {
  // The label is for display and may say more than the key, as "mailhub:port" does for "mailhub";
  // the key is what CheckFields names in a refusal.
  const char* label;
  const char* key;
  RelayText text;
  bool advanced;
  bool password;
};

// The advanced rows must stay together at the end: CreateWidgets and slot_more find them by
// position, as the last kAdvancedCount entries.
constexpr RelayRow kRelay[CQFrame_Sys_Settings_Mail::kRelayCount] = {
    {"mailhub:port", "mailhub", &_mail_config::mailhub, false, false},
    {"AuthUser", "AuthUser", &_mail_config::AuthUser, false, false},
    {"AuthPass", "AuthPass", &_mail_config::AuthPass, false, true},
    {"UseSTARTTLS", "UseSTARTTLS", &_mail_config::UseSTARTTLS, false, false},
    {"root", "root", &_mail_config::root, true, false},
    {"hostname", "hostname", &_mail_config::hostname, true, false},
    {"rewriteDomain", "rewriteDomain", &_mail_config::rewriteDomain, true, false},
    {"FromLineOverride", "FromLineOverride", &_mail_config::FromLineOverride, true, false},
};

// Trigger names by Typ, shown translated in the cells and the menu; the
// file keeps the Typ.
const char* const kTriggers[] = {QT_TR_NOOP("Steigende Flanke"), QT_TR_NOOP("Fallende Flanke"),
                                 QT_TR_NOOP("Flankenwechsel"), QT_TR_NOOP("Immer")};
constexpr int kTriggerCount = static_cast<int>(sizeof(kTriggers) / sizeof(kTriggers[0]));

// A Typ outside 0 to 3 is shown as the first trigger. As the cell then holds that name, the next
// save stores 0 in its place.
QString TriggerName(int typ) {
  return CQFrame_Sys_Settings_Mail::tr(kTriggers[typ >= 0 && typ < kTriggerCount ? typ : 0]);
}

// The Typ of a cell's text, which only ever holds a TriggerName.
int TriggerTyp(const QString& name) {
  // Compares with translated names, so the language must be the one in which the cell was filled.
  // If two names were translated alike, the lower Typ would win.
  for (int typ = 0; typ < kTriggerCount; ++typ) {
    if (name == TriggerName(typ)) return typ;
  }
  return 0;
}

// The label of a relay key: the key and its default in parentheses (none
// for an empty default, and never for the password).
QString RelayLabel(const RelayRow& row, const _mail_config& defaults) {
  const char* def = defaults.*row.text;
  if (row.password || def[0] == '\0') return QStringLiteral("%1:").arg(row.label);
  // For the first key a default of "mail:25" would give "mailhub:port (mail:25):". Both texts are
  // filled in by one call, so a "%" in a default is left as it is.
  return QStringLiteral("%1 (%2):").arg(QString::fromLatin1(row.label), QString::fromLatin1(def));
}

// Text fields of the mail records, by column.
struct MailColumn {
  int column;
  char (_mail_entry::*text)[MAIL_TEXT_SIZE];
};
// Data point and trigger are missing here because they are handled separately: the trigger needs
// converting to a Typ, and the menu sets both.
constexpr MailColumn kMailTexts[] = {
    {CQFrame_Sys_Settings_Mail::COL_FROM, &_mail_entry::AddrFrom},
    {CQFrame_Sys_Settings_Mail::COL_TO, &_mail_entry::AddrTo},
    {CQFrame_Sys_Settings_Mail::COL_SUBJECT, &_mail_entry::Subject},
    {CQFrame_Sys_Settings_Mail::COL_BODY, &_mail_entry::Body},
};

// Taking the array by reference makes the compiler refuse a field of any other size. One byte is
// kept for the terminator.
void PutMailText(char (&field)[MAIL_TEXT_SIZE], const QString& text) {
  PutLatin1Field(field, MAIL_TEXT_SIZE, text, MAIL_TEXT_SIZE - 1);
}

bool HasLineBreak(const QString& text) {
  return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// A mail address of plausible form: one "@" between a local part and a
// domain with a dot, no blanks, controls or angle brackets, and no leading
// "-" (the mail program takes the recipient as an argument).
bool PlausibleAddress(const QString& text) {
  static const QRegularExpression re(
      QStringLiteral("^[^-@\\s<>()\\[\\],;:\"\\\\][^@\\s<>()\\[\\],;:\"\\\\]*@"
                     "[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"));
  return re.match(text).hasMatch();
}

// The first address of a list (blanks, commas or semicolons between them,
// as the daemon splits a rule's AddrTo) that is not plausible; empty when
// every one is.
QString ImplausibleInList(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
  for (const QString& address : text.split(separators, Qt::SkipEmptyParts)) {
    if (!PlausibleAddress(address)) return address;
  }
  return QString();
}

}  // namespace

CQFrame_Sys_Settings_Mail::CQFrame_Sys_Settings_Mail(QWidget* parent)
    : CQFrame_Sys_Settings_Base(parent, kSysSettingsMailFile) {}

void CQFrame_Sys_Settings_Mail::CreateWidgets(QWidget*) {
  if (IsCreated()) return;
  SetCreated();
  auto* grid = new QGridLayout(this);
  // The ten rows are only a start; slot_load sets the table to MAIL_ENTRY_COUNT.
  m_table = NewMenuTable(this, 10, kColumnCount,
                         {tr("EIB Gerät"), tr("Auslöseverhalten"), tr("Absender Mail Adresse"),
                          tr("Empfänger Mail Adresse"), tr("Betreff"), tr("Nachrichtentext")});
  for (int c = COL_TRIGGER; c <= COL_SUBJECT; ++c) m_table->setColumnWidth(c, 250);
  m_table->setColumnWidth(COL_BODY, 450);
  connect(m_table, &QWidget::customContextMenuRequested, this,
          &CQFrame_Sys_Settings_Mail::slot_tab_customContextMenuRequested);
  grid->addWidget(m_table, 0, 0, 19, 1);
  grid->setColumnStretch(0, 10);

  _mail_config defaults;
  MailDefaults(defaults);
  int row = 0;
  for (int i = 0; i < kRelayCount; ++i) {
    // The button goes in just before the first advanced key. Each key takes two grid rows, label
    // and input, so eight keys and the button fill rows 0 to 16 and leave row 20 free for the save
    // button.
    if (i == kRelayCount - kAdvancedCount) {
      m_more = new QPushButton(tr("Erweitert..."), this);
      connect(m_more, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_Mail::slot_more);
      grid->addWidget(m_more, row++, 1, 1, 2);
    }
    m_relay_label[i] = new QLabel(RelayLabel(kRelay[i], defaults), this);
    grid->addWidget(m_relay_label[i], row++, 1, 1, 2);
    m_relay[i] = new QLineEdit(this);
    // Limits typing to what the field can hold beside its terminator, as Latin-1 needs one byte
    // per character.
    m_relay[i]->setMaxLength(MAIL_TEXT_SIZE - 1);
    if (kRelay[i].password) m_relay[i]->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_relay[i], row++, 1, 1, 2);
  }
  m_save = new QPushButton(tr("Speichern"), this);
  grid->addWidget(m_save, 20, 1);
  grid->setColumnStretch(1, 1);
  connect(m_save, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_Base::SaveEdits);

  m_menu = new QMenu(this);
  m_menu->addAction(tr("EIB Gerät Auswahl"))->setData(MENU_SELECT);
  m_menu->addAction(tr("EIB Gerät Löschen"))->setData(MENU_CLEAR);
  for (int typ = 0; typ < kTriggerCount; ++typ)
    m_menu->addAction(TriggerName(typ))->setData(MENU_TRIGGER_FIRST + typ);
  m_select = new CDlg_Select_Eib_Unit(this);
  connect(m_select, &CDlg_Select_Eib_Unit::signal_selected, this,
          &CQFrame_Sys_Settings_Mail::slot_mbus_eib_unit_selected);

  // slot_more flips the state, so starting from true leaves the advanced group hidden.
  m_advanced_shown = true;
  slot_more();
}

void CQFrame_Sys_Settings_Mail::slot_more() {
  m_advanced_shown = !m_advanced_shown;
  for (int i = kRelayCount - kAdvancedCount; i < kRelayCount; ++i) {
    m_relay_label[i]->setVisible(m_advanced_shown);
    m_relay[i]->setVisible(m_advanced_shown);
  }
}

void CQFrame_Sys_Settings_Mail::slot_load() {
  if (!IsCreated()) return;
  // Deletes the items together with their flags. The read-only setting below must therefore be
  // renewed on each load, after the cells are filled.
  m_table->clearContents();
  m_table->setRowCount(MAIL_ENTRY_COUNT);
  for (int i = 0; i < kRelayCount; ++i)
    m_relay[i]->setText(QString::fromLatin1(g_config.m_mail_config.*kRelay[i].text));
  for (int i = 0; i < MAIL_ENTRY_COUNT; ++i) {
    const _mail_entry& mail = g_config.m_mail_entries[i];
    SetCellText(m_table, i, COL_UNIT, QString::fromLatin1(mail.EIBUnit));
    SetCellText(m_table, i, COL_TRIGGER, TriggerName(mail.Typ));
    for (const MailColumn& c : kMailTexts)
      SetCellText(m_table, i, c.column, QString::fromLatin1(mail.*c.text));
  }
  ResizeToContents(m_table);
  SetColumnReadOnly(COL_UNIT, true);
  SetColumnReadOnly(COL_TRIGGER, true);
}

void CQFrame_Sys_Settings_Mail::SetColumnReadOnly(int column, bool on) {
  SetColumnEditable(m_table, column, !on);
}

// Returns the first refusal as text for the user, or an empty string if all is accepted. It
// changes nothing.
QString CQFrame_Sys_Settings_Mail::CheckFields() const {
  for (int i = 0; i < kRelayCount; ++i) {
    if (HasLineBreak(m_relay[i]->text()))
      return tr("Zeilenumbruch nicht erlaubt: %1").arg(QString::fromLatin1(kRelay[i].key));
  }
  for (int row = 0; row < m_table->rowCount(); ++row) {
    for (int column = 0; column < kColumnCount; ++column) {
      const QString text = CellText(m_table, row, column);
      // Has to come before the address checks: the "$" in PlausibleAddress also matches ahead of a
      // final line break, and ImplausibleInList would take a line break for a separator.
      if (HasLineBreak(text))
        return tr("Zeilenumbruch nicht erlaubt: Zeile %1, Spalte %2").arg(row + 1).arg(column + 1);
      // The sender may be empty but is otherwise a single address; a list is refused here, unlike
      // in the recipient column.
      if (column == COL_FROM && !text.isEmpty() && !PlausibleAddress(text))
        return tr("Ungültige Mail Adresse in Zeile %1: %2").arg(row + 1).arg(text);
      // Several recipients may share a rule.
      const QString refused = column == COL_TO ? ImplausibleInList(text) : QString();
      if (!refused.isEmpty())
        return tr("Ungültige Mail Adresse in Zeile %1: %2").arg(row + 1).arg(refused);
    }
  }
  return QString();
}

// Expects CheckFields to have passed and the table to hold one row per entry, as slot_load leaves
// it.
void CQFrame_Sys_Settings_Mail::StoreShownEntry() {
  _mail_config& cfg = g_config.m_mail_config;
  for (int i = 0; i < kRelayCount; ++i) PutMailText(cfg.*kRelay[i].text, m_relay[i]->text());
  for (int i = 0; i < MAIL_ENTRY_COUNT; ++i) {
    _mail_entry& mail = g_config.m_mail_entries[i];
    PutMailText(mail.EIBUnit, CellText(m_table, i, COL_UNIT));
    mail.Typ = TriggerTyp(CellText(m_table, i, COL_TRIGGER));
    for (const MailColumn& c : kMailTexts)
      PutMailText(mail.*c.text, CellText(m_table, i, c.column));
  }
}

// False means that the page was not built yet, an input was refused or the transfer reported 0.
// StoreShownEntry comes before WriteMail because the file is written from g_config.
bool CQFrame_Sys_Settings_Mail::slot_save() {
  if (!IsCreated()) return false;
  const QString refusal = CheckFields();
  if (!refusal.isEmpty()) {
    ShowInfoBox(refusal, 60);
    return false;
  }
  StoreShownEntry();
  ResizeToContents(m_table);
  return SettingsTransferWritten(WriteMail(g_config.BaseDir, g_config.PathConfig,
                                           g_config.m_mail_config, g_config.m_mail_entries),
                                 kSysSettingsMailFile) != 0;
}

void CQFrame_Sys_Settings_Mail::slot_tab_customContextMenuRequested(const QPoint&) {
  RunMenuAction(RunMenuAtCursor(m_menu));
}

void CQFrame_Sys_Settings_Mail::RunMenuAction(int data) {
  // Without a current item there is no row for the choice to go to.
  if (m_table->currentItem() == nullptr) return;
  if (data == MENU_SELECT) m_select->show_dialog();
  if (data == MENU_CLEAR) SetCurrentRowText(m_table, COL_UNIT, QString());
  if (data >= MENU_TRIGGER_FIRST && data < MENU_TRIGGER_FIRST + kTriggerCount)
    SetCurrentRowText(m_table, COL_TRIGGER, TriggerName(data - MENU_TRIGGER_FIRST));
}

// Writes to the row that is current when the dialog reports its choice.
void CQFrame_Sys_Settings_Mail::slot_mbus_eib_unit_selected(const QString name) {
  SetCurrentRowText(m_table, COL_UNIT, name);
}
