// CQFrame_Scene, the operations: selecting, renaming, copying and deleting
// scenes; adding and removing entries and editing their values and delays;
// taking the current values; finding a data point in the choice table.
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <cmath>
#include <cstdint>

#include "controls/control_common.h"
#include "eis_codec.h"
#include "number_text.h"
#include "scene_page.h"

#include <QLineEdit>
#include "visu/control_info.h"
#include "shell/base/keyboard.h"
#include "shell/base/line_edit.h"
#include "shell/base/msgbox.h"
#include "shell/base/qtable.h"

namespace {

constexpr int NOTICE_SECONDS = 60;
// The fourth column of the choice table, the EIS type, lies outside the search, so typing a digit
// does not stop at a row merely because of its type number.
constexpr int FIND_COLUMNS = 3;  // "Name", "Wert", "Adr."
// Held as text because it is compared with the EIS cell of an entry row.
const char kEisSwitch[] = "1";

// Where the next search starts: one position for the whole process.
int g_find_row = 0;
// The column to test next within g_find_row. slot_find keeps it at 0 to 2 between searches: a
// match in row 4, column 0 leaves row 4, column 1.
int g_find_column = 0;

void SetFieldColour(QWidget* field, const QColor& colour) {
  QPalette palette = field->palette();
  palette.setColor(QPalette::All, field->backgroundRole(), colour);
  field->setPalette(palette);
}

}  // namespace

void CQFrame_Scene::Notice(const QString& text) { ShowInfoBox(text, NOTICE_SECONDS); }

// --- scenes
// -------------------------------------------------------------------------------------------

void CQFrame_Scene::slot_tab_scene_name_clicked(int row, int column, int, const QPoint&) {
  // A click on the scene already current only refreshes label and highlight; its edited entries
  // stay in the table.
  slot_tab_scene_name_currentChanged(row, column);
}

// Label and highlight are redrawn in any case, and the entry table is exchanged only when the row
// differs from m_current. Renaming, copying and deleting rely on this: they call it with m_current
// just to refresh the display.
void CQFrame_Scene::slot_tab_scene_name_currentChanged(int row, int column) {
  if (row < 0 || row >= SCENE_COUNT) return;
  // A scene without a name is named by its number alone.
  const QString name = m_tab_scene_name->text(row, column).trimmed();
  QString shown = tr("Szene:") + QStringLiteral(" %1").arg(row + 1);
  if (!name.isEmpty()) shown += QStringLiteral(", ") + name;
  m_label_scene->setText(shown);
  for (int r = 0; r < m_tab_scene_name->numRows(); ++r)
    m_tab_scene_name->setRowColor(r, Qt::lightGray);
  m_tab_scene_name->setRowColor(row, Qt::green);
  if (row == m_current) return;
  // Must run while m_current still names the scene being left. With m_current moved first, the old
  // scene's entries would be stored into the newly chosen one.
  UpdateSceneTable(true);
  m_current = row;
  UpdateSceneTable(false);
}

void CQFrame_Scene::slot_scene_new_clicked() {
  const int row = m_tab_scene_name->currentRow();
  if (row < 0) {
    Notice(tr("Bitte wählen Sie eine Szene aus"));
    return;
  }
  CDlg_Keyboard keyboard(this, true, QString());
  keyboard.m_text = m_tab_scene_name->text(row, 0);
  // The name is stored with at most this many characters: the keyboard
  // takes no more and says so, instead of the name being cut unseen.
  keyboard.m_edit->setMaxLength(static_cast<int>(sizeof(_scene::Name)) - 1);
  // An empty text counts as a cancel, so a name cannot be cleared here; deleting the scene does
  // that.
  if (keyboard.exec() != 1 || keyboard.m_text.isEmpty()) return;
  _scene& scene = m_scenes[m_current];
  PutLatin1Field(scene.Name, sizeof(scene.Name), keyboard.m_text, sizeof(scene.Name) - 1);
  // The cell is filled from the stored field and not from the typed text, so the table shows what
  // the scene really holds.
  m_tab_scene_name->setText(m_current, 0, Latin1Field(scene.Name, sizeof(scene.Name)));
  slot_tab_scene_name_currentChanged(m_current, 0);
}

void CQFrame_Scene::slot_scene_copy_clicked() {
  if (m_tab_scene_name->currentRow() < 0) {
    Notice(tr("Bitte wählen Sie eine Szene aus"));
    return;
  }
  CDlg_Keyboard keyboard(this, true, QString());
  // m_current counts from 0 and the installer from 1, so the proposal is the scene after the
  // current one: with scene 1 shown, m_current is 0 and the keyboard offers 2.
  keyboard.m_text = QString::number(m_current + 2);
  keyboard.m_label->setText(tr("Bitte eine Szennummer eingeben"));
  if (keyboard.exec() != 1 || keyboard.m_text.isEmpty()) return;
  const int n = text_to_int32(keyboard.m_text.toStdString());
  if (n < 1 || n > SCENE_COUNT) {
    Notice(tr("Ungültige Szenennummer, nur 1-128"));
    return;
  }
  const int target = n - 1;
  if (target == m_current) {
    Notice(
        tr("Szene kann nicht auf sich selbst kopiert werden!\nBitte wählich Sie eine andere "
           "Szenennummer"));
    return;
  }
  // The newest entries may exist only in the entry table; without this step the copy would carry
  // the state of the last store.
  UpdateSceneTable(true);
  // Replaces the whole target scene, its name included, without asking.
  m_scenes[target] = m_scenes[m_current];
  m_tab_scene_name->setText(target, 0,
                            Latin1Field(m_scenes[target].Name, sizeof(m_scenes[target].Name)));
  // Set before the table is loaded and before the row is selected, so
  // slot_tab_scene_name_currentChanged finds the row already current and does not store the table
  // again.
  m_current = target;
  UpdateSceneTable(false);
  slot_tab_scene_name_currentChanged(target, 0);
  m_tab_scene_name->setCurrentCell(target, 0);
}

void CQFrame_Scene::slot_scene_delete_clicked() {
  if (m_tab_scene_name->currentRow() < 0) {
    Notice(tr("Bitte wählen Sie eine Szene aus"));
    return;
  }
  if (AskYesNo(tr("Szene wirklich löschen?")) != QMessageBox::Yes) return;
  m_scenes[m_current] = _scene();
  // Loads the emptied scene into the entry table. Were the old rows left there, the next store
  // would write them back into the deleted scene.
  UpdateSceneTable(false);
  m_tab_scene_name->setText(m_current, 0, QString());
  slot_tab_scene_name_currentChanged(m_current, 0);
}

// --- entries
// ------------------------------------------------------------------------------------------

void CQFrame_Scene::slot_tab_eib_unit_doubleClicked(int, int, int, const QPoint&) {
  slot_eib_move_right_clicked();
}

// Appends the selected data point as a new last row, with the value the choice table shows and a
// delay of 0. Duplicates are not looked for, so one data point can stand in a scene several times.
void CQFrame_Scene::slot_eib_move_right_clicked() {
  if (m_tab_scene_name->currentRow() < 0) {
    Notice(tr("Bitte wählen Sie eine Szene aus"));
    return;
  }
  const int source = m_tab_eib_unit->currentRow();
  if (source < 0) {
    Notice(tr("Bitte wählen Sie ein Gerät aus"));
    return;
  }
  const QString name = m_tab_eib_unit->text(source, COL_NAME);
  if (name.isEmpty()) return;
  // The old row count is also the index of the new row: with 63 entries the new one goes to row
  // 63, with 64 it is refused.
  const int row = m_tab_scene_eib->numRows();
  if (row >= SCENE_ENTRIES) {
    Notice(tr("Maximale Anzahl der Geräte erreicht"));
    return;
  }
  m_tab_scene_eib->setNumRows(row + 1);
  m_tab_scene_eib->setText(row, COL_NAME, name);
  m_tab_scene_eib->setText(row, COL_VALUE, m_tab_eib_unit->text(source, COL_VALUE));
  m_tab_scene_eib->setText(row, COL_DELAY, QStringLiteral("0"));
  // The type travels with the entry because slot_tab_scene_eib_clicked reads it from this cell to
  // choose between toggling and a range check.
  m_tab_scene_eib->setText(row, COL_EIS, m_tab_eib_unit->text(source, COL_EIS));
  m_tab_scene_eib->setCurrentCell(row, COL_NAME);
  WidenEntryColumns();
}

void CQFrame_Scene::slot_tab_scene_eib_doubleClicked(int, int column, int, const QPoint&) {
  if (column == COL_NAME) slot_eib_move_left_clicked();
}

void CQFrame_Scene::slot_eib_move_left_clicked() {
  const int row = m_tab_scene_eib->currentRow();
  if (row < 0) {
    Notice(tr("Bitte wählen Sie ein Gerät aus"));
    return;
  }
  m_tab_scene_eib->removeRow(row);
  // The same index now names the entry that followed, so repeated presses remove one entry after
  // another.
  m_tab_scene_eib->setCurrentCell(row, COL_NAME);
}

// Matches by name, the first row of that name in the choice table winning. An entry whose name is
// not found keeps its value, and delays are left alone.
void CQFrame_Scene::slot_scene_sync() {
  for (int r = 0; r < m_tab_scene_eib->numRows(); ++r) {
    const QString name = m_tab_scene_eib->text(r, COL_NAME);
    if (name.isEmpty()) continue;
    for (int c = 0; c < m_tab_eib_unit->numRows(); ++c) {
      if (m_tab_eib_unit->text(c, COL_NAME) != name) continue;
      m_tab_scene_eib->setText(r, COL_VALUE, m_tab_eib_unit->text(c, COL_VALUE));
      break;
    }
  }
}

void CQFrame_Scene::SetEntryValues(const char* text) {
  for (int r = 0; r < m_tab_scene_eib->numRows(); ++r) {
    if (!m_tab_scene_eib->text(r, COL_NAME).isEmpty()) {
      m_tab_scene_eib->setText(r, COL_VALUE, QString::fromLatin1(text));
    }
  }
}

// These are the spellings the switch toggle compares and writes, so a click on a switch after this
// turns "1.0" into "0.0".
void CQFrame_Scene::slot_scene_all_on() { SetEntryValues("1.0"); }
void CQFrame_Scene::slot_scene_all_off() { SetEntryValues("0.0"); }

QString EisRangeText(uint8_t eis) {
  const EisRange range = GetEisRange(eis);
  if (range.lo > range.hi) return QStringLiteral("-");  // no number at all
  const int decimals = range.whole ? 0 : 2;
  return QString::fromStdString(format_fixed(range.lo, decimals) + " - " +
                                format_fixed(range.hi, decimals));
}

void CQFrame_Scene::slot_tab_scene_eib_clicked(int row, int column, int, const QPoint&) {
  if (row < 0 || row >= m_tab_scene_eib->numRows()) return;
  if (column != COL_VALUE && column != COL_DELAY) return;
  const QString text = m_tab_scene_eib->text(row, column);
  // The comparison is on the text: only "1.0" turns into "0.0", and any other content becomes
  // "1.0".
  if (column == COL_VALUE && m_tab_scene_eib->text(row, COL_EIS) == QLatin1String(kEisSwitch)) {
    // A switch toggles without the keyboard.
    m_tab_scene_eib->setText(
        row, column, text == QLatin1String("1.0") ? QStringLiteral("0.0") : QStringLiteral("1.0"));
    return;
  }
  CDlg_Keyboard keyboard(this, false, QString());
  keyboard.m_text = text;
  if (keyboard.exec() != 1) return;
  // The cell takes only what the scene stores as typed: a number (a comma
  // read as the decimal point), a delay in whole seconds. Anything else
  // would be stored as 0 without a word.
  const QString typed = keyboard.m_text.trimmed();
  bool ok = false;
  if (column == COL_VALUE) {
    QString number = typed;
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
      Notice(tr("Ungültiger Wert: %1").arg(keyboard.m_text));
      return;
    }
    // Beyond the data point's type it would reach the bus as another value.
    const uint8_t eis = static_cast<uint8_t>(m_tab_scene_eib->text(row, COL_EIS).toUInt());
    if (!EisCarries(eis, value)) {
      Notice(tr("Ungültige Eingabe: %1\nErlaubt ist %2").arg(keyboard.m_text, EisRangeText(eis)));
      return;
    }
    m_tab_scene_eib->setText(row, column, number);
    return;
  }
  // An empty text, a sign as in "-1" or a fraction as in "2.5" fails here. The upper bound then
  // refuses numbers that fit an unsigned int but not a signed one, such as 3000000000.
  const uint delay = typed.toUInt(&ok, 10);
  if (!ok || delay > static_cast<uint>(INT32_MAX)) {
    Notice(tr("Ungültige Eingabe: %1\nErlaubt ist %2")
               .arg(keyboard.m_text, QStringLiteral("0 - %1").arg(INT32_MAX)));
    return;
  }
  // Written back from the number, so "007" shows as "7".
  m_tab_scene_eib->setText(row, column, QString::number(delay));
}

// --- finding
// ----------------------------------------------------------------------------------------

void CQFrame_Scene::slot_find_textChanged(const QString& text) { slot_find(text, 0); }
void CQFrame_Scene::slot_find_returnPressed() { slot_find(m_edit_find->text(), 0); }
void CQFrame_Scene::slot_button_find() { slot_find(m_edit_find->text(), 0); }

// Searches row by row from the remembered position to the end of the table, ignoring case. It does
// not wrap within one call: a miss marks the field red and resets the position, so the next call
// starts at the top.
void CQFrame_Scene::slot_find(const QString& text, int) {
  const QString wanted = text.toLower();
  const int rows = m_tab_eib_unit->numRows();
  for (int r = 0; r < rows; ++r) m_tab_eib_unit->setRowColor(r, Qt::lightGray);
  int column = g_find_column;
  // The remembered column applies to the first row only; each later row starts at column 0.
  for (int row = g_find_row; row < rows; ++row, column = 0) {
    for (; column < FIND_COLUMNS; ++column) {
      if (!m_tab_eib_unit->text(row, column).toLower().contains(wanted)) continue;
      m_tab_eib_unit->setCurrentCell(row, column);
      m_tab_eib_unit->ensureCellVisible(row, column);
      SetFieldColour(m_edit_find, Qt::green);
      m_tab_eib_unit->setCellColor(row, column, Qt::green);
      g_find_row = row;
      g_find_column = column + 1;
      // After a match in the last searched column the search goes on in the next row, or at row 0
      // after the last one: of 10 rows, row 4 leads to row 5 and row 9 to row 0.
      if (g_find_column == FIND_COLUMNS) {
        g_find_column = 0;
        g_find_row = row + 1 == rows ? 0 : row + 1;
      }
      return;
    }
  }
  g_find_row = 0;
  g_find_column = 0;
  m_tab_eib_unit->setCurrentCell(0, 0);
  m_tab_eib_unit->ensureCellVisible(0, 0);
  SetFieldColour(m_edit_find, Qt::red);
}
