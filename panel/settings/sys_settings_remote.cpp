/*
 * Shows the infrared key bindings held in g_config as one table per receiver and writes them back
 * on save. The table texts are the working copy: slot_load fills them from g_config, the menu,
 * double click and key handlers change texts, and slot_save parses them back, so the texts set
 * here and the parsing there must agree. Learning a key runs through the progress dialog: the menu
 * opens it, OnLinkMsg puts a received code into it, and its OK button moves the code into the
 * current cell. CreateWidgets has to run first, since the handlers test IsCreated before they
 * touch a widget.
 */
#include "sys_settings_remote.h"

#include <QFont>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <cmath>

#include "controls/control_common.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "msg_ids.h"
#include "number_text.h"
#include "settings_main_services.h"
#include "shell/base/link_text.h"
#include "shell/base/dlg_progress.h"
#include "shell/base/keyboard.h"
#include "shell/base/msgbox.h"
#include "shell/base/qtable.h"
#include "shell/base/shell_globals.h"
#include "settings_files.h"

// One name serves for the stored file, for the transfer after a save and for recognising MSG_FILE,
// so the three cannot drift apart.
const char* const kSysSettingsRemoteFile = SettingsFileName(SETTINGS_FILE_LOGIC_REMOTE);

namespace {

// Table texts of the functions (Typ 0..3); the menu puts "Typ " in front.
const char* const kFunctions[CQFrame_Sys_Settings_Remote::kFunctionCount] = {
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Remote", "0: Togglen (Wert 0/1 umschalten, Taste 1-4)"),
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Remote", "1: Wert senden, Taste 1-4"),
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Remote", "2: Dimmen, Taste 1=Minus Taste 2=Plus"),
    QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Remote",
                      "3: Rollosteuerung, Taste 1=Auf, Taste 2=Ab, Taste 3 = Stopp"),
};

// The order must match the COL_ constants and KeyColumn: three leading columns, then code, data
// point and value for each of four keys, 3 + 4 * 3 = 15.
const char* const kHeaders[CQFrame_Sys_Settings_Remote::kColumns] = {
    QT_TR_NOOP("Aktiv"),   QT_TR_NOOP("Funktion"),    QT_TR_NOOP("Name"),
    QT_TR_NOOP("Taste 1"), QT_TR_NOOP("EIB Gerät 1"), QT_TR_NOOP("Wert 1"),
    QT_TR_NOOP("Taste 2"), QT_TR_NOOP("EIB Gerät 2"), QT_TR_NOOP("Wert 2"),
    QT_TR_NOOP("Taste 3"), QT_TR_NOOP("EIB Gerät 3"), QT_TR_NOOP("Wert 3"),
    QT_TR_NOOP("Taste 4"), QT_TR_NOOP("EIB Gerät 4"), QT_TR_NOOP("Wert 4")};

// Also works as a flag: slot_progr_cancel compares the label's style sheet with this text to tell
// whether a code has arrived. Changing the style in one place without the other would stop learned
// codes from being taken.
const char kLearnGreen[] = "background-color: rgb(0,255,0);";
// The repeat code of a held key.
const char kRepeatCode[] = "S0";
// The learning dialog's fixed half bar.
constexpr int kLearnSteps = 4;
// Stays at 2 of 4 for as long as the dialog is open; nothing here advances it.
constexpr int kLearnValue = 2;
constexpr int kNoticeSeconds = 60;

// First column of a key counted from 0. Key 2 gives 3 + 3 * 2 = 9, so its code is in column 9, its
// data point in 10 and its value in 11.
int KeyColumn(int key) { return CQFrame_Sys_Settings_Remote::COL_KEY + 3 * key; }

// A stored value as the value columns show it: "#" and the number in full
// (a save reads it back unchanged).
QString ValueText(double value) { return QStringLiteral("#") + QString::number(value, 'g', 15); }

}  // namespace

// Subscribes before any widget exists, so a changed file is noticed even while the page has not
// been opened. OnLinkMsg therefore has to cope with a page that is not created.
CQFrame_Sys_Settings_Remote::CQFrame_Sys_Settings_Remote(QWidget* parent)
    : CQFrame_Sys_Settings_Base(parent) {
  SetStoredFile(kSysSettingsRemoteFile);
  m_link = LinkSubscribe({MSG_IR_CODE, MSG_FILE}, this);
}

// The read comes first because slot_load shows what g_config holds. Without widgets slot_load
// returns at once, and the read still counts.
void CQFrame_Sys_Settings_Remote::LoadOwnFile() {
  ReadStored();
  slot_load();
}

// The text begins with the digit of the function, which slot_save reads back as Typ; a translation
// must keep that digit in front. A number outside 0..3 gives an empty text.
QString CQFrame_Sys_Settings_Remote::FunctionText(int typ) {
  if (typ < 0 || typ >= kFunctionCount) return QString();
  return tr(kFunctions[typ]);
}

// Builds the page once; a second call returns at once. SetCreated comes last because the other
// methods take it as the sign that the tables, the menu and both dialogs exist.
void CQFrame_Sys_Settings_Remote::CreateWidgets(QWidget*) {
  if (IsCreated()) return;
  auto* grid = new QGridLayout(this);
  m_tab_widget = new QTabWidget(this);
  grid->addWidget(m_tab_widget, 0, 0, 1, 10);
  for (int i = 0; i < REMOTE_COUNT; ++i) {
    m_tab[i] = new QFrame(m_tab_widget);
    auto* tab_grid = new QGridLayout(m_tab[i]);
    auto* label = new QLabel(tr("IP Adresse (leer für alle Empfänger):"), m_tab[i]);
    label->setFrameShape(QFrame::Box);
    tab_grid->addWidget(label, 0, 0);
    m_ip[i] = new QLineEdit(m_tab[i]);
    // One character less than the field, which leaves room for the terminating zero.
    m_ip[i]->setMaxLength(REMOTE_IP_SIZE - 1);
    tab_grid->addWidget(m_ip[i], 0, 1);
    tab_grid->addWidget(new QLabel(QString(), m_tab[i]), 0, 2);
    m_table[i] = new CQTable(REMOTE_KEY_COUNT, kColumns, m_tab[i]);
    for (int c = 0; c < kColumns; ++c) m_table[i]->setColumnLabel(c, tr(kHeaders[c]));
    // Cells are not edited in place. Changes come through the menu, the double click and the key
    // handler, which decide what a column may take.
    m_table[i]->setReadOnly(true);
    m_table[i]->setSelectionMode(QAbstractItemView::NoSelection);
    m_table[i]->setFont(QFont(QStringLiteral("SansSerif"), 10));
    tab_grid->addWidget(m_table[i], 1, 0, 1, 3);
    connect(m_table[i], &CQTable::contextMenuRequested, this,
            &CQFrame_Sys_Settings_Remote::slot_tab_contextMenuRequested);
    connect(m_table[i], &CQTable::doubleClicked, this,
            &CQFrame_Sys_Settings_Remote::slot_tab_doubleClicked);
    m_tab_widget->addTab(m_tab[i], tr("Empfänger %1").arg(i + 1));
  }
  // Connected after the tabs are added, because the first addTab already emits currentChanged;
  // m_current_tab gets its start value below.
  connect(m_tab_widget, &QTabWidget::currentChanged, this,
          [this](int index) { slot_tab_widget_currentChanged(m_tab_widget->widget(index)); });
  m_button_save = new QPushButton(tr("Speichern"), this);
  connect(m_button_save, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_Base::SaveEdits);
  grid->addWidget(m_button_save, 1, 8, 1, 2);

  m_select = new CDlg_Select_Eib_Unit(this);
  connect(m_select, &CDlg_Select_Eib_Unit::signal_selected, this,
          &CQFrame_Sys_Settings_Remote::slot_eib_unit_selected);
  connect(m_select, &CDlg_Select_Eib_Unit::signal_cancel, this,
          &CQFrame_Sys_Settings_Remote::slot_eib_unit_cancel);
  m_progr = new QDlg_Progress(this);
  // The dialog's cancel button becomes the OK that accepts a learned code, hence slot_progr_cancel
  // both closes the dialog and fills the cell.
  m_progr->cancel_button()->setText(tr("OK"));
  connect(m_progr->cancel_button(), &QAbstractButton::clicked, this,
          &CQFrame_Sys_Settings_Remote::slot_progr_cancel);
  m_current_tab = 0;
  CreatePopup();
  SetCreated();
}

// One menu serves the tables of all tabs. An entry carries just its id, and
// slot_popup_eib_activated looks up the table and cell when it is chosen.
void CQFrame_Sys_Settings_Remote::CreatePopup() {
  m_menu = new QMenu(this);
  auto entry = [this](const QString& text, int id) {
    QAction* action = m_menu->addAction(text);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { slot_popup_eib_activated(id); });
  };
  entry(tr("EIB Gerät Auswahl"), MENU_EIB_SELECT);
  entry(tr("Wert eingeben"), MENU_KEYBOARD);
  m_menu->addSeparator();
  for (int t = 0; t < kFunctionCount; ++t) entry(tr("Typ ") + FunctionText(t), MENU_TYP_FIRST + t);
  m_menu->addSeparator();
  entry(tr("Taste von Fernbedienung aufzeichnen"), MENU_LEARN);
  m_menu->addSeparator();
  entry(tr("Zelle löschen"), MENU_CLEAR_CELL);
}

// Overwrites the table texts with g_config, so edits not yet saved are lost. It also runs at the
// end of slot_save, to show what the records really took.
void CQFrame_Sys_Settings_Remote::slot_load() {
  if (!IsCreated()) return;
  for (int i = 0; i < REMOTE_COUNT; ++i) {
    const _logic_remote_config& remote = g_config.m_logic_remote_config[i];
    CQTable* table = m_table[i];
    m_ip[i]->setText(QString::fromLatin1(remote.IP));
    for (int r = 0; r < REMOTE_KEY_COUNT; ++r) {
      const _logic_remote_key& key = remote.Key[r];
      table->setCellText(r, COL_ACTIVE, key.Active != 0 ? tr("Ja") : tr("Nein"));
      table->setRowColor(r, key.Active != 0 ? QColor(Qt::green) : QColor(Qt::lightGray));
      // A Typ outside 0..3 has no text, so the cell is left alone. An empty function cell is saved
      // as Typ 0.
      if (key.Typ >= 0 && key.Typ < kFunctionCount)
        table->setCellText(r, COL_FUNCTION, FunctionText(key.Typ));
      table->setCellText(r, COL_NAME, QString::fromLatin1(key.Name));
      for (int k = 0; k < REMOTE_SLOT_COUNT; ++k) {
        table->setCellText(r, KeyColumn(k), QString::fromLatin1(key.Keycode[k]));
        table->setCellText(r, KeyColumn(k) + 1, QString::fromLatin1(key.EibUnit[k].Name));
        table->setCellText(r, KeyColumn(k) + 2, ValueText(key.Value[k]));
      }
    }
    table->resizeColumnsToContents();
  }
}

// Checks the addresses of all receivers before it changes a record, so a refused save leaves
// g_config untouched. After that it parses every row, writes the file, refreshes the page and
// reports whether the transfer succeeded.
bool CQFrame_Sys_Settings_Remote::slot_save() {
  if (!IsCreated()) return false;
  // A receiver's address is compared with the sender's as it stands: a
  // short form ("10.0.0") would match no sender at all.
  for (int i = 0; i < REMOTE_COUNT; ++i) {
    const QString address = m_ip[i]->text();
    // An empty address is valid and stands for all receivers.
    if (address.isEmpty() || SettingsIpv4Address(address)) continue;
    // Brings the tab with the refused address to the front, so that the message and the visible
    // field belong together.
    m_tab_widget->setCurrentIndex(i);
    SettingsRefuseAddress(m_tab_widget->tabText(i), address);
    return false;
  }
  for (int i = 0; i < REMOTE_COUNT; ++i) {
    _logic_remote_config& remote = g_config.m_logic_remote_config[i];
    const CQTable* table = m_table[i];
    PutLatin1Field(remote.IP, sizeof(remote.IP), m_ip[i]->text(), sizeof(remote.IP) - 1);
    for (int r = 0; r < REMOTE_KEY_COUNT; ++r) {
      _logic_remote_key& key = remote.Key[r];
      // Compared with the translated word that slot_load and the double click put there; any other
      // text counts as inactive.
      key.Active = table->text(r, COL_ACTIVE) == tr("Ja") ? 1 : 0;
      const QString function = table->text(r, COL_FUNCTION);
      key.Typ = 0;
      // Takes the leading digit: "2: Dimmen, ..." gives '2' - '0' = 2. The test below 0x80 matters
      // because isDigit also accepts digits of other scripts, for which the subtraction would give
      // a large number.
      if (function.size() > 1 && function[0].isDigit() && function[0].unicode() < 0x80)
        key.Typ = function[0].unicode() - '0';
      PutLatin1Field(key.Name, sizeof(key.Name), table->text(r, COL_NAME), sizeof(key.Name) - 1);
      for (int k = 0; k < REMOTE_SLOT_COUNT; ++k) {
        PutLatin1Field(key.Keycode[k], sizeof(key.Keycode[k]), table->text(r, KeyColumn(k)),
                       sizeof(key.Keycode[k]) - 1);
        PutLatin1Field(key.EibUnit[k].Name, EIB_UNIT_NAME_SIZE, table->text(r, KeyColumn(k) + 1),
                       EIB_UNIT_NAME_SIZE - 1);
        const QString value = table->text(r, KeyColumn(k) + 2);
        // mid(1) drops the leading "#", so "#21.5" is read as 21.5. An empty cell keeps the stored
        // value, which slot_load then shows again.
        if (!value.isEmpty()) key.Value[k] = text_to_double(value.mid(1).toLatin1().toStdString());
      }
    }
  }
  const bool written =
      WriteLogicRemote(g_config.BaseDir, g_config.PathConfig, g_config.m_logic_remote_config);
  slot_load();
  return SettingsTransferWritten(written, kSysSettingsRemoteFile) != 0;
}

// Qt reports -1 for row and column while no cell is current, as in a table nobody has clicked yet.
bool CQFrame_Sys_Settings_Remote::HasCurrentCell() const {
  const CQTable* table = CurrentTable();
  return table->currentRow() >= 0 && table->currentColumn() >= 0;
}

// Needs a current cell; callers test HasCurrentCell first.
void CQFrame_Sys_Settings_Remote::SetCurrentCell(const QString& text) {
  CQTable* table = CurrentTable();
  table->setCellText(table->currentRow(), table->currentColumn(), text);
  table->resizeColumnToContents(table->currentColumn());
}

// The row and column passed in are not used: the chosen entry acts on the current cell of the
// visible table.
void CQFrame_Sys_Settings_Remote::slot_tab_contextMenuRequested(int, int, const QPoint& pos) {
  m_menu->popup(pos);
}

// Changes the text alone. The row colour is set by slot_load and so follows with the next save or
// load.
void CQFrame_Sys_Settings_Remote::slot_tab_doubleClicked(int row, int column, int, const QPoint&) {
  if (column != COL_ACTIVE || row < 0) return;
  CQTable* table = CurrentTable();
  table->setCellText(row, column, table->text(row, column) == tr("Nein") ? tr("Ja") : tr("Nein"));
}

void CQFrame_Sys_Settings_Remote::slot_popup_eib_activated(int id) {
  if (!IsCreated()) return;
  CQTable* table = CurrentTable();
  const int row = table->currentRow();
  const int column = table->currentColumn();
  if (id == MENU_EIB_SELECT) {
    // Returns without a result; the chosen name arrives later in slot_eib_unit_selected and goes
    // into the cell that is current then.
    m_select->show_dialog();
  } else if (id == MENU_KEYBOARD) {
    if (!HasCurrentCell()) return;
    CDlg_Keyboard keyboard(this, true, table->text(row, column));
    if (keyboard.exec() != 1) return;
    QString text = keyboard.m_text;
    if (!text.isEmpty() && IsValueColumn(column)) {
      // A value is a number (a comma read as the decimal point); anything
      // else would be stored as 0 without a word.
      QString number = text.startsWith('#') ? text.mid(1) : text;
      number = number.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
      bool ok = false;
      const double value = number.toDouble(&ok);
      if (!ok || !std::isfinite(value)) {
        ShowInfoBox(tr("Ungültiger Wert: %1").arg(keyboard.m_text), kNoticeSeconds);
        return;
      }
      text = QStringLiteral("#") + number;
    }
    SetCurrentCell(text);
  } else if (id >= MENU_TYP_FIRST && id < MENU_TYP_FIRST + kFunctionCount) {
    // A function belongs to the row, so any column may be current; id 8022 sets function 2.
    if (row < 0) return;
    table->setCellText(row, COL_FUNCTION, FunctionText(id - MENU_TYP_FIRST));
    table->resizeColumnToContents(COL_FUNCTION);
  } else if (id == MENU_LEARN) {
    m_progr->set_text1(tr("Bitte Taste an der Fernbedienung betätigen..."));
    m_progr->set_text2(QString());
    // Clears the mark of an earlier round. Otherwise OK pressed before a key arrives would pass
    // for a learned code and store the empty text.
    ResetLearnColour();
    m_progr->set_total(kLearnSteps);
    m_progr->set_progress(kLearnValue);
    m_progr->show_cancel(true);
    m_progr->show_centered(false);
  } else if (id == MENU_CLEAR_CELL) {
    // The active flag and the function cannot be emptied; they are changed by double click and by
    // the Typ entries.
    if (HasCurrentCell() && column > COL_FUNCTION) SetCurrentCell(QString());
  }
}

void CQFrame_Sys_Settings_Remote::ResetLearnColour() {
  m_progr->text2_label()->setStyleSheet(QString());
}

// Closes the dialog in any case, but fills the cell only if a code came in, which the green label
// shows.
void CQFrame_Sys_Settings_Remote::slot_progr_cancel() {
  if (!IsCreated()) return;
  m_progr->hide_progress();
  if (!HasCurrentCell() || m_progr->text2_label()->styleSheet() != QLatin1String(kLearnGreen))
    return;
  SetCurrentCell(m_progr->text2());
  ResetLearnColour();
}

void CQFrame_Sys_Settings_Remote::slot_tab_widget_currentChanged(QWidget*) {
  const int index = m_tab_widget->currentIndex();
  // Keeps m_current_tab a valid index for CurrentTable; the -1 of a tab widget without a current
  // page is ignored.
  if (index >= 0 && index < REMOTE_COUNT) m_current_tab = index;
}

void CQFrame_Sys_Settings_Remote::slot_eib_unit_selected(const QString name) {
  if (HasCurrentCell()) SetCurrentCell(name);
  CurrentTable()->resizeColumnsToContents();
  m_select->hide();
}

void CQFrame_Sys_Settings_Remote::slot_eib_unit_cancel() { m_select->hide(); }

// Handles Delete and Ctrl+C, V and X on the current cell. The clipboard is the page's own text,
// not the system's, and is shared by all tabs, so a code can be copied from one receiver to
// another.
void CQFrame_Sys_Settings_Remote::keyReleaseEvent(QKeyEvent* event) {
  if (!IsCreated() || !HasCurrentCell()) return;
  CQTable* table = CurrentTable();
  const QString cell = table->text(table->currentRow(), table->currentColumn());
  if (event->key() == Qt::Key_Delete) {
    if (table->currentColumn() > COL_FUNCTION) SetCurrentCell(QString());
    return;
  }
  if (event->modifiers() != Qt::ControlModifier) return;
  switch (event->key()) {
    case Qt::Key_C:
      m_clipboard = cell;
      break;
    case Qt::Key_V:
      // After copying an empty cell, pasting does nothing.
      if (!m_clipboard.isEmpty()) SetCurrentCell(m_clipboard);
      break;
    case Qt::Key_X:
      m_clipboard = cell;
      SetCurrentCell(QString());
      break;
    default:
      break;
  }
}

// File messages are dealt with before the IsCreated test, because the store has to follow the file
// even while the page is not built. Codes count only while the learning dialog is visible and a
// cell is current; each new code replaces the one shown until OK is pressed.
void CQFrame_Sys_Settings_Remote::OnLinkMsg(int id, uint32_t size, const char* data) {
  if (id == MSG_FILE) {
    // A page not built yet shows the store when it is.
    if (!IsCreated() && IsFileMsg(id, size, data, kSysSettingsRemoteFile)) ReadStored();
    ReloadOnFile(id, size, data, kSysSettingsRemoteFile);
    return;
  }
  if (!IsCreated() || id != MSG_IR_CODE || size < 1 || data == nullptr) return;
  if (!m_progr->isVisible() || !HasCurrentCell()) return;
  const QByteArray code = LinkText(data, size, LINK_NAME_MAX).toLatin1();
  // A key held down keeps sending this, and it must not replace the code just learned.
  if (code == kRepeatCode) return;
  uint32_t number = 0;
  for (char c : code) {
    if (c != '0') number |= 1u;
    number <<= 1;
  }
  m_progr->set_text1(QStringLiteral("Code: %1").arg(number, 8, 16, QLatin1Char('0')));
  // This text is what OK copies into the cell; the hexadecimal number above is for display.
  m_progr->set_text2(QString::fromLatin1(code));
  m_progr->text2_label()->setStyleSheet(QString::fromLatin1(kLearnGreen));
}
