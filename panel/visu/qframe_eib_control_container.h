// CQFrame_Eib_Control_Container: one visualisation page. It keeps the page
// settings of section [Global] of its page file quarzel_dlg_<n>.ini,
// creates one control per [Control_<i>] section through the control factory
// (control_factory.h), hands each telegram to the controls bound to its
// group address (an index of the controls by address), every 100 ms tick
// to all controls, keeps the scrollable canvas
// the controls lie on, paints the page background (colour and picture) and holds the page preview.
//
// In edit mode (EditMode on and a page editor registered, visu_page_services.h)
// the page also carries the editing of its controls: selection, groups, tab
// order, delete, paste, undo and the keyboard shortcuts
// (page_edit.cpp), new controls with their defaults (new_control_defaults.h)
// and saving the page file and preview (page_save.cpp).
//
// The main window creates one page per user page 0 .. VisuUserPageCount()-1
// (visu_page_services.h), hides it with hide_page, runs load_page(n, false) for
// every page and then update_menu_controls for every page; it shows a page
// with show(), resizes it with set_page_geometry and calls the fan-outs
// on_eib_telegram, on_timer and set_controls_enabled. Controls that take
// other messages of the daemon subscribe to them (shell/base/link_port.h).
//
// GUI thread only.
#pragma once

#include <QByteArray>
#include <QFrame>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "eib_control.h"
#include "eib_telegram.h"

class CIniFile;
class CPage_Editor_Page_Services;
class CQFrame_Eib_Control;
class CQFrame_Eib_Control_Container;
class QScrollArea;
class QTextStream;

// The page canvas: parent of every control of the page; paints the page's
// background colour and picture over its whole size.
class CQFrame_Eib_Control_Container_Bg : public QFrame {
  Q_OBJECT
 public:
  CQFrame_Eib_Control_Container_Bg(CQFrame_Eib_Control_Container* container, QWidget* parent);

  // Loads the background picture (format from the content); a file that
  // cannot be read leaves no picture. Schedules a repaint. False when no
  // picture was loaded.
  bool load_image(const QString& path);

  // Where a picture of size `picture` is drawn on a canvas of size `canvas`
  // with the page's three background flags.
  static QRect picture_rect(const QSize& canvas, const QSize& picture, bool scale, bool keep_aspect,
                            bool center);

  CQFrame_Eib_Control_Container* m_container;
  QPixmap m_pixmap;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class CQFrame_Eib_Control_Container : public QFrame {
  Q_OBJECT

 public:
  // Builds an empty page for page number page_number; in edit mode also
  // connects the page editor's signals and creates the selection rectangle.
  CQFrame_Eib_Control_Container(QWidget* parent, int page_number);
  ~CQFrame_Eib_Control_Container() override;

  // --- loading and showing ---

  // Reads the page file; creates the controls unless the page is a
  // quick-start page and force is false.
  void load_page(int page_number, bool force);
  // The page file holds what the page was last read from or saved as: a
  // file that arrives again with the same content builds nothing anew.
  bool shows_file() const;
  // The user's hand is on the page: a mouse button is down on one of its
  // widgets (a button held), or a control holds unsaved input. A page
  // built anew now would drop what the hand does.
  bool under_hand() const;
  // Creates the controls of the open page file's [Control_<i>] sections
  // (at most CONTROL_MAX_PER_PAGE), replacing those the page had.
  void load_controls(CIniFile& page_file);
  // Shows the page (creating deferred controls first). Hides QWidget::show
  // on purpose: call it on the page widget type.
  void show();
  // Hides the page and clears the edit-mode selection.
  void hide_page();
  // The factory: builds the control of record.Typ on the canvas, applies
  // the record (with Page = this page), connects, shows, selects and
  // appends it. Never null.
  CQFrame_Eib_Control* create_control(_eib_control record);
  // True when count more controls fit on the page (CONTROL_MAX_PER_PAGE);
  // otherwise tells the installer and returns false. Paste and new
  // controls ask it; so should every other caller of create_control that
  // adds controls in edit mode.
  bool can_add_controls(int count);

  // --- fan-outs to every control, shown or not, in list order ---

  // Only the controls that list the telegram's destination among their
  // telegram_addresses, in list order.
  void on_eib_telegram(_eib_telegram telegram);
  // The address index is rebuilt before the next telegram. Callers that
  // change a control's addresses call this (or the control's
  // addresses_changed).
  void addresses_changed() { mark_indexes_dirty(); }
  // The address keys this page's controls list, each once (the index is
  // brought up to date first).
  void address_keys(std::vector<uint32_t>& out);
  // Grows whenever the controls or the addresses of any page change.
  static uint64_t address_generation() { return s_address_generation; }
  void on_timer();
  // Whether the next tick has anything to do on this page: a control that
  // does not rest, or a list to bring up to date (password graces aside,
  // CQFrame_Eib_Control::controls_in_password_grace).
  bool tick_wanted() const { return m_address_index_dirty || m_tick_woken || !m_awake.empty(); }
  void set_controls_enabled(bool enabled);
  // Only while visible: 1 when a control took the click.
  int remote_click(uint32_t id);
  // Only while visible: every control's image-map lines.
  void write_image_map(QTextStream& stream);
  // create_items of every page navigator control (type 19).
  void update_menu_controls();

  // --- geometry, colours, background ---

  void set_page_geometry(int x, int y, int width, int height);
  // Makes the canvas cover the page and every control.
  void update_content_size();
  // Apply a colour to the palettes (the caller stores it first).
  void set_bg_color(uint32_t color);
  void set_font_color(uint32_t color);
  // Gives the top bar the page's colours (text colour made readable).
  void apply_top_bar_colours();
  // The caption with its line breaks as blanks, as the top bar and the
  // editor's title show it.
  QString caption_line() const;
  // Shows the caption where the visible page's caption is shown: the top
  // bar and, in edit mode, the editor's title.
  void show_caption();
  // Loads the background picture of page `page_number` into the canvas.
  void load_bg_image(int page_number);
  void set_scale_bg_image(bool on);
  void set_center_bg_image(bool on);
  void set_keep_aspect_bg_image(bool on);
  void set_quick_start(bool on);

  // --- saving (edit mode) ---

  // Writes this page's file when it differs from what the file holds (only
  // when its controls were loaded) and hands it to the daemon as every
  // saved file (sent now, or kept until the link is back); false when the
  // file could not be written.
  bool save_page();
  // The installer's save of this page (a plain save of an edited page, a
  // page move that writes it), whose file another panel saved since the
  // page read or wrote it, asks him, naming the page; true when he keeps
  // both (the default), and the page is not written.
  bool kept_from_save();
  // True when this page's controls were loaded and it was edited since it
  // was loaded or last saved (its content, or its number).
  bool page_unsaved();
  // The timer's save: as slot_save, but a page whose file another panel
  // saved since this one read it is not written over unasked; it waits for
  // the installer's own save (said once, and logged).
  void autosave();
  // Makes and writes this page's preview (only when its controls were loaded).
  void save_preview();

  // --- paths of the page ---

  // Caption of a page whose file gives none: "Seite %1", counted from 1.
  static QString default_caption(int page_number);
  // Page file name, background picture and preview paths of a page number.
  static QString page_file_name(int page_number);
  static QString bg_image_path(int page_number);
  static QString preview_dir();
  static QString preview_path(int page_number);

  // True when this page may edit: a page editor is registered and EditMode is on.
  static bool editing();

  // --- preview ---

  // The page's preview picture: the stored preview that load_page read, or
  // the one save_preview made, decoded from its file content on every call
  // (the pages hold only the few kilobytes of the file, not the picture);
  // otherwise the one set_preview gave or the page colour.
  QPixmap preview() const;
  void set_preview(const QPixmap& preview);

  // --- data ---

  int32_t m_page_number = 0;
  QString m_caption;
  uint32_t m_bg_color = 0;
  uint32_t m_font_color = 0;
  bool m_scale_bg_image = false;
  bool m_center_bg_image = false;
  bool m_keep_aspect_bg_image = true;
  bool m_quick_start = false;
  bool m_controls_loaded = false;
  // File name of the page and digest of its text when it was loaded or
  // last saved: a page keeps no copy of its whole text (some 2.5 kB per
  // control) for the save question.
  std::string m_saved_name;
  QByteArray m_saved_digest;
  // The autosave has said that this page's edits wait for the installer's
  // own save (its file changed since it was read); said again only after
  // the page is read or saved anew.
  bool m_autosave_held_told = false;
  // Digest of the page file's text as the page last read or wrote it.
  QByteArray m_file_digest;
  bool m_has_controls = false;
  // Owned; removing a control from the list deletes it (remove_control).
  // Only this class adds or removes controls (the address index follows).
  std::vector<CQFrame_Eib_Control*> m_controls;
  QScrollArea* m_scroll_view = nullptr;
  CQFrame_Eib_Control_Container_Bg* m_bg = nullptr;
  int32_t m_tab_counter = 0;
  QPoint m_cascade_pos;
  QPoint m_press_pos;
  QFrame* m_rubber_band = nullptr;

 public slots:
  // The installer's save: every page edited since it was loaded or saved;
  // one whose file another panel saved meanwhile only when he says so.
  void slot_save();
  void slot_group();
  void slot_show_all();
  void slot_group(CQFrame_Eib_Control* control);
  void slot_new_control(int typ);
  void slot_paste();
  void slot_redo();
  void slot_clear_selection();
  void slot_widget_selected(CQFrame_Eib_Control* control);
  void slot_widget_selected_multi(CQFrame_Eib_Control* control);
  void slot_widget_move(CQFrame_Eib_Control* control, int dx, int dy);
  void slot_button_remove_widget();
  void slot_button_tab_order();
  void slot_dialog_caption_textChanged(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The page file as a save writes it, and its text.
  void put_page(CIniFile& file);
  std::string page_text();
  // SHA-256 of text.
  static QByteArray text_digest(const std::string& text);
  // SHA-256 of page_text.
  QByteArray page_digest();
  // The page as it is now counts as saved.
  void mark_saved();
  // Page menus build their entries again (with the pages' new previews).
  void refresh_menus();
  // The save of slot_save and autosave: a page whose file changed since the
  // page read or wrote it is held back by the timer and asked about by the
  // installer's save.
  void save_pages(bool by_timer);
  // The autosave leaves this edited page to the installer's save.
  bool held_from_autosave();
  // Takes control out of m_controls and deletes it; false when it is not
  // one of this page's controls.
  bool remove_control(CQFrame_Eib_Control* control);
  void clear_controls();
  bool owns(const CQFrame_Eib_Control* control) const;
  // "Konfig Seite \"<caption>\", Nummer <n> " as the editor's title.
  void set_editor_title(CPage_Editor_Page_Services* editor) const;
  // Edit-mode operations act only on the visible page.
  void select_rubber_band(const QPoint& event_pos);
  // Multi-control paste of the editor's clipboard list.
  void paste_list(CPage_Editor_Page_Services* editor);
  // The address index, from the controls' lists.
  void rebuild_indexes();
  // Also wakes the page tick: the next tick brings the lists up to date.
  void mark_indexes_dirty();
  static uint64_t s_address_generation;

  // PNG content of the stored or saved preview; empty when there is none.
  QByteArray m_preview_file;
  // The preview when m_preview_file is empty.
  QPixmap m_preview;

  // Group address key -> the controls that react to it, in m_controls order.
  std::unordered_map<uint32_t, std::vector<CQFrame_Eib_Control*>> m_address_index;
  // Rebuilt before the next telegram.
  bool m_address_index_dirty = true;
  // The controls with a tick of their own (m_own_tick), in m_controls
  // order; rebuilt with the address index. While no control of any page is
  // within its password grace, the page's tick reaches only these, and of
  // them only the ones that do not rest.
  std::vector<CQFrame_Eib_Control*> m_ticking;
  // The positions in m_ticking of the controls that did not rest after the
  // last tick: the tick walks only these while no control wakes.
  std::vector<size_t> m_awake;
  // Set when a control of m_ticking woke (or the list was rebuilt).
  bool m_tick_woken = true;
  void collect_awake();
  // One control's tick; it rests afterwards when it has nothing left to do.
  void tick_control(size_t position);
};
