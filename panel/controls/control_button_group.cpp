#include "control_button_group.h"

#include <QStyle>
#include <QVariant>
#include <cstring>

#include "control_common.h"
#include "visu/control_info.h"
#include "visu/control_style.h"
#include "visu/dlg_control_options.h"
#include "visu/visu_page_services.h"
#include "visu/qframe_eib_control_pushbutton.h"
#include "visu/visu_services.h"

namespace {

QString ButtonText(const _eib_control& c, int i) {
  return Latin1Field(c.Param_Str[i], sizeof(c.Param_Str[i]));
}

// The buttons carry no sheet of their own: Qt would parse and keep one per
// button. A marked button has this property at 1, and the control's sheet
// holds the on rules for such buttons after the off sheet (which reaches
// every button, as the off sheet on each button did).
const char kMarkProperty[] = "groupMark";

}  // namespace

CQFrame_Eib_Control_SceneGroup::CQFrame_Eib_Control_SceneGroup(QWidget* parent)
    : CQFrame_Eib_Control(parent) {}

void CQFrame_Eib_Control_SceneGroup::build_look() {
  if (look_built()) return;
  for (int i = 0; i < BUTTONS; ++i) {
    auto* button = new CQFrame_Eib_Control_PushButton(QString::number(i + 1), this);
    button->hide();
    connect(button, &QPushButton::clicked, this, [this, i] { slot_button_clicked(i); });
    m_buttons[i] = button;
  }
  m_buttons[0]->show();
  // What the control kept while the buttons were not built.
  if (m_cursor_set) update_cursor();
  for (int i = 0; i < BUTTONS; ++i) {
    show_button_mark(i);
    if (m_configured && edit_mode()) {
      m_buttons[i]->setEnabled(false);
      m_buttons[i]->installEventFilter(this);
    }
  }
  if (m_configured) update_buttons();
  // Built into a control already shown, a button shows by itself only when
  // told.
  ShowBuiltChildren(this);
}

void CQFrame_Eib_Control_SceneGroup::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  m_busy = true;
  const _eib_control& c = m_eib_control;
  set_control_geometry(c.x, c.y, c.w, c.h);
  // Until a click or a telegram tells the value, no button is selected.
  for (int i = 0; i < BUTTONS; ++i) {
    set_button_mark(i, false);
    if (edit_mode() && look_built()) {
      m_buttons[i]->setEnabled(false);
      m_buttons[i]->installEventFilter(this);
    }
  }
  m_configured = true;
  update_buttons();
  m_busy = false;
}

void CQFrame_Eib_Control_SceneGroup::update_buttons() {
  m_button_count = 0;
  for (int i = 0; i < BUTTONS; ++i) {
    if (ButtonText(m_eib_control, i).isEmpty()) break;
    ++m_button_count;
  }
  if (!look_built()) return;
  for (auto* button : m_buttons) button->hide();
  for (int i = 0; i < m_button_count; ++i) {
    m_buttons[i]->setText(ButtonText(m_eib_control, i));
    m_buttons[i]->show();
  }
  if (edit_mode()) m_buttons[0]->setDown(true);
  set_control_geometry(x(), y(), width(), height());
}

void CQFrame_Eib_Control_SceneGroup::set_button_mark(int n, bool on) {
  m_button_marks[n] = on ? 1 : 0;
  show_button_mark(n);
}

void CQFrame_Eib_Control_SceneGroup::show_button_mark(int n) {
  if (!look_built() || m_button_marks[n] < 0) return;
  QPushButton* button = m_buttons[n];
  const int mark = m_button_marks[n] != 0 ? 1 : 0;
  if (button->property(kMarkProperty).toInt() == mark) return;
  button->setProperty(kMarkProperty, mark);
  // The sheet's rules follow a property only when polished again.
  button->style()->unpolish(button);
  button->style()->polish(button);
  button->update();
}

bool CQFrame_Eib_Control_SceneGroup::button_marked(int n) const {
  return m_buttons[n] && m_buttons[n]->property(kMarkProperty).toInt() == 1;
}

void CQFrame_Eib_Control_SceneGroup::set_state(bool) {}

void CQFrame_Eib_Control_SceneGroup::update_style_sheet() {
  const bool first = !look_built();
  build_look();
  CQFrame_Eib_Control::update_style_sheet();
  // Built when its page is first shown: the marks kept meanwhile take the
  // sheets built just now.
  if (first && m_configured) {
    for (int i = 0; i < BUTTONS; ++i) show_button_mark(i);
  }
  setStyleSheet(m_style_sheet_off + BuildMarkedPushButtonRules(m_eib_control, kMarkProperty));
  if (edit_mode()) mark_only(0);
}

void CQFrame_Eib_Control_SceneGroup::update_cursor() {
  m_cursor_set = true;
  if (!look_built()) return;
  for (auto* button : m_buttons) button->setCursor(Qt::PointingHandCursor);
}

void CQFrame_Eib_Control_SceneGroup::set_control_geometry(int x, int y, int width, int height) {
  CQFrame_Eib_Control::set_control_geometry(x, y, width, height);
  const int n = m_button_count;
  if (n == 0 || !look_built()) return;
  if (m_eib_control.Vertical == 0) {
    const float step = static_cast<float>(width) / n;
    float left = 0;
    for (int i = 0; i < n; ++i) {
      m_buttons[i]->setGeometry(static_cast<int>(left), 0, static_cast<int>(step), height);
      left += step;
    }
  } else {
    const float step = static_cast<float>(height) / n;
    float top = 0;
    for (int i = 0; i < n; ++i) {
      m_buttons[i]->setGeometry(0, static_cast<int>(top), width, static_cast<int>(step));
      top += step;
    }
  }
}

void CQFrame_Eib_Control_SceneGroup::mark_only(int n) {
  for (int i = 0; i < BUTTONS; ++i) set_button_mark(i, i == n);
}

void CQFrame_Eib_Control_SceneGroup::slot_button_clicked(int n) {
  if (m_busy || n < 0 || n >= BUTTONS) return;
  // A password set for the group guards its buttons as it guards every
  // other control that writes: the click that takes it changes nothing.
  if (check_password() == 0) return;
  m_busy = true;
  _eib_control& c = m_eib_control;
  for (int i = 0; i < BUTTONS; ++i) {
    if (i != n) set_button_mark(i, false);
  }
  if (c.Scale == 0) {
    set_button_mark(n, true);
    ControlWrite(c.EibUnit[0], c.Param_Float[n]);
  } else {
    for (int j = 0; j < CONTROL_UNITS; ++j) {
      if (j != n) ControlWrite(c.EibUnit[j], 0);
    }
    if (n < CONTROL_UNITS) {
      set_button_mark(n, true);
      ControlWrite(c.EibUnit[n], c.Param_Float[n]);
    }
  }
  emit signal_selected(this);
  m_busy = false;
}

int CQFrame_Eib_Control_SceneGroup::on_eib_telegram(_eib_telegram telegram) {
  if (CQFrame_Eib_Control::on_eib_telegram(telegram) == 0) return 0;
  m_busy = true;
  _eib_control& c = m_eib_control;
  if (c.Scale != 0) {
    for (int i = 0; i < CONTROL_UNITS; ++i) {
      _eib_unit& unit = c.EibUnit[i];
      if (!unit.has_addr(telegram.dest)) continue;
      if (DecodeEisValue(unit.Eis_Typ, unit.Value) == c.Param_Float[i]) {
        mark_only(i);
      } else {
        set_button_mark(i, false);
      }
      break;
    }
  } else {
    // The last button that carries a slot's value is selected; at a value
    // no shown button has, none is.
    int selected = -1;
    for (int s = 0; s < CONTROL_UNITS; ++s) {
      _eib_unit& unit = c.EibUnit[s];
      if (unit.Eis_Typ == EIS_NONE) continue;
      const double value = DecodeEisValue(unit.Eis_Typ, unit.Value);
      for (int j = 0; j < BUTTONS && j < m_button_count; ++j) {
        if (c.Param_Float[j] == value) selected = j;
      }
    }
    mark_only(selected);
  }
  m_busy = false;
  return 1;
}

void CQFrame_Eib_Control_SceneGroup::show_options() {
  _eib_control& c = m_eib_control;
  CQFrame_Eib_Control_Options dlg(m_page);
  dlg.add_check_box(0, tr("Vertikal"), &c.Vertical, 0);
  ++dlg.m_row;
  dlg.add_check_box(1, tr("Getrennte Adressen"), &c.Scale, 0);
  ++dlg.m_row;
  for (int i = 0; i < BUTTONS; ++i) {
    dlg.add_double_spin_box(i, tr("Wert Button %1").arg(i + 1), &c.Param_Float[i], 0);
    dlg.add_line_edit(i, tr("Text Button %1").arg(i + 1), c.Param_Str[i], 2,
                      sizeof(c.Param_Str[i]));
    ++dlg.m_row;
  }
  if (!dlg.exec_dialog()) return;
  RefreshPageEditor();
  update_buttons();
  CopyOptionsToSelection(this, [](const _eib_control& from, _eib_control& to) {
    for (int i = 0; i < BUTTONS; ++i) {
      to.Param_Float[i] = from.Param_Float[i];
      std::memcpy(to.Param_Str[i], from.Param_Str[i], sizeof(to.Param_Str[i]));
    }
  });
  if (CPage_Editor_Page_Services* editor = PageEditorPages()) {
    for (int i = 0; i < editor->selected_count(); ++i) {
      auto* other = dynamic_cast<CQFrame_Eib_Control_SceneGroup*>(editor->selected_control(i));
      if (other && other != this) other->update_buttons();
    }
  }
}
