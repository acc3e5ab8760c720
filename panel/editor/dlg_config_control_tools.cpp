// Page editor tools: alignment and distribution of the multi-selection,
// the lock, the copy into the clipboard, undo, the page menu and the page
// settings (colours, background-picture options, quick start).
#include <QAction>
#include <QColorDialog>
#include <QCheckBox>
#include <QCursor>
#include <QMenu>
#include <QPushButton>

#include "controls/control_menu_dialog.h"
#include "dlg_config_control.h"
#include "editor_icons.h"
#include "shell/base/main_services.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "visu/qframe_eib_control.h"
#include "visu/qframe_eib_control_container.h"

namespace {

// Gives the lock button its two states, red while the controls are locked and grey while they are
// free.
QString StateStyle(int r, int g, int b) {
  return QStringLiteral("background: rgb(%1, %2, %3); ").arg(r).arg(g).arg(b);
}

}  // namespace

// --- alignment ---------------------------------------------------------------------------------

void CDlg_Config_Control::align(
    const std::function<QRect(const QRect& own, const QRect& first)>& to) {
  // The member selected first is the reference, so the order of selection decides the result. The
  // transforms passed in below map that member onto itself.
  const std::vector<CQFrame_Eib_Control*> members = live_selection();
  if (members.size() < 2) return;
  const _eib_control& f = members.front()->m_eib_control;
  // Taken as a copy, because the records change while the loop moves the members.
  const QRect first(f.x, f.y, f.w, f.h);
  for (CQFrame_Eib_Control* c : members) {
    const _eib_control& r = c->m_eib_control;
    const QRect own(r.x, r.y, r.w, r.h);
    // First the unchanged geometry: the undo history gets the old one.
    c->set_control_geometry(own.x(), own.y(), own.width(), own.height());
    // Computed from the copies, so the call that only repeats the old geometry cannot influence
    // the goal.
    const QRect goal = to(own, first);
    c->set_control_geometry(goal.x(), goal.y(), goal.width(), goal.height());
  }
  update_widgets();
}

// Only x is taken over: with the first member at x = 20, a member at (50, 80) of size 100 x 30
// goes to (20, 80) and keeps its size.
void CDlg_Config_Control::slot_same_x() {
  align([](const QRect& own, const QRect& first) {
    return QRect(first.x(), own.y(), own.width(), own.height());
  });
}

void CDlg_Config_Control::slot_same_y() {
  align([](const QRect& own, const QRect& first) {
    return QRect(own.x(), first.y(), own.width(), own.height());
  });
}

// Only the width is taken over; the top left corner stays, so the right edge moves.
void CDlg_Config_Control::slot_same_width() {
  align([](const QRect& own, const QRect& first) {
    return QRect(own.x(), own.y(), first.width(), own.height());
  });
}

void CDlg_Config_Control::slot_same_height() {
  align([](const QRect& own, const QRect& first) {
    return QRect(own.x(), own.y(), own.width(), first.height());
  });
}

// Takes over width and height together, while each member keeps its own position.
void CDlg_Config_Control::slot_same_size() {
  align([](const QRect& own, const QRect& first) {
    return QRect(own.x(), own.y(), first.width(), first.height());
  });
}

// Spaces the members' left or top edges evenly between the first and the last selected, in order
// of selection and not of position. On the other axis all are moved to the first member's
// coordinate. Gaps between controls of different size therefore differ.
void CDlg_Config_Control::distribute(bool horizontal) {
  const std::vector<CQFrame_Eib_Control*> members = live_selection();
  const int n = static_cast<int>(members.size());
  if (n < 3) return;
  const _eib_control& f = members.front()->m_eib_control;
  const _eib_control& l = members.back()->m_eib_control;
  const int first_x = f.x;
  const int first_y = f.y;
  const int span = horizontal ? l.x - f.x : l.y - f.y;
  // The last member selected must not lie left of or above the first; otherwise nothing is moved.
  if (span < 0) return;
  // n members have n - 1 steps between them. Five members from x = 0 to x = 50 get a step of 12.5
  // and land at 0, 12, 25, 37 and 50. p stays a double and only the placed value is cut off, so
  // the fractions do not add up to a drift.
  const double step = static_cast<double>(span) / (n - 1);
  double p = horizontal ? first_x : first_y;
  for (CQFrame_Eib_Control* c : members) {
    const _eib_control& r = c->m_eib_control;
    const int w = r.w;
    const int h = r.h;
    // Repeats the old geometry for the undo history, as align does.
    c->set_control_geometry(r.x, r.y, w, h);
    if (horizontal) {
      c->set_control_geometry(static_cast<int>(p), first_y, w, h);
    } else {
      c->set_control_geometry(first_x, static_cast<int>(p), w, h);
    }
    p += step;
  }
  update_widgets();
}

void CDlg_Config_Control::slot_arrange_x() { distribute(true); }

void CDlg_Config_Control::slot_arrange_y() { distribute(false); }

// --- lock, copy, undo
// ------------------------------------------------------------------------------

void CDlg_Config_Control::slot_button_lock() {
  // The flag is global, not per page or per control; slot_button_copy tests it too. The tooltip
  // names what the next click does, the colour shows the present state.
  g_controls_locked = !g_controls_locked;
  if (g_controls_locked) {
    m_button_lock->setToolTip(tr("Elemente freigeben"));
    m_button_lock->setStyleSheet(StateStyle(255, 0, 0));
  } else {
    m_button_lock->setToolTip(tr("Elemente sperren"));
    m_button_lock->setStyleSheet(StateStyle(192, 192, 192));
  }
}

void CDlg_Config_Control::slot_button_copy() {
  if (!m_control) return;
  if (g_controls_locked) {
    ShowInfoBox(tr("Kopieren nicht möglich wenn Controls gesperrt sind!"), 60);
    return;
  }
  // m_copy_record holds the current control alone, m_clipboard the whole group. Both are copies of
  // the records, so later edits to the controls do not change them.
  m_copy_record = m_control->m_eib_control;
  m_clipboard.clear();
  const std::vector<CQFrame_Eib_Control*> members = live_selection();
  // Without a multi-selection the clipboard gets just the current control; otherwise the members
  // go in by order of selection.
  if (members.empty()) {
    m_clipboard.push_back(m_copy_record);
  } else {
    for (CQFrame_Eib_Control* c : members) m_clipboard.push_back(c->m_eib_control);
  }
  m_button_paste->setEnabled(true);
}

void CDlg_Config_Control::slot_button_redo() {
  if (CQFrame_Eib_Control_Container* page = FindPageWidget(m_page)) page->slot_redo();
}

// --- page menu
// ---------------------------------------------------------------------------------------

void CDlg_Config_Control::fill_page_menu(QMenu* menu) {
  // Every page is offered: the editor exists in edit mode only.
  CControl_Menu_Dialog::add_user_pages(menu);
  CVisu_Main_Services* main = VisuMainServices();
  QList<QMenu*> menus{menu};
  // Walks the menu tree level by level: submenus are appended to the list while it is being read,
  // so size() has to be asked anew in each round.
  for (int i = 0; i < menus.size(); ++i) {
    for (QAction* action : menus[i]->actions()) {
      if (action->menu()) {
        menus.append(action->menu());
        continue;
      }
      // Actions without data carry no page number, so they get neither icon nor check mark.
      if (!action->data().isValid()) continue;
      action->setIcon(EditorIcon("icon_folder_open.png"));
      action->setCheckable(true);
      // The check mark shows whether the page is visible. Without the main services, pages appear
      // unchecked.
      action->setChecked(main && main->page_visible(action->data().toInt()));
    }
  }
}

void CDlg_Config_Control::slot_goto_page() {
  CControl_Menu_Dialog dialog(m_button_goto_page, QCursor::pos());
  fill_page_menu(dialog.menu());
  int page = -1;
  // page is only used when run reports a choice; otherwise the current page stays.
  if (!dialog.run(page)) return;
  if (CMainWindow_Services* main = MainServices()) main->set_page(page);
}

// --- page settings
// -------------------------------------------------------------------------------------

void CDlg_Config_Control::choose_page_colour(bool font) {
  if (m_filling) return;
  CQFrame_Eib_Control_Container* page = FindPageWidget(m_page);
  if (!page) return;
  // The dialog opens with the colour the page shows now, read from its palette for the role
  // concerned.
  const QColor preset =
      page->palette().color(font ? page->foregroundRole() : page->backgroundRole());
  QColorDialog dialog(preset, this);
  if (Prompt()->run(PromptKind::Colour, &dialog, tr("Farbe")) != QDialog::Accepted) return;
  // The page may have gone while the dialog was open.
  page = FindPageWidget(m_page);
  if (!page) return;
  // The alpha byte is forced to FF, so the colour is opaque: a chosen 0x123456 becomes 0xFF123456.
  const uint32_t argb = 0xFF000000u | (dialog.selectedColor().rgb() & 0xFFFFFFu);
  if (font) {
    // The value is kept in the page's member and also passed to its setter; the background branch
    // works the same way.
    page->m_font_color = argb;
    page->set_font_color(argb);
  } else {
    page->m_bg_color = argb;
    page->set_bg_color(argb);
  }
}

void CDlg_Config_Control::slot_sel_font_color_dlg() { choose_page_colour(true); }

void CDlg_Config_Control::slot_sel_bg_color_dlg() { choose_page_colour(false); }

// Like the other page switches below, this hands the check box state to the page. The page is
// looked up by m_page on each call, and nothing happens if it no longer exists.
void CDlg_Config_Control::slot_keep_aspect_bg_image() {
  if (CQFrame_Eib_Control_Container* page = FindPageWidget(m_page)) {
    page->set_keep_aspect_bg_image(m_check_keep_aspect_bg_image->isChecked());
  }
}

void CDlg_Config_Control::slot_scale_bg_image() {
  if (CQFrame_Eib_Control_Container* page = FindPageWidget(m_page)) {
    page->set_scale_bg_image(m_check_scale_bg_image->isChecked());
  }
}

void CDlg_Config_Control::slot_center_bg_image() {
  if (CQFrame_Eib_Control_Container* page = FindPageWidget(m_page)) {
    page->set_center_bg_image(m_check_center_bg_image->isChecked());
  }
}

void CDlg_Config_Control::slot_quick_start() {
  if (CQFrame_Eib_Control_Container* page = FindPageWidget(m_page)) {
    page->set_quick_start(m_check_quick_start->isChecked());
  }
}
