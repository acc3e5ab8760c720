/*
 * Edits an array of records in g_config through one set of widgets, with m_index naming the record
 * they stand for. ExchangeEntry moves data both ways: the form rows cover the plain fields, while
 * the data-point name and the text are converted by hand. Moving to another entry goes through
 * GoTo, which stores before it shows, so edits survive in memory until slot_save checks the
 * entries and writes the file. Choosing a data point changes the record directly, and the test
 * button reads its address from there.
 */
#include "sys_settings_upnp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>

#include "controls/control_common.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "settings_main_services.h"
#include "shell/base/editor_file.h"
#include "shell/base/keyboard.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "settings_files.h"

// Has to stay above kPage, which is built from it: objects at namespace scope in one file are
// initialised in the order of their definition.
const char* const kSysSettingsUpnpFile = SettingsFileName(SETTINGS_FILE_UPNP);

namespace {

constexpr int kTestMax = 100;
const char kLineBreak[] = "\\n";  // a line break of Content in the file

const char* const kEdges[] = {
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_UPNP", "Steigende Flanke"),
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_UPNP", "Fallende Flanke"),
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_UPNP", "Flankenwechsel"),
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_UPNP", "Immer"),
};

// Only marks the text for translation and yields it unchanged. The context has to match the one in
// kPage, which BuildInputs hands to m_form.Build.
#define TR(text) QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_UPNP", text)
#define UPNP(m) INI_AT(_upnp_config, m)
const char* const kProtocols[] = {"TCP", "UDP"};
// The entry's inputs in three runs between the page's own buttons.
const FormRow kUseRow[] = {FormCheck(UPNP(UseIt), 0, 0, TR("Verwenden"))};
const FormRow kAddressRows[] = {
    FormLine(UPNP(Caption), 1, 1, TR("Name")).Span(1, 5).Length(UPNP_TEXT_SIZE - 1),
    FormLine(UPNP(IPAddr), 2, 1, TR("IP Adresse:")).Length(UPNP_TEXT_SIZE - 1),
    FormNumberLine(UPNP(Port), 2, 3, TR("Port:")).Width(80),
    FormChoice(UPNP(Protokoll), 3, 1, TR("Protokoll:")).Items(kProtocols).Width(80),
};
const FormRow kTriggerRows[] = {
    FormChoice(UPNP(Edge), 5, 1, TR("Auslöseverhalten")),  // entries: kEdges, translated
    FormCheck(UPNP(AsCmd), 6, 0, TR("Als Befehl ausführen")).Span(1, 4),
};
#undef UPNP
#undef TR

// The entries are loaded and saved one at a time (below).
const SettingsFormPage kPage = {
    "CQFrame_Sys_Settings_UPNP", FormRows(),
    SettingsRecordIo(
        nullptr,
        [] { return WriteUpnp(g_config.BaseDir, g_config.PathConfig, g_config.m_upnp_config); }),
    kSysSettingsUpnpFile, SettingsGrid(-1, 11, 12, 5, 1, 1)};

QPushButton* NarrowButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setMaximumWidth(35);
  return button;
}

}  // namespace

CQFrame_Sys_Settings_UPNP::CQFrame_Sys_Settings_UPNP(QWidget* parent)
    : CQFrame_Sys_Settings_Form(parent, kPage) {}

// Fills grid rows 0 to 6; AfterBuild adds rows 7 to 10. Qt's default tab order follows the
// creation of the widgets, so the sequence of form runs and buttons here also decides where the
// Tab key goes next, unless it is set elsewhere.
void CQFrame_Sys_Settings_UPNP::BuildInputs(QGridLayout* grid) {
  const char* context = m_page.context;
  m_form.Build(this, grid, context, kUseRow);
  m_button_prev = new QPushButton(QStringLiteral("<<"), this);
  m_button_sel = new QPushButton(tr("Auswahl ..."), this);
  m_button_next = new QPushButton(QStringLiteral(">>"), this);
  grid->addWidget(m_button_prev, 0, 1);
  grid->addWidget(m_button_sel, 0, 2, 1, 3);
  grid->addWidget(m_button_next, 0, 5);

  m_form.Build(this, grid, context, kAddressRows);

  grid->addWidget(new QLabel(tr("EIB Gerät"), this), 4, 0);
  m_eib_unit = new QLabel(this);
  MarkValueLabel(m_eib_unit);
  m_eib_unit->setStyleSheet(QStringLiteral("border: 1px solid black;  "));
  grid->addWidget(m_eib_unit, 4, 1);
  m_button_eib_sel = NarrowButton(QStringLiteral("..."), this);
  m_button_eib_clr = NarrowButton(QString(), this);
  m_button_eib_clr->setIcon(QIcon(QStringLiteral(":/images/images_intern/icon_cancel.png")));
  grid->addWidget(m_button_eib_sel, 4, 2);
  grid->addWidget(m_button_eib_clr, 4, 3);
  // Belongs to no record: ExchangeEntry neither loads nor stores it, so the value stays as it is
  // when another entry is shown.
  m_test_value = new CQDoubleSpinBox(this);
  MarkNoValue(m_test_value);
  m_test_value->setRange(0, kTestMax);
  m_test_value->setSingleStep(1);
  m_test_value->setDecimals(0);
  m_test_value->setKeyboardTracking(false);
  grid->addWidget(m_test_value, 4, 4);
  m_button_test = new QPushButton(tr("Test"), this);
  grid->addWidget(m_button_test, 4, 5);

  m_form.Build(this, grid, context, kTriggerRows);
}

void CQFrame_Sys_Settings_UPNP::AfterBuild(QGridLayout* grid) {
  // The members stand in the order of the rows in kUseRow, kAddressRows and kTriggerRows; keep
  // both in step when a row is added or moved. They are null until this call, so the uses of
  // m_edge and m_use_it below have to follow it.
  m_form.Bind(m_use_it, m_caption, m_ip_addr, m_port, m_protokoll, m_edge, m_as_cmd);
  for (const char* edge : kEdges) m_edge->addItem(tr(edge));
  grid->addWidget(new QLabel(tr("Inhalt:"), this), 7, 0, 1, 6);
  m_content = new QTextEdit(this);
  m_content->setLineWrapMode(QTextEdit::NoWrap);
  m_content->setStyleSheet(QStringLiteral("font: Courier 10"));
  m_content->setFont(QFont(QStringLiteral("Courier"), 10));
  // Pasted formatting is dropped on entry, since only the plain text is stored.
  m_content->setAcceptRichText(false);
  grid->addWidget(m_content, 8, 0, 3, 6);

  // clicked comes from the user alone. With toggled, the setting of the box while an entry is
  // loaded would call slot_use_it and store widgets that are only partly filled.
  connect(m_use_it, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_UPNP::slot_use_it);
  connect(m_button_prev, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_UPNP::slot_prev);
  connect(m_button_sel, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_UPNP::slot_sel);
  connect(m_button_next, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_UPNP::slot_next);
  connect(m_button_eib_sel, &QAbstractButton::clicked, this,
          &CQFrame_Sys_Settings_UPNP::slot_eib_sel);
  connect(m_button_eib_clr, &QAbstractButton::clicked, this,
          &CQFrame_Sys_Settings_UPNP::slot_eib_clr);
  connect(m_button_test, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_UPNP::slot_test);
}

// The form handles the bound rows in both directions; the data-point name and the content are not
// among them and need their own lines in each branch. An index outside the array changes nothing.
void CQFrame_Sys_Settings_UPNP::ExchangeEntry(Direction direction, int index) {
  if (index < 0 || index >= UPNP_ENTRY_COUNT) return;
  _upnp_config& entry = g_config.m_upnp_config[index];
  if (direction == STORE_ENTRY) {
    m_form.Save(&entry);
    PutLatin1Field(entry.EIB_Unit.Name, sizeof(entry.EIB_Unit.Name), m_eib_unit->text(),
                   sizeof(entry.EIB_Unit.Name) - 1);
    QString content = m_content->toPlainText();
    // A line break becomes two characters, a backslash and an n, so the text stays on one line in
    // the file. The letters a and b on two lines take four characters, and it is this longer form
    // that has to fit the field.
    content.replace(QLatin1Char('\n'), QLatin1String(kLineBreak));
    PutLatin1Field(entry.Content, sizeof(entry.Content), content, sizeof(entry.Content) - 1);
  } else {
    m_form.Load(&entry);
    m_eib_unit->setText(QString::fromLatin1(entry.EIB_Unit.Name));
    QString content = QString::fromLatin1(entry.Content);
    content.replace(QLatin1String(kLineBreak), QLatin1String("\n"));
    m_content->setPlainText(content);
  }
  // The number counts from 0, as does the one InputsAccepted puts in its messages.
  m_use_it->setText(tr("Verwenden (%1)").arg(index));
}

void CQFrame_Sys_Settings_UPNP::slot_load() {
  if (IsCreated()) ExchangeEntry(SHOW_ENTRY, m_index);
}

// An entry in use that sends its text needs an address and a port to send
// it to: a short address ("10.0.0") reaches another host, port 0 fails at
// every firing, a number above 65535 is refused by the daemon.
bool CQFrame_Sys_Settings_UPNP::InputsAccepted() {
  for (int i = 0; i < UPNP_ENTRY_COUNT; ++i) {
    const _upnp_config& entry = g_config.m_upnp_config[i];
    // Edits of the shown entry may exist only in the widgets, so it is judged by them and the
    // other entries by their records. An entry that is unused or runs as a command passes whatever
    // its port and address are.
    const bool shown = i == m_index;
    const bool sends = shown ? m_use_it->isChecked() && !m_as_cmd->isChecked()
                             : entry.UseIt != 0 && entry.AsCmd == 0;
    const QString port = shown ? m_port->text() : QString::number(entry.Port);
    const QString address = shown ? m_ip_addr->text() : QString::fromLatin1(entry.IPAddr);
    const bool address_ok = address.isEmpty() || SettingsHostAddress(address);
    if (!sends || (address_ok && SettingsPortNumber(port) != 0)) continue;
    // Brings the refused entry into view before its caption is read from m_caption below. GoTo
    // changes m_index, but the loop does not go on after this, so shown is not evaluated against
    // the new value.
    if (!shown) GoTo(i);
    const QString where = QStringLiteral("%1 (%2)").arg(m_caption->text()).arg(i);
    if (address_ok) {
      SettingsRefusePort(QStringLiteral("%1: %2").arg(where, port));
    } else {
      SettingsRefuseAddress(where, address);
    }
    return false;
  }
  return true;
}

bool CQFrame_Sys_Settings_UPNP::slot_save() {
  if (!IsCreated() || !InputsAccepted()) return false;
  // The write function takes the whole array from g_config, so the widgets have to be stored
  // first. A refused check returns before this and no file is written.
  ExchangeEntry(STORE_ENTRY, m_index);
  return SettingsTransferWritten(m_page.io.write(), m_page.file) != 0;
}

void CQFrame_Sys_Settings_UPNP::GoTo(int index) {
  if (index < 0 || index >= UPNP_ENTRY_COUNT) return;
  EntryLeaving();
  // A text longer than its field keeps the entry shown, as a save would.
  CTextFitWatch fit;
  // Stores under the old m_index; only then may the index change, or the widgets would overwrite
  // the entry being opened. When fit reports a text that is too long, m_index and the widgets stay
  // as they are.
  ExchangeEntry(STORE_ENTRY, m_index);
  if (fit.tell()) return;
  m_index = index;
  ExchangeEntry(SHOW_ENTRY, m_index);
  EntryShown();
}

void CQFrame_Sys_Settings_UPNP::slot_prev() {
  // Stops at the first entry instead of wrapping round, as slot_next does at the last.
  if (IsCreated() && m_index >= 1) GoTo(m_index - 1);
}

void CQFrame_Sys_Settings_UPNP::slot_next() {
  if (IsCreated() && m_index < UPNP_ENTRY_COUNT - 1) GoTo(m_index + 1);
}

void CQFrame_Sys_Settings_UPNP::slot_sel() {
  if (!IsCreated()) return;
  QMenu menu(this);
  const QIcon on(QStringLiteral(":/images/images_intern/icon_clock_on.png"));
  for (int i = 0; i < UPNP_ENTRY_COUNT; ++i) {
    const _upnp_config& entry = g_config.m_upnp_config[i];
    QAction* action = entry.UseIt != 0 ? menu.addAction(on, QString::fromLatin1(entry.Caption))
                                       : menu.addAction(QString::fromLatin1(entry.Caption));
    // The index travels with the action, because captions may be empty or alike and cannot
    // identify an entry. A menu closed without a choice returns null and leaves the page as it is.
    action->setData(i);
  }
  if (QAction* chosen = menu.exec(QCursor::pos())) GoTo(chosen->data().toInt());
}

void CQFrame_Sys_Settings_UPNP::slot_use_it() {
  // Stores the whole shown entry, not just the flag, so the menu of slot_sel shows the right icon
  // at once. The file is not written here.
  if (IsCreated()) ExchangeEntry(STORE_ENTRY, m_index);
}

void CQFrame_Sys_Settings_UPNP::slot_eib_sel() {
  if (!IsCreated()) return;
  if (m_select == nullptr) m_select = new CDlg_Select_Eib_Unit(this);
  if (m_select->exec_dialog() != 1) return;
  _eib_unit& unit = g_config.m_upnp_config[m_index].EIB_Unit;
  m_eib_unit->setText(m_select->m_eib_unit_name);
  PutLatin1Field(unit.Name, sizeof(unit.Name), m_select->m_eib_unit_name, sizeof(unit.Name) - 1);
  // A separate copy, so that the name searched for does not lie inside the unit passed along with
  // it. The record is updated here at once, since slot_test takes the address and type from it and
  // not from the label.
  const QByteArray name(unit.Name);
  g_config.FindEibUnit(name.constData(), unit);
}

void CQFrame_Sys_Settings_UPNP::slot_eib_clr() {
  // Empties only the label; the name in the record follows with the next STORE_ENTRY.
  if (IsCreated()) m_eib_unit->clear();
}

void CQFrame_Sys_Settings_UPNP::slot_test() {
  if (!IsCreated()) return;
  const _eib_unit& unit = g_config.m_upnp_config[m_index].EIB_Unit;
  if (!unit.has_write_addr()) return;
  SendEibWrite(unit.Addr_Write, unit.Eis_Typ, m_test_value->value());
}
