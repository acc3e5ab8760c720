// What the page controls need from the main window and from the page
// editor beyond CMainWindow_Services (shell/base/main_services.h), as small
// interfaces: the main window and the page editor implement them and
// register themselves when they are built; tests register fakes. Also the
// process-wide flags of the visualisation and the editor's undo list.
//
// GUI thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <deque>

class CQFrame_Eib_Control;

// --- main window -----------------------------------------------------------

class CVisu_Main_Services {
 public:
  virtual ~CVisu_Main_Services() = default;
  // Hides the screensaver, restarts the inactivity countdown from
  // ScreensaverSeconds and nudges the mouse pointer (ResetScreensaver).
  virtual void reset_screensaver() = 0;
  // True when the page widget of user page `page` is the visible one.
  virtual bool page_visible(int page) = 0;
};

// The registered main window; null before one is registered.
CVisu_Main_Services* VisuMainServices();
// Registers the main window (nullptr unregisters it). Not owned.
void SetVisuMainServices(CVisu_Main_Services* services);

// --- page editor -------------------------------------------------------------

// One geometry of a control, recorded before and after every edit. The
// pointer is guarded: an entry of a deleted control reads as null and is
// never applied.
struct _control_undo_entry {
  QPointer<CQFrame_Eib_Control> control;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The editor's undo list, oldest entry first, at most MAX_ENTRIES long.
class CControl_Undo_List {
 public:
  static constexpr int MAX_ENTRIES = 1000;

  // Appends the entry and drops the oldest ones beyond MAX_ENTRIES. An
  // entry equal to the newest one (same control, same geometry) is not
  // added again. Entries of deleted controls are dropped first.
  void append(const _control_undo_entry& entry);
  // Removes the newest entry of a living control into entry; false when
  // there is none (entries of deleted controls are dropped).
  bool take_last(_control_undo_entry& entry);
  int count() const { return static_cast<int>(m_entries.size()); }
  const std::deque<_control_undo_entry>& entries() const { return m_entries; }
  void clear() { m_entries.clear(); }

  // While set, controls record no entries (intermediate drag steps).
  bool suspended = false;

 private:
  void drop_deleted();
  std::deque<_control_undo_entry> m_entries;
};

// The page editor as the controls use it. Exists only in edit mode.
class CPage_Editor_Services {
 public:
  virtual ~CPage_Editor_Services() = default;
  virtual CControl_Undo_List& undo_list() = 0;
  // Sets the undo button's tooltip and enabled state.
  virtual void set_undo_button(const QString& tooltip, bool enabled) = 0;
  // Switches to the control-settings tab (index 1) and makes the tree
  // entry "Optionen" current and selected.
  virtual void show_options_entry() = 0;
  // Refills the editor's fields from the current control's record
  // (CDlg_Config_Control::update_widgets).
  virtual void update_widgets() = 0;
};

// The registered page editor (g_dlg_config_control); null in run mode.
CPage_Editor_Services* PageEditor();
// Registers the page editor (nullptr unregisters it). Not owned.
void SetPageEditor(CPage_Editor_Services* editor);
// Refills the registered page editor's fields from its control's record;
// does nothing in run mode.
void RefreshPageEditor();

// --- process-wide flags -----------------------------------------------------

// Set while the installer has locked the elements of the pages: controls
// are neither moved nor resized. Toggled by the page editor.
extern bool g_controls_locked;

// True while the password keyboard of any control is open; a left-button
// release then clicks nothing.
extern bool g_password_entry_open;
