// Page editor: the change slots of the control property tree. Most apply
// at once to the current control and, with two or more selected controls,
// to every member of the selection (the selection rule, apply()).
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidget>

#include "dlg_config_control.h"
#include "record_text.h"
#include "shell/base/editor_file.h"
#include "shell/base/keyboard.h"
#include "shell/base/prompt.h"
#include "visu/control_info.h"
#include "visu/qframe_eib_control.h"

// --- flags -----------------------------------------------------------------------------------

void CDlg_Config_Control::slot_checkbox_scale() {
  const int on = m_checkbox_scale->isChecked() ? 1 : 0;
  apply([on](CQFrame_Eib_Control* c) {
    c->m_eib_control.Scale = on;
    c->update();
  });
}

void CDlg_Config_Control::slot_checkbox_frame() {
  const int on = m_checkbox_frame->isChecked() ? 1 : 0;
  apply([on](CQFrame_Eib_Control* c) {
    c->m_eib_control.Frame = on;
    c->update_design();
    c->update();
  });
}

void CDlg_Config_Control::slot_checkbox_transparent() {
  const int on = m_checkbox_transparent->isChecked() ? 1 : 0;
  apply([on](CQFrame_Eib_Control* c) {
    c->m_eib_control.Transparent = on;
    c->update_transparent();
    c->update();
  });
}

void CDlg_Config_Control::slot_checkbox_ignore_rmo_clicked() {
  const int on = m_checkbox_ignore_rmo->isChecked() ? 1 : 0;
  // The guard stands in the slot itself because update_widgets() below would otherwise run even
  // when there is nothing to change.
  if (m_filling || !m_control) return;
  apply([on](CQFrame_Eib_Control* c) { c->m_eib_control.IgnoreRMO = on; });
  update_widgets();
}

// --- numbers ---------------------------------------------------------------------------------

void CDlg_Config_Control::slot_spinbox_decimals_valueChanged(int value) {
  apply([value](CQFrame_Eib_Control* c) {
    c->m_eib_control.Decimals = value;
    c->update_caption();
    c->update_params();
    c->update();
  });
}

void CDlg_Config_Control::slot_spinbox_linestep_valueChanged(double) {
  const double value = m_spinbox_linestep->value();
  apply([value](CQFrame_Eib_Control* c) {
    c->m_eib_control.Step = value;
    c->update_caption();
    c->update_params();
    c->update();
  });
}

void CDlg_Config_Control::slot_spinbox_android_valueChanged(int) {
  const int value = m_spinbox_android->value();
  apply([value](CQFrame_Eib_Control* c) {
    c->m_eib_control.AndroidPage = value;
    c->update_caption();
  });
}

void CDlg_Config_Control::slot_toggle_activated(int index) {
  // The position of the entry in the list is the stored value, so reordering the entries would
  // change what records already stored mean.
  apply([index](CQFrame_Eib_Control* c) {
    c->m_eib_control.Toggle = index;
    c->update_action_button();
  });
}

void CDlg_Config_Control::slot_combo_mask_textChanged(const QString& text) {
  // Only the safe form of a mask reaches the record; a mask still being
  // typed leaves the last accepted one in place until the field is left.
  if (!AcceptMask(text)) return;
  // The text is captured by reference, so apply() has to call the function before it returns; a
  // deferred call would need a copy.
  apply([&text](CQFrame_Eib_Control* c) {
    PutText(c->m_eib_control.Caption_Mask, CONTROL_SHORT_SIZE, text);
    c->update_caption();
    c->update();
  });
}

void CDlg_Config_Control::slot_combo_mask_editingFinished() {
  // A mask left unsafe is reported at once, not kept on screen.
  if (m_filling || !m_control) return;
  take_mask(m_control->m_eib_control);
}

void CDlg_Config_Control::slot_edit_faktor_textChanged(const QString& text) {
  // The text is parsed on each change and not at the end of the input, so intermediate numbers
  // reach the controls too: typing "25" applies 2 first and then 25.
  const double value = ParseNumberText(text);
  apply([value](CQFrame_Eib_Control* c) {
    c->m_eib_control.Factor = value;
    c->update_caption();
    c->update();
  });
}

void CDlg_Config_Control::slot_edit_offs_textChanged(const QString& text) {
  const double value = ParseNumberText(text);
  apply([value](CQFrame_Eib_Control* c) {
    c->m_eib_control.Offset = value;
    c->update_caption();
    c->update();
  });
}

// Value fields whose change refreshes the editor afterwards.
void CDlg_Config_Control::set_value_field(double _eib_control::*field, double value) {
  if (m_filling || !m_control) return;
  // The pointer to member says which double of the record is written, so the four value slots
  // below share this path. A 5.0 from the minimum field, for example, arrives with
  // &_eib_control::MinValue and changes only that member in each control reached.
  apply([field, value](CQFrame_Eib_Control* c) { c->m_eib_control.*field = value; });
  // Runs once after all controls are written, not inside the function, so the form is refreshed
  // from finished records.
  update_widgets();
}

void CDlg_Config_Control::slot_spinbox_stand_value_on_valueChanged(double value) {
  set_value_field(&_eib_control::StandValue, value);
}

void CDlg_Config_Control::slot_spinbox_stand_value_off_valueChanged(double value) {
  set_value_field(&_eib_control::StandValueOff, value);
}

void CDlg_Config_Control::slot_spinbox_stand_value_min_valueChanged(double value) {
  set_value_field(&_eib_control::MinValue, value);
}

void CDlg_Config_Control::slot_spinbox_stand_value_max_valueChanged(double value) {
  set_value_field(&_eib_control::MaxValue, value);
}

// --- texts -----------------------------------------------------------------------------------

void CDlg_Config_Control::slot_widget_password_textChanged(const QString& text) {
  apply([&text](CQFrame_Eib_Control* c) {
    PutText(c->m_eib_control.Password, sizeof(c->m_eib_control.Password), text, CONTROL_SHORT_SIZE);
  });
}

void CDlg_Config_Control::slot_widget_caption_off_textChanged(const QString& text) {
  apply([&text](CQFrame_Eib_Control* c) {
    PutText(c->m_eib_control.Caption, sizeof(c->m_eib_control.Caption), text);
    c->update_caption();
    // The controls are put into the off state, the one this caption belongs to; the slot for the
    // on caption does the same with true.
    c->set_state(false);
  });
}

void CDlg_Config_Control::slot_widget_caption_on_textChanged(const QString& text) {
  apply([&text](CQFrame_Eib_Control* c) {
    PutText(c->m_eib_control.Caption_On, sizeof(c->m_eib_control.Caption_On), text);
    c->update_caption();
    c->set_state(true);
  });
}

void CDlg_Config_Control::slot_button_caption_set_on_to_off() {
  if (m_filling || !m_control) return;
  // setText() emits textChanged when the text differs, and where that leads to
  // slot_widget_caption_on_textChanged() the current control's text goes to the whole selection.
  // The loop below must therefore come second: it gives each selected control its own off caption.
  // With "Licht" current and "Pumpe" also selected, the second one ends with "Pumpe".
  m_edit_caption_on->setText(m_edit_caption_off->text());
  apply_to_selection([](CQFrame_Eib_Control* c) {
    _eib_control& r = c->m_eib_control;
    PutText(r.Caption_On, sizeof(r.Caption_On), Latin1Field(r.Caption, sizeof(r.Caption)));
    c->update_caption();
    c->set_state(true);
  });
}

void CDlg_Config_Control::slot_widget_sperre_textChanged(const QString&) {}

void CDlg_Config_Control::slot_widget_hide_textChanged(const QString&) {}

// --- alignment -------------------------------------------------------------------------------

// The alignment is applied while the installer moves through the open list.
void CDlg_Config_Control::set_alignment(int32_t _eib_control::*field, int index) {
  if (m_filling || !m_control) return;
  auto set = [field, index](CQFrame_Eib_Control* c) {
    // The list index itself is stored, for the horizontal as for the vertical alignment, so the
    // order of the list entries is part of the record's meaning.
    c->m_eib_control.*field = index;
    c->update_text_align();
    c->update();
  };
  set(m_control.data());
  // The current control is already changed here, so the refreshed form shows the new alignment.
  // The pointer is tested again afterwards instead of relying on the check at the top.
  update_widgets();
  if (m_control) m_control->update();
  // Setting the same index twice leaves the same record, so it does no harm if the current control
  // is met again here.
  apply_to_selection(set);
}

void CDlg_Config_Control::slot_combobox_text_align_activated_h(int index) {
  set_alignment(&_eib_control::TextAlign, index);
}

void CDlg_Config_Control::slot_combobox_text_align_activated_v(int index) {
  set_alignment(&_eib_control::TextAlignV, index);
}

// --- parameters ------------------------------------------------------------------------------

void CDlg_Config_Control::slot_param_valueChanged(double) { param_changed(sender()); }

// sender() is only set while a slot runs because of a signal. Called directly, both parameter
// slots would pass null, which matches no parameter field below, and only the current control
// would be written.
void CDlg_Config_Control::slot_param_textChanged(const QString&) { param_changed(sender()); }

void CDlg_Config_Control::param_changed(QObject* field) {
  if (m_filling || !m_control) return;
  // A text longer than its field is not taken: told once, and the fields
  // show what the record holds again.
  CTextFitWatch fit;
  // The current control takes every parameter field (they show its values).
  _eib_control& r = m_control->m_eib_control;
  for (int i = 0; i < CONTROL_PARAMS; ++i) {
    r.Param_Float[i] = field_value(m_spinbox_param[i], r.Param_Float[i]);
  }
  for (int i = 0; i < CONTROL_PARAMS; ++i) {
    PutText(r.Param_Str[i], CONTROL_PARAM_STR_SIZE, m_edit_param[i]->text());
  }
  m_control->update();
  // The other selected controls, often of other types, take only the
  // parameter that was changed: their own other parameters stay theirs.
  for (int i = 0; i < CONTROL_PARAMS; ++i) {
    // The sending widget decides both the index and the kind of parameter. A change in
    // m_spinbox_param[2] writes Param_Float[2] of the selected controls and leaves their
    // Param_Str[2] alone.
    if (field == m_spinbox_param[i]) {
      const double value = m_spinbox_param[i]->value();
      apply_to_selection([i, value](CQFrame_Eib_Control* c) {
        c->m_eib_control.Param_Float[i] = value;
        c->update();
      });
    } else if (field == m_edit_param[i]) {
      const QString text = m_edit_param[i]->text();
      apply_to_selection([i, &text](CQFrame_Eib_Control* c) {
        PutText(c->m_eib_control.Param_Str[i], CONTROL_PARAM_STR_SIZE, text);
        c->update();
      });
    }
  }
  // The watch is created before the first PutText() and asked after the last, so one notice covers
  // the current control and the selection alike.
  if (fit.tell()) update_widgets();
}

// --- colours, font, pictures ---------------------------------------------------------------------

void CDlg_Config_Control::choose_colour(uint32_t _eib_control::*field, QTreeWidgetItem* item,
                                        bool state) {
  if (m_filling || !m_control) return;
  m_tree_control->setCurrentItem(item);
  item->setSelected(true);
  // Colours are stored as 0xRRGGBB: 0xFF8000 is taken apart into red 255, green 128 and blue 0 to
  // preset the dialog.
  const uint32_t old = m_control->m_eib_control.*field;
  QColorDialog dialog(QColor((old >> 16) & 0xff, (old >> 8) & 0xff, old & 0xff), this);
  if (Prompt()->run(PromptKind::Colour, &dialog, tr("Farbe")) != QDialog::Accepted) return;
  // The control may have gone while the dialog was open.
  if (!m_control) return;
  const QColor colour = dialog.selectedColor();
  // Packs the colour the same way round as it was unpacked above: 255, 128, 0 gives 255 * 65536 +
  // 128 * 256 + 0 = 16744448, which is 0xFF8000. The top byte stays 0, so an alpha value is not
  // kept.
  const uint32_t value = static_cast<uint32_t>(colour.red()) * 65536u +
                         static_cast<uint32_t>(colour.green()) * 256u +
                         static_cast<uint32_t>(colour.blue());
  auto set = [field, value, state](CQFrame_Eib_Control* c) {
    c->m_eib_control.*field = value;
    c->update_style_sheet();
    c->set_state(state);
    c->update();
  };
  // Only the record is written before update_widgets(), so that the form already shows the new
  // colour; style sheet and state follow through set(), after m_control has been tested once more.
  m_control->m_eib_control.*field = value;
  update_widgets();
  if (m_control) set(m_control.data());
  apply_to_selection(set);
}

// In these four slots the member, the tree row and the state belong together: an off colour leaves
// the controls shown in the off state, an on colour in the on state.
void CDlg_Config_Control::slot_sel_bg_color_off() {
  choose_colour(&_eib_control::Bg_Color_Off, m_item_bg_off, false);
}
void CDlg_Config_Control::slot_sel_bg_color_on() {
  choose_colour(&_eib_control::Bg_Color_On, m_item_bg_on, true);
}
void CDlg_Config_Control::slot_sel_font_color_off() {
  choose_colour(&_eib_control::Font_Color_Off, m_item_font_off, false);
}
void CDlg_Config_Control::slot_sel_font_color_on() {
  choose_colour(&_eib_control::Font_Color_On, m_item_font_on, true);
}

void CDlg_Config_Control::slot_sel_font() {
  if (m_filling || !m_control) return;
  // This reference points into the current control and is used only to preset the dialog. After
  // the dialog the control may be gone, so m_control is tested again and the record is reached
  // anew through set().
  const _eib_control& r = m_control->m_eib_control;
  QFont preset(Latin1Field(r.Font_Name, sizeof(r.Font_Name)));
  // QFont accepts only point sizes above 0; a record without one keeps the default size in the
  // dialog.
  if (r.Font_Size > 0) preset.setPointSize(r.Font_Size);
  preset.setWeight(r.Font_Weight);
  // Only name, size and weight are written back below, so the preset is never italic and an italic
  // style chosen in the dialog is not stored.
  preset.setItalic(false);
  QFontDialog dialog(preset, this);
  if (Prompt()->run(PromptKind::Dialog, &dialog, tr("Schriftart")) != QDialog::Accepted) return;
  if (!m_control) return;
  const QFont font = dialog.selectedFont();
  auto set = [&font](CQFrame_Eib_Control* c) {
    _eib_control& rec = c->m_eib_control;
    PutText(rec.Font_Name, sizeof(rec.Font_Name), font.family(), CONTROL_SHORT_SIZE);
    // pointSize() is -1 for a font whose size is given in pixels; the test for a size above 0
    // skips such a value when the dialog is next opened.
    rec.Font_Size = font.pointSize();
    rec.Font_Weight = font.weight();
    c->update_style_sheet();
  };
  set(m_control.data());
  update_widgets();
  apply_to_selection(set);
}

// The parameter points to a char array of exactly CONTROL_SHORT_SIZE, so a record field of another
// size does not compile here and the size given to PutText() always fits the field.
void CDlg_Config_Control::choose_image(char (_eib_control::*field)[CONTROL_SHORT_SIZE],
                                       QTreeWidgetItem* item, const QString& text, bool on) {
  if (m_filling || !m_control) return;
  m_tree_control->setCurrentItem(item);
  item->setSelected(true);
  // "Keine Grafik" is the list's entry for no picture and is stored as an empty name. The
  // comparison needs the same translated text that fill_image_lists() puts into the lists.
  const QString name = text == tr("Keine Grafik") ? QString() : text;
  CQFrame_Eib_Control* current = m_control.data();
  // A picture name longer than its field is not taken, and said once.
  CTextFitWatch fit;
  PutText(current->m_eib_control.*field, CONTROL_SHORT_SIZE, name);
  current->load_images();
  // Passing through the opposite state first makes the second call a real change of state. The
  // current control ends in the state whose picture was chosen, after load_images() has run with
  // the new name.
  current->set_state(!on);
  current->set_state(on);
  apply_to_selection([field, &name](CQFrame_Eib_Control* c) {
    PutText(c->m_eib_control.*field, CONTROL_SHORT_SIZE, name);
    c->load_images();
    // Controls reached through the selection end in the off state whichever of the two pictures
    // was chosen.
    c->set_state(true);
    c->set_state(false);
  });
  if (fit.tell()) update_widgets();
}

void CDlg_Config_Control::slot_combo_image_on_activated(const QString& text) {
  // Image2 is the picture of the on state and Image1 that of the off state; the numbers do not
  // follow the order of the slots.
  choose_image(&_eib_control::Image2, m_item_image_on, text, true);
}

void CDlg_Config_Control::slot_combo_image_off_activated(const QString& text) {
  choose_image(&_eib_control::Image1, m_item_image_off, text, false);
}

// --- position and size -----------------------------------------------------------------------

void CDlg_Config_Control::move_selection(int dx, int dy, int dw, int dh) {
  if (m_filling) return;
  // Each moved control first records where it was, so that undo goes back.
  if (selected_count() < 2) {
    // With fewer than two selected controls the offsets are not used: the undo step is recorded
    // first, then update_control() handles the change.
    if (m_control) m_control->record_undo();
    update_control();
    return;
  }
  // Each control moves by the same offset from its own place, which keeps the distances within the
  // selection. With dx = 10, controls at x 100 and 250 go to 110 and 260.
  for (CQFrame_Eib_Control* c : live_selection()) {
    const _eib_control& r = c->m_eib_control;
    // Must come before set_control_geometry(), or undo would record the new place instead of the
    // old one.
    c->record_undo();
    c->set_control_geometry(r.x + dx, r.y + dy, r.w + dw, r.h + dh);
  }
}

void CDlg_Config_Control::slot_spinbox_pos_valueChanged_x(int value) {
  move_selection(value - m_last_x, 0, 0, 0);
  // The last value is taken over even when move_selection() returned early because of m_filling.
  // Filling the form from 40 to 200 thus moves nothing but sets the new base, and a following step
  // to 201 gives an offset of 1, not 161.
  m_last_x = value;
}

void CDlg_Config_Control::slot_spinbox_pos_valueChanged_y(int value) {
  move_selection(0, value - m_last_y, 0, 0);
  m_last_y = value;
}

void CDlg_Config_Control::slot_spinbox_pos_valueChanged_w(int value) {
  // Sizes are passed on as differences too: going from 80 to 100 makes each control of a multiple
  // selection 20 wider and does not set them all to 100.
  move_selection(0, 0, value - m_last_w, 0);
  m_last_w = value;
}

void CDlg_Config_Control::slot_spinbox_pos_valueChanged_h(int value) {
  // The difference has to be taken before m_last_h is overwritten; in the other order it would
  // always be 0.
  move_selection(0, 0, 0, value - m_last_h);
  m_last_h = value;
}
