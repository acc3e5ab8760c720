// CDlg_Config_Control: the page editor, the installer's tool window for
// drawing the visualisation pages on the panel itself. It exists only in
// edit mode: the main window builds exactly one before any page widget,
// publishes it in g_dlg_config_control and registers it as the page
// editor (SetPageEditor, visu/visu_services.h), so that the page widgets
// and the controls reach it through CPage_Editor_Page_Services.
//
// It always works on the page the main window shows: the page's own
// settings, its current control and the multi-selection of its controls.
// Commands that change a page's list of controls leave the editor through
// the nine signals of its CPage_Editor_Signals hub and are carried out by
// the page widgets.
//
// The current control and the selection are held as guarded pointers: a
// control deleted or reloaded by its page (also while a modal dialog of the
// editor is open) reads as none and is never written.
//
// Files: dlg_config_control.cpp (lifecycle and dialog-level operations),
// dlg_config_control_build.cpp (the widget inventory),
// dlg_config_control_selection.cpp (current control, selection, the five
// data-point slots), dlg_config_control_props.cpp (property changes),
// dlg_config_control_tools.cpp (arrangement, lock, clipboard, undo, page
// settings), dlg_config_control_images.cpp (control pictures and page
// backgrounds). The data-point table and editor and the main window's page
// list are reached through CPage_Editor_Main_Services (editor_services.h).
//
// GUI thread only.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTreeWidget>
#include <functional>
#include <vector>

#include "eib_control.h"
#include "shell/base/unsaved_edits.h"
#include "visu/visu_page_services.h"
#include "visu/visu_services.h"

class CQDoubleSpinBox;
class QDoubleSpinBox;
class CQFrame_Eib_Control;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QBoxLayout;

// A list of the property trees whose chosen entry is cut with "..." where
// its row is narrower than the entry; the whole entry is its tooltip. It
// takes the room the other values leave.
class CDlg_Config_Control_Eliding_Combo : public QComboBox {
 public:
  explicit CDlg_Config_Control_Eliding_Combo(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The two property trees: a tree widget that sets a solid pen after the
// standard row painting. Each row shows a property's name and its value
// widget, side by side where the tree holds the longest name beside the
// widest value, else stacked: the name across the row, wrapped at its
// blanks where it is longer than the row, and the value below it.
class CDlg_Config_Control_Tree : public QTreeWidget {
 public:
  explicit CDlg_Config_Control_Tree(QWidget* parent);

  // The label column's width where the tree has room for its values.
  static constexpr int kLabelWidth = 180;
  // The value column's width before the tree is laid out.
  static constexpr int kValueWidth = 80;

  // Chooses side by side or stacked for the tree's present width. Side by
  // side the label column holds the longest name, kLabelWidth where the
  // values leave that, and the values take the rest.
  void fit_label_column();
  // Widens the tree's minimum to its widest single word of a name, so that
  // a stacked name breaks only at its blanks. Called once the rows exist.
  void fit_minimum_width();
  bool stacked() const { return m_stacked; }
  // Width of a stacked row's label cell: the view less the row's
  // indentation.
  int stacked_cell_width(const QModelIndex& index) const;
  // The height of a row's value widget, within its own bounds; 0 without.
  int value_height(const QModelIndex& index) const;

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
  bool viewportEvent(QEvent* event) override;
  void updateEditorGeometries() override;

 private:
  // Indentation of a row's label cell from the view's left edge.
  int indent_of(const QModelIndex& index) const;
  // A row's label cell on one line: name, icon and margins.
  int one_line_width(const QModelIndex& index) const;
  // The widest name with its indentation, of the rows with a value or of
  // the group headings.
  int longest_name(bool headings) const;

  bool m_stacked = false;
};

class CDlg_Config_Control : public QDialog, public CPage_Editor_Page_Services {
  Q_OBJECT

 public:
  // parent: the main window. Builds the whole window; not shown.
  explicit CDlg_Config_Control(QWidget* parent);
  ~CDlg_Config_Control() override;

  // --- CPage_Editor_Services ---
  CControl_Undo_List& undo_list() override { return m_undo; }
  void set_undo_button(const QString& tooltip, bool enabled) override;
  void show_options_entry() override;
  void update_widgets() override;

  // --- CPage_Editor_Page_Services ---
  CPage_Editor_Signals* page_signals() override { return &m_signals; }
  void set_control(CQFrame_Eib_Control* control) override;
  CQFrame_Eib_Control* current_control() override;
  void add_selected_control(CQFrame_Eib_Control* control) override;
  void remove_selected_control(CQFrame_Eib_Control* control) override;
  int selected_count() override;
  CQFrame_Eib_Control* selected_control(int index) override;
  void button_copy() override { slot_button_copy(); }
  void button_remove_widget() override { slot_button_remove_widget(); }
  void show_editor() override;
  // Places the window beside the main window within screen (the free area
  // of the screen it is on): on the side with room, as wide as its texts
  // and tabs need and as high as the screen. When neither side alone has
  // room but both together have, the main window moves to the screen's
  // left edge. Without room it lies at the screen's right edge.
  void open_beside(const QRect& screen);
  void set_current_page(int page) override { m_page = page; }
  QString caption_text() override;
  void set_caption_text(const QString& text) override;
  void set_window_title(const QString& title) override { setWindowTitle(title); }
  void set_background_checks(bool center, bool keep_aspect, bool quick_start, bool scale) override;
  bool tab_order_pressed() override;
  bool keep_data_points() override;
  void set_group_button_style(const QString& style_sheet) override;
  _eib_control& clipboard_record() override { return m_copy_record; }
  std::vector<_eib_control>& clipboard_list() override { return m_clipboard; }

  // The name an imported control picture is stored with: the bare file
  // name of path (backslashes count as slashes), in lower case, with its
  // extension replaced by ".png"; empty when nothing is left of it.
  static QString imported_image_name(const QString& path);

  // Stores every editor widget into the current control (nothing without one).
  // A mask or an address the record cannot take is reported, and its field
  // shows the record's value again.
  void update_control();
  // Takes the form into the current control; true when a page differs from
  // its file, so that leaving would lose an edit.
  bool has_unsaved_changes();
  // The main window's autosave: saves the edited pages whose files are as
  // they were read; one another panel saved meanwhile waits for "Speichern".
  void autosave();

  // --- state (Parts of the editor and the page widgets read it) ---
  QPointer<CQFrame_Eib_Control> m_control;
  std::vector<QPointer<CQFrame_Eib_Control>> m_selection;
  int m_page = 0;
  bool m_filling = false;
  bool m_busy = false;
  bool m_first_show = true;
  // The editor's part in the rule of leaving an editor: asked at the
  // program's end (a page change only moves between the pages it edits).
  CUnsavedEdits m_edits{nullptr,
                        {[this] { return has_unsaved_changes(); },
                         [this] {
                           slot_button_save();
                           return !has_unsaved_changes();
                         },
                         nullptr}};
  bool m_row_shaded = false;
  _eib_control m_copy_record;
  std::vector<_eib_control> m_clipboard;
  CControl_Undo_List m_undo;
  int m_last_x = 0;
  int m_last_y = 0;
  int m_last_w = 0;
  int m_last_h = 0;
  QString m_last_image_file;

  // --- widgets ---
  QPushButton* m_button_eib_config_top = nullptr;
  QPushButton* m_button_import = nullptr;
  QPushButton* m_button_test = nullptr;
  QBoxLayout* m_box_top = nullptr;
  // The lock and hide address fields: side by side, one below the other
  // where the editor is narrow.
  QBoxLayout* m_box_addresses = nullptr;
  QLabel* m_label_keep_links = nullptr;
  QTabWidget* m_tab = nullptr;
  QPushButton* m_button_tab_order = nullptr;
  QPushButton* m_button_remove_widget = nullptr;
  QPushButton* m_button_redo = nullptr;
  QPushButton* m_button_copy = nullptr;
  QPushButton* m_button_paste = nullptr;
  QPushButton* m_button_goto_page = nullptr;
  QPushButton* m_button_lock = nullptr;
  QPushButton* m_button_group = nullptr;
  QPushButton* m_button_show = nullptr;
  QPushButton* m_button_hide = nullptr;
  QPushButton* m_button_save = nullptr;

  QListWidget* m_listbox_controls = nullptr;

  CDlg_Config_Control_Tree* m_tree_page = nullptr;
  CDlg_Config_Control_Tree* m_tree_control = nullptr;
  QFrame* m_frame_arrange = nullptr;
  QPushButton* m_button_same_width = nullptr;
  QPushButton* m_button_same_height = nullptr;
  QPushButton* m_button_same_size = nullptr;
  QPushButton* m_button_same_y = nullptr;
  QPushButton* m_button_arrange_x = nullptr;
  QPushButton* m_button_same_x = nullptr;
  QPushButton* m_button_arrange_y = nullptr;

  QLineEdit* m_edit_dialog_caption = nullptr;
  QPushButton* m_button_bg_color_dlg = nullptr;
  QPushButton* m_button_font_color_dlg = nullptr;
  QPushButton* m_button_select_bg_image = nullptr;
  QPushButton* m_button_remove_bg_image = nullptr;
  QCheckBox* m_check_center_bg_image = nullptr;
  QCheckBox* m_check_scale_bg_image = nullptr;
  QCheckBox* m_check_keep_aspect_bg_image = nullptr;
  QCheckBox* m_check_quick_start = nullptr;
  QPushButton* m_button_adjust_main_window = nullptr;

  QTreeWidgetItem* m_item_options = nullptr;
  QTreeWidgetItem* m_item_bg_off = nullptr;
  QTreeWidgetItem* m_item_bg_on = nullptr;
  QTreeWidgetItem* m_item_font_off = nullptr;
  QTreeWidgetItem* m_item_font_on = nullptr;
  QTreeWidgetItem* m_item_image_on = nullptr;
  QTreeWidgetItem* m_item_image_off = nullptr;
  QPushButton* m_button_widget_option = nullptr;
  QComboBox* m_combo_toggle = nullptr;
  QSpinBox* m_spinbox_pos_x = nullptr;
  QSpinBox* m_spinbox_pos_y = nullptr;
  QSpinBox* m_spinbox_pos_w = nullptr;
  QSpinBox* m_spinbox_pos_h = nullptr;
  QLineEdit* m_edit_caption_off = nullptr;
  QLineEdit* m_edit_caption_on = nullptr;
  QPushButton* m_button_caption_set_on_to_off = nullptr;
  QComboBox* m_combobox_text_align_h = nullptr;
  QComboBox* m_combobox_text_align_v = nullptr;
  QPushButton* m_button_sel_font = nullptr;
  QPushButton* m_button_sel_bg_color_off = nullptr;
  QPushButton* m_button_sel_bg_color_on = nullptr;
  QPushButton* m_button_sel_font_color_off = nullptr;
  QPushButton* m_button_sel_font_color_on = nullptr;
  CQDoubleSpinBox* m_spinbox_stand_value_on = nullptr;
  CQDoubleSpinBox* m_spinbox_stand_value_off = nullptr;
  CQDoubleSpinBox* m_spinbox_stand_value_min = nullptr;
  CQDoubleSpinBox* m_spinbox_stand_value_max = nullptr;
  CQDoubleSpinBox* m_spinbox_linestep = nullptr;
  QSpinBox* m_spinbox_decimals = nullptr;
  QComboBox* m_combo_mask = nullptr;
  QLineEdit* m_edit_faktor = nullptr;
  QLineEdit* m_edit_offs = nullptr;
  QComboBox* m_combo_image_on = nullptr;
  QComboBox* m_combo_image_off = nullptr;
  QCheckBox* m_checkbox_scale = nullptr;
  QPushButton* m_button_remove_image_config = nullptr;
  QPushButton* m_button_import_image_config = nullptr;
  QCheckBox* m_checkbox_transparent = nullptr;
  QCheckBox* m_checkbox_frame = nullptr;
  QLineEdit* m_edit_password = nullptr;
  QCheckBox* m_checkbox_ignore_rmo = nullptr;
  QSpinBox* m_spinbox_android = nullptr;
  CQDoubleSpinBox* m_spinbox_param[CONTROL_PARAMS] = {};
  QLineEdit* m_edit_param[CONTROL_PARAMS] = {};
  QPushButton* m_button_widget_name = nullptr;
  QCheckBox* m_checkbox_hidden = nullptr;
  QLineEdit* m_edit_sperre = nullptr;
  QLineEdit* m_edit_hide = nullptr;

  QFrame* m_frame_eib = nullptr;
  QLabel* m_label_eib_unit[CONTROL_UNITS] = {};
  QPushButton* m_button_reset_eib_unit[CONTROL_UNITS] = {};
  QPushButton* m_button_eib_config = nullptr;
  // The data-point table frame (CDlg_Select_Eib_Unit_Table); null without
  // registered main-window services.
  QWidget* m_table_eib_unit = nullptr;

  QCheckBox* m_check_keep_links = nullptr;

  // --- building (dlg_config_control_build.cpp) ---
  QTreeWidgetItem* add_tree_item(QTreeWidget* tree, const QString& label, QWidget* widget);
  QTreeWidgetItem* add_tree_child_item(QTreeWidget* tree, QTreeWidgetItem* parent,
                                       const QString& label, QWidget* widget);
  // A row of tree (under parent, or at the top when parent is null) holding
  // widget, whose signal goes to slot; the row's item lands in item when
  // given. Returns widget.
  template <class Widget, class Signal, class Slot>
  Widget* add_tree_row(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& label,
                       Widget* widget, Signal signal, Slot slot, QTreeWidgetItem** item = nullptr);
  // The entries of the page menu "Seite..." (pages 0 to 15, the rest
  // under "Weitere...", the visible page checked).
  void fill_page_menu(QMenu* menu);
  // Rebuilds the two picture lists "Grafik EIN" and "Grafik AUS": "Keine
  // Grafik", the built-in pictures, then the readable pictures of the
  // configuration's "controls/" folder.
  void fill_image_lists();

 signals:
  void signal_clear_selection();
  void signal_button_paste();
  void signal_button_group();
  void signal_button_show_all();
  void signal_button_remove_widget();
  void signal_button_tab_order();
  void signal_dialog_caption_textChanged(const QString& text);
  void signal_add_control(int typ);

 public slots:
  // Property changes (dlg_config_control_props.cpp).
  void slot_spinbox_pos_valueChanged_x(int value);
  void slot_spinbox_pos_valueChanged_y(int value);
  void slot_spinbox_pos_valueChanged_w(int value);
  void slot_spinbox_pos_valueChanged_h(int value);
  void slot_sel_font();
  void slot_sel_font_color_on();
  void slot_sel_font_color_off();
  void slot_sel_bg_color_on();
  void slot_sel_bg_color_off();
  void slot_adjust_main_window();
  // Tools (dlg_config_control_tools.cpp).
  void slot_same_size();
  void slot_same_width();
  void slot_same_height();
  void slot_same_x();
  void slot_same_y();
  void slot_arrange_x();
  void slot_arrange_y();
  void slot_sel_bg_color_dlg();
  void slot_sel_font_color_dlg();
  void slot_goto_page();
  void slot_center_bg_image();
  void slot_scale_bg_image();
  void slot_keep_aspect_bg_image();
  void slot_quick_start();
  void slot_button_redo();
  void slot_button_lock();
  // Current control (dlg_config_control_selection.cpp).
  void slot_widget_name_clicked();
  void slot_widget_option_clicked();
  void slot_widget_caption_on_textChanged(const QString& text);
  void slot_widget_caption_off_textChanged(const QString& text);
  void slot_widget_password_textChanged(const QString& text);
  void slot_widget_sperre_textChanged(const QString& text);
  void slot_widget_hide_textChanged(const QString& text);
  void slot_button_caption_set_on_to_off();
  void slot_combo_image_on_activated(const QString& text);
  void slot_combo_image_off_activated(const QString& text);
  void slot_param_textChanged(const QString& text);
  void slot_param_valueChanged(double value);
  void slot_combobox_text_align_activated_h(int index);
  void slot_combobox_text_align_activated_v(int index);
  void slot_checkbox_frame();
  void slot_checkbox_scale();
  void slot_checkbox_transparent();
  void slot_checkbox_hidden();
  void slot_spinbox_android_valueChanged(int value);
  void slot_toggle_activated(int index);
  void slot_combo_mask_textChanged(const QString& text);
  void slot_combo_mask_editingFinished();
  void slot_edit_faktor_textChanged(const QString& text);
  void slot_edit_offs_textChanged(const QString& text);
  void slot_spinbox_decimals_valueChanged(int value);
  void slot_spinbox_linestep_valueChanged(double value);
  void slot_listbox_controls_doubleClicked(QListWidgetItem* item);
  void slot_reset_eib_unit_clicked(int index);
  void slot_test();
  void slot_show_eib_config();
  void slot_show_import();
  // Pictures (dlg_config_control_images.cpp).
  void slot_remove_image_config();
  void slot_import_image_config();
  void slot_remove_image(const QString& path);
  void slot_import_image(const QString& path, const QString& folder);
  void slot_select_bg_image();
  void slot_remove_bg_image();
  void slot_tab_eib_unit_selected(const QString& name);
  void slot_tab_eib_unit_selected(const QString& name, int index);
  void slot_spinbox_stand_value_on_valueChanged(double value);
  void slot_spinbox_stand_value_off_valueChanged(double value);
  void slot_spinbox_stand_value_min_valueChanged(double value);
  void slot_spinbox_stand_value_max_valueChanged(double value);
  void slot_checkbox_ignore_rmo_clicked();
  void slot_button_remove_widget();
  void slot_button_tab_order();
  void slot_dialog_caption_textChanged(const QString& text);
  void slot_button_copy();
  void slot_button_paste();
  void slot_button_save();
  void slot_button_group();
  void slot_button_hide();
  void slot_button_show();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // A click on the text of the "Allgemein" check box works the box.
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  void accept() override { hide(); }
  void reject() override { hide(); }

 private:
  void build_window();
  void build_tab_new();
  void build_tab_format();
  void build_page_tree();
  void build_control_tree();
  void build_arrange_frame();
  void build_tab_eib();
  void build_tab_general();
  void fill_control_list();
  // Lays the window out for a narrow (tabs at the side, the top buttons
  // one below the other) or a wide window.
  void set_narrow(bool narrow);
  // The window width, frame included, that shows every text and tab whole
  // in the narrow or the wide layout.
  int needed_width(bool narrow);

  // The number a value field gives the current control: the stored one
  // while the field still shows it (rounded to the field's decimals,
  // within its range), so that selecting a control and saving keeps its
  // numbers exact; else what was typed.
  static double field_value(const QDoubleSpinBox* field, double stored);
  // The living members of the selection, in selection order.
  std::vector<CQFrame_Eib_Control*> live_selection();
  // The selection rule of the change slots: nothing while m_filling is set
  // or without a current control; else fn for the current control and,
  // with two or more selected controls, for every member in list order.
  void apply(const std::function<void(CQFrame_Eib_Control*)>& fn);
  // The members only (count of two or more).
  void apply_to_selection(const std::function<void(CQFrame_Eib_Control*)>& fn);
  // Visibility and enabled state of the group widgets for the selection count.
  void update_group_widgets();
  // The slot labels of the current control and the data-point lookup.
  void lookup_slot(CQFrame_Eib_Control* control, int index);
  void update_slot_captions();
  void update_option_row();
  // Runs the colour dialog for a colour field; false when cancelled.
  void choose_colour(uint32_t _eib_control::*field, QTreeWidgetItem* item, bool state);
  void choose_image(char (_eib_control::*field)[CONTROL_SHORT_SIZE], QTreeWidgetItem* item,
                    const QString& text, bool on);
  void move_selection(int dx, int dy, int dw, int dh);
  void set_value_field(double _eib_control::*field, double value);
  // "Darstellung" shows the mask c holds.
  void show_mask(const _eib_control& c);
  // The typed mask goes into c when the safe rule takes it; otherwise the
  // installer is told and the field shows c's mask again. False then.
  bool take_mask(_eib_control& c);
  // The same for an address field ("Sperre", "Unsichtbar").
  bool take_address(QLineEdit* edit, const QString& caption, uint8_t addr[3]);
  // Both address fields (or only the one given) into c.
  void take_address_fields(_eib_control& c, QLineEdit* only = nullptr);
  // An address field confirmed or left: into the current control at once.
  void take_address_field(QLineEdit* edit);
  void set_alignment(int32_t _eib_control::*field, int index);
  // Tools (dlg_config_control_tools.cpp): every member gets its unchanged
  // geometry (undo) and then to(own, first member's).
  void align(const std::function<QRect(const QRect& own, const QRect& first)>& to);
  void distribute(bool horizontal);
  void choose_page_colour(bool font);
  // One parameter field (number or text) changed.
  void param_changed(QObject* field);

  CPage_Editor_Signals m_signals;
};

// The one page editor; null outside edit mode.
extern CDlg_Config_Control* g_dlg_config_control;
