/*
 * Builds a numeric keypad on demand and turns an accepted code into a write, optionally followed
 * by a delayed write of 0. The record may arrive before the widgets exist, so the update methods
 * do nothing to missing widgets and build_look applies caption and echo mode at its end. The keys
 * type into the entry field; OK compares its text with the stored codes and hands the matching
 * index to write_slot, which the impulse timers use as well. The options dialog edits the record
 * in place, then copies it to the selected controls.
 */
#include "control_code_switch.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <climits>
#include <cstring>

#include "control_common.h"
#include "shell/base/keyboard.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "visu/control_info.h"
#include "visu/dlg_control_options.h"
#include "visu/visu_page_services.h"
#include "visu/visu_services.h"

namespace {

constexpr int WRONG_CODE_SECONDS = 60;
constexpr int CAPTION_MIN_HEIGHT = 25;
constexpr int CAPTION_MAX_HEIGHT = 35;
constexpr int INPUT_HEIGHT = 35;

}  // namespace

CQFrame_Eib_Control_CodeSchalter::CQFrame_Eib_Control_CodeSchalter(QWidget* parent)
    : CQFrame_Eib_Control(parent) {}

void CQFrame_Eib_Control_CodeSchalter::build_look() {
  // update_style_sheet calls this each time, so a second call must leave the existing layout and
  // keys alone.
  if (look_built()) return;
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  // From this assignment on look_built() is true, which lets the two updates at the end of this
  // method reach the new widgets.
  m_caption_label = new QLabel(tr("Name"), this);
  m_caption_label->setMinimumHeight(CAPTION_MIN_HEIGHT);
  m_caption_label->setMaximumHeight(CAPTION_MAX_HEIGHT);
  layout->addWidget(m_caption_label, 0, 0, 1, 3);

  m_input_edit = new QLineEdit(this);
  m_input_edit->setFixedHeight(INPUT_HEIGHT);
  layout->addWidget(m_input_edit, 1, 0, 1, 3);

  // Rows 2 to 4: 7 8 9 / 4 5 6 / 1 2 3.
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      // The digits fall by 3 per row and rise by 1 per column: row 1, column 2 gives '7' - 3 + 2 =
      // '6'.
      const char digit = static_cast<char>('7' - 3 * row + column);
      add_key(layout, digit, QString(QLatin1Char(digit)), row + 2, column);
    }
  }
  add_key(layout, '0', QStringLiteral("0"), 5, 0, 2);
  CDlg_Keyboard_Button* del = add_key(layout, KEY_DELETE, QStringLiteral("Del"), 5, 2);
  connect(del, &QPushButton::clicked, this, &CQFrame_Eib_Control_CodeSchalter::slot_cancel);
  CDlg_Keyboard_Button* ok = add_key(layout, KEY_OK, tr("OK"), 6, 0, 3);
  connect(ok, &QPushButton::clicked, this, &CQFrame_Eib_Control_CodeSchalter::slot_ok);
  // What the record gave while the keypad was not built.
  update_caption();
  update_echo_mode();
  // Built into a control already shown, a widget shows by itself only when
  // told.
  ShowBuiltChildren(this);
}

CDlg_Keyboard_Button* CQFrame_Eib_Control_CodeSchalter::add_key(QGridLayout* layout, int code,
                                                                const QString& label, int row,
                                                                int column, int column_span) {
  auto* key = new CDlg_Keyboard_Button(this, code);
  key->setText(label);
  // The entry field must exist before any key is added, because the pointer is taken here once.
  key->m_edit = m_input_edit;
  key->m_keyboard = nullptr;
  // Neither default nor auto-default, so that Enter in a surrounding dialog does not press a
  // keypad key.
  key->setDefault(false);
  key->setAutoDefault(false);
  layout->addWidget(key, row, column, 1, column_span);
  return key;
}

void CQFrame_Eib_Control_CodeSchalter::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  update_echo_mode();
}

void CQFrame_Eib_Control_CodeSchalter::update_echo_mode() {
  if (!look_built()) return;
  m_input_edit->setEchoMode(m_eib_control.Param_Float[5] != 0 ? QLineEdit::Normal
                                                              : QLineEdit::Password);
}

void CQFrame_Eib_Control_CodeSchalter::update_caption() {
  CQFrame_Eib_Control::update_caption();
  const _eib_control& c = m_eib_control;
  if (m_caption_label) m_caption_label->setText(Latin1Field(c.Caption, sizeof(c.Caption)));
}

void CQFrame_Eib_Control_CodeSchalter::update_style_sheet() {
  build_look();
  CQFrame_Eib_Control::update_style_sheet();
  setStyleSheet(m_style_sheet_off);
}

int CQFrame_Eib_Control_CodeSchalter::on_eib_telegram(_eib_telegram telegram) {
  // Whatever non-zero result the base gives is reduced to 1.
  return CQFrame_Eib_Control::on_eib_telegram(telegram) != 0 ? 1 : 0;
}

void CQFrame_Eib_Control_CodeSchalter::write_slot(int index, double value) {
  if (edit_mode()) return;
  ControlWrite(m_eib_control.EibUnit[index], value);
}

void CQFrame_Eib_Control_CodeSchalter::slot_ok() {
  const _eib_control& c = m_eib_control;
  const QString entry = m_input_edit->text();
  for (int n = 0; n < CODES; ++n) {
    // An unused code is an empty text, so an empty entry would match it without the first test.
    // The loop runs upward and leaves at the first match.
    if (entry.isEmpty() || entry != Latin1Field(c.Param_Str[n], sizeof(c.Param_Str[n]))) continue;
    m_input_edit->clear();
    // A matching code without a data point type still counts as accepted: nothing is written, no
    // notice appears and later codes are not tried.
    if (c.EibUnit[n].Eis_Typ == EIS_NONE) return;
    m_impulse_slot = n;
    write_slot(n, c.Param_Float[n]);
    if (c.Param_Float[6] > 0) {
      // The upper limit of 2147483 s keeps the multiplication by 1000 within an int. Fractions are
      // dropped, so 2.9 gives 2 s.
      const int seconds = TruncToInt(c.Param_Float[6], 0, INT_MAX / 1000);
      // Each impulse ends on its own code's slot, also when another code
      // was accepted meanwhile.
      QTimer::singleShot(Prompt()->timer_ms(seconds * 1000), this, [this, n] {
        // slot_timer_impuls reads the slot from the member, so it has to be set right before the
        // call; the captured n keeps overlapping impulses apart.
        m_impulse_slot = n;
        slot_timer_impuls();
      });
    }
    return;
  }
  // Reached when no code matched; the entry is cleared before the notice so that the next attempt
  // starts empty.
  m_input_edit->clear();
  ShowInfoBox(tr("Falscher Code!"), WRONG_CODE_SECONDS);
}

void CQFrame_Eib_Control_CodeSchalter::slot_cancel() { m_input_edit->clear(); }

void CQFrame_Eib_Control_CodeSchalter::slot_timer_impuls() {
  if (m_impulse_slot < 0 || m_impulse_slot >= CODES) return;
  write_slot(m_impulse_slot, 0);
}

void CQFrame_Eib_Control_CodeSchalter::show_options() {
  _eib_control& c = m_eib_control;
  CQFrame_Eib_Control_Options dlg(m_page);
  for (int n = 0; n < CODES; ++n) {
    dlg.add_line_edit(n, tr("Passwort %1").arg(n + 1), c.Param_Str[n], 0, sizeof(c.Param_Str[n]));
    dlg.add_double_spin_box(n, tr("Wert %1").arg(n + 1), &c.Param_Float[n], 2);
    // The row moves on after both fields, so a code and its value share one row.
    ++dlg.m_row;
  }
  dlg.add_check_box_double(0, tr("Eingabe anzeigen"), &c.Param_Float[5], 0);
  ++dlg.m_row;
  dlg.add_double_spin_box(6, tr("Impulslänge in s, 0=Aus"), &c.Param_Float[6], 0);
  ++dlg.m_row;
  if (!dlg.exec_dialog()) return;
  RefreshPageEditor();
  // All codes and all numbers are copied, including the echo setting and the impulse length.
  // Param_Float is a plain array and cannot be assigned, hence the memcpy over its full size.
  CopyOptionsToSelection(this, [](const _eib_control& from, _eib_control& to) {
    to.Param_Str = from.Param_Str;
    std::memcpy(to.Param_Float, from.Param_Float, sizeof(to.Param_Float));
  });
  // The copies show their entry by their new setting, too.
  if (CPage_Editor_Page_Services* editor = PageEditorPages()) {
    for (int i = 0; i < editor->selected_count(); ++i) {
      // The selection can hold controls of other classes; the cast yields nullptr for those and
      // they are passed over.
      auto* other = dynamic_cast<CQFrame_Eib_Control_CodeSchalter*>(editor->selected_control(i));
      if (other && other != this) other->update_echo_mode();
    }
  }
  update_echo_mode();
}
