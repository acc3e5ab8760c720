// Page editor: the current control and the multi-selection, filling the
// editor from the current control and storing it back, the per-type
// presentation, the five data-point slots, the name and the control's own
// option dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>

#include "dlg_config_control.h"
#include "eib_control_table.h"
#include "record_text.h"
#include "shell/base/editor_file.h"
#include "shell/base/keyboard.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "visu/control_info.h"
#include "visu/group_address_text.h"
#include "visu/qframe_eib_control.h"

namespace {

// Callers hand the result to setStyleSheet, which replaces the widget's whole sheet, so a new
// state colour never piles up on the old one.
QString StateStyle(int r, int g, int b) {
  return QStringLiteral("background: rgb(%1, %2, %3); ").arg(r).arg(g).arg(b);
}

QString Field(const char* text, size_t size) { return Latin1Field(text, size); }

// The factor and offset text: general format, 6 significant digits, "."
QString NumberText(double value) { return QStringLiteral("%1").arg(value, 0, 'g', 6); }

}  // namespace

// --- selection -------------------------------------------------------------------------------

std::vector<CQFrame_Eib_Control*> CDlg_Config_Control::live_selection() {
  // A QPointer turns null when its control is deleted, so dead entries may stay in m_selection but
  // are left out here. The order of selection is kept; align and distribute rely on it for their
  // first and last member.
  std::vector<CQFrame_Eib_Control*> out;
  for (const QPointer<CQFrame_Eib_Control>& c : m_selection) {
    if (c) out.push_back(c.data());
  }
  return out;
}

CQFrame_Eib_Control* CDlg_Config_Control::current_control() { return m_control.data(); }

// Counts live members of m_selection only. A current control that was never joined by a second one
// is not in there, so it gives 0, not 1.
int CDlg_Config_Control::selected_count() { return static_cast<int>(live_selection().size()); }

// The index counts live members, so it shifts when an earlier one is deleted. Out of range gives
// nullptr.
CQFrame_Eib_Control* CDlg_Config_Control::selected_control(int index) {
  const std::vector<CQFrame_Eib_Control*> members = live_selection();
  return index >= 0 && index < static_cast<int>(members.size()) ? members[index] : nullptr;
}

// Does nothing below two live members, because callers handle the current control themselves. fn
// must not add or remove members, since the loop walks m_selection directly.
void CDlg_Config_Control::apply_to_selection(const std::function<void(CQFrame_Eib_Control*)>& fn) {
  const std::vector<CQFrame_Eib_Control*> members = live_selection();
  if (members.size() < 2) return;
  // A member deleted by an earlier step's refresh is skipped.
  for (const QPointer<CQFrame_Eib_Control>& c : m_selection) {
    if (c) fn(c.data());
  }
}

// Changes the current control first, then the group. A current control that belongs to the group
// gets fn twice, so fn has to set values, not toggle them or add to them. m_filling keeps out
// changes the editor causes itself while it fills its fields.
void CDlg_Config_Control::apply(const std::function<void(CQFrame_Eib_Control*)>& fn) {
  if (m_filling || !m_control) return;
  // A text longer than its field is not taken (PutText): the installer is
  // told once, and the fields show what the record holds again.
  CTextFitWatch fit;
  fn(m_control.data());
  apply_to_selection(fn);
  if (fit.tell()) update_widgets();
}

// Aligning needs two members, spreading three: the first and the last define the range, and only
// those between them are moved along it.
void CDlg_Config_Control::update_group_widgets() {
  const int count = selected_count();
  m_frame_arrange->setVisible(count > 1);
  m_button_arrange_x->setEnabled(count > 2);
  m_button_arrange_y->setEnabled(count > 2);
  m_button_group->setEnabled(count > 1);
}

void CDlg_Config_Control::update_option_row() {
  if (!m_control) return;
  m_item_options->setHidden(true);
  m_item_options->setHidden(!control_typ_has(m_control->m_eib_control.Typ, control_flag::OPTIONS));
}

// Switches the editor to another control, or to none with nullptr. The old control is stored
// first, while m_control still points to it; assigning the new one earlier would write the old
// control's field values into the new record. The multi-selection ends with the switch.
void CDlg_Config_Control::set_control(CQFrame_Eib_Control* control) {
  if (m_control) update_control();
  m_selection.clear();
  m_control = control;
  if (m_control) {
    update_widgets();
    update_option_row();
    // setCurrentIndex from code does not emit QComboBox::activated, so the toggle handler is
    // called directly to match the value just filled in.
    slot_toggle_activated(m_combo_toggle->currentIndex());
  }
  const bool current = m_control != nullptr;
  m_tree_control->setEnabled(current);
  m_button_copy->setEnabled(current);
  m_button_remove_widget->setEnabled(current);
  for (QWidget* w : {static_cast<QWidget*>(m_spinbox_stand_value_on),
                     static_cast<QWidget*>(m_spinbox_stand_value_off),
                     static_cast<QWidget*>(m_spinbox_stand_value_min),
                     static_cast<QWidget*>(m_spinbox_stand_value_max)}) {
    w->setEnabled(current);
  }
  // The test of current comes first because m_control may be null here; the same holds for grouped
  // below.
  m_combo_toggle->setEnabled(current &&
                             control_typ_has(m_control->m_eib_control.Typ, control_flag::ACTION));
  update_group_widgets();
  const bool grouped = current && m_control->m_eib_control.Id_Group != 0;
  m_button_group->setStyleSheet(grouped ? StateStyle(255, 0, 0) : StateStyle(192, 192, 192));
  // The values shown changed: the trees lay them out anew.
  m_tree_control->fit_label_column();
}

// Builds the multi-selection one control at a time. With A current and an empty list, adding B
// gives A, B, so A becomes the reference for alignment. Adding a control that is already in the
// list changes nothing.
void CDlg_Config_Control::add_selected_control(CQFrame_Eib_Control* control) {
  if (!control) return;
  auto contains = [this](CQFrame_Eib_Control* c) {
    return std::any_of(m_selection.begin(), m_selection.end(),
                       [c](const QPointer<CQFrame_Eib_Control>& p) { return p.data() == c; });
  };
  if (m_control && !contains(m_control.data())) m_selection.emplace_back(m_control.data());
  // set_control clears m_selection, so it has to run before the new member is appended. It is only
  // used when there is neither a current control nor a live member.
  if (!m_control && selected_count() == 0) set_control(control);
  if (!contains(control)) m_selection.emplace_back(control);
  update_group_widgets();
}

// Also sweeps out entries whose control has been deleted. The current control stays current even
// if it is the one taken out of the list.
void CDlg_Config_Control::remove_selected_control(CQFrame_Eib_Control* control) {
  m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(),
                                   [control](const QPointer<CQFrame_Eib_Control>& p) {
                                     return !p || p.data() == control;
                                   }),
                    m_selection.end());
  update_group_widgets();
}

// --- filling and storing -------------------------------------------------------------------------

void CDlg_Config_Control::lookup_slot(CQFrame_Eib_Control* control, int index) {
  _eib_control& c = control->m_eib_control;
  QLabel* label = m_label_eib_unit[index];
  _eib_unit unit;
  // An empty slot skips the lookup and ends in the same red state as a name that g_config does not
  // know.
  if (c.Eib_Unit_Name[index][0] != 0 && g_config.FindEibUnit(c.Eib_Unit_Name[index], unit)) {
    // The unit goes into the record before the tooltip is built, because get_info_text reads that
    // record.
    c.EibUnit[index] = unit;
    label->setStyleSheet(StateStyle(0, 255, 0));
    label->setToolTip(CQFrame_Eib_Control::get_info_text(c));
  } else {
    // A name that resolves to nothing leaves no addresses behind.
    c.EibUnit[index] = _eib_unit();
    label->setToolTip(QString());
    label->setStyleSheet(StateStyle(255, 0, 0));
  }
  // Needed in both branches: a slot that was just emptied changes the control's addresses too.
  control->addresses_changed();
}

void CDlg_Config_Control::update_slot_captions() {
  // Defaults go in first, which also removes captions left by a control of another type. For
  // example n = 0 gives "EIB 1 (->)" and n = 2 gives "EIB 3 (<-)".
  for (int n = 0; n < CONTROL_UNITS; ++n) {
    m_button_reset_eib_unit[n]->setText(n == 0 ? tr("EIB 1 (->)") : tr("EIB %1 (<-)").arg(n + 1));
  }
  const _eib_control& c = m_control->m_eib_control;
  if (c.Typ == CONTROL_TYP_ALARM) {
    // Only the first two slots are renamed; the others keep their default captions.
    m_button_reset_eib_unit[0]->setText(tr("Alarm"));
    m_button_reset_eib_unit[1]->setText(tr("Reset gesp."));
  } else if (c.Typ == CONTROL_TYP_ROLLO) {
    // Param_Float[0] picks the layout: 0 uses three slots with a separate stop, any other value
    // uses four, two of them for the slats. Unused slots get an empty caption, and the list needs
    // CONTROL_UNITS entries because the loop indexes that many.
    const QStringList captions =
        c.Param_Float[0] == 0
            ? QStringList{tr("Auf/Ab"), tr("Stopp"), tr("Soll+Ist Höhe"), QString(), QString()}
            : QStringList{tr("Auf/Ab"), tr("Soll+Ist Höhe"), tr("Lamelle Auf/Ab"),
                          tr("Soll+Ist Lamelle"), QString()};
    for (int n = 0; n < CONTROL_UNITS; ++n) m_button_reset_eib_unit[n]->setText(captions[n]);
  }
}

// Copies the record into the fields; update_control is the way back. A field that is stored there
// but not filled here would carry the previous control's value into this one.
void CDlg_Config_Control::update_widgets() {
  if (!m_control) return;
  // Setting the fields emits their change signals. Handlers that test m_filling ignore them, so a
  // half-filled editor is not written back.
  m_filling = true;
  CQFrame_Eib_Control* control = m_control.data();
  _eib_control& c = control->m_eib_control;
  m_button_widget_name->setText(Field(c.Name, sizeof(c.Name)));
  m_edit_caption_on->setText(Field(c.Caption_On, sizeof(c.Caption_On)));
  m_edit_caption_off->setText(Field(c.Caption, sizeof(c.Caption)));
  m_combobox_text_align_h->setCurrentIndex(c.TextAlign);
  m_combobox_text_align_v->setCurrentIndex(c.TextAlignV);
  show_mask(c);
  // The spin box clamps and rounds what it is given. The exact value stays in the record, and
  // field_value compares with it when storing.
  m_spinbox_stand_value_on->setValue(c.StandValue);
  m_spinbox_stand_value_off->setValue(c.StandValueOff);
  m_edit_faktor->setText(NumberText(c.Factor));
  m_edit_password->setText(Field(c.Password, sizeof(c.Password)));
  m_edit_sperre->setText(eib_addr_to_string(c.Addr_Sperre));
  m_edit_hide->setText(eib_addr_to_string(c.Addr_Hide));
  m_edit_offs->setText(NumberText(c.Offset));
  m_spinbox_decimals->setValue(c.Decimals);
  m_spinbox_linestep->setValue(c.Step);
  m_spinbox_stand_value_min->setValue(c.MinValue);
  m_spinbox_stand_value_max->setValue(c.MaxValue);
  m_checkbox_ignore_rmo->setChecked(c.IgnoreRMO != 0);
  // Position and size are read from the widget itself, not from the record.
  m_spinbox_pos_x->setValue(control->x());
  m_spinbox_pos_y->setValue(control->y());
  m_spinbox_pos_w->setValue(control->width());
  m_spinbox_pos_h->setValue(control->height());
  m_combo_toggle->setCurrentIndex(c.Toggle);
  m_checkbox_frame->setChecked(c.Frame != 0);
  m_checkbox_scale->setChecked(c.Scale != 0);
  m_checkbox_transparent->setChecked(c.Transparent != 0);
  m_checkbox_hidden->setChecked(c.Hidden != 0);
  m_spinbox_android->setValue(c.AndroidPage);
  // Image2 is the picture for on, Image1 the one for off. make_pair turns the arrays into plain
  // pointers, so the length must come from CONTROL_SHORT_SIZE and not from sizeof.
  for (auto [combo, field] :
       {std::make_pair(m_combo_image_on, c.Image2), std::make_pair(m_combo_image_off, c.Image1)}) {
    const QString name = Field(field, CONTROL_SHORT_SIZE);
    const int at = combo->findData(name, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(at >= 0 ? at : 0);
    // A name whose picture is not offered (file gone, typed) is kept.
    if (at < 0 && !name.isEmpty()) combo->setEditText(name);
  }
  for (int n = 0; n < CONTROL_UNITS; ++n) {
    m_label_eib_unit[n]->setText(Field(c.Eib_Unit_Name[n], CONTROL_SHORT_SIZE));
  }
  // Names are resolved again on each fill, so a data point no longer found in g_config shows red
  // the next time the control is displayed.
  for (int n = 0; n < CONTROL_UNITS; ++n) lookup_slot(control, n);
  for (int i = 0; i < CONTROL_PARAMS; ++i) m_spinbox_param[i]->setValue(c.Param_Float[i]);
  for (int i = 0; i < CONTROL_PARAMS; ++i) {
    m_edit_param[i]->setText(Field(c.Param_Str[i], CONTROL_PARAM_STR_SIZE));
  }
  control->update_action_button();
  control->update_params();
  // m_control is tested again after the calls into the control, because update_slot_captions
  // dereferences it without a check.
  if (m_control) {
    m_button_sel_font->setText(QStringLiteral("%1").arg(Field(c.Font_Name, sizeof(c.Font_Name))));
    update_slot_captions();
  }
  m_filling = false;
}

// A mask from the list is selected as an entry, any other goes into the edit line as free text.
// Callers set m_filling first, since both branches change the combo box.
void CDlg_Config_Control::show_mask(const _eib_control& c) {
  const QString mask = Field(c.Caption_Mask, sizeof(c.Caption_Mask));
  const int entry = m_combo_mask->findText(mask, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (entry >= 0) {
    m_combo_mask->setCurrentIndex(entry);
  } else {
    m_combo_mask->setEditText(mask);
  }
}

// Returns true only if the typed mask was stored. AcceptMask judges its form and PutText its
// length; after either refusal the record keeps its old mask.
bool CDlg_Config_Control::take_mask(_eib_control& c) {
  const QString typed = m_combo_mask->currentText();
  if (AcceptMask(typed)) {
    if (PutText(c.Caption_Mask, CONTROL_SHORT_SIZE, typed)) return true;
    // Too long: the installer was told; the field shows the record's mask.
    const bool filling = m_filling;
    m_filling = true;
    show_mask(c);
    m_filling = filling;
    return false;
  }
  const bool filling = m_filling;
  m_filling = true;
  show_mask(c);
  m_filling = filling;
  // Both texts go in with a single arg call. In a chain of calls, a typed mask containing "%2"
  // would itself be taken for a place marker.
  ShowInfoBox(tr("Darstellung \"%1\" nicht übernommen: erlaubt ist Text mit genau einer Zahl "
                 "(d, i, u, x, f, e, g, z.B. %.1f), es bleibt \"%2\"")
                  .arg(typed, Field(c.Caption_Mask, sizeof(c.Caption_Mask))),
              60);
  return false;
}

// addr points into the control's record, so a valid address is stored by the parse itself and
// needs no further step.
bool CDlg_Config_Control::take_address(QLineEdit* edit, const QString& caption, uint8_t addr[3]) {
  const QString typed = edit->text();
  if (eib_addr_from_string(typed, addr)) return true;
  // The control keeps its address; the field keeps what was typed, for the
  // installer to finish (a save on the timer or a box taking the focus
  // answers a half-typed address too).
  ShowInfoBox(tr("Adresse %1 \"%2\" ist keine Gruppenadresse, es bleibt %3")
                  .arg(caption, typed, eib_addr_to_string(addr).remove(QLatin1Char(' '))),
              60);
  return false;
}

namespace {

// The two address fields of a control: lock ("Sperre") and hide
// ("Unsichtbar").
struct AddressField {
  // Pointers to members let one constant table pair each edit field with its address in the
  // record; they are resolved against this and c on use.
  QLineEdit* CDlg_Config_Control::*edit;
  // Only marked for translation here. tr() runs when the caption is used, so the language in force
  // at that moment applies.
  const char* caption;
  uint8_t (_eib_control::*addr)[3];
};
const AddressField kAddressFields[] = {
    {&CDlg_Config_Control::m_edit_sperre, QT_TRANSLATE_NOOP("CDlg_Config_Control", "Sperre"),
     &_eib_control::Addr_Sperre},
    {&CDlg_Config_Control::m_edit_hide, QT_TRANSLATE_NOOP("CDlg_Config_Control", "Unsichtbar"),
     &_eib_control::Addr_Hide},
};

}  // namespace

// A null only takes both fields, as update_control needs; otherwise just the row whose edit
// matches is taken.
void CDlg_Config_Control::take_address_fields(_eib_control& c, QLineEdit* only) {
  for (const AddressField& f : kAddressFields) {
    QLineEdit* edit = this->*f.edit;
    if (only == nullptr || only == edit) take_address(edit, tr(f.caption), c.*f.addr);
  }
}

// Stores one address field for the current control only; the multi-selection is not touched,
// unlike in apply.
void CDlg_Config_Control::take_address_field(QLineEdit* edit) {
  if (!m_control || m_filling) return;
  CQFrame_Eib_Control* control = m_control.data();
  take_address_fields(control->m_eib_control, edit);
  control->addresses_changed();
}

// Keeps precision and range that the field cannot show. With 2 decimals a stored 1.23456 shows as
// 1.23; while the field still reads 1.23 it counts as unedited and 1.23456 is returned, but after
// an edit to 1.30 the result is 1.30. Likewise a stored 500 survives in a field that ends at 100
// as long as it reads 100.
double CDlg_Config_Control::field_value(const QDoubleSpinBox* field, double stored) {
  // As the field rounds what it is given.
  const double shown =
      QString::number(qBound(field->minimum(), stored, field->maximum()), 'f', field->decimals())
          .toDouble();
  return field->value() == shown ? stored : field->value();
}

// Writes the fields back into the current control's record, without touching the group. Numbers
// from spin boxes pass through field_value, so storing an unedited control does not round its
// values.
void CDlg_Config_Control::update_control() {
  if (!m_control) return;
  m_filling = true;
  CQFrame_Eib_Control* control = m_control.data();
  _eib_control& c = control->m_eib_control;
  PutText(c.Name, sizeof(c.Name), m_button_widget_name->text());
  PutText(c.Caption_On, sizeof(c.Caption_On), m_edit_caption_on->text());
  PutText(c.Caption, sizeof(c.Caption), m_edit_caption_off->text());
  c.TextAlign = m_combobox_text_align_h->currentIndex();
  c.TextAlignV = m_combobox_text_align_v->currentIndex();
  take_mask(c);
  c.StandValue = field_value(m_spinbox_stand_value_on, c.StandValue);
  c.StandValueOff = field_value(m_spinbox_stand_value_off, c.StandValueOff);
  c.Factor = ParseNumberText(m_edit_faktor->text());
  PutText(c.Password, sizeof(c.Password), m_edit_password->text(), CONTROL_SHORT_SIZE);
  // A refused address leaves the old one in the record, and the remaining fields are still stored.
  take_address_fields(c);
  control->addresses_changed();
  c.Offset = ParseNumberText(m_edit_offs->text());
  c.Decimals = m_spinbox_decimals->value();
  c.Step = field_value(m_spinbox_linestep, c.Step);
  c.MinValue = field_value(m_spinbox_stand_value_min, c.MinValue);
  c.MaxValue = field_value(m_spinbox_stand_value_max, c.MaxValue);
  c.IgnoreRMO = m_checkbox_ignore_rmo->isChecked() ? 1 : 0;
  control->set_control_geometry(m_spinbox_pos_x->value(), m_spinbox_pos_y->value(),
                                m_spinbox_pos_w->value(), m_spinbox_pos_h->value());
  c.Toggle = m_combo_toggle->currentIndex();
  c.Frame = m_checkbox_frame->isChecked() ? 1 : 0;
  c.Scale = m_checkbox_scale->isChecked() ? 1 : 0;
  c.Transparent = m_checkbox_transparent->isChecked() ? 1 : 0;
  c.Hidden = m_checkbox_hidden->isChecked() ? 1 : 0;
  c.AndroidPage = m_spinbox_android->value();
  // The decayed array pointers lead into the record itself, so writing through field changes c.
  for (auto [combo, field] :
       {std::make_pair(m_combo_image_on, c.Image2), std::make_pair(m_combo_image_off, c.Image1)}) {
    const QString text = combo->currentText();
    // The entry for no picture is stored as an empty name. The comparison uses the translated
    // text, so the entry must carry the same translation.
    PutText(field, CONTROL_SHORT_SIZE, text == tr("Keine Grafik") ? QString() : text);
  }
  for (int n = 0; n < CONTROL_UNITS; ++n) {
    // The label is the source of the slot name here. Code that changes a name in the record
    // therefore has to refresh the labels, or the next store brings the old name back.
    PutText(c.Eib_Unit_Name[n], CONTROL_SHORT_SIZE, m_label_eib_unit[n]->text());
    lookup_slot(control, n);
  }
  for (int i = 0; i < CONTROL_PARAMS; ++i) {
    c.Param_Float[i] = field_value(m_spinbox_param[i], c.Param_Float[i]);
  }
  for (int i = 0; i < CONTROL_PARAMS; ++i) {
    PutText(c.Param_Str[i], CONTROL_PARAM_STR_SIZE, m_edit_param[i]->text());
  }
  // The control is refreshed last, when its record is complete.
  control->update_action_button();
  control->update_params();
  control->update_caption();
  control->update();
  m_filling = false;
}

// --- data-point slots
// ------------------------------------------------------------------------------

void CDlg_Config_Control::slot_tab_eib_unit_selected(const QString& name) {
  if (m_filling) return;
  if (!m_control) {
    ShowInfoBox(tr("Kein Control ausgewählt!"), 60);
    return;
  }
  if (name.isEmpty()) return;
  const _eib_control& c = m_control->m_eib_control;
  int target = 0;
  // Takes the first empty slot: with slots 0 and 1 in use the target is 2. If no slot is free,
  // target stays 0 and that slot is replaced.
  for (int n = 0; n < CONTROL_UNITS; ++n) {
    if (c.Eib_Unit_Name[n][0] == 0) {
      target = n;
      break;
    }
  }
  slot_tab_eib_unit_selected(name, target);
}

// Puts the data point into the same slot of the current control and of each group member, whatever
// they held there before.
void CDlg_Config_Control::slot_tab_eib_unit_selected(const QString& name, int index) {
  if (!m_control || index < 0 || index >= CONTROL_UNITS) return;
  auto put = [&name, index](CQFrame_Eib_Control* c) {
    _eib_control& r = c->m_eib_control;
    PutText(r.Eib_Unit_Name[index], CONTROL_SHORT_SIZE, name);
    _eib_unit unit;
    // Looks up the name as the record holds it, not the argument, so name and addresses still
    // match when PutText refuses a name that is too long.
    r.EibUnit[index] = g_config.FindEibUnit(r.Eib_Unit_Name[index], unit) ? unit : _eib_unit();
    c->update_tooltip();
    c->addresses_changed();
  };
  put(m_control.data());
  apply_to_selection(put);
  // Brings the labels in line with the record, since update_control reads slot names from them.
  update_widgets();
}

// Empties one slot in the current control and across the group, then refreshes the labels so that
// a later store does not put the name back.
void CDlg_Config_Control::slot_reset_eib_unit_clicked(int index) {
  if (m_filling || !m_control || index < 0 || index >= CONTROL_UNITS) return;
  auto clear = [index](CQFrame_Eib_Control* c) {
    _eib_control& r = c->m_eib_control;
    std::memset(r.Eib_Unit_Name[index], 0, CONTROL_SHORT_SIZE);
    // The slot stops reaching the bus at once, not only after a reload.
    r.EibUnit[index] = _eib_unit();
    c->update_tooltip();
    c->addresses_changed();
  };
  clear(m_control.data());
  apply_to_selection(clear);
  update_widgets();
}

// --- name and option dialog
// ------------------------------------------------------------------------

void CDlg_Config_Control::slot_widget_name_clicked() {
  if (m_filling || !m_control) return;
  // Blocks the guarded handlers while the modal keyboard runs its own event loop.
  m_filling = true;
  QString name = m_button_widget_name->text();
  {
    CDlg_Keyboard keyboard(this, true, name);
    keyboard.m_text = name;
    if (keyboard.exec() == 1) name = keyboard.m_text;
  }
  m_filling = false;
  // The control may have gone while the keyboard was open.
  if (!m_control) return;
  m_filling = true;
  m_button_widget_name->setText(name);
  auto put = [&name](CQFrame_Eib_Control* c) {
    PutText(c->m_eib_control.Name, sizeof(c->m_eib_control.Name), name);
    c->update_caption();
  };
  {
    // A name longer than its field is not taken, and said once.
    CTextFitWatch fit;
    put(m_control.data());
    apply_to_selection(put);
    fit.tell();
  }
  m_filling = false;
  // Shows the name the record really holds, which is the old one if the new name did not fit.
  update_widgets();
}

void CDlg_Config_Control::slot_widget_option_clicked() {
  if (m_filling || !m_control) return;
  m_filling = true;
  // The options can change the record, so the fields are filled again afterwards. update_widgets
  // returns at once if the control has gone in the meantime.
  m_control->show_options();
  m_filling = false;
  update_widgets();
}
