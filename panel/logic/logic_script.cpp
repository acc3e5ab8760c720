/*
 * Runs the page for editing the Lua script: load_script brings the file into the editor, and
 * save_script checks the text, writes it, sends it and announces it. The timer and arriving file
 * messages also reload the script, but ask keeps_edit first so that an unsaved edit is not
 * overwritten unasked. The document's modified flag is the state these paths share: loading and a
 * completed save clear it, Reset sets it by hand. Print messages from the daemon fill the two
 * tables beside the editor.
 */
#include "logic_script.h"

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QSplitter>
#include <QTextEdit>
#include <QTextStream>
#include <cstring>

#include "controls/control_common.h"
#include "datapoints/dlg_select_eib_unit.h"
#include "ini_file.h"
#include "link_path.h"
#include "logic_script_highlight.h"
#include "shell/base/link_port.h"
#include "msg_header.h"
#include "msg_ids.h"
#include "shell/base/link_text.h"
#include "shell/base/keyboard.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "shell/base/qtable.h"
#include "shell/base/shell_globals.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

// Compiles the text in a fresh Lua state without running it, so the script's own code has no
// effect here. When no state can be created the result stays ok: the check then reports no error
// rather than a false one.
ScriptSyntax CheckScriptSyntax(const std::string& text) {
  ScriptSyntax result;
  lua_State* L = luaL_newstate();
  if (L == nullptr) return result;
  // The leading "=" makes Lua use the name as it stands in its messages; without it the name would
  // appear as [string "..."] and the search for the colon below would rest on another format.
  const std::string chunk = std::string("=") + LUA_SCRIPT_FILE_NAME;
  if (luaL_loadbuffer(L, text.data(), text.size(), chunk.c_str()) != 0) {
    result.ok = false;
    // The message belongs to the Lua state, so it is copied into result before lua_close frees it.
    const char* message = lua_tostring(L, -1);
    result.message = message ? message : "";
    // "<file>:<line>: <what>"
    const size_t colon = result.message.find(':');
    // For "quarzel_lua.lua:12: unexpected symbol" the first colon is at index 15; atoi reads 12
    // from there and stops at the second colon. Without a number it gives 0.
    if (colon != std::string::npos) result.line = std::atoi(result.message.c_str() + colon + 1);
  }
  lua_close(L);
  return result;
}

namespace {

constexpr int kEditorPointSize = 12;
constexpr int kTimerMs = 1000;
constexpr int kTabBlanks = 4;

// Starts with two dashes, so Lua reads the whole rule as a comment.
const QString kRule = QString(91, QLatin1Char('-'));

// The command menu: item text, id, inserted text.
struct Command {
  const char* text;
  int id;
  const char* insert;
};
// Ids are looked up by value, not by position: they are neither in order nor without gaps (14
// stands third, 6 and 7 are unused). A new item needs an id of its own, as lua_command_text takes
// the first match.
const Command kCommands[] = {
    {"qzl_get_var", 0, "qzl_get_var(\"Name\")"},
    {"qzl_write_var", 1, "qzl_write_var(\"Name\",value,force)"},
    {"qzl_write_var_ex", 14, "qzl_write_var_ex(addr_hg,addr_mg,addr_ug,eis_typ,value)"},
    {"qzl_break", 2, "qzl_break();"},
    {"qzl_print", 3, "qzl_print(\"Text: \",value)"},
    {"qzl_watch", 4, "qzl_watch(\"Text: \",variable)"},
    {"qzl_get_clock", 5, "qzl_get_clock(0,0)"},
    {"qzl_get_wdir", 8, "qzl_get_wdir()"},
    {"qzl_bit_and", 9, "qzl_bit_and(var1,var2)"},
    {"qzl_bit_or", 10, "qzl_bit_or(var1,var2)"},
    {"qzl_bit_xor", 11, "qzl_bit_xor(var1,var2)"},
    {"qzl_bit_set", 12, "qzl_bit_set(var,bitnumber,value)"},
    {"qzl_bit_get", 13, "qzl_bit_get(var,bitnumber)"},
};

}  // namespace

// save_script compares the editor's text with this result to recognise an untouched template, so
// two calls must give the same text. Keep the lines within Latin-1, or saving the template is
// refused.
QString lua_script_template() {
  const QStringList lines = {
      "-- Deutsches Handbuch unter: https://www.lua.org/manual/5.1/",
      kRule,
      "-- Global, globale Initialisierungen wird nur einmal aufgerufen",
      "",
      "",
      kRule,
      "-- Beispiel Aufruf externes Script:",
      "-- f = assert(loadfile( qzl_get_wdir() .. \"quarzel_lua_f1.lua\"));",
      "-- f();",
      "-- Nach dieser Deklaration koennen Funktionen aus dem Script aufgerufen werden",
      kRule,
      "-- Globale Variablen",
      "g_var_1 = 0;",
      "g_var_2 = 0;",
      "",
      kRule,
      "-- Telegramm vom Bus",
      "-- Funktion wird aufgerufen bei Empfang von Bustelegrammen",
      "function OnNetvar (name,value,adr_scr,adr_dst,cmd)",
      "   --qzl_print(\"EIBVar: \", name, \"Wert \", value );",
      "",
      "",
      "",
      "end",
      kRule,
      "-- Zyklischer Timeraufruf",
      "-- value_ms: Zeit in Millisekunden",
      "-- Funktion wird in diesen Zeitabstaenden aufgerufen",
      "function OnTimer (value_ms)",
      "",
      "    -- 100 Millisekunden",
      "    if value_ms == 100 then",
      "",
      "    end",
      "",
      "    -- 1 Sekunde",
      "    if value_ms == 1000 then",
      "",
      "    end",
      "",
      "    -- 10 Sekunden",
      "    if value_ms == 10000 then",
      "",
      "    end",
      "    -- 1 Minute",
      "    if value_ms == 60000 then",
      "",
      "    end",
      "end",
      "",
      "",
  };
  QString text;
  for (const QString& line : lines) text += line + "\n";
  return text;
}

QString lua_command_text(int id) {
  for (const Command& c : kCommands) {
    if (c.id == id) return QString::fromLatin1(c.insert);
  }
  return QString();
}

CQFrame_Logic_Script::CQFrame_Logic_Script(QWidget* parent) : CQFrame_FKey(parent, false) {
  auto* grid = new QGridLayout(m_content);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  auto* splitter = new QSplitter(Qt::Horizontal, m_content);
  grid->addWidget(splitter, 0, 0, 10, 10);
  m_edit = new QTextEdit(splitter);
  m_edit->setStyleSheet("font: Courier 10");
  m_edit->setFont(QFont("Courier", kEditorPointSize));
  m_edit->setLineWrapMode(QTextEdit::NoWrap);
  auto* tables = new QSplitter(Qt::Vertical, splitter);
  m_table_output = new CQTable(0, 1, tables);
  const int screen =
      g_config.m_system_config.ScreenWidth > 0 ? g_config.m_system_config.ScreenWidth : 1024;
  m_table_output->setColumnWidth(0, screen);
  m_table_output->setColumnLabel(0, QString());
  m_table_watch = new CQTable(0, 2, tables);
  m_table_watch->setColumnLabel(0, tr("Name"));
  m_table_watch->setColumnLabel(1, tr("Wert"));
  for (CQTable* table : {m_table_output, m_table_watch}) {
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setReadOnly(true);
  }
  m_highlight = new CQFrame_Logic_Script_Highlight(m_edit->document());
  splitter->setStretchFactor(0, 20);
  splitter->setStretchFactor(1, 8);
  // Drives timerEvent, which polls the script file for changes.
  startTimer(Prompt()->timer_ms(kTimerMs));
  m_link = LinkSubscribe({MSG_FILE, MSG_SCRIPT_PRINT}, this);
  // The writer gets its directories as arguments instead of using script_path(), so the editor's
  // text can be written under another base. Capturing this is sound because m_file is a member and
  // ends with the page.
  m_file.set_writer([this](const std::string& base_dir, const std::string& config_dir) {
    return WriteFileWhole(base_dir + config_dir + LUA_SCRIPT_FILE_NAME,
                          m_edit->toPlainText().toLatin1().toStdString());
  });
}

CQFrame_Logic_Script::~CQFrame_Logic_Script() { m_find_text.clear(); }

// Nothing is put between the parts, so BaseDir and PathConfig must bring their own separators.
QString CQFrame_Logic_Script::script_path() {
  return QString::fromLocal8Bit(g_config.BaseDir) + QString::fromLocal8Bit(g_config.PathConfig) +
         LUA_SCRIPT_FILE_NAME;
}

// --- showing -----------------------------------------------------------------------

void CQFrame_Logic_Script::show_page() {
  CQFrame_FKey::show_page();
  // The font must be set before load_script, which applies m_font again after reading a file.
  if (m_first_show == 1) {
    m_font = QFont("Courier", kEditorPointSize);
    set_editor_font(m_font);
    m_first_show = 0;
  }
  load_script();
  // Paired with the disable message in hide_page, so that debugging is requested while the page is
  // shown.
  LinkSend(MSG_LOGIC_DEBUG_ENABLE);
  raise();
  // The positions are the LogicScriptKey values; entry 1 is empty because OnFKey has no action for
  // that key.
  const char* const keys[] = {QT_TR_NOOP("KNX Adressen"), "",
                              QT_TR_NOOP("Reset"),        QT_TR_NOOP("Befehle"),
                              QT_TR_NOOP("Speichern"),    QT_TR_NOOP("Zurück")};
  for (int i = 0; i < 6; ++i) m_fkey[i]->setText(keys[i][0] ? tr(keys[i]) : QString());
}

void CQFrame_Logic_Script::hide_page() {
  CQFrame_FKey::hide_page();
  LinkSend(MSG_LOGIC_DEBUG_DISABLE);
}

void CQFrame_Logic_Script::set_editor_font(const QFont& font) {
  m_edit->setFont(font);
  m_table_output->setFont(font);
  m_table_watch->setFont(font);
  // The tab width is in pixels and depends on the font, so it has to be worked out anew with each
  // font set here.
  m_edit->setTabStopDistance(kTabBlanks * QFontMetricsF(font).horizontalAdvance(' '));
}

// --- keys ------------------------------------------------------------------------------

void CQFrame_Logic_Script::OnFKey(int index) {
  switch (index) {
    case SCRIPT_KEY_UNITS:
      insert_unit_name();
      return;
    case SCRIPT_KEY_RESET:
      if (AskYesNo(tr("Script wirklich löschen und die Vorlage einfügen?")) != QMessageBox::No) {
        m_edit->setPlainText(lua_script_template());
        // setPlainText clears the modified flag. Without setting it again the inserted template
        // would not count as an edit, and with no script file present save_script would return
        // without writing it.
        m_edit->document()->setModified(true);
      }
      return;
    case SCRIPT_KEY_COMMANDS:
      run_command_menu();
      return;
    case SCRIPT_KEY_SAVE:
      save_script();
      return;
    case SCRIPT_KEY_BACK:
      // A save that fails keeps the page and its edit open.
      if (!LeaveEditor(m_edits)) return;
      hide_page();
      return;
    default:
      return;
  }
}

void CQFrame_Logic_Script::insert_unit_name() {
  // Built on first use and kept for later calls; the page is its parent and deletes it.
  if (!m_dlg_select_eib_unit) m_dlg_select_eib_unit = new CDlg_Select_Eib_Unit(this);
  if (m_dlg_select_eib_unit->exec_dialog() == 0) return;
  const QString name = m_dlg_select_eib_unit->m_eib_unit_name;
  // The name also goes to the clipboard, so it can be pasted again elsewhere in the script.
  if (QClipboard* clipboard = QApplication::clipboard()) {
    clipboard->clear();
    clipboard->setText(name);
  }
  m_edit->insertPlainText(name);
}

void CQFrame_Logic_Script::run_command_menu() {
  QMenu menu(this);
  // The id travels in the action's data, so the choice does not depend on the item's text or
  // place. exec returns null when the menu is closed without a choice.
  for (const Command& c : kCommands) menu.addAction(QString::fromLatin1(c.text))->setData(c.id);
  if (QAction* chosen = menu.exec(QCursor::pos())) insert_command(chosen->data().toInt());
}

void CQFrame_Logic_Script::insert_command(int id) {
  const QString text = lua_command_text(id);
  if (!text.isEmpty()) m_edit->insertPlainText(text);
}

bool CQFrame_Logic_Script::find_text(const QString& text) {
  // F3 before a first search arrives here with an empty m_find_text.
  if (text.isEmpty()) return false;
  return m_edit->find(text);
}

// Swallows presses that reach the page, so neither the base class nor the parent acts on them; the
// shortcuts work in keyReleaseEvent.
void CQFrame_Logic_Script::keyPressEvent(QKeyEvent*) {}

void CQFrame_Logic_Script::keyReleaseEvent(QKeyEvent* event) {
  // An exact comparison: Ctrl+Shift+F does not match, and Ctrl must still be down when the letter
  // is released.
  const bool ctrl = event->modifiers() == Qt::ControlModifier;
  if (ctrl && event->key() == Qt::Key_F) {
    CDlg_Keyboard keyboard(this, true, QString());
    // A cancelled keyboard leaves the previous search text in place for F3.
    if (keyboard.exec() == 1) {
      m_find_text = keyboard.m_text;
      find_text(m_find_text);
    }
  } else if (ctrl && event->key() == Qt::Key_S) {
    save_script();
  } else if (event->key() == Qt::Key_F3) {
    find_text(m_find_text);
  }
}

// --- file ----------------------------------------------------------------------------------

bool CQFrame_Logic_Script::has_unsaved_changes() const { return m_edit->document()->isModified(); }

// The false returns come before the modified flag is cleared, so a refused or failed save still
// counts as an unsaved edit. A syntax error alone does not stop the save.
bool CQFrame_Logic_Script::save_script() {
  const QString plain = m_edit->toPlainText();
  // The file is Latin-1: a character beyond it would be saved as "?".
  for (int i = 0; i < plain.size(); ++i) {
    // "ä" (0xE4) passes, "€" (0x20AC) stops the save. The first such character ends the loop, with
    // the cursor placed on it.
    if (plain.at(i).unicode() <= 0xFF) continue;
    const int line_start = plain.lastIndexOf('\n', i - 1) + 1;
    // A character above 0xFFFF takes two UTF-16 units; both are needed to show it whole in the
    // notice.
    const int length = plain.at(i).isHighSurrogate() && i + 1 < plain.size() ? 2 : 1;
    QTextCursor cursor = m_edit->textCursor();
    cursor.setPosition(i);
    m_edit->setTextCursor(cursor);
    ShowInfoBox(tr("Zeile %1, Spalte %2: das Zeichen \"%3\" lässt sich im Script nicht "
                   "speichern; nichts gespeichert")
                    .arg(plain.left(i).count('\n') + 1)
                    .arg(i - line_start + 1)
                    .arg(plain.mid(i, length)),
                60);
    return false;
  }
  const std::string text = plain.toLatin1().toStdString();
  // A script the daemon cannot load stops it: the editor says where, and
  // the script is still saved (the work is not lost).
  const ScriptSyntax syntax = CheckScriptSyntax(text);
  if (!syntax.ok) {
    QTextCursor cursor(m_edit->document()->findBlockByNumber(std::max(0, syntax.line - 1)));
    m_edit->setTextCursor(cursor);
    ShowInfoBox(tr("Das Script hat einen Fehler und läuft so nicht:\n%1")
                    .arg(QString::fromLatin1(syntax.message.c_str())),
                60);
  }
  const std::string path = QFile::encodeName(script_path()).toStdString();
  // No script here and the template untouched: there is nothing of the
  // installer's to save, and the daemon's script (this panel may not have
  // got it yet) is not replaced by the template.
  if (!QFile::exists(script_path()) && !has_unsaved_changes() && plain == lua_script_template())
    return true;
  // Notes the file as another panel may have saved it since the page read it.
  CEditorSave save(m_file);
  // A file that already holds the script is left as it is.
  if (!FileHoldsText(path, text)) {
    // Written whole or not at all: a full disk leaves the old script.
    if (!WriteFileWhole(path, text)) {
      ShowInfoBox("Error opening file:\n" + script_path(), 60);
      return false;
    }
    // Called for its side effect: it records the time of the page's own write, so the next timer
    // tick does not take it for a foreign change and reload.
    g_config.FileChanged(LUA_SCRIPT_FILE_NAME, true);
  }
  // Sent and announced also when unchanged: the daemon may not have it
  // (saved while the link was down).
  LinkSendFile(LUA_SCRIPT_FILE_NAME);
  if (save.outcome() == CEditorSave::Outcome::Kept) {
    // Both copies kept: the file is the other panel's again, the edit
    // stays on the page unsaved.
    g_config.FileChanged(LUA_SCRIPT_FILE_NAME, true);
    return false;
  }
  // Reached only when the page's text stands as the saved script; the Kept case above has returned
  // without announcing it.
  LinkSend(MSG_SCRIPT_SAVED);
  m_edit->document()->setModified(false);
  LinkSend(MSG_LOGIC_DEBUG_ENABLE);
  // The old rows came from the previous script. The tables are emptied before the syntax message
  // is added, or it would be wiped at once.
  m_table_output->setNumRows(0);
  m_table_watch->setNumRows(0);
  if (!syntax.ok) add_output_line(QString::fromLatin1(syntax.message.c_str()));
  return true;
}

void CQFrame_Logic_Script::load_script() {
  QFile file(script_path());
  if (!file.open(QIODevice::ReadOnly)) {
    m_edit->setPlainText(lua_script_template());
    // The template counts as unedited, which save_script relies on to tell that there is nothing
    // to save.
    m_edit->document()->setModified(false);
    // The daemon may hold a script this panel never got (another panel
    // saved it): take() asks for it, it is shown once it comes, or put to
    // the installer over an edit of the template (TakeArrivingFile), and a
    // save of the template over it asks (CEditorSave).
    m_file.take();
    return;
  }
  QTextStream in(&file);
  // Must match the toLatin1 of save_script, and has to be set before the first line is read.
  in.setCodec("ISO-8859-1");
  // readLine drops the line end and "\n" is added back, so "a\r\nb" becomes "a\nb\n". Such a file
  // differs from the editor's text, and the next save rewrites it even without an edit.
  QString text;
  while (!in.atEnd()) text += in.readLine() + "\n";
  file.close();
  m_edit->setAcceptRichText(false);
  m_edit->setAutoFormatting(QTextEdit::AutoNone);
  m_edit->setPlainText(text);
  m_edit->document()->setModified(false);
  // Taken after the text is in the editor, as m_file has to stand for the script the page is
  // showing.
  m_file.take();
  set_editor_font(m_font);
}

bool CQFrame_Logic_Script::keeps_edit() { return !TakeArrivingFile(m_edits, LUA_SCRIPT_FILE_NAME); }

void CQFrame_Logic_Script::timerEvent(QTimerEvent*) {
  // The order matters: keeps_edit may ask the installer, so it runs only after a change was found.
  // FileChanged records the new time in the same call, so one change does not raise the question
  // on each tick.
  if (!g_config.FileChanged(LUA_SCRIPT_FILE_NAME, true) || keeps_edit()) return;
  load_script();
  m_table_output->setNumRows(0);
  m_table_watch->setNumRows(0);
}

// --- daemon messages ---------------------------------------------------------------------

void CQFrame_Logic_Script::OnLinkMsg(int id, uint32_t size, const char* data) {
  if (!data) return;
  if (id == MSG_FILE) {
    // A message shorter than the file header is dropped before its name field is read.
    if (size < FILE_HEADER_SIZE) return;
    const char* name = data + FILE_FIELD_SIZE;
    // The name field may fill its whole width without a closing zero, so the length is taken with
    // strnlen and the comparison is bounded too. Both tests together demand the exact name, not
    // just a common beginning.
    if (strnlen(name, FILE_FIELD_SIZE) == std::strlen(LUA_SCRIPT_FILE_NAME) &&
        std::strncmp(name, LUA_SCRIPT_FILE_NAME, FILE_FIELD_SIZE) == 0) {
      if (keeps_edit()) {
        // Kept: the timer does not ask again for the same file.
        g_config.FileChanged(LUA_SCRIPT_FILE_NAME, true);
        return;
      }
      // The message serves only as a signal here: load_script reads the file on disk, not the
      // bytes in data.
      load_script();
    }
    return;
  }
  if (id != MSG_SCRIPT_PRINT || size == 0) return;
  const QString text = LinkText(data, size, LINK_LINE_MAX);
  if (!text.contains("WATCH")) add_output_line(text);
  // Gets ordinary lines too; add_watch_line drops those whose first field is not WATCH.
  add_watch_line(text);
}

void CQFrame_Logic_Script::add_output_line(const QString& text) {
  const int row = m_table_output->numRows();
  m_table_output->setNumRows(row + 1);
  QString shown = text;
  // Each tab becomes four blanks wherever it stands, without aligning to tab stops.
  shown.replace('\t', QString(kTabBlanks, ' '));
  m_table_output->setCellTextAlign(row, 0, shown, Qt::AlignLeft);
  m_table_output->ensureCellVisible(row, 0);
  if (m_table_output->numRows() <= SCRIPT_OUTPUT_MAX_ROWS) return;
  // Removing row 0 repeatedly sheds the oldest lines, as the rest move up. The 501st row triggers
  // it and leaves 491, so ten more lines fit before the next shedding.
  for (int n = 0; n < SCRIPT_OUTPUT_SHED_ROWS; ++n) m_table_output->removeRow(0);
}

// "WATCH\ttemp\t21.5" sets the row temp to 21.5. Empty fields are skipped, so a line without a
// value has two fields and is ignored, leaving the old value on display.
void CQFrame_Logic_Script::add_watch_line(const QString& text) {
  const QStringList fields = text.split('\t', Qt::SkipEmptyParts);
  if (fields.size() < 3 || fields[0] != "WATCH") return;
  const QString& name = fields[1];
  const QString& value = fields[2];
  // The search comes before the row limit, so names already listed are still updated when the
  // table is full.
  for (int row = 0; row < m_table_watch->numRows(); ++row) {
    if (m_table_watch->text(row, 0) != name) continue;
    m_table_watch->setCellTextAlign(row, 1, value, Qt::AlignRight);
    m_table_watch->ensureCellVisible(row, 1);
    return;
  }
  const int row = m_table_watch->numRows();
  if (row >= SCRIPT_WATCH_MAX_ROWS) return;
  m_table_watch->setNumRows(row + 1);
  m_table_watch->setCellTextAlign(row, 0, name, Qt::AlignLeft);
  m_table_watch->setCellTextAlign(row, 1, value, Qt::AlignRight);
  m_table_watch->ensureCellVisible(row, 1);
}

// Telegrams do not touch the page; its tables are fed by script print messages instead.
void CQFrame_Logic_Script::receive_telegram(const _eib_telegram*) {}
