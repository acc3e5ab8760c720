// CQFrame_Logic_Script: the page on which the installer writes the daemon's
// Lua script quarzel_lua.lua. It edits the panel's copy of the file in the
// configuration directory (Latin-1), saves it, sends it to the daemon
// (message 60) and announces it (14); beside the editor it lists the lines
// the running script prints and the variables it watches (message 20).
// The system menu builds it on first use and passes it every daemon
// message, shown or hidden. GUI thread only.
#pragma once

#include <string>

#include <QFont>
#include <QString>

#include "eib_telegram.h"
#include "shell/base/editor_file.h"
#include "shell/base/fkey_frame.h"
#include "settings_files.h"
#include "shell/base/link_port.h"
#include "shell/base/unsaved_edits.h"

class CDlg_Select_Eib_Unit;
class CQFrame_Logic_Script_Highlight;
class CQTable;
class QTextEdit;

// Name of the script file in the configuration directory.
constexpr const char* LUA_SCRIPT_FILE_NAME = SettingsFileName(SETTINGS_FILE_LUA);

// Whether a script's text loads in the Lua the daemon runs it with: false
// with Lua's message ("quarzel_lua.lua:<line>: <what>") and its line
// (counted from 1; 0 when the message names none).
struct ScriptSyntax {
  bool ok = true;
  int line = 0;
  std::string message;
};
ScriptSyntax CheckScriptSyntax(const std::string& text);
// The output table keeps at most this many rows and sheds this many
// oldest ones at once.
constexpr int SCRIPT_OUTPUT_MAX_ROWS = 500;
constexpr int SCRIPT_OUTPUT_SHED_ROWS = 10;
// The watch table takes no new name once it has this many rows.
constexpr int SCRIPT_WATCH_MAX_ROWS = 500;

// Function keys of the page.
enum LogicScriptKey {
  SCRIPT_KEY_UNITS = 0,
  SCRIPT_KEY_RESET = 2,
  SCRIPT_KEY_COMMANDS = 3,
  SCRIPT_KEY_SAVE = 4,
  SCRIPT_KEY_BACK = 5,
};

// The starter script: what the page shows without a script file and what
// "Reset" puts into the editor (51 lines, each ended by "\n").
QString lua_script_template();
// The call template the command menu inserts for item id; empty for an id
// without an item.
QString lua_command_text(int id);

class CQFrame_Logic_Script : public CQFrame_FKey {
  Q_OBJECT
 public:
  explicit CQFrame_Logic_Script(QWidget* parent);
  ~CQFrame_Logic_Script() override;

  void show_page();
  void hide_page();
  void OnFKey(int index) override;

  // Writes the editor's text, records the file's new time, sends it and
  // announces it; a file that already holds the text is left alone but
  // sent and announced all the same. False (after the notice) when the
  // file cannot be written.
  bool save_script();
  void load_script();
  // The script was edited since it was loaded or saved.
  bool has_unsaved_changes() const;
  void set_editor_font(const QFont& font);
  void OnLinkMsg(int id, uint32_t size, const char* data);
  void receive_telegram(const _eib_telegram* telegram);
  // Inserts the template of command menu item id at the cursor.
  void insert_command(int id);
  // Searches text forward from the cursor (case ignored, no wrap).
  bool find_text(const QString& text);
  // The script file's path.
  static QString script_path();

  QTextEdit* m_edit;
  CQTable* m_table_output;
  CQTable* m_table_watch;
  CQFrame_Logic_Script_Highlight* m_highlight;
  CDlg_Select_Eib_Unit* m_dlg_select_eib_unit = nullptr;
  QString m_find_text;
  int m_first_show = 1;
  QFont m_font;

 protected:
  // Reloads the script when its file changed on disk; an unsaved edit on
  // the shown page is kept unless the installer drops it.
  void timerEvent(QTimerEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  // True when the script holds an unsaved edit that the installer keeps
  // rather than take the file that came (TakeArrivingFile).
  bool keeps_edit();
  void add_output_line(const QString& text);
  void add_watch_line(const QString& text);
  void insert_unit_name();
  void run_command_menu();

  CLinkSubscription m_link;
  // The script as the page showed it last: a save over another panel's
  // save of it since then is put to the installer.
  CEditorFile m_file{LUA_SCRIPT_FILE_NAME};
  // The page's part in the rule of leaving an editor: No reads the file.
  CUnsavedEdits m_edits{this,
                        {[this] { return has_unsaved_changes(); }, [this] { return save_script(); },
                         [this] { load_script(); }}};
};
