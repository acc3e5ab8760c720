// Page editing: selection by click, rubber band, group and Ctrl+A, tab
// order, moving the selection along, delete, show all, caption, grouping,
// paste with cascade, undo and the keyboard shortcuts of a page.
#include "page_edit.h"

#include <QKeyEvent>
#include <cstring>
#include <vector>

#include "clock.h"
#include "control_info.h"
#include "eib_control.h"
#include "log.h"
#include "visu_page_services.h"
#include "qframe_eib_control.h"
#include "qframe_eib_control_container.h"
#include "qframe_eib_control_resize.h"
#include "shell/base/main_services.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"

namespace {

// Last group number handed out. NewGroupId starts past it, even when no control took that number.
uint32_t s_last_group_id = 0;

const char kGroupOnStyle[] = "background: rgb(%1, %2, %3); ";

// Red (255, 0, 0) for a grouped selection, grey (192, 192, 192) otherwise; the one template serves
// both states.
QString GroupButtonStyle(bool grouped) {
  const int r = grouped ? 255 : 192;
  const int g = grouped ? 0 : 192;
  const int b = grouped ? 0 : 192;
  return QString::fromLatin1(kGroupOnStyle).arg(r).arg(g).arg(b);
}

bool GroupIdInUse(uint32_t id) {
  for (CQFrame_Eib_Control_Container* page : PageWidgets()) {
    for (const CQFrame_Eib_Control* control : page->m_controls) {
      if (control->m_eib_control.Id_Group == id) return true;
    }
  }
  return false;
}

QString CopyName(int page, int n) { return QStringLiteral("Copy_%1_%2").arg(page).arg(n); }

void SetName(_eib_control& record, const QString& name) {
  CopyText(record.Name, sizeof(record.Name), name.toLatin1().constData());
}

}  // namespace

// --- helpers ---------------------------------------------------------------------------

uint32_t NewGroupId() {
  const time_t now = GetClock().now();
  uint32_t id = now > 0 ? static_cast<uint32_t>(now) : 1;
  // Two calls within second 1000 give 1000 and 1001, and a clock set back is covered the same way.
  // The loop below then steps over 0, which marks a control without a group, and over numbers in
  // use on a page.
  if (id <= s_last_group_id) id = s_last_group_id + 1;
  while (id == 0 || GroupIdInUse(id)) ++id;
  s_last_group_id = id;
  return id;
}

bool ControlNameInUse(const QString& name) {
  const QByteArray latin1 = name.toLatin1();
  for (CQFrame_Eib_Control_Container* page : PageWidgets()) {
    for (const CQFrame_Eib_Control* control : page->m_controls) {
      const _eib_control& c = control->m_eib_control;
      // Bounded by the size of the field, so a Name that fills it without a terminator is not read
      // past its end.
      if (std::strncmp(c.Name, latin1.constData(), sizeof(c.Name)) == 0) return true;
    }
  }
  return false;
}

int NextAndroidPage(int start, const CQFrame_Eib_Control* except) {
  int running = start;
  const int pages = VisuUserPageCount();
  for (int p = 0; p < pages; ++p) {
    CQFrame_Eib_Control_Container* page = FindPageWidget(p);
    if (!page) continue;
    for (const CQFrame_Eib_Control* control : page->m_controls) {
      const _eib_control& c = control->m_eib_control;
      if (control == except || c.Typ != CONTROL_TYP_ANDROID || c.AndroidPage <= 0) continue;
      // With start 3 and the numbers 2, 7 and 5 in use, running goes 3, 8, 8: gaps are not filled.
      // Once 16 is in use the result stays 16, and that number is then shared.
      if (c.AndroidPage >= running) running = c.AndroidPage + 1;
      if (running > 16) running = 16;
    }
  }
  return running;
}

void ClearControlDataPoints(_eib_control& record) {
  for (int i = 0; i < CONTROL_UNITS; ++i) {
    std::memset(record.Eib_Unit_Name[i], 0, sizeof(record.Eib_Unit_Name[i]));
    record.EibUnit[i] = _eib_unit();
  }
}

// Tells the user itself when it refuses, so a caller only has to return. Filling the page exactly
// to the limit is allowed; a negative count is refused.
bool CQFrame_Eib_Control_Container::can_add_controls(int count) {
  if (count >= 0 &&
      m_controls.size() + static_cast<size_t>(count) <= static_cast<size_t>(CONTROL_MAX_PER_PAGE)) {
    return true;
  }
  write_log("CQFrame_Eib_Control_Container - page %d holds %d controls, %d more refused\n",
            m_page_number, static_cast<int>(m_controls.size()), count);
  ShowInfoBox(tr("Maximal %1 Controls pro Seite!").arg(CONTROL_MAX_PER_PAGE), 60);
  return false;
}

// --- selection -----------------------------------------------------------------------------

void CQFrame_Eib_Control_Container::slot_clear_selection() {
  CPage_Editor_Page_Services* editor = PageEditorPages();
  if (!editor) return;
  editor->set_control(nullptr);
  for (CQFrame_Eib_Control* control : m_controls) control->set_selected(false);
}

// Makes control the only selection, then lets slot_group add the rest of its group. The clear has
// to come first, since it sets the editor's control to null and takes the marks off this page's
// controls.
void CQFrame_Eib_Control_Container::slot_widget_selected(CQFrame_Eib_Control* control) {
  CPage_Editor_Page_Services* editor = PageEditorPages();
  if (!editor || !owns(control)) return;
  slot_clear_selection();
  editor->set_control(control);
  control->setFocus();
  control->set_selected(true);
  m_cascade_pos = QPoint(control->m_eib_control.x, control->m_eib_control.y);
  if (editor->tab_order_pressed()) {
    // While the tab order button is down, the first click gives 0, the next 1, and so on.
    control->m_number = m_tab_counter++;
    control->show_tab_order(true);
  }
  slot_group(control);
}

void CQFrame_Eib_Control_Container::slot_group(CQFrame_Eib_Control* control) {
  CPage_Editor_Page_Services* editor = PageEditorPages();
  if (!editor || !isVisible() || !owns(control)) return;
  const uint32_t group = control->m_eib_control.Id_Group;
  if (group == 0) return;
  for (CQFrame_Eib_Control* other : m_controls) {
    // Members already marked are passed over, so they are not handed to the editor a second time.
    if (other == control || other->m_selected || other->m_eib_control.Id_Group != group) continue;
    other->set_selected(true);
    editor->add_selected_control(other);
  }
}

void CQFrame_Eib_Control_Container::slot_widget_selected_multi(CQFrame_Eib_Control* control) {
  CPage_Editor_Page_Services* editor = PageEditorPages();
  if (!editor || !owns(control)) return;
  if (control->m_selected) {
    control->set_selected(false);
    editor->remove_selected_control(control);
  } else {
    control->set_selected(true);
    editor->add_selected_control(control);
  }
}

void CQFrame_Eib_Control_Container::select_rubber_band(const QPoint& event_pos) {
  CPage_Editor_Page_Services* editor = PageEditorPages();
  if (!editor || !m_rubber_band) return;
  // Normalized, so dragging up or to the left works too. The band drawn is 2 pixels smaller on
  // each side than r, the area the controls are tested against.
  const QRect r =
      QRect(m_bg->mapFrom(this, m_press_pos), m_bg->mapFrom(this, event_pos)).normalized();
  m_rubber_band->setGeometry(
      QRect(QPoint(r.left() + 2, r.top() + 2), QPoint(r.right() - 2, r.bottom() - 2)));
  if (m_rubber_band->isHidden()) {
    m_rubber_band->show();
    m_rubber_band->raise();
  }
  bool any_inside = false;
  for (CQFrame_Eib_Control* control : m_controls) {
    // A control counts as inside when its top-left corner is; its size plays no part. Each call
    // decides anew for all controls, so one that the band no longer covers is dropped again.
    if (r.contains(control->pos())) {
      any_inside = true;
      control->set_selected(true);
      control->raise();
      if (control->m_move_handle) control->m_move_handle->raise();
      if (control->m_size_handle) control->m_size_handle->raise();
      // Asked before the add: the focus goes to a control only while the editor's selection is
      // still empty.
      if (editor->selected_count() == 0) control->setFocus();
      editor->add_selected_control(control);
    } else {
      control->set_selected(false);
      editor->remove_selected_control(control);
    }
  }
  if (!any_inside) m_rubber_band->raise();
}

// Handles the editing shortcuts before watched sees the key; returning true ends the event here.
// Other key presses go to this page's keyPressEvent and, through the false, on to watched as well.
bool CQFrame_Eib_Control_Container::eventFilter(QObject* watched, QEvent* event) {
  if (!event || event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  CPage_Editor_Page_Services* editor = PageEditorPages();
  if (editor) {
    if (key->key() == Qt::Key_Delete) {
      editor->button_remove_widget();
      slot_clear_selection();
      setFocus();
      return true;
    }
    // Compared for equality, so Ctrl together with Shift or Alt does not trigger these shortcuts.
    if (key->modifiers() == Qt::ControlModifier) {
      switch (key->key()) {
        case Qt::Key_A:
          setFocus();
          slot_clear_selection();
          for (CQFrame_Eib_Control* control : m_controls) {
            control->set_selected(true);
            if (editor->selected_count() == 0) control->setFocus();
            editor->add_selected_control(control);
          }
          return true;
        case Qt::Key_C:
          editor->button_copy();
          setFocus();
          return true;
        case Qt::Key_X:
          // Copied first, before the removal takes the controls away.
          editor->button_copy();
          editor->button_remove_widget();
          setFocus();
          return true;
        case Qt::Key_V:
          setFocus();
          slot_paste();
          return true;
        case Qt::Key_Z:
          // Undoes, whatever its name says. Unlike the cases that return true, this key still goes
          // on to keyPressEvent and watched.
          slot_redo();
          break;
        default:
          break;
      }
    }
  }
  keyPressEvent(key);
  return false;
}

// --- tab order, moving, delete, show all, caption ----------------------------------------------

void CQFrame_Eib_Control_Container::slot_button_tab_order() {
  CPage_Editor_Page_Services* editor = PageEditorPages();
  if (!editor || !isVisible()) return;
  slot_clear_selection();
  // Each press restarts the numbering that clicks continue in slot_widget_selected. Controls not
  // clicked keep their old m_number, and put_page leaves controls with equal numbers in their
  // order within m_controls.
  m_tab_counter = 0;
  const bool shown = editor->tab_order_pressed();
  for (CQFrame_Eib_Control* control : m_controls) control->show_tab_order(shown);
}

// Carries the rest of a multiple selection along by the same dx and dy. The control passed in is
// not moved here, and selected controls that are not on this page stay where they are.
void CQFrame_Eib_Control_Container::slot_widget_move(CQFrame_Eib_Control* control, int dx, int dy) {
  CPage_Editor_Page_Services* editor = PageEditorPages();
  if (!editor) return;
  const int count = editor->selected_count();
  if (count > 1) {
    for (int i = 0; i < count; ++i) {
      CQFrame_Eib_Control* other = editor->selected_control(i);
      if (!other || other == control || !owns(other)) continue;
      other->move_control(other->x() + dx, other->y() + dy);
    }
  }
  // After the move: the editor's form, which it writes back into its
  // current control, then holds that control's new place.
  editor->update_widgets();
  update_content_size();
}

void CQFrame_Eib_Control_Container::slot_button_remove_widget() {
  CPage_Editor_Page_Services* editor = PageEditorPages();
  if (!editor || !isVisible()) return;
  if (editor->selected_count() <= 1) {
    if (CQFrame_Eib_Control* current = editor->current_control()) {
      // The editor lets go of the control before it is removed, so it does not keep pointing at
      // it.
      editor->set_control(nullptr);
      remove_control(current);
    }
  } else {
    // Copied out first, because set_control and remove_control may change the editor's list, and
    // walking it by index meanwhile could skip entries.
    std::vector<CQFrame_Eib_Control*> selection;
    for (int i = 0; i < editor->selected_count(); ++i)
      selection.push_back(editor->selected_control(i));
    editor->set_control(nullptr);
    for (CQFrame_Eib_Control* control : selection) remove_control(control);
  }
  slot_clear_selection();
  update_content_size();
}

void CQFrame_Eib_Control_Container::slot_show_all() {
  if (!PageEditorPages() || !isVisible()) return;
  for (CQFrame_Eib_Control* control : m_controls) {
    // Cleared in the record that put_page writes, so this changes the page itself and not just
    // what is on show.
    control->m_eib_control.Hidden = 0;
    control->update_hidden();
    control->update();
  }
}

// The text passed in is ignored and the caption is read from the editor. The visibility check
// keeps the change away from pages that are not on show.
void CQFrame_Eib_Control_Container::slot_dialog_caption_textChanged(const QString&) {
  CPage_Editor_Page_Services* editor = PageEditorPages();
  if (!editor || !isVisible()) return;
  m_caption = editor->caption_text();
  show_caption();
}

// --- groups -------------------------------------------------------------------------------------

void CQFrame_Eib_Control_Container::slot_group() {
  CPage_Editor_Page_Services* editor = PageEditorPages();
  if (!editor || !isVisible() || editor->selected_count() == 0) return;
  std::vector<CQFrame_Eib_Control*> selected;
  for (int i = 0; i < editor->selected_count(); ++i) {
    CQFrame_Eib_Control* control = editor->selected_control(i);
    // The ungrouping below takes the mark off without removing the control from the editor's list,
    // so the list alone does not tell what is selected.
    if (control && control->m_selected && owns(control)) selected.push_back(control);
  }
  if (selected.empty()) {
    editor->set_group_button_style(GroupButtonStyle(false));
    return;
  }
  // The first selected control decides for all. With group numbers 0 and 7, in that order, both
  // get the new number; with 7 and 0 both end at 0.
  CQFrame_Eib_Control* decider = selected.front();
  if (decider->m_eib_control.Id_Group == 0) {
    const uint32_t id = NewGroupId();
    for (CQFrame_Eib_Control* control : selected) control->m_eib_control.Id_Group = id;
  } else {
    for (CQFrame_Eib_Control* control : selected) {
      control->m_eib_control.Id_Group = 0;
      control->set_selected(false);
    }
  }
  // Read after the change, so the button shows the new state of the group.
  editor->set_group_button_style(GroupButtonStyle(decider->m_eib_control.Id_Group != 0));
}

// --- paste
// ----------------------------------------------------------------------------------------

void CQFrame_Eib_Control_Container::slot_paste() {
  CPage_Editor_Page_Services* editor = PageEditorPages();
  if (!editor || !isVisible()) return;
  // A reference: the shift, page and name set below stay in the clipboard and the next paste
  // starts from them. A single control copied at x 100 lands at 105 and then 110 on its own page;
  // on another page it lands at 100 first, then at 105.
  _eib_control& clip = editor->clipboard_record();
  if (clip.UseIt == 0) return;
  if (g_controls_locked) {
    ShowInfoBox(tr("Einfügen nicht möglich wenn Controls gesperrt sind!"), 60);
    return;
  }
  std::vector<_eib_control>& list = editor->clipboard_list();
  // Checked before anything in the clipboard is altered, so a refused paste leaves it as it was.
  // An empty list counts as one control, the record in clip.
  if (!can_add_controls(list.size() > 1 ? static_cast<int>(list.size()) : 1)) return;

  const bool keep_points = editor->keep_data_points();
  if (!keep_points) ClearControlDataPoints(clip);
  if (clip.Page == m_page_number) {
    m_cascade_pos += QPoint(5, 5);
    clip.x += 5;
    clip.y += 5;
  }
  if (m_cascade_pos.x() >= width() - 5) m_cascade_pos.setX(5);
  if (m_cascade_pos.y() >= height() - 5) m_cascade_pos.setY(5);
  clip.Page = m_page_number;
  // Each axis wraps on its own. On a page 800 wide, x 700 with w 98 reaches 798 and goes back to
  // 5, while w 97 stays.
  if (clip.x + clip.w >= width() - 2) {
    clip.x = 5;
    m_cascade_pos.setX(5);
  }
  if (clip.y + clip.h >= height() - 2) {
    clip.y = 5;
    m_cascade_pos.setY(5);
  }
  slot_clear_selection();

  if (list.size() <= 1) {
    const int page = m_page_number;
    // The search starts one past the number of controls: page 2 with 4 controls tries Copy_2_5
    // first and counts on while the name is taken.
    SetName(clip, FreeControlName(static_cast<int>(m_controls.size()) + 1,
                                  [page](int n) { return CopyName(page, n); }));
    CQFrame_Eib_Control* pasted = create_control(clip);
    if (pasted->m_eib_control.Typ == CONTROL_TYP_ANDROID) {
      // The new control is left out of the search, as the number it was copied with would
      // otherwise count as taken by itself.
      pasted->m_eib_control.AndroidPage =
          NextAndroidPage(pasted->m_eib_control.AndroidPage, pasted);
    }
    pasted->update_caption();
    editor->set_control(pasted);
  } else {
    paste_list(editor);
  }
  update_content_size();
}

// Relies on slot_paste for the checks of visibility, lock and room. The records are altered in
// place, so repeated pastes on one page move on by 5 each time. Every record wraps at the edge by
// itself, so the layout of the copies can differ there from that of the originals.
void CQFrame_Eib_Control_Container::paste_list(CPage_Editor_Page_Services* editor) {
  const bool keep_points = editor->keep_data_points();
  const uint32_t group = NewGroupId();
  const int page = m_page_number;
  std::vector<CQFrame_Eib_Control*> pasted;
  for (_eib_control& record : editor->clipboard_list()) {
    if (record.Page == m_page_number) {
      record.x += 5;
      record.y += 5;
    }
    record.Page = m_page_number;
    if (record.x + record.w >= width() - 2) record.x = 5;
    if (record.y + record.h >= height() - 2) record.y = 5;
    SetName(record, FreeControlName(static_cast<int>(m_controls.size()) + 1,
                                    [page](int n) { return CopyName(page, n); }));
    if (!keep_points) ClearControlDataPoints(record);
    // Grouped records all take the one fresh number, which keeps the copies apart from the group
    // of their originals. Ungrouped records stay at 0.
    if (record.Id_Group != 0) record.Id_Group = group;
    pasted.push_back(create_control(record));
  }
  // Selecting waits until all copies exist, so the selection ends up as exactly the pasted
  // controls of this page.
  slot_clear_selection();
  for (CQFrame_Eib_Control* control : pasted) {
    editor->add_selected_control(control);
    control->set_selected(true);
  }
}

// --- undo
// ------------------------------------------------------------------------------------------

void CQFrame_Eib_Control_Container::slot_redo() {
  CPage_Editor_Page_Services* editor = PageEditorPages();
  if (!editor) return;
  CControl_Undo_List& list = editor->undo_list();
  _control_undo_entry entry;
  if (list.count() == 0) return;
  // Set after the early returns and reset at the end, so no way out leaves it on. It covers the
  // call that puts the geometry back.
  list.suspended = true;
  // An entry that would leave its control where it is undoes nothing: the
  // next older one is taken in one press.
  CQFrame_Eib_Control* control = nullptr;
  // Entries passed over are taken off the list for good, those with a null control included. If
  // none is left that changes anything, control ends as null and the page loop below does not run.
  while (list.take_last(entry)) {
    control = entry.control.data();
    if (control && control->geometry() != QRect(entry.x, entry.y, entry.width, entry.height)) break;
    control = nullptr;
  }
  const int pages = VisuUserPageCount();
  for (int p = 0; control && p < pages; ++p) {
    CQFrame_Eib_Control_Container* page = FindPageWidget(p);
    if (!page || !page->owns(control)) continue;
    // The control may sit on a page that is not on show; that page is brought up first, so the
    // user sees what was undone.
    if (!page->isVisible()) {
      if (CMainWindow_Services* main = MainServices()) main->set_page(p);
    }
    control->set_control_geometry(entry.x, entry.y, entry.width, entry.height);
    editor->update_widgets();
    break;
  }
  // The count is read after the entries were taken, so the button shows how many are left and is
  // off at 0.
  editor->set_undo_button(tr("Rückgängig (Strg+Z) %1").arg(list.count()), list.count() > 0);
  list.suspended = false;
}
