// Page editor: the widget inventory (window grid, the tabs "Neu",
// "Format", "GrAdr verknüpfen" and "Allgemein", the two property trees and
// the arrangement frame) and its wiring.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cfloat>

#include "dlg_config_control.h"
#include "editor_icons.h"
#include "eib_control_table.h"
#include "editor_services.h"
#include "shell/base/keyboard.h"
#include "shell/base/panel_resources.h"
#include "shell/base/shell_globals.h"
#include "visu/group_address_text.h"

namespace {

// Creates the widgets of the page editor's tool window and connects them to the dialog's slots;
// the fields are not loaded with page or control data here. build_window lays out the outer grid,
// creates m_tab, lets four builders add one page each, and then adds the tool buttons below. The
// rows of the two property trees mostly come from add_tree_row, which inserts the row, places the
// field in column 1 and connects its signal. Order matters: m_tab must exist before the page
// builders run, and a field is given its range and entries before it is connected, so that
// preparing it does not call a slot. fill_control_list is a separate step that needs the list made
// by build_tab_new.
QString StateStyle(int r, int g, int b) {
  return QStringLiteral("background: rgb(%1, %2, %3); ").arg(r).arg(g).arg(b);
}
// The style string is built on the first call and then shared, so the returned reference stays
// valid for the rest of the program.
const QString& Yellow() {
  static const QString style = StateStyle(255, 255, 0);
  return style;
}

// A push button without auto-default behaviour.
QPushButton* PlainButton(const QString& text, QWidget* parent) {
  // Qt makes push buttons inside a QDialog auto-default, so Enter pressed in a text or number
  // field could click one of them. Both properties are cleared to keep Enter with the field.
  auto* button = new QPushButton(text, parent);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

// A tool button of the window grid: icon and tooltip, no text.
QPushButton* IconButton(const char* icon, const QString& tooltip, QWidget* parent) {
  QPushButton* button = PlainButton(QString(), parent);
  button->setIcon(EditorIcon(icon));
  button->setToolTip(tooltip);
  return button;
}

// The panel's number field as the value rows use it: step 1, the range of
// single-precision +-1e12, keyboard tracking off, no on-screen keyboard.
CQDoubleSpinBox* ValueField(QWidget* parent, int decimals) {
  auto* box = new CQDoubleSpinBox(parent);
  // The limit goes through single precision: 1e12f is the nearest float, 999999995904, and that
  // value, not exactly 1e12, becomes the bound.
  const double limit = static_cast<double>(1e12f);
  // The decimals come before the range because QDoubleSpinBox rounds its bounds and its value to
  // the decimals set at that moment.
  box->setDecimals(decimals);
  box->setRange(-limit, limit);
  box->setSingleStep(1.0);
  // Without keyboard tracking, valueChanged is not sent for each typed digit but when the entry is
  // confirmed or left. Typing 125 therefore reports 125 once, not 1, 12 and 125.
  box->setKeyboardTracking(false);
  box->setValue(0);
  box->m_no_keyboard = false;
  return box;
}

// A picture combo shows the start of the chosen name, where the names
// differ, and the whole name as its tooltip; typing is left as it is.
void ShowPictureNameFromStart(QComboBox* combo) {
  // Putting the cursor at position 0 scrolls a long text back to its beginning. The line edit is
  // looked up at each call because it exists only while the combo is editable; for a plain combo
  // this does nothing.
  auto to_start = [combo] {
    if (QLineEdit* edit = combo->lineEdit()) edit->setCursorPosition(0);
  };
  // Choosing another entry shows the start of its name even when the field has the focus. The text
  // handler below must not do that, since it also runs for each typed character.
  QObject::connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), combo, to_start);
  QObject::connect(combo, &QComboBox::currentTextChanged, combo,
                   [combo, to_start](const QString& text) {
                     combo->setToolTip(text);
                     // While the field has the focus the user may be typing, and moving the cursor
                     // to the front would put the next character in the wrong place. The tooltip
                     // is updated in both cases.
                     if (combo->lineEdit() && !combo->lineEdit()->hasFocus()) to_start();
                   });
}

}  // namespace

// --- rows ------------------------------------------------------------------------------

QTreeWidgetItem* CDlg_Config_Control::add_tree_item(QTreeWidget* tree, const QString& label,
                                                    QWidget* widget) {
  // Appends a top-level row. The constructor puts the item into the tree at once, which both
  // setItemWidget and setFirstColumnSpanned below rely on: neither has an effect on an item that
  // is not yet in a view.
  auto* item = new QTreeWidgetItem(tree);
  item->setText(0, label);
  item->setToolTip(0, label);
  QFont font(QStringLiteral("Arial"), 10);
  // On the weight scale of Qt 5, 75 is bold, so top-level rows stand out from child rows, which
  // keep the tree's own font.
  font.setWeight(75);
  item->setFont(0, font);
  // The shade alternates with the order of creation, and m_row_shaded is shared by both trees, by
  // group headings and by child rows. A row inserted between two others in the code flips the
  // shade of every row created after it.
  const QBrush brush(m_row_shaded ? QColor(220, 220, 220) : QColor(Qt::white));
  m_row_shaded = !m_row_shaded;
  item->setBackground(0, brush);
  item->setBackground(1, brush);
  if (widget) {
    // The tree takes ownership of the widget and deletes it together with the row, so pointers to
    // it kept elsewhere must not be used once the row is gone.
    tree->setItemWidget(item, 1, widget);
  } else {
    // A group heading has no value: its name takes the whole row, so it
    // reads whole where the labels give way.
    item->setFirstColumnSpanned(true);
  }
  return item;
}

// Appends a row below a group heading, continuing the same alternation of shades as add_tree_item.
// A missing widget leaves column 1 empty here; the label is not spread over the row.
QTreeWidgetItem* CDlg_Config_Control::add_tree_child_item(QTreeWidget* tree,
                                                          QTreeWidgetItem* parent,
                                                          const QString& label, QWidget* widget) {
  // Child rows carry the item type 1, while top-level rows keep the default type 0, so the two can
  // be told apart by type() alone.
  auto* item = new QTreeWidgetItem(parent, 1);
  item->setText(0, label);
  item->setToolTip(0, label);
  const QBrush brush(m_row_shaded ? QColor(220, 220, 220) : QColor(Qt::white));
  m_row_shaded = !m_row_shaded;
  item->setBackground(0, brush);
  item->setBackground(1, brush);
  if (widget) tree->setItemWidget(item, 1, widget);
  return item;
}

// Adds a row with a field and returns the field with its own type, so a caller can create, insert,
// connect and store it in one statement. A null parent makes a top-level row, anything else a
// child row. The widget must not be null, because it is connected unconditionally. An overloaded
// signal has to be resolved by the caller, since the template cannot choose between overloads.
template <class Widget, class Signal, class Slot>
Widget* CDlg_Config_Control::add_tree_row(QTreeWidget* tree, QTreeWidgetItem* parent,
                                          const QString& label, Widget* widget, Signal signal,
                                          Slot slot, QTreeWidgetItem** item) {
  QTreeWidgetItem* row = parent ? add_tree_child_item(tree, parent, label, widget)
                                : add_tree_item(tree, label, widget);
  // The row is handed out only to callers that ask for it, so that they can address the whole row
  // later and not just its field.
  if (item) *item = row;
  // From here on the field's signals reach the slot. Ranges, entries and start values that must
  // not count as an edit have to be set before this call.
  connect(widget, signal, this, slot);
  return widget;
}

// --- window -------------------------------------------------------------------------------

void CDlg_Config_Control::build_window() {
  // The grid has six columns: row 0 holds the top buttons, rows 1 to 16 the tabs, and rows 17 and
  // 18 the tool buttons.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  // The tool window opens narrow (200 pixels); its contents scroll or clip.
  grid->setSizeConstraint(QLayout::SetNoConstraint);

  // The three buttons on top share the first row, or stand one below the
  // other in a narrow window (set_narrow).
  m_box_top = new QBoxLayout(QBoxLayout::LeftToRight);
  grid->addLayout(m_box_top, 0, 0, 1, 6);
  m_button_eib_config_top = PlainButton(tr("Adressen bearbeiten..."), this);
  m_button_eib_config_top->setStyleSheet(Yellow());
  m_button_import = PlainButton(tr("Import Seiten verschieben"), this);
  m_button_test = PlainButton(tr("Test"), this);
  for (QPushButton* button : {m_button_eib_config_top, m_button_import, m_button_test}) {
    m_box_top->addWidget(button);
  }
  connect(m_button_test, &QPushButton::clicked, this, &CDlg_Config_Control::slot_test);
  connect(m_button_eib_config_top, &QPushButton::clicked, this,
          &CDlg_Config_Control::slot_show_eib_config);
  connect(m_button_import, &QPushButton::clicked, this, &CDlg_Config_Control::slot_show_import);

  m_tab = new QTabWidget(this);
  // Every tab stays in sight with its whole text: no scrolled tab strip
  // hides one.
  m_tab->setElideMode(Qt::ElideNone);
  m_tab->setUsesScrollButtons(false);
  grid->addWidget(m_tab, 1, 0, 16, 6);
  // Each builder appends its own page, so the order of these calls is the order of the tabs: "Neu"
  // is index 0, "Format" 1, "GrAdr verknüpfen" 2 and "Allgemein" 3.
  build_tab_new();
  build_tab_format();
  build_tab_eib();
  build_tab_general();

  m_button_tab_order = IconButton("designer-tab-order-tool.png", tr("Reihenfolge"), this);
  // A click on a checkable button flips its state before clicked is sent, so the slot already
  // finds the new state in isChecked().
  m_button_tab_order->setCheckable(true);
  m_button_remove_widget = IconButton("standardbutton-delete-128.png", tr("Löschen (Entf)"), this);
  m_button_redo = IconButton("undo.png", tr("Rückgängig (Strg+Z)"), this);
  m_button_copy = IconButton("copy.png", tr("Kopieren (Strg+c)"), this);
  m_button_paste = IconButton("paste.png", tr("Einfügen (Strg+v)"), this);
  m_button_goto_page = IconButton("view-page-multi-32.png", tr("Seite..."), this);
  m_button_lock = IconButton("editbreaklayout.png", tr("Elemente sperren"), this);
  m_button_group = IconButton("editgrid.png", tr("Gruppieren"), this);
  m_button_show = IconButton("zoom-in-32.png", tr("Alle Controls einblenden"), this);
  m_button_hide = IconButton("zoom-out-32.png", tr("Ausgewählte Controls ausblenden"), this);
  m_button_save = IconButton("standardbutton-save-128.png", tr("Speichern"), this);
  QPushButton* row17[] = {m_button_tab_order, m_button_remove_widget, m_button_redo,
                          m_button_copy,      m_button_paste,         m_button_goto_page};
  for (int c = 0; c < 6; ++c) grid->addWidget(row17[c], 17, c);
  QPushButton* row18[] = {m_button_lock, m_button_group, m_button_show, m_button_hide};
  for (int c = 0; c < 4; ++c) grid->addWidget(row18[c], 18, c);
  // The second tool row has four single buttons in columns 0 to 3; saving takes the remaining
  // columns 4 and 5, so both rows end flush.
  grid->addWidget(m_button_save, 18, 4, 1, 2);
  m_button_remove_widget->setEnabled(false);
  m_button_redo->setEnabled(false);
  m_button_copy->setEnabled(false);
  m_button_paste->setEnabled(false);

  using D = CDlg_Config_Control;
  // The table copies the button pointers as they are now, so it must stay below the creation of
  // the buttons. The slots take no argument, and the checked flag that clicked carries is dropped.
  // A new tool button needs an entry here as well as a place in the grid.
  const std::pair<QPushButton*, void (D::*)()> actions[] = {
      {m_button_tab_order, &D::slot_button_tab_order},
      {m_button_remove_widget, &D::slot_button_remove_widget},
      {m_button_copy, &D::slot_button_copy},
      {m_button_redo, &D::slot_button_redo},
      {m_button_goto_page, &D::slot_goto_page},
      {m_button_lock, &D::slot_button_lock},
      {m_button_paste, &D::slot_button_paste},
      {m_button_group, &D::slot_button_group},
      {m_button_show, &D::slot_button_show},
      {m_button_hide, &D::slot_button_hide},
      {m_button_save, &D::slot_button_save}};
  for (const auto& [button, slot] : actions) connect(button, &QPushButton::clicked, this, slot);
}

// --- tab "Neu" ----------------------------------------------------------------------------

void CDlg_Config_Control::build_tab_new() {
  auto* box = new QWidget(m_tab);
  auto* layout = new QVBoxLayout(box);
  auto* hint = new QLabel(tr("Auswahl Control, Doppelklick zum hinzufügen"), box);
  hint->setWordWrap(true);
  layout->addWidget(hint);
  // The list starts empty; fill_control_list adds the entries. It is connected by double click, so
  // a single click only selects.
  m_listbox_controls = new QListWidget(box);
  // A narrow column wraps a long entry onto a second line instead of
  // cutting it.
  m_listbox_controls->setWordWrap(true);
  m_listbox_controls->setResizeMode(QListView::Adjust);
  m_listbox_controls->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(m_listbox_controls);
  m_tab->addTab(box, tr("Neu"));
  connect(m_listbox_controls, &QListWidget::itemDoubleClicked, this,
          &CDlg_Config_Control::slot_listbox_controls_doubleClicked);
}

// Fills the list of the tab "Neu" in the order given by control_editor_order(). Each number in
// that order must have an entry in the control type table, since the entry is read straight away.
// The list is not cleared first, so a second call would show every control twice.
void CDlg_Config_Control::fill_control_list() {
  for (int typ : control_editor_order()) {
    const ControlTypeEntry* entry = control_type_entry(typ);
    // The item type carries the control type number a double click creates.
    new QListWidgetItem(EditorIcon(entry->editor_icon), tr(entry->editor_entry), m_listbox_controls,
                        typ);
  }
}

// --- tab "Format" -------------------------------------------------------------------------

void CDlg_Config_Control::build_tab_format() {
  auto* splitter = new QSplitter(Qt::Vertical, m_tab);
  // A widget created with the splitter as its parent is inserted by the splitter itself, so the
  // page tree becomes index 0 and the control tree index 1, the indices used for the stretch
  // factors below.
  m_tree_page = new CDlg_Config_Control_Tree(splitter);
  m_tree_control = new CDlg_Config_Control_Tree(splitter);
  for (CDlg_Config_Control_Tree* tree : {m_tree_page, m_tree_control}) {
    tree->setColumnCount(2);
    tree->setHeaderLabels({tr("Eigenschaft"), tr("Wert")});
    tree->setColumnWidth(0, CDlg_Config_Control_Tree::kLabelWidth);
    tree->setColumnWidth(1, CDlg_Config_Control_Tree::kValueWidth);
  }
  build_page_tree();
  build_control_tree();
  // The widths are fitted only after both trees have been given their rows and fields.
  m_tree_page->fit_minimum_width();
  m_tree_control->fit_minimum_width();
  build_arrange_frame();
  // The frame moves from m_tab into the splitter as its third part. It was hidden explicitly in
  // build_arrange_frame, and the splitter respects that, so it takes no room until it is shown.
  splitter->addWidget(m_frame_arrange);
  // Spare height is shared 2 to 10, so of 120 extra pixels the page tree gets about 20 and the
  // control tree about 100.
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 10);
  m_tab->addTab(splitter, tr("Format"));
}

// Fills the upper tree with the properties of the page itself, all as top-level rows. Several rows
// share the label "Hintergrundbild" and differ only in the button or box beside it, so a row
// cannot be found by its label.
void CDlg_Config_Control::build_page_tree() {
  using D = CDlg_Config_Control;
  QTreeWidget* t = m_tree_page;
  // The signal is taken from QAbstractButton so that one pointer serves push buttons and check
  // boxes alike. clicked is sent for user actions, not for setChecked(), so a box can be set from
  // stored data without running its slot.
  const auto clicked = &QAbstractButton::clicked;
  // textChanged, unlike clicked, is also sent when setText() changes the text from code, so
  // loading a caption runs this slot too unless signals are blocked.
  m_edit_dialog_caption =
      add_tree_row(t, nullptr, tr("Text Seite"), new QLineEdit(t), &QLineEdit::textChanged,
                   &D::slot_dialog_caption_textChanged);
  m_button_bg_color_dlg =
      add_tree_row(t, nullptr, tr("Hintergrundfarbe"), new QPushButton(tr("Auswahl"), t), clicked,
                   &D::slot_sel_bg_color_dlg);
  m_button_font_color_dlg =
      add_tree_row(t, nullptr, tr("Schriftfarbe"), new QPushButton(tr("Auswahl"), t), clicked,
                   &D::slot_sel_font_color_dlg);
  m_button_select_bg_image =
      add_tree_row(t, nullptr, tr("Hintergrundbild"), new QPushButton(tr("Importieren"), t),
                   clicked, &D::slot_select_bg_image);
  m_button_remove_bg_image =
      add_tree_row(t, nullptr, tr("Hintergrundbild"), new QPushButton(tr("Löschen"), t), clicked,
                   &D::slot_remove_bg_image);
  m_check_center_bg_image =
      add_tree_row(t, nullptr, tr("Hintergrundbild"), new QCheckBox(tr("Zentrieren"), t), clicked,
                   &D::slot_center_bg_image);
  m_check_scale_bg_image =
      add_tree_row(t, nullptr, tr("Hintergrundbild"), new QCheckBox(tr("Skalieren"), t), clicked,
                   &D::slot_scale_bg_image);
  m_check_keep_aspect_bg_image =
      add_tree_row(t, nullptr, tr("Seitenverhältnis"), new QCheckBox(tr("Beibehalten"), t), clicked,
                   &D::slot_keep_aspect_bg_image);
  m_check_quick_start = add_tree_row(t, nullptr, tr("Quick Start"), new QCheckBox(tr("Ja"), t),
                                     clicked, &D::slot_quick_start);
  m_button_adjust_main_window =
      add_tree_row(t, nullptr, tr("Hauptfenster ausrichten"), new QPushButton(tr("Auswahl"), t),
                   clicked, &D::slot_adjust_main_window);
}

// Fills the lower tree with the properties of a control, partly grouped under headings and partly
// as top-level rows. Fields that need a range, entries or a size are made first and then passed to
// add_tree_row; simple ones are created inside the call.
void CDlg_Config_Control::build_control_tree() {
  using D = CDlg_Config_Control;
  QTreeWidget* t = m_tree_control;
  const _system_config& sys = g_config.m_system_config;
  const auto clicked = &QAbstractButton::clicked;
  // The text and value signals below also fire when code changes the field, whereas clicked and
  // activated report only the user's actions. Code that loads a control into these fields has to
  // allow for that difference.
  const auto edited = &QLineEdit::textChanged;
  // A list takes effect when an entry is chosen, never while the pointer only
  // passes over one.
  const auto chosen = QOverload<int>::of(&QComboBox::activated);
  const auto ivalue = QOverload<int>::of(&QSpinBox::valueChanged);
  const auto dvalue = QOverload<double>::of(&QDoubleSpinBox::valueChanged);

  m_button_widget_option = new QPushButton(tr("Optionsdialog..."), t);
  m_button_widget_option->setStyleSheet(Yellow());
  m_button_widget_option->setMaximumHeight(25);
  add_tree_row(t, nullptr, tr("Optionen"), m_button_widget_option, clicked,
               &D::slot_widget_option_clicked, &m_item_options);

  m_combo_toggle = new CDlg_Config_Control_Eliding_Combo(t);
  m_combo_toggle->setStyleSheet(Yellow());
  m_combo_toggle->setMaximumHeight(25);
  // activated(int) reports the index of the entry, and the number at the start of each text is
  // that same index, 0 to 6. Entries must therefore not be reordered, and a new one belongs at the
  // end.
  m_combo_toggle->addItems(
      {tr("0:Schalten Wertgeber (EIS1-14,nur Wert EIN senden)"), tr("1:Umschalten (Toggeln EIS1)"),
       tr("2:Umschalten/Wertgeber (Toggeln EIS1-14, Wert EIN/AUS)"),
       tr("3:Taster/Wertgeber (EIS1-14, Wert EIN/AUS)"), tr("4:Anwendung starten"),
       tr("5:Seite wechseln"), tr("6:Klang abspielen")});
  add_tree_row(t, nullptr, tr("Aktion bei Betätigung"), m_combo_toggle, chosen,
               &D::slot_toggle_activated);

  // Position.
  QTreeWidgetItem* group = add_tree_item(t, tr("Position"), nullptr);
  group->setIcon(0, EditorIcon("icon_sizeall.png"));
  // Position and size never go below 0 in these boxes. A spin box clamps what it is given, so a
  // stored value of -5 would show as 0.
  auto pos_box = [t](int max) {
    auto* box = new QSpinBox(t);
    box->setRange(0, max);
    box->setSingleStep(1);
    box->setKeyboardTracking(false);
    return box;
  };
  // The position may reach twice the configured screen size: a width of 1920 gives the range 0 to
  // 3840. The size is read once, while the tree is built, so a later change does not move these
  // limits.
  m_spinbox_pos_x = pos_box(2 * sys.ScreenWidth);
  m_spinbox_pos_y = pos_box(2 * sys.ScreenHeight);
  m_spinbox_pos_w = pos_box(9999);
  m_spinbox_pos_h = pos_box(9999);
  add_tree_row(t, group, QStringLiteral("X"), m_spinbox_pos_x, ivalue,
               &D::slot_spinbox_pos_valueChanged_x);
  add_tree_row(t, group, QStringLiteral("Y"), m_spinbox_pos_y, ivalue,
               &D::slot_spinbox_pos_valueChanged_y);
  add_tree_row(t, group, tr("Breite"), m_spinbox_pos_w, ivalue,
               &D::slot_spinbox_pos_valueChanged_w);
  add_tree_row(t, group, tr("Höhe"), m_spinbox_pos_h, ivalue, &D::slot_spinbox_pos_valueChanged_h);

  // Text.
  group = add_tree_item(t, tr("Text"), nullptr);
  group->setIcon(0, EditorIcon("icon_textsuperscript.png"));
  m_edit_caption_off = add_tree_row(t, group, tr("Aus"), new QLineEdit(t), edited,
                                    &D::slot_widget_caption_off_textChanged);
  m_edit_caption_on = add_tree_row(t, group, tr("Ein"), new QLineEdit(t), edited,
                                   &D::slot_widget_caption_on_textChanged);
  m_button_caption_set_on_to_off =
      add_tree_row(t, group, tr("Ein<>Aus"), PlainButton(tr("Ein<>Aus"), t), clicked,
                   &D::slot_button_caption_set_on_to_off);
  m_combobox_text_align_h = new QComboBox(t);
  // The index is what the slot works with, and the two lists are ordered differently: horizontally
  // the centre comes first (0 centre, 1 left, 2 right), vertically it is in the middle (0 top, 1
  // middle, 2 bottom).
  m_combobox_text_align_h->addItems({tr("Zentriert"), tr("Links"), tr("Rechts")});
  add_tree_row(t, group, tr("Ausrichtung Horizontal"), m_combobox_text_align_h, chosen,
               &D::slot_combobox_text_align_activated_h);
  m_combobox_text_align_v = new QComboBox(t);
  m_combobox_text_align_v->addItems({tr("Oben"), tr("Mitte"), tr("Unten")});
  add_tree_row(t, group, tr("Ausrichtung Vertikal"), m_combobox_text_align_v, chosen,
               &D::slot_combobox_text_align_activated_v);
  m_button_sel_font = add_tree_row(t, group, tr("Schriftart"), new QPushButton(tr("Schriftart"), t),
                                   clicked, &D::slot_sel_font);

  // Colours.
  group = add_tree_item(t, tr("Farben"), nullptr);
  group->setIcon(0, EditorIcon("icon_textsuperscript.png"));
  // The four colour rows are kept as items besides their buttons, so that label and button can be
  // addressed together as one row.
  m_button_sel_bg_color_off =
      add_tree_row(t, group, tr("Hintergrund AUS"), new QPushButton(tr("Auswahl"), t), clicked,
                   &D::slot_sel_bg_color_off, &m_item_bg_off);
  m_button_sel_bg_color_on =
      add_tree_row(t, group, tr("Hintergrund EIN"), new QPushButton(tr("Auswahl"), t), clicked,
                   &D::slot_sel_bg_color_on, &m_item_bg_on);
  m_button_sel_font_color_off =
      add_tree_row(t, group, tr("Schriftfarbe AUS"), new QPushButton(tr("Auswahl"), t), clicked,
                   &D::slot_sel_font_color_off, &m_item_font_off);
  m_button_sel_font_color_on =
      add_tree_row(t, group, tr("Schriftfarbe EIN"), new QPushButton(tr("Auswahl"), t), clicked,
                   &D::slot_sel_font_color_on, &m_item_font_on);

  // Values.
  group = add_tree_item(t, tr("Wert Ein/Aus"), nullptr);
  group->setIcon(0, EditorIcon("icon_tabordertool.png"));
  // The on and off values keep one decimal, the limits and the step three. The box rounds what it
  // is given: 21.37 becomes 21.4 as the on value but stays 21.370 as a minimum.
  m_spinbox_stand_value_on = ValueField(t, 1);
  m_spinbox_stand_value_off = ValueField(t, 1);
  m_spinbox_stand_value_min = ValueField(t, 3);
  m_spinbox_stand_value_max = ValueField(t, 3);
  m_spinbox_linestep = ValueField(t, 3);
  m_spinbox_linestep->setMinimum(0.0001);
  add_tree_row(t, group, tr("Wert Ein"), m_spinbox_stand_value_on, dvalue,
               &D::slot_spinbox_stand_value_on_valueChanged);
  add_tree_row(t, group, tr("Wert Aus"), m_spinbox_stand_value_off, dvalue,
               &D::slot_spinbox_stand_value_off_valueChanged);
  add_tree_row(t, group, tr("Minimum"), m_spinbox_stand_value_min, dvalue,
               &D::slot_spinbox_stand_value_min_valueChanged);
  add_tree_row(t, group, tr("Maximum"), m_spinbox_stand_value_max, dvalue,
               &D::slot_spinbox_stand_value_max_valueChanged);
  add_tree_row(t, group, tr("Schrittweite +/-"), m_spinbox_linestep, dvalue,
               &D::slot_spinbox_linestep_valueChanged);
  // This box keeps Qt's keyboard tracking, so its slot already runs while a number is being typed.
  m_spinbox_decimals = new QSpinBox(t);
  m_spinbox_decimals->setRange(0, 8);
  add_tree_row(t, group, tr("Dezimalstellen"), m_spinbox_decimals, ivalue,
               &D::slot_spinbox_decimals_valueChanged);

  // Number display.
  group = add_tree_item(t, tr("Zahlendarstellung"), nullptr);
  group->setIcon(0, EditorIcon("icon_lcd.png"));
  m_combo_mask = new QComboBox(t);
  // The combo must be editable before the next steps: only then does it have a line edit, which
  // setCompleter works on and which is connected below.
  m_combo_mask->setEditable(true);
  // The presets are offered in the list only: a typed mask is taken as
  // typed, not completed to a preset that begins with it.
  m_combo_mask->setCompleter(nullptr);
  // The presets use printf notation, in which %% stands for a single percent sign. Filling an
  // empty combo selects its first entry, "%d"; this happens before the connection is made, so it
  // does not count as an edit.
  m_combo_mask->addItems({QStringLiteral("%d"), QStringLiteral("%d Lux"), QStringLiteral("%d km/h"),
                          QStringLiteral("%d kw/h"), QStringLiteral("%d %%"),
                          QString::fromUtf8("%.1f °"), QString::fromUtf8("%.2f °")});
  add_tree_row(t, group, tr("Darstellung"), m_combo_mask, &QComboBox::currentTextChanged,
               &D::slot_combo_mask_textChanged);
  // The mask is followed twice: the row's slot sees every change of the text, including half-typed
  // masks, and this one runs when the entry is confirmed or the field is left.
  connect(m_combo_mask->lineEdit(), &QLineEdit::editingFinished, this,
          &D::slot_combo_mask_editingFinished);
  // Factor and offset are plain text fields, so their slots receive every intermediate state of
  // typing, such as an empty text or a lone minus sign.
  m_edit_faktor = add_tree_row(t, group, tr("Faktor"), new QLineEdit(t), edited,
                               &D::slot_edit_faktor_textChanged);
  m_edit_offs = add_tree_row(t, group, tr("Offset"), new QLineEdit(t), edited,
                             &D::slot_edit_offs_textChanged);

  // Pictures.
  group = add_tree_item(t, tr("Grafiken"), nullptr);
  group->setIcon(0, EditorIcon("icon_insertimage.png"));
  // Both picture combos are still empty here. textActivated passes the chosen name rather than an
  // index, and only when the user picks an entry.
  m_combo_image_on =
      add_tree_row(t, group, tr("Grafik EIN"), new QComboBox(t), &QComboBox::textActivated,
                   &D::slot_combo_image_on_activated, &m_item_image_on);
  m_combo_image_off =
      add_tree_row(t, group, tr("Grafik AUS"), new QComboBox(t), &QComboBox::textActivated,
                   &D::slot_combo_image_off_activated, &m_item_image_off);
  ShowPictureNameFromStart(m_combo_image_on);
  ShowPictureNameFromStart(m_combo_image_off);
  m_checkbox_scale = add_tree_row(t, group, tr("Grafik Zoomen"), new QCheckBox(t), clicked,
                                  &D::slot_checkbox_scale);
  m_button_remove_image_config =
      add_tree_row(t, group, tr("Grafik in Konfiguration"), new QPushButton(tr("Löschen"), t),
                   clicked, &D::slot_remove_image_config);
  m_button_import_image_config =
      add_tree_row(t, group, tr("Grafik in Konfiguration"), new QPushButton(tr("Importieren"), t),
                   clicked, &D::slot_import_image_config);

  m_checkbox_transparent = add_tree_row(t, nullptr, tr("Transparent"), new QCheckBox(t), clicked,
                                        &D::slot_checkbox_transparent);
  m_checkbox_frame =
      add_tree_row(t, nullptr, tr("Rahmen"), new QCheckBox(t), clicked, &D::slot_checkbox_frame);
  m_edit_password = new QLineEdit(t);
  m_edit_password->setMaximumHeight(20);
  m_edit_password->setEchoMode(QLineEdit::Password);
  add_tree_row(t, nullptr, tr("Passwort"), m_edit_password, edited,
               &D::slot_widget_password_textChanged);
  m_checkbox_ignore_rmo = add_tree_row(t, nullptr, tr("Rückmeldung ignorieren"), new QCheckBox(t),
                                       clicked, &D::slot_checkbox_ignore_rmo_clicked);
  m_spinbox_android = new QSpinBox(t);
  // Keyboard tracking stays on here: typing 12 reports 1 first and then 12.
  m_spinbox_android->setRange(0, 16);
  add_tree_row(t, nullptr, tr("Seite iPhone/Android"), m_spinbox_android, ivalue,
               &D::slot_spinbox_android_valueChanged);

  // Parameters: 16 number fields, then 16 text fields.
  group = add_tree_item(t, tr("Parameter"), nullptr);
  group->setIcon(0, EditorIcon("icon_spinbox.png"));
  for (int i = 0; i < CONTROL_PARAMS; ++i) {
    m_spinbox_param[i] = ValueField(t, 1);
    // Replaces the wide range set by ValueField; parameters go from -65500 to 65500 with one
    // decimal.
    m_spinbox_param[i]->setRange(-65500, 65500);
    // All number parameters share one slot, and the connection passes no index, so the slot itself
    // has to find out which field has changed. The label counts from 1: m_spinbox_param[4] is
    // shown as "Parameter 5".
    add_tree_row(t, group, tr("Parameter %1").arg(i + 1), m_spinbox_param[i], dvalue,
                 &D::slot_param_valueChanged);
  }
  for (int i = 0; i < CONTROL_PARAMS; ++i) {
    // The text parameters repeat the labels of the number parameters and also share a single slot.
    // "Parameter 5" thus appears twice in this group, first as a number and then as a text.
    m_edit_param[i] = add_tree_row(t, group, tr("Parameter %1").arg(i + 1), new QLineEdit(t),
                                   edited, &D::slot_param_textChanged);
    // No length of its own: a text longer than the record's field is
    // refused and said where every text of the record is (PutText).
  }

  m_button_widget_name = new QPushButton(tr("Auswahl"), t);
  m_button_widget_name->setMaximumHeight(25);
  add_tree_row(t, nullptr, tr("Name"), m_button_widget_name, clicked, &D::slot_widget_name_clicked);
  m_checkbox_hidden = add_tree_row(t, nullptr, tr("Ausblenden"), new QCheckBox(t), clicked,
                                   &D::slot_checkbox_hidden);

  // This row holds two fields in one frame, which add_tree_row cannot connect, so the frame is
  // inserted with add_tree_item and each field is connected by hand.
  auto* frame = new QFrame(t);
  auto* row = new QBoxLayout(QBoxLayout::LeftToRight, frame);
  m_box_addresses = row;
  row->setContentsMargins(1, 1, 1, 1);
  m_edit_sperre = new QLineEdit(frame);
  m_edit_hide = new QLineEdit(frame);
  // Each field holds the widest address it shows: its text, the line
  // edit's inner margin of 2 pixels on each side, and its frame.
  const uint8_t widest[3] = {255, 255, 255};
  const QString widest_text = eib_addr_to_string(widest);
  for (QLineEdit* edit : {m_edit_sperre, m_edit_hide}) {
    edit->setMaximumHeight(20);
    const QMargins margins = edit->textMargins();
    const int frame_width = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    // For example, a text 80 pixels wide with a frame of 1 pixel and no text margins needs 80 + 4
    // + 2 = 86 pixels.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(widest_text) + 2 * 2 +
                          2 * frame_width + margins.left() + margins.right());
    row->addWidget(edit);
  }
  add_tree_item(t, tr("Adr: Sperre/Unsichtbar"), frame);
  connect(m_edit_sperre, &QLineEdit::textChanged, this,
          &CDlg_Config_Control::slot_widget_sperre_textChanged);
  connect(m_edit_hide, &QLineEdit::textChanged, this,
          &CDlg_Config_Control::slot_widget_hide_textChanged);
  // A typed address is taken, or refused with the reason, as the field is
  // confirmed or left, not only when another control is selected.
  for (QLineEdit* edit : {m_edit_sperre, m_edit_hide}) {
    // In Qt 5 editingFinished is sent for Enter and again when the field then loses the focus, so
    // take_address_field must cope with being called twice for the same text.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] { take_address_field(edit); });
  }
}

// Builds the frame with the buttons that align and distribute controls. Three square buttons fill
// row 0, two wide ones lie below them in rows 1 and 2, and two tall ones stand to the right across
// all three rows. With rows of 35 pixels the grid needs 3 * 35 + 2 * 2 spacing + 2 * 2 margin =
// 113 pixels, which fits the maximum of 120.
void CDlg_Config_Control::build_arrange_frame() {
  m_frame_arrange = new QFrame(m_tab);
  m_frame_arrange->setMaximumHeight(120);
  auto* grid = new QGridLayout(m_frame_arrange);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setSpacing(2);
  auto make = [this](const char* icon, const QString& tip) {
    QPushButton* button = IconButton(icon, tip, m_frame_arrange);
    // actualSize() returns the size the picture really has, up to 256 pixels, so the icon is drawn
    // at its own size instead of the style's small default.
    button->setIconSize(button->icon().actualSize(QSize(256, 256)));
    return button;
  };
  m_button_same_width = make("icon_same_width.png", tr("Gleiche Breite"));
  m_button_same_height = make("icon_same_height.png", tr("Gleiche Höhe"));
  m_button_same_size = make("icon_same_size.png", tr("Gleiche Größe"));
  for (QPushButton* b : {m_button_same_width, m_button_same_height, m_button_same_size}) {
    b->setMinimumHeight(35);
    b->setMaximumHeight(35);
    b->setMaximumWidth(35);
  }
  grid->addWidget(m_button_same_width, 0, 0);
  grid->addWidget(m_button_same_height, 0, 1);
  grid->addWidget(m_button_same_size, 0, 2);
  m_button_same_y = make("icon_same_y.png", tr("Horizontal anordnen"));
  m_button_arrange_x = make("icon_arrange_hor.png", tr("Horizontal aufteilen"));
  m_button_same_y->setMaximumHeight(35);
  m_button_arrange_x->setMaximumHeight(35);
  grid->addWidget(m_button_same_y, 1, 0, 1, 3);
  grid->addWidget(m_button_arrange_x, 2, 0, 1, 3);
  m_button_same_x = make("icon_same_x.png", tr("Vertikal anordnen"));
  m_button_arrange_y = make("icon_arrange_ver.png", tr("Vertikal aufteilen Y"));
  for (QPushButton* b : {m_button_same_x, m_button_arrange_y}) {
    b->setMinimumHeight(90);
    b->setMaximumHeight(90);
    b->setMaximumWidth(35);
  }
  grid->addWidget(m_button_same_x, 0, 3, 3, 1, Qt::AlignTop);
  grid->addWidget(m_button_arrange_y, 0, 4, 3, 1, Qt::AlignTop);
  connect(m_button_same_width, &QPushButton::clicked, this, &CDlg_Config_Control::slot_same_width);
  connect(m_button_same_height, &QPushButton::clicked, this,
          &CDlg_Config_Control::slot_same_height);
  connect(m_button_same_size, &QPushButton::clicked, this, &CDlg_Config_Control::slot_same_size);
  connect(m_button_same_y, &QPushButton::clicked, this, &CDlg_Config_Control::slot_same_y);
  connect(m_button_arrange_x, &QPushButton::clicked, this, &CDlg_Config_Control::slot_arrange_x);
  connect(m_button_same_x, &QPushButton::clicked, this, &CDlg_Config_Control::slot_same_x);
  connect(m_button_arrange_y, &QPushButton::clicked, this, &CDlg_Config_Control::slot_arrange_y);
  // Starts hidden explicitly, which keeps it hidden when build_tab_format adds it to the splitter
  // afterwards.
  m_frame_arrange->hide();
}

// --- tab "GrAdr verknüpfen" ---------------------------------------------------------------

void CDlg_Config_Control::build_tab_eib() {
  m_frame_eib = new QFrame(m_tab);
  auto* grid = new QGridLayout(m_frame_eib);
  grid->setContentsMargins(0, 0, 0, 0);
  // Each unit takes one grid row, label on the left and reset button on the right. The hint, the
  // button and the table below use the fixed rows 5, 6 and 7, so there is room for at most five
  // units; with more, those rows have to move down.
  for (int n = 0; n < CONTROL_UNITS; ++n) {
    QLabel* label = new QLabel(QString(), m_frame_eib);
    label->setStyleSheet(Yellow());
    label->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    label->setMaximumHeight(25);
    m_label_eib_unit[n] = label;
    grid->addWidget(label, n, 0, 1, 3);
    QPushButton* button =
        PlainButton(n == 0 ? tr("EIB 1 (->)") : tr("EIB %1 (<-)").arg(n + 1), m_frame_eib);
    button->setToolTip(n == 0 ? tr("Schreibadresse") : tr("Mithöradresse %1").arg(n + 1));
    button->setIcon(EditorIcon("icon_cancel.png"));
    button->setStyleSheet(QStringLiteral("text-align: left center"));
    m_button_reset_eib_unit[n] = button;
    grid->addWidget(button, n, 3);
    // n is captured by value, so each button keeps its own unit number after the loop has ended.
    connect(button, &QPushButton::clicked, this, [this, n] { slot_reset_eib_unit_clicked(n); });
  }
  // The hint and the button have a row each: a narrow window wraps the
  // hint and keeps the button's text whole.
  auto* hint = new QLabel(tr("Doppelklick oder rechte Maustaste für Auswahl"), m_frame_eib);
  hint->setWordWrap(true);
  grid->addWidget(hint, 5, 0, 1, 4);
  m_button_eib_config = PlainButton(tr("Adressen bearbeiten..."), m_frame_eib);
  m_button_eib_config->setStyleSheet(Yellow());
  grid->addWidget(m_button_eib_config, 6, 0, 1, 4);
  connect(m_button_eib_config, &QPushButton::clicked, this,
          &CDlg_Config_Control::slot_show_eib_config);
  // The table of addresses comes from a service that may not be there. In that case
  // m_table_eib_unit is not assigned here, so it must already be null for the test below to work.
  if (CPage_Editor_Main_Services* services = PageEditorMainServices()) {
    m_table_eib_unit = services->create_unit_table(
        m_frame_eib, [this](const QString& name) { slot_tab_eib_unit_selected(name); });
  }
  if (m_table_eib_unit) {
    grid->addWidget(m_table_eib_unit, 7, 0, 1, 4);
  } else {
    // Without a table the empty row 7 takes the spare height, which keeps the units and the button
    // together at the top instead of spreading them out.
    grid->setRowStretch(7, 10);
  }
  m_tab->addTab(m_frame_eib, tr("GrAdr verknüpfen"));
}

// --- tab "Allgemein" ----------------------------------------------------------------------

void CDlg_Config_Control::build_tab_general() {
  auto* frame = new QFrame(m_tab);
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(0, 0, 0, 0);
  // The box's text is a label of its own that wraps in a narrow window; a
  // click on it works the box.
  m_check_keep_links = new QCheckBox(frame);
  // Starts checked, so links are kept when controls are copied unless the user clears the box.
  m_check_keep_links->setChecked(true);
  auto* text = new QLabel(tr("EIB Verknüpfungen beim Kopieren\nvon Controls nicht löschen"), frame);
  text->setWordWrap(true);
  text->setBuddy(m_check_keep_links);
  // A QLabel does not react to clicks, and the buddy only matters for a keyboard shortcut, which
  // this text does not define. The filter lets this dialog see the label's mouse events, which is
  // what makes a click on the text possible.
  text->installEventFilter(this);
  m_label_keep_links = text;
  grid->addWidget(m_check_keep_links, 0, 0, Qt::AlignTop);
  grid->addWidget(text, 0, 1, 1, 4);
  // Spare width goes to column 4 and spare height to the empty row 9, so the box and its text stay
  // in the upper left corner.
  grid->setColumnStretch(4, 10);
  grid->setRowStretch(9, 10);
  m_tab->addTab(frame, tr("Allgemein"));
}
