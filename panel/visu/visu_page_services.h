// What the page widgets (CQFrame_Eib_Control_Container) need from the main
// window and from the page editor beyond visu_services.h, as small
// interfaces that those windows implement and register; tests register
// fakes. Also the process-wide list of page widgets and the page-number
// range of the user pages.
//
// GUI thread only.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <vector>

#include "eib_control.h"
#include "shell/base/main_services.h"
#include "visu_services.h"

class CQFrame_Eib_Control;
class CQFrame_Eib_Control_Container;

// --- page numbers -------------------------------------------------------------

// Page numbers from here on are the special screens (245 screen cleaning ..
// 255 quit); user pages always stay below.
constexpr int FIRST_SPECIAL_PAGE = PAGE_CLEAN_SCREEN;

// Number of user pages: MaxDlg, but never reaching into the special screens
// (MaxDlg may be set up to 256).
int VisuUserPageCount();

// --- the page widgets ---------------------------------------------------------

// Every living page widget, in creation order (each registers itself in its
// constructor and leaves in its destructor).
const std::vector<CQFrame_Eib_Control_Container*>& PageWidgets();
// The page widget of user page `page`; null when there is none.
CQFrame_Eib_Control_Container* FindPageWidget(int page);
// Called by the page widgets themselves (add true in the constructor,
// false in the destructor).
void RegisterPageWidget(CQFrame_Eib_Control_Container* page, bool add);

// --- main window -----------------------------------------------------------

class CPage_Main_Services {
 public:
  virtual ~CPage_Main_Services() = default;
  // CDlg_Quarzel_Main::SendUnitValues: feeds the stored value of every data
  // point to page `page` (every page when negative) as RESPONSE telegrams,
  // through the page's on_eib_telegram. Does nothing unless the main window
  // is ready and not in edit mode.
  virtual void send_unit_values(int page) = 0;
  // Height of the top bar above the pages.
  virtual int top_bar_height() = 0;
  // CQFrame_Menue_Top::set_style: background and text colour of the top bar.
  virtual void set_top_bar_style(const QColor& bg, const QColor& font) = 0;
  // The shown page's caption in the top bar (line breaks already blanks).
  virtual void set_top_bar_caption(const QString& caption) = 0;
  // A page has work for its tick again (a control woke, a password grace
  // began, the controls changed): the page tick runs again when it had
  // stopped for lack of work.
  virtual void wake_page_tick() {}
};

// The registered main window; null before one is registered.
CPage_Main_Services* PageMainServices();
// Registers the main window (nullptr unregisters it). Not owned.
void SetPageMainServices(CPage_Main_Services* services);

// --- page editor ---------------------------------------------------------------

// The eight signals of the page editor that every page widget connects to.
// The editor owns one of these and emits through it (or forwards its own
// signals of the same names to it).
class CPage_Editor_Signals : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  void signal_button_remove_widget();
  void signal_button_tab_order();
  void signal_dialog_caption_textChanged(const QString& text);
  void signal_button_group();
  void signal_button_show_all();
  void signal_add_control(int typ);
  void signal_button_paste();
  void signal_clear_selection();
};

// The page editor (CDlg_Config_Control) as the page widgets use it. The
// editor implements this (which extends CPage_Editor_Services) and
// registers itself with SetPageEditor (visu_services.h).
class CPage_Editor_Page_Services : public CPage_Editor_Services {
 public:
  // Signal hub the page widgets connect to at construction.
  virtual CPage_Editor_Signals* page_signals() = 0;

  // --- current control and multi-selection ---
  // Makes control (or none) the current one; clears the multi-selection.
  virtual void set_control(CQFrame_Eib_Control* control) = 0;
  virtual CQFrame_Eib_Control* current_control() = 0;
  virtual void add_selected_control(CQFrame_Eib_Control* control) = 0;
  virtual void remove_selected_control(CQFrame_Eib_Control* control) = 0;
  // The ordered multi-selection: count and index 0 .. count-1.
  virtual int selected_count() = 0;
  virtual CQFrame_Eib_Control* selected_control(int index) = 0;

  // --- commands ---
  // CDlg_Config_Control::slot_button_copy.
  virtual void button_copy() = 0;
  // CDlg_Config_Control::slot_button_remove_widget (emits the remove and
  // clear-selection signals, then clears the current control).
  virtual void button_remove_widget() = 0;
  // Shows and raises the editor (show_editor).
  virtual void show_editor() = 0;

  // --- state the page widget reads and writes ---
  virtual void set_current_page(int page) = 0;
  virtual QString caption_text() = 0;
  virtual void set_caption_text(const QString& text) = 0;
  virtual void set_window_title(const QString& title) = 0;
  // The four background check boxes.
  virtual void set_background_checks(bool center, bool keep_aspect, bool quick_start,
                                     bool scale) = 0;
  // The checkable tab-order button "Reihenfolge".
  virtual bool tab_order_pressed() = 0;
  // The check box "EIB Verknüpfungen beim Kopieren\nvon Controls nicht löschen".
  virtual bool keep_data_points() = 0;
  virtual void set_group_button_style(const QString& style_sheet) = 0;
  // The clipboard: one record (UseIt non-zero once something was copied)
  // and the list of records copied together.
  virtual _eib_control& clipboard_record() = 0;
  virtual std::vector<_eib_control>& clipboard_list() = 0;
};

// The registered page editor when it offers the page services; null in run
// mode (and whenever EditMode is off).
CPage_Editor_Page_Services* PageEditorPages();

// --- control classes ------------------------------------------------------------

// Implemented by the page navigator control (type 19): rebuilds its items
// from the page widgets' captions and previews.
class CControl_Page_Menu {
 public:
  virtual ~CControl_Page_Menu() = default;
  virtual void create_items() = 0;
};
