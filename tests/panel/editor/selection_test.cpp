// Page editor: current control and multi-selection, filling and storing,
// the per-type presentation and the five data-point slots.
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "editor_test_support.h"

class EditorSelection : public EditorTest {
 protected:
  QStringList SlotCaptions() const {
    QStringList out;
    for (QPushButton* b : m_dlg->m_button_reset_eib_unit) out << b->text();
    return out;
  }
};

TEST_F(EditorSelection, AddingBuildsTheSelectionInOrder) {
  CQFrame_Eib_Control_Container* page =
      ShownPage({Named(0, "A", 10, 10), Named(0, "B", 200, 10), Named(0, "C", 400, 10)});
  CQFrame_Eib_Control* a = page->m_controls[0];
  CQFrame_Eib_Control* b = page->m_controls[1];
  CQFrame_Eib_Control* c = page->m_controls[2];

  // With nothing current the first added control becomes current, alone.
  m_dlg->add_selected_control(a);
  EXPECT_EQ(m_dlg->current_control(), a);
  EXPECT_EQ(m_dlg->selected_count(), 1);
  EXPECT_TRUE(m_dlg->m_frame_arrange->isHidden());

  m_dlg->set_control(a);
  m_dlg->add_selected_control(b);
  m_dlg->add_selected_control(b);
  ASSERT_EQ(m_dlg->selected_count(), 2);
  EXPECT_EQ(m_dlg->selected_control(0), a);
  EXPECT_EQ(m_dlg->selected_control(1), b);
  EXPECT_FALSE(m_dlg->m_frame_arrange->isHidden());
  EXPECT_FALSE(m_dlg->m_button_arrange_x->isEnabled());
  EXPECT_TRUE(m_dlg->m_button_group->isEnabled());
  m_dlg->add_selected_control(c);
  EXPECT_TRUE(m_dlg->m_button_arrange_x->isEnabled());
  EXPECT_TRUE(m_dlg->m_button_arrange_y->isEnabled());

  // Removing the current control keeps it current; the next change still
  // writes it.
  m_dlg->remove_selected_control(a);
  EXPECT_EQ(m_dlg->current_control(), a);
  EXPECT_EQ(m_dlg->selected_count(), 2);
  m_dlg->m_checkbox_frame->click();
  EXPECT_EQ(a->m_eib_control.Frame, 1);
  EXPECT_EQ(b->m_eib_control.Frame, 1);
  EXPECT_EQ(c->m_eib_control.Frame, 1);
}

TEST_F(EditorSelection, SwitchingStoresTheFormIntoThePreviousControl) {
  _eib_control a = Named(1, "A", 10, 10);
  a.Factor = 2.5;
  a.Addr_Sperre[0] = 1;
  a.Toggle = 3;
  a.Id_Group = 5;
  CQFrame_Eib_Control_Container* page = ShownPage({a, Named(0, "B", 200, 10)});
  CQFrame_Eib_Control* ca = page->m_controls[0];
  CQFrame_Eib_Control* cb = page->m_controls[1];
  Select(ca);
  EXPECT_EQ(m_dlg->m_edit_faktor->text(), QString("2.5"));
  EXPECT_EQ(m_dlg->m_edit_sperre->text(), QString("  1/  0/  0"));
  EXPECT_EQ(m_dlg->m_combo_toggle->currentIndex(), 3);
  EXPECT_TRUE(m_dlg->m_combo_toggle->isEnabled());
  EXPECT_TRUE(m_dlg->m_item_options->isHidden());
  EXPECT_EQ(m_dlg->m_button_group->styleSheet(), QString("background: rgb(255, 0, 0); "));
  EXPECT_EQ(m_dlg->m_spinbox_pos_x->value(), 10);

  // The lock address reaches the record only when the form is stored.
  m_dlg->m_edit_sperre->setText("3/4/5");
  EXPECT_EQ(ca->m_eib_control.Addr_Sperre[0], 1);
  Select(cb);
  EXPECT_EQ(ca->m_eib_control.Addr_Sperre[0], 3);
  EXPECT_EQ(ca->m_eib_control.Addr_Sperre[2], 5);
  EXPECT_EQ(cb->m_eib_control.Addr_Sperre[0], 0);
  EXPECT_FALSE(m_dlg->m_combo_toggle->isEnabled());
  EXPECT_FALSE(m_dlg->m_item_options->isHidden());
  EXPECT_EQ(m_dlg->m_button_group->styleSheet(), QString("background: rgb(192, 192, 192); "));

  // No current control: widgets keep their values and are disabled;
  // update_widgets changes nothing.
  m_dlg->set_control(nullptr);
  EXPECT_FALSE(m_dlg->m_tree_control->isEnabled());
  EXPECT_FALSE(m_dlg->m_button_copy->isEnabled());
  m_dlg->update_widgets();
  EXPECT_EQ(m_dlg->m_button_widget_name->text(), QString("B"));
}

// Dragging one control of a selection moves the others along. The current
// control among them keeps its new place when the selection changes (the
// editor writes its form back into it then), not the place before the
// drag's last step.
TEST_F(EditorSelection, ControlsMovedAlongKeepTheirPlace) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10), Named(0, "B", 200, 10)});
  CQFrame_Eib_Control* a = page->m_controls[0];
  CQFrame_Eib_Control* b = page->m_controls[1];
  SendMouse(a, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(a, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
  SendMouse(b, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton,
            Qt::ControlModifier);
  SendMouse(b, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton,
            Qt::ControlModifier);
  ASSERT_EQ(m_dlg->current_control(), a);
  ASSERT_EQ(m_dlg->selected_count(), 2);

  // B follows the pointer by 10 to the right, then by 7 and 3 down.
  SendMouse(b, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(b, QEvent::MouseMove, {15, 5}, Qt::NoButton, Qt::LeftButton);
  SendMouse(b, QEvent::MouseMove, {12, 8}, Qt::NoButton, Qt::LeftButton);
  SendMouse(b, QEvent::MouseButtonRelease, {12, 8}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(b->pos(), QPoint(217, 13));
  EXPECT_EQ(a->pos(), QPoint(27, 13));
  EXPECT_EQ(m_dlg->m_spinbox_pos_x->value(), 27);
  EXPECT_EQ(m_dlg->m_spinbox_pos_y->value(), 13);

  // A press on the empty page ends the selection.
  SendMouse(page, QEvent::MouseButtonPress, {700, 500}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(page, QEvent::MouseButtonRelease, {700, 500}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(m_dlg->current_control(), nullptr);
  EXPECT_EQ(a->pos(), QPoint(27, 13));
  EXPECT_EQ(a->m_eib_control.x, 27);
  EXPECT_EQ(a->m_eib_control.y, 13);
  EXPECT_EQ(b->pos(), QPoint(217, 13));
}

TEST_F(EditorSelection, SlotCaptionsFollowTheType) {
  _eib_control rollo = Named(22, "R", 10, 10);
  CQFrame_Eib_Control_Container* page =
      ShownPage({rollo, Named(21, "Al", 200, 10), Named(0, "L", 400, 10)});
  Select(page->m_controls[0]);
  EXPECT_EQ(SlotCaptions(),
            (QStringList{"Auf/Ab", "Stopp", "Soll+Ist Höhe", QString(), QString()}));
  m_dlg->m_spinbox_param[0]->setValue(1);
  m_dlg->update_widgets();
  EXPECT_EQ(SlotCaptions(), (QStringList{"Auf/Ab", "Soll+Ist Höhe", "Lamelle Auf/Ab",
                                         "Soll+Ist Lamelle", QString()}));
  Select(page->m_controls[1]);
  EXPECT_EQ(SlotCaptions(),
            (QStringList{"Alarm", "Reset gesp.", "EIB 3 (<-)", "EIB 4 (<-)", "EIB 5 (<-)"}));
  Select(page->m_controls[2]);
  EXPECT_EQ(SlotCaptions(),
            (QStringList{"EIB 1 (->)", "EIB 2 (<-)", "EIB 3 (<-)", "EIB 4 (<-)", "EIB 5 (<-)"}));
  EXPECT_EQ(m_dlg->m_button_reset_eib_unit[1]->toolTip(), QString("Mithöradresse 2"));
}

TEST_F(EditorSelection, ChoosingADataPoint) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10), Named(0, "B", 200, 10)});
  CQFrame_Eib_Control* a = page->m_controls[0];
  CQFrame_Eib_Control* b = page->m_controls[1];

  m_dlg->slot_tab_eib_unit_selected(QString("Licht"));
  EXPECT_EQ(Notices(), (std::vector<QString>{"Kein Control ausgewählt!"}));
  EXPECT_EQ(a->m_eib_control.Eib_Unit_Name[0][0], 0);

  Select(a);
  m_dlg->slot_tab_eib_unit_selected(QString());
  EXPECT_EQ(a->m_eib_control.Eib_Unit_Name[0][0], 0);
  m_dlg->slot_tab_eib_unit_selected(QString("Licht"));
  EXPECT_STREQ(a->m_eib_control.Eib_Unit_Name[0], "Licht");
  EXPECT_EQ(a->m_eib_control.EibUnit[0].Addr_Write[2], 3);
  EXPECT_EQ(m_dlg->m_label_eib_unit[0]->text(), QString("Licht"));
  EXPECT_EQ(m_dlg->m_label_eib_unit[0]->styleSheet(), QString("background: rgb(0, 255, 0); "));
  EXPECT_FALSE(m_dlg->m_label_eib_unit[0]->toolTip().isEmpty());
  EXPECT_EQ(m_dlg->m_label_eib_unit[1]->styleSheet(), QString("background: rgb(255, 0, 0); "));

  // The next choice takes the first free slot; with all five full slot 1
  // is replaced.
  for (const char* name : {"Temperatur", "X", "Y", "Z"})
    m_dlg->slot_tab_eib_unit_selected(QString(name));
  EXPECT_STREQ(a->m_eib_control.Eib_Unit_Name[1], "Temperatur");
  EXPECT_STREQ(a->m_eib_control.Eib_Unit_Name[4], "Z");
  m_dlg->slot_tab_eib_unit_selected(QString("Temperatur"));
  EXPECT_STREQ(a->m_eib_control.Eib_Unit_Name[0], "Temperatur");
  EXPECT_EQ(a->m_eib_control.EibUnit[0].Addr_Write[0], 2);

  // A selection of two gets the slot together.
  SelectMore(b);
  m_dlg->slot_tab_eib_unit_selected(QString("Licht"), 2);
  EXPECT_STREQ(a->m_eib_control.Eib_Unit_Name[2], "Licht");
  EXPECT_STREQ(b->m_eib_control.Eib_Unit_Name[2], "Licht");
  EXPECT_EQ(b->m_eib_control.EibUnit[2].Addr_Write[1], 2);
}

TEST_F(EditorSelection, ClearedOrUnknownSlotsKeepNoAddresses) {
  _eib_control rec = Named(0, "A", 10, 10);
  SetUnit(rec, 0, "Licht", 1, 1, 2, 3);
  SetUnit(rec, 1, "Verschwunden", 1, 9, 9, 9);
  CQFrame_Eib_Control_Container* page = ShownPage({rec});
  CQFrame_Eib_Control* a = page->m_controls[0];
  Select(a);
  // The page file's name that the data points no longer know is red and
  // no longer carries its old addresses.
  EXPECT_EQ(m_dlg->m_label_eib_unit[1]->styleSheet(), QString("background: rgb(255, 0, 0); "));
  EXPECT_EQ(a->m_eib_control.EibUnit[1].Addr_Write[0], 0);
  ASSERT_EQ(a->m_eib_control.EibUnit[0].Addr_Write[0], 1);

  m_dlg->m_button_reset_eib_unit[0]->click();
  EXPECT_EQ(a->m_eib_control.Eib_Unit_Name[0][0], 0);
  EXPECT_EQ(a->m_eib_control.EibUnit[0].Addr_Write[0], 0);
  EXPECT_EQ(a->m_eib_control.EibUnit[0].Addr_Write[2], 0);
  EXPECT_EQ(m_dlg->m_label_eib_unit[0]->styleSheet(), QString("background: rgb(255, 0, 0); "));
}

TEST_F(EditorSelection, TelegramsFollowAddressesChangedInTheEditor) {
  TelegramLogFactory factory;
  using Names = std::vector<std::string>;
  _eib_control a = Named(0, "A", 10, 10);
  CopyText(a.Eib_Unit_Name[0], sizeof(a.Eib_Unit_Name[0]), "Licht");  // 1/2/3
  _eib_control b = Named(0, "B", 200, 10);
  CopyText(b.Eib_Unit_Name[0], sizeof(b.Eib_Unit_Name[0]), "Temperatur");  // 2/0/7
  CQFrame_Eib_Control_Container* page = ShownPage({a, b});
  CQFrame_Eib_Control* ca = page->m_controls[0];
  CQFrame_Eib_Control* cb = page->m_controls[1];
  auto seen = [&](uint8_t x, uint8_t y, uint8_t z) {
    page->on_eib_telegram(Telegram(CMD_WRITE, x, y, z, 1, 1));
    return factory.take();
  };
  EXPECT_EQ(seen(1, 2, 3), (Names{"A"}));
  EXPECT_EQ(seen(2, 0, 7), (Names{"B"}));

  // B chooses Licht for its first slot: 1/2/3 now reaches both, 2/0/7 none.
  Select(cb);
  m_dlg->slot_tab_eib_unit_selected(QString("Licht"), 0);
  EXPECT_EQ(seen(1, 2, 3), (Names{"A", "B"}));
  EXPECT_EQ(seen(2, 0, 7), Names{});
  // Its slot reset: only A again.
  m_dlg->m_button_reset_eib_unit[0]->click();
  EXPECT_EQ(seen(1, 2, 3), (Names{"A"}));

  // A lock address typed into the form counts once the form is stored.
  m_dlg->m_edit_sperre->setText("4/4/4");
  EXPECT_EQ(seen(4, 4, 4), Names{});
  Select(ca);
  EXPECT_EQ(seen(4, 4, 4), (Names{"B"}));

  // "Adressen bearbeiten": the book moves Licht to 3/3/3 and every page
  // control is bound anew.
  m_editor_main.during_editor = [] {
    g_config.EibUnits().Replace({test_support::Unit("Licht", 3, 3, 3, 1)});
  };
  m_editor_main.editor_result = 1;
  m_dlg->m_button_eib_config_top->click();
  EXPECT_EQ(seen(3, 3, 3), (Names{"A"}));
  EXPECT_EQ(seen(1, 2, 3), Names{});
}

// The name typed on the keyboard goes to every member; one longer than the
// record's field is refused and said, every member and the button keep
// the old name.
TEST_F(EditorSelection, NameFromTheKeyboardForEveryMember) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10), Named(0, "B", 200, 10)});
  CQFrame_Eib_Control* a = page->m_controls[0];
  CQFrame_Eib_Control* b = page->m_controls[1];
  Select(a);
  SelectMore(b);
  m_prompt.push_text(QString(CONTROL_TEXT_SIZE, QChar('n')), 1);
  m_dlg->m_button_widget_name->click();
  EXPECT_STREQ(a->m_eib_control.Name, "A");
  EXPECT_STREQ(b->m_eib_control.Name, "B");
  EXPECT_EQ(m_dlg->m_button_widget_name->text(), "A");
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_TRUE(Notices()[0].startsWith(
      QString::fromUtf8("Eingabe zu lang (höchstens %1 Zeichen)").arg(CONTROL_TEXT_SIZE - 1)))
      << Notices()[0].toStdString();

  const QString longest(CONTROL_TEXT_SIZE - 1, QChar('n'));
  m_prompt.push_text(longest, 1);
  m_dlg->m_button_widget_name->click();
  EXPECT_EQ(QString::fromLatin1(a->m_eib_control.Name), longest);
  EXPECT_EQ(QString::fromLatin1(b->m_eib_control.Name), longest);
  EXPECT_FALSE(m_dlg->m_filling);

  // Cancelled: the old name stays.
  m_prompt.push(0);
  m_dlg->m_button_widget_name->click();
  EXPECT_EQ(QString::fromLatin1(a->m_eib_control.Name), longest);
  EXPECT_EQ(Notices().size(), 1u);
}

TEST_F(EditorSelection, OptionDialogRunsWithTheFormLocked) {
  TestControl* control = MakeControl(Record(0));
  m_dlg->set_control(control);
  m_dlg->slot_widget_option_clicked();
  EXPECT_EQ(control->options, 1);
  EXPECT_FALSE(m_dlg->m_filling);
  m_dlg->set_control(nullptr);
  delete control;
}
