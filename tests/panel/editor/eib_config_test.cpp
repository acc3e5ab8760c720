// The page editor and the data-point book: the table of the tab "GrAdr
// verknüpfen" and the data-point editor behind "Adressen bearbeiten...".
#include <QTest>

#include "editor_test_support.h"

// Drives the editor dialog through the fake main window in both directions: a name chosen in the
// table goes into the current control, and an accepted data-point editor makes the controls of the
// loaded pages take their addresses from the book again. The fixture's book starts with Licht at
// 1/2/3 and Temperatur at 2/0/7.
class EditorEibConfig : public EditorTest {};

TEST_F(EditorEibConfig, TheTableSitsInItsTabAndFillsTheSlots) {
  ASSERT_NE(m_editor_main.table, nullptr);
  EXPECT_EQ(m_dlg->m_table_eib_unit, m_editor_main.table);
  EXPECT_EQ(m_editor_main.table->parentWidget(), m_dlg->m_frame_eib);
  // The services are set before the dialog is built, so its one reload has already happened here.
  EXPECT_EQ(m_editor_main.reloads, 1);

  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10)});
  // The page is shown but nothing is selected yet, so the choice ends in a notice.
  m_editor_main.choose("Licht");
  EXPECT_EQ(Notices(), (std::vector<QString>{"Kein Control ausgewählt!"}));
  Select(page->m_controls[0]);
  m_editor_main.choose("Licht");
  EXPECT_STREQ(page->m_controls[0]->m_eib_control.Eib_Unit_Name[0], "Licht");
  EXPECT_EQ(m_dlg->m_label_eib_unit[0]->text(), QString("Licht"));
}

TEST_F(EditorEibConfig, AcceptedEditorRebindsTheWriteDataPointOfEveryPage) {
  _eib_control a = Named(1, "A", 10, 10);
  CopyText(a.Eib_Unit_Name[0], sizeof(a.Eib_Unit_Name[0]), "Licht");
  CopyText(a.Eib_Unit_Name[1], sizeof(a.Eib_Unit_Name[1]), "Temperatur");
  _eib_control b = Named(1, "B", 10, 10);
  CopyText(b.Eib_Unit_Name[0], sizeof(b.Eib_Unit_Name[0]), "Temperatur");
  CQFrame_Eib_Control_Container* shown = ShownPage({a});
  WritePage(1, {b});
  CQFrame_Eib_Control_Container* other = MakePage(1);
  CQFrame_Eib_Control* ca = shown->m_controls[0];
  CQFrame_Eib_Control* cb = other->m_controls[0];
  Select(ca);
  m_dlg->m_edit_caption_off->setText("vorher");

  // While the editor is open the book changes: Licht moves to 3/3/3,
  // Temperatur goes.
  m_editor_main.during_editor = [] {
    // Runs inside exec_unit_editor, so the book has changed even when the result is 0.
    g_config.EibUnits().Replace({test_support::Unit("Licht", 3, 3, 3, 1)});
  };
  m_editor_main.editor_result = 0;
  m_dlg->m_button_eib_config_top->click();
  EXPECT_EQ(m_editor_main.editor_runs, 1);
  EXPECT_STREQ(ca->m_eib_control.Caption, "vorher") << "the form is stored first";
  EXPECT_EQ(m_dlg->current_control(), nullptr);
  // The book already says 3/3/3; the old 1 shows that the control holds its own copy of the
  // address.
  EXPECT_EQ(ca->m_eib_control.EibUnit[0].Addr_Write[0], 1) << "refused: nothing refreshed";
  EXPECT_EQ(m_editor_main.reloads, 1);

  m_editor_main.editor_result = 1;
  // The first run cleared the selection.
  Select(ca);
  m_dlg->m_button_eib_config->click();
  EXPECT_EQ(m_editor_main.editor_runs, 2);
  EXPECT_EQ(m_editor_main.reloads, 2);
  EXPECT_EQ(m_dlg->current_control(), nullptr);
  EXPECT_EQ(ca->m_eib_control.EibUnit[0].Addr_Write[0], 3);
  EXPECT_TRUE(ca->toolTip().contains("3/"));
  // This control was never selected and sits on another page, so the refresh covers more than the
  // current one.
  EXPECT_EQ(cb->m_eib_control.EibUnit[0].Addr_Write[0], 0) << "a name the book lost";
}
