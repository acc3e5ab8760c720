// Page editor: construction and lifecycle, the services the page widgets
// use, and the dialog-level operations (save, "Test", new control, delete,
// hide and show, forwarding slots, main-window size, copy).
#include "dlg_config_control.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>

#include "dlg_config_import_controls.h"
#include "editor_services.h"
#include "log.h"
#include "shell/base/main_services.h"
#include "shell/base/msgbox.h"
#include "shell/base/panel_resources.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "visu/visu_page_services.h"
#include "visu/qframe_eib_control.h"
#include "visu/qframe_eib_control_container.h"

CDlg_Config_Control* g_dlg_config_control = nullptr;

CDlg_Config_Control::CDlg_Config_Control(QWidget* parent) : QDialog(parent, Qt::Tool) {
  // Every page widget connects to the hub; the editor's own signals feed it.
  connect(this, &CDlg_Config_Control::signal_clear_selection, &m_signals,
          &CPage_Editor_Signals::signal_clear_selection);
  connect(this, &CDlg_Config_Control::signal_button_paste, &m_signals,
          &CPage_Editor_Signals::signal_button_paste);
  connect(this, &CDlg_Config_Control::signal_button_group, &m_signals,
          &CPage_Editor_Signals::signal_button_group);
  connect(this, &CDlg_Config_Control::signal_button_show_all, &m_signals,
          &CPage_Editor_Signals::signal_button_show_all);
  connect(this, &CDlg_Config_Control::signal_button_remove_widget, &m_signals,
          &CPage_Editor_Signals::signal_button_remove_widget);
  connect(this, &CDlg_Config_Control::signal_button_tab_order, &m_signals,
          &CPage_Editor_Signals::signal_button_tab_order);
  connect(this, &CDlg_Config_Control::signal_dialog_caption_textChanged, &m_signals,
          &CPage_Editor_Signals::signal_dialog_caption_textChanged);
  connect(this, &CDlg_Config_Control::signal_add_control, &m_signals,
          &CPage_Editor_Signals::signal_add_control);

  // The widget pointers are null until the window is built, so this has to come before the calls
  // below that fill or change widgets.
  build_window();
  fill_image_lists();
  fill_control_list();
  setWindowIcon(MainIcon());
  const _system_config& sys = g_config.m_system_config;
  // The table exists only with registered main-window services, so this test covers the services
  // pointer as well.
  if (m_table_eib_unit) PageEditorMainServices()->reload_unit_table(m_table_eib_unit);
  m_button_adjust_main_window->setText(
      QStringLiteral("%1x%2").arg(sys.ScreenWidth).arg(sys.ScreenHeight));
  // No control is current yet whose properties could be edited.
  m_tree_control->setEnabled(false);
}

CDlg_Config_Control::~CDlg_Config_Control() {
  m_selection.clear();
  m_clipboard.clear();
  m_undo.clear();
  // A page widget outliving the editor must not reach a dead one.
  if (PageEditor() == this) SetPageEditor(nullptr);
  // Cleared only when it still points here, so that destroying this editor cannot unpublish
  // another one.
  if (g_dlg_config_control == this) g_dlg_config_control = nullptr;
}

// --- events: the tool window ignores mouse and keys of its own ----------------------------------

void CDlg_Config_Control::mousePressEvent(QMouseEvent*) {}
void CDlg_Config_Control::mouseReleaseEvent(QMouseEvent*) {}
// QDialog's own key handling is not called, so Escape does not close the window and Enter presses
// no default button.
void CDlg_Config_Control::keyPressEvent(QKeyEvent*) {}
void CDlg_Config_Control::keyReleaseEvent(QKeyEvent*) {}

bool CDlg_Config_Control::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_label_keep_links && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // click() toggles the box and emits clicked() as a real click on it does; setChecked() would
    // emit no clicked().
    m_check_keep_links->click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// --- services of the page widgets and controls ---------------------------------------------------

void CDlg_Config_Control::set_undo_button(const QString& tooltip, bool enabled) {
  m_button_redo->setToolTip(tooltip);
  m_button_redo->setEnabled(enabled);
}

void CDlg_Config_Control::show_options_entry() {
  m_tab->setCurrentIndex(1);
  m_tree_control->setCurrentItem(m_item_options);
  m_item_options->setSelected(true);
}

QString CDlg_Config_Control::caption_text() { return m_edit_dialog_caption->text(); }

void CDlg_Config_Control::set_caption_text(const QString& text) {
  m_edit_dialog_caption->setText(text);
}

void CDlg_Config_Control::set_background_checks(bool center, bool keep_aspect, bool quick_start,
                                                bool scale) {
  m_check_center_bg_image->setChecked(center);
  m_check_keep_aspect_bg_image->setChecked(keep_aspect);
  m_check_quick_start->setChecked(quick_start);
  m_check_scale_bg_image->setChecked(scale);
}

bool CDlg_Config_Control::tab_order_pressed() { return m_button_tab_order->isChecked(); }

bool CDlg_Config_Control::keep_data_points() { return m_check_keep_links->isChecked(); }

void CDlg_Config_Control::set_group_button_style(const QString& style_sheet) {
  m_button_group->setStyleSheet(style_sheet);
}

void CDlg_Config_Control::show_editor() {
  // slot_test and slot_show_import set m_busy while they keep the window hidden; a call arriving
  // meanwhile must not bring it back.
  if (m_busy) return;
  show();
  raise();
  // Only the first opening places the window, so later ones leave it where the installer moved it.
  // It comes after show() because the frame's size, which the placing needs, is not known before
  // the window is on screen.
  if (m_first_show) {
    const QWidget* main = parentWidget() ? parentWidget()->window() : this;
    open_beside(main->screen()->availableGeometry());
    m_first_show = false;
  }
  m_check_quick_start->setEnabled(g_config.QuickStart != 0);
}

// --- opening place -------------------------------------------------------------------------

void CDlg_Config_Control::set_narrow(bool narrow) {
  m_tab->setTabPosition(narrow ? QTabWidget::West : QTabWidget::North);
  m_box_top->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  m_box_addresses->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  // The value column never gets narrower than the address fields.
  m_tree_control->setColumnWidth(1, m_box_addresses->parentWidget()->minimumSizeHint().width());
  m_tree_control->doItemsLayout();
  layout()->invalidate();
}

// Measures by really switching the layout and leaves it switched, so the caller must choose the
// final layout afterwards with set_narrow.
int CDlg_Config_Control::needed_width(bool narrow) {
  set_narrow(narrow);
  const int frame = frameGeometry().width() - geometry().width();
  return layout()->totalMinimumSize().width() + frame;
}

// Chooses an edge and the room there, then a width between the narrow and the wide need, and
// lastly the layout for that width. The checks go right side, left side, then both together after
// moving the page.
void CDlg_Config_Control::open_beside(const QRect& screen) {
  QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
  const int wide = needed_width(false);
  const int narrow = needed_width(true);
  // Without room beside the page: at the screen's right edge.
  int room = narrow;
  bool on_left = false;
  // QRect::right() is the last column inside, hence the + 1. On a screen of columns 0 to 1919 a
  // narrow width of 400 gives edge 1520, and the window covers 1520 to 1919.
  int edge = screen.right() + 1 - narrow;
  if (main) {
    const QRect page = main->frameGeometry();
    const int right_room = screen.right() - page.right();
    const int left_room = page.left() - screen.left();
    if (right_room >= narrow) {
      room = right_room;
      edge = page.right() + 1;
    } else if (left_room >= narrow) {
      room = left_room;
      on_left = true;
      // On the left, edge is the first column the editor must not cover; its width is subtracted
      // once it is known. With the page at 700 and a width of 400 it covers 300 to 699.
      edge = page.left();
    } else if (left_room > 0) {
      // Room only on both sides together, or not even there: the page
      // moves to the screen's left edge, so that the editor covers none of
      // it, or as little as it can.
      main->move(main->x() - left_room, main->y());
      // Say the screen has columns 0 to 1919, the page 300 to 1619, and narrow is 400. Each side
      // has 300, too little alone; the page moves to 0 to 1319, room becomes 600 and edge 1320.
      room = left_room + right_room;
      // When even both sides together are less than narrow, the second value wins: the editor
      // stays whole on the screen and overlaps the page's right part.
      edge = std::min(main->frameGeometry().right() + 1, screen.right() + 1 - narrow);
    }
  }
  // Never below narrow, even when room is smaller, and no wider than the wide layout needs. Room
  // 600 with narrow 400 and wide 700 gives 600, which is below wide and so takes the narrow
  // layout.
  const int width = std::max(narrow, std::min(room, wide));
  // Needed in either case, since the measuring above ended in the narrow layout.
  set_narrow(width < wide);
  // The geometry is the inside of the window's frame.
  const QRect frame = frameGeometry();
  const QRect inside = geometry();
  const int frame_w = frame.width() - inside.width();
  const int frame_h = frame.height() - inside.height();
  const int left = on_left ? edge - width : edge;
  setGeometry(left + inside.left() - frame.left(), screen.top() + inside.top() - frame.top(),
              width - frame_w, screen.height() - frame_h);
}

// --- dialog-level operations
// -----------------------------------------------------------------------

void CDlg_Config_Control::slot_adjust_main_window() {
  if (m_filling) return;
  QWidget* main = MainWidget();
  if (!main) return;
  const _system_config& sys = g_config.m_system_config;
  main->setGeometry(main->x(), main->y(), sys.ScreenWidth, sys.ScreenHeight);
}

void CDlg_Config_Control::slot_checkbox_hidden() {
  apply([this](CQFrame_Eib_Control* c) {
    c->m_eib_control.Hidden = m_checkbox_hidden->isChecked() ? 1 : 0;
    c->update_hidden();
    c->update();
  });
}

void CDlg_Config_Control::slot_button_hide() {
  // Tested before the box is touched, so that without a current control it does not end up ticked
  // for nothing.
  if (m_filling || !m_control) return;
  m_checkbox_hidden->setChecked(true);
  // Called directly so that the controls are hidden even when the box was already ticked and
  // setChecked() changes nothing.
  slot_checkbox_hidden();
}

void CDlg_Config_Control::slot_button_show() {
  m_checkbox_hidden->setChecked(false);
  slot_checkbox_hidden();
  // Sent even without a current control, when apply() has changed nothing.
  emit signal_button_show_all();
}

void CDlg_Config_Control::slot_button_save() {
  // Typed values reach the control's record only here, so this must come before the page is
  // written.
  update_control();
  if (CQFrame_Eib_Control_Container* page = FindPageWidget(0)) page->slot_save();
}

void CDlg_Config_Control::autosave() {
  update_control();
  if (CQFrame_Eib_Control_Container* page = FindPageWidget(0)) page->autosave();
}

// Takes the form in first, so that a value still standing in a field counts as an edit. m_edits
// asks again after slot_button_save, and a page that still differs from its file then makes the
// save count as failed.
bool CDlg_Config_Control::has_unsaved_changes() {
  update_control();
  for (int i = 0; i < VisuUserPageCount(); ++i) {
    CQFrame_Eib_Control_Container* page = FindPageWidget(i);
    if (page && page->page_unsaved()) return true;
  }
  return false;
}

void CDlg_Config_Control::slot_test() {
  // Set before anything is hidden and cleared once both windows are back, so show_editor does
  // nothing in between.
  m_busy = true;
  slot_button_save();
  hide();
  QWidget* main = MainWidget();
  if (main) main->hide();
  // A failed write is only logged; the windows come back all the same.
  if (!g_config.WriteMainIni())
    write_log("CDlg_Config_Control::slot_test - cannot write quarzel.ini\n");
  show();
  if (main) {
    main->show();
    ShowWindowNormal(main);
  }
  m_busy = false;
}

void CDlg_Config_Control::slot_listbox_controls_doubleClicked(QListWidgetItem* item) {
  if (!item) return;
  update_control();
  // The list item's type() carries the control type to add.
  emit signal_add_control(item->type());
}

void CDlg_Config_Control::slot_button_remove_widget() {
  // The removal goes out before the selection is cleared, while its receivers can still find the
  // selected controls.
  emit signal_button_remove_widget();
  emit signal_clear_selection();
  set_control(nullptr);
}

void CDlg_Config_Control::slot_dialog_caption_textChanged(const QString& text) {
  emit signal_dialog_caption_textChanged(text);
}

void CDlg_Config_Control::slot_button_tab_order() { emit signal_button_tab_order(); }

void CDlg_Config_Control::slot_button_group() { emit signal_button_group(); }

void CDlg_Config_Control::slot_button_paste() { emit signal_button_paste(); }

void CDlg_Config_Control::slot_show_eib_config() {
  // Must come before set_control(nullptr), because without a current control update_control stores
  // nothing.
  update_control();
  set_control(nullptr);
  CPage_Editor_Main_Services* services = PageEditorMainServices();
  // Without services the result stays 0, so the block below can use the pointer untested.
  const int result = services ? services->exec_unit_editor(this) : 0;
  if (result != 0) {
    set_control(nullptr);
    emit signal_clear_selection();
    if (m_table_eib_unit) services->reload_unit_table(m_table_eib_unit);
    ProgressShow(0, 512, QString(), QString());
    // The write data point of every control is looked up again by its name
    // (a name no longer in the book clears its addresses).
    for (int page = 0; page < VisuUserPageCount(); ++page) {
      CQFrame_Eib_Control_Container* widget = FindPageWidget(page);
      if (!widget) continue;
      for (CQFrame_Eib_Control* control : widget->m_controls) {
        _eib_control& r = control->m_eib_control;
        _eib_unit unit;
        // Only the first of the control's data points is refreshed. The whole record is replaced,
        // so a changed address in the book reaches the control, and an unknown name leaves a
        // default record.
        r.EibUnit[0] = g_config.FindEibUnit(r.Eib_Unit_Name[0], unit) ? unit : _eib_unit();
        control->update_tooltip();
        control->addresses_changed();
        ProgressStep();
      }
    }
  }
  ProgressHide();
}

void CDlg_Config_Control::slot_show_import() {
  update_control();
  set_control(nullptr);
  hide();
  m_busy = true;
  // Remembered because choosing rows in the dialog changes the page shown; the installer returns
  // to the page he started from.
  const int page = m_page;
  {
    CDlg_Config_Import_Controls dialog(MainWidget());
    dialog.setModal(true);
    // Highlighting the page's row shows that page behind the dialog.
    dialog.m_listbox_dlg->setCurrentRow(page);
    Prompt()->run(PromptKind::Dialog, &dialog, dialog.windowTitle());
    m_page = page;
    // Must be cleared before set_page: show_editor returns at once while it is set, and this slot
    // does not show the hidden editor again itself.
    m_busy = false;
    if (CMainWindow_Services* main = MainServices()) main->set_page(page);
    set_control(nullptr);
    emit signal_clear_selection();
  }
}
