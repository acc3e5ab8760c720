// Page editor: property changes for the current control and the
// selection, the colour and font dialogs, texts, masks and geometry.
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "controls/control_classes.h"
#include "editor_test_support.h"
#include "panel/modal_driver.h"

class EditorProps : public EditorTest {
 protected:
  // Page 0 with three controls, all three selected (A current).
  CQFrame_Eib_Control_Container* ThreeSelected() {
    _eib_control a = Named(0, "A", 100, 10), b = Named(0, "B", 300, 40), c = Named(1, "C", 500, 70);
    CopyText(a.Caption, sizeof(a.Caption), "Aus A");
    CopyText(b.Caption, sizeof(b.Caption), "Aus B");
    CQFrame_Eib_Control_Container* page = ShownPage({a, b, c});
    Select(page->m_controls[0]);
    SelectMore(page->m_controls[1]);
    SelectMore(page->m_controls[2]);
    return page;
  }
};

TEST_F(EditorProps, FlagsAndAlignmentReachEverySelectedControl) {
  CQFrame_Eib_Control_Container* page = ThreeSelected();
  m_dlg->m_checkbox_frame->click();
  m_dlg->m_checkbox_transparent->click();
  m_dlg->slot_combobox_text_align_activated_h(2);
  m_dlg->slot_toggle_activated(5);
  for (CQFrame_Eib_Control* c : page->m_controls) {
    EXPECT_EQ(c->m_eib_control.Frame, 1);
    EXPECT_EQ(c->m_eib_control.Transparent, 1);
    EXPECT_EQ(c->m_eib_control.TextAlign, 2);
    EXPECT_EQ(c->m_eib_control.Toggle, 5);
  }
  // While the editor fills its widgets nothing is written.
  m_dlg->m_filling = true;
  m_dlg->m_checkbox_frame->click();
  m_dlg->m_filling = false;
  EXPECT_EQ(page->m_controls[1]->m_eib_control.Frame, 1);
}

TEST_F(EditorProps, NumbersTypedAsText) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10)});
  CQFrame_Eib_Control* a = page->m_controls[0];
  Select(a);
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"2.5", 2.5},     {"abc", 0}, {"", 0},     {"-1e3", -1000}, {"3,5", 3.5},
               {"-0,25", -0.25}, {" 4 ", 4}, {"2.5x", 0}, {"7 kW", 0},     {"1,2,3", 0},
               {"1,5.0", 0},     {"nan", 0}, {"inf", 0},  {",", 0},        {"x2", 0}};
  for (const Case& c : cases) {
    m_dlg->m_edit_faktor->setText(c.text);
    EXPECT_DOUBLE_EQ(a->m_eib_control.Factor, c.value) << c.text;
    m_dlg->m_edit_offs->setText(c.text);
    EXPECT_DOUBLE_EQ(a->m_eib_control.Offset, c.value) << c.text;
  }
}

// A text typed beyond its record field is never cut unseen: every key up
// to the field's limit is taken, the next is refused and said (the limit
// named), and the field shows what the record holds, for each member of
// the selection; the page saves the text the installer saw.
TEST_F(EditorProps, ATextTypedBeyondItsFieldIsRefusedAndSaid) {
  CQFrame_Eib_Control_Container* page = ThreeSelected();
  m_dlg->show();
  struct Case {
    const char* name;
    QLineEdit* edit;
    const char* (*record)(const _eib_control&);
    int limit;
  } cases[] = {
      {"caption off", m_dlg->m_edit_caption_off, [](const _eib_control& c) { return c.Caption; },
       CONTROL_TEXT_SIZE - 1},
      {"caption on", m_dlg->m_edit_caption_on, [](const _eib_control& c) { return c.Caption_On; },
       CONTROL_TEXT_SIZE - 1},
      {"password", m_dlg->m_edit_password, [](const _eib_control& c) { return c.Password; },
       CONTROL_SHORT_SIZE - 1},
      {"parameter", m_dlg->m_edit_param[3],
       [](const _eib_control& c) { return static_cast<const char*>(c.Param_Str[3]); },
       CONTROL_PARAM_STR_SIZE - 1},
      {"mask", m_dlg->m_combo_mask->lineEdit(),
       [](const _eib_control& c) { return c.Caption_Mask; }, CONTROL_SHORT_SIZE - 1},
  };
  for (const Case& c : cases) {
    m_prompt.clear();
    const QString typed = QStringLiteral("%.1f ") + QString(c.limit + 6, QChar('x'));
    QTest::mouseClick(c.edit, Qt::LeftButton);
    c.edit->selectAll();
    QTest::keyClick(c.edit, Qt::Key_Delete);
    QTest::keyClicks(c.edit, typed);
    const QString kept = typed.left(c.limit);
    for (CQFrame_Eib_Control* control : page->m_controls) {
      EXPECT_EQ(QString::fromLatin1(c.record(control->m_eib_control)), kept) << c.name;
    }
    EXPECT_EQ(c.edit->text(), kept) << c.name;
    ASSERT_FALSE(Notices().empty()) << c.name;
    EXPECT_TRUE(Notices()[0].startsWith(
        QString::fromUtf8("Eingabe zu lang (höchstens %1 Zeichen)").arg(c.limit)))
        << c.name << ": " << Notices()[0].toStdString();
  }
  // What the installer saw is what the page file keeps.
  page->save_page();
  CIniFile file(g_config.BaseDir, g_config.PathConfig, PageFileName(0));
  _eib_control saved;
  g_config.ReadControl(saved, file, 0);
  EXPECT_EQ(QString::fromLatin1(saved.Caption), m_dlg->m_edit_caption_off->text());
  EXPECT_EQ(QString::fromLatin1(saved.Password), m_dlg->m_edit_password->text());
}

// A parameter text holds 127 characters in the page file (long web
// addresses, bound logic blocks); the editor shows it whole and keeps it
// whole when another parameter of the control changes.
TEST_F(EditorProps, LongParameterTextsSurviveAChangeOfAnotherParameter) {
  _eib_control a = Named(0, "A", 10, 10), b = Named(0, "B", 200, 10);
  const std::string url = "http://192.168.10.20/" + std::string(100, 'u');
  CopyText(a.Param_Str[0], sizeof(a.Param_Str[0]), url.c_str());
  CopyText(b.Param_Str[0], sizeof(b.Param_Str[0]), url.c_str());
  CQFrame_Eib_Control_Container* page = ShownPage({a, b});
  Select(page->m_controls[0]);
  SelectMore(page->m_controls[1]);
  EXPECT_EQ(m_dlg->m_edit_param[0]->text().toStdString(), url);
  m_dlg->m_spinbox_param[4]->setValue(3);
  m_dlg->m_edit_param[1]->setText("x");
  for (CQFrame_Eib_Control* c : page->m_controls) {
    EXPECT_EQ(std::string(c->m_eib_control.Param_Str[0]), url);
  }
  // Storing the form keeps it too.
  m_dlg->update_control();
  EXPECT_EQ(std::string(page->m_controls[0]->m_eib_control.Param_Str[0]), url);
}

TEST_F(EditorProps, OnlySafeMasksAreTaken) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10)});
  CQFrame_Eib_Control* a = page->m_controls[0];
  Select(a);
  m_dlg->m_combo_mask->setEditText("%.1f Grad");
  EXPECT_STREQ(a->m_eib_control.Caption_Mask, "%.1f Grad");
  for (const char* unsafe : {"%s", "%n", "%d %d", "%*d"}) {
    m_dlg->m_combo_mask->setEditText(unsafe);
    EXPECT_STREQ(a->m_eib_control.Caption_Mask, "%.1f Grad") << unsafe;
  }
  // Nor when the form is stored.
  m_dlg->update_control();
  EXPECT_STREQ(a->m_eib_control.Caption_Mask, "%.1f Grad");
  m_dlg->m_combo_mask->setEditText("");
  EXPECT_STREQ(a->m_eib_control.Caption_Mask, "");
}

// A mask typed into the field and confirmed with Return is stored as typed,
// also where a preset begins with it ("%.2f" beside "%.2f °").
TEST_F(EditorProps, ATypedMaskIsStoredAsTyped) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10)});
  CQFrame_Eib_Control* a = page->m_controls[0];
  Select(a);
  m_dlg->show();
  QLineEdit* field = m_dlg->m_combo_mask->lineEdit();
  for (const char* typed : {"%.2f", "%.1f", "%d k"}) {
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text().toStdString(), typed);
    EXPECT_STREQ(a->m_eib_control.Caption_Mask, typed);
  }
  EXPECT_TRUE(Notices().empty());
}

// A mask the safe rule refuses is reported once the field is left, however
// it is left, and the field shows the mask the record holds again.
TEST_F(EditorProps, RefusedMaskIsReportedAndTheFieldShowsTheRecordsMask) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10), Named(0, "B", 200, 10)});
  CQFrame_Eib_Control* a = page->m_controls[0];
  Select(a);
  m_dlg->m_combo_mask->setEditText("%.2lf kW");
  EXPECT_STREQ(a->m_eib_control.Caption_Mask, "%.2lf kW");
  emit m_dlg->m_combo_mask->lineEdit()->editingFinished();
  EXPECT_TRUE(Notices().empty());

  m_dlg->m_combo_mask->setEditText("Temp %s Grad");
  EXPECT_STREQ(a->m_eib_control.Caption_Mask, "%.2lf kW");
  emit m_dlg->m_combo_mask->lineEdit()->editingFinished();
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_TRUE(Notices()[0].contains("\"Temp %s Grad\"")) << Notices()[0].toStdString();
  EXPECT_EQ(m_dlg->m_combo_mask->currentText(), "%.2lf kW");

  // Straight to another control with a refused text in the field.
  m_dlg->m_combo_mask->setEditText("Grad");
  Select(page->m_controls[1]);
  ASSERT_EQ(Notices().size(), 2u);
  EXPECT_TRUE(Notices()[1].contains("\"Grad\"")) << Notices()[1].toStdString();
  EXPECT_STREQ(a->m_eib_control.Caption_Mask, "%.2lf kW");
  Select(a);
  EXPECT_EQ(m_dlg->m_combo_mask->currentText(), "%.2lf kW");
  EXPECT_EQ(Notices().size(), 2u);
}

// The lock and hide addresses are taken when they read as addresses;
// anything else is reported and the field shows the record's address.
TEST_F(EditorProps, LockAndHideAddressesAreTakenOrRefused) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10)});
  CQFrame_Eib_Control* a = page->m_controls[0];
  Select(a);
  m_dlg->m_edit_sperre->setText("1/2/3/4");
  m_dlg->m_edit_hide->setText("4/5/6");
  m_dlg->update_control();
  EXPECT_TRUE(Notices().empty());
  const uint8_t lock[3] = {1, 2, 3};
  const uint8_t hide[3] = {4, 5, 6};
  EXPECT_TRUE(std::equal(lock, lock + 3, a->m_eib_control.Addr_Sperre));
  EXPECT_TRUE(std::equal(hide, hide + 3, a->m_eib_control.Addr_Hide));

  m_dlg->m_edit_hide->setText("21/0/300");
  m_dlg->update_control();
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_TRUE(Notices()[0].contains("21/0/300")) << Notices()[0].toStdString();
  EXPECT_TRUE(std::equal(hide, hide + 3, a->m_eib_control.Addr_Hide));
  EXPECT_EQ(m_dlg->m_edit_hide->text(), "21/0/300");
  // A half-typed address met by a save (the editor's timer saves too):
  // refused, and the text stays to be finished.
  m_dlg->m_edit_hide->setText("20/3/");
  m_dlg->update_control();
  ASSERT_EQ(Notices().size(), 2u);
  EXPECT_TRUE(Notices()[1].contains("20/3/")) << Notices()[1].toStdString();
  EXPECT_TRUE(std::equal(hide, hide + 3, a->m_eib_control.Addr_Hide));
  EXPECT_EQ(m_dlg->m_edit_hide->text(), "20/3/");
}

// A lock or hide address typed into its field is answered as the field is
// confirmed: a refused one at once (not only when another control is
// selected), with the field showing the stored address; a good one is
// stored at once.
TEST_F(EditorProps, AnAddressFieldAnswersWhenConfirmed) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10)});
  CQFrame_Eib_Control* a = page->m_controls[0];
  Select(a);
  const auto type = [](QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  };
  type(m_dlg->m_edit_hide, QStringLiteral("4/5/6"));
  EXPECT_TRUE(Notices().empty());
  const uint8_t hide[3] = {4, 5, 6};
  EXPECT_TRUE(std::equal(hide, hide + 3, a->m_eib_control.Addr_Hide));
  type(m_dlg->m_edit_sperre, QStringLiteral("21/0/300"));
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_TRUE(Notices()[0].contains("21/0/300")) << Notices()[0].toStdString();
  EXPECT_EQ(m_dlg->m_edit_sperre->text(), "21/0/300");
  type(m_dlg->m_edit_hide, QStringLiteral("Flur"));
  ASSERT_EQ(Notices().size(), 2u);
  EXPECT_EQ(m_dlg->m_edit_hide->text(), "Flur");
  EXPECT_TRUE(std::equal(hide, hide + 3, a->m_eib_control.Addr_Hide));
}

TEST_F(EditorProps, OnCaptionFromOffKeepsEachMembersOwn) {
  CQFrame_Eib_Control_Container* page = ThreeSelected();
  m_dlg->m_button_caption_set_on_to_off->click();
  EXPECT_STREQ(page->m_controls[0]->m_eib_control.Caption_On, "Aus A");
  EXPECT_STREQ(page->m_controls[1]->m_eib_control.Caption_On, "Aus B");
}

TEST_F(EditorProps, OneParameterChangeCopiesOnlyThatParameter) {
  _eib_control a = Named(22, "A", 10, 10), b = Named(6, "B", 300, 10);
  a.Param_Float[0] = 1;
  b.Param_Float[0] = 7;
  b.Param_Float[1] = 8;
  CopyText(b.Param_Str[0], 64, "eigen");
  CQFrame_Eib_Control_Container* page = ShownPage({a, b});
  CQFrame_Eib_Control* ca = page->m_controls[0];
  CQFrame_Eib_Control* cb = page->m_controls[1];
  Select(ca);
  SelectMore(cb);
  m_dlg->m_edit_param[2]->setText("neu");
  m_dlg->m_spinbox_param[5]->setValue(42);
  EXPECT_STREQ(ca->m_eib_control.Param_Str[2], "neu");
  EXPECT_STREQ(cb->m_eib_control.Param_Str[2], "neu");
  EXPECT_EQ(ca->m_eib_control.Param_Float[5], 42);
  EXPECT_EQ(cb->m_eib_control.Param_Float[5], 42);
  // B's other parameters stay B's.
  EXPECT_EQ(cb->m_eib_control.Param_Float[0], 7);
  EXPECT_EQ(cb->m_eib_control.Param_Float[1], 8);
  EXPECT_STREQ(cb->m_eib_control.Param_Str[0], "eigen");
  EXPECT_EQ(ca->m_eib_control.Param_Float[0], 1);
}

TEST_F(EditorProps, PositionMovesTheSelectionByTheDifference) {
  CQFrame_Eib_Control_Container* page = ThreeSelected();
  CQFrame_Eib_Control* a = page->m_controls[0];
  ASSERT_EQ(m_dlg->m_spinbox_pos_x->value(), 100);
  m_dlg->m_spinbox_pos_x->setValue(110);
  EXPECT_EQ(a->m_eib_control.x, 110);
  EXPECT_EQ(page->m_controls[1]->m_eib_control.x, 310);
  EXPECT_EQ(page->m_controls[2]->m_eib_control.x, 510);
  m_dlg->m_spinbox_pos_h->setValue(a->height() + 5);
  EXPECT_EQ(page->m_controls[1]->m_eib_control.h, 55);

  // One control: it goes to the value itself.
  Select(page->m_controls[1]);
  m_dlg->m_spinbox_pos_x->setValue(110);
  EXPECT_EQ(page->m_controls[1]->m_eib_control.x, 110);
  EXPECT_EQ(page->m_controls[1]->x(), 110);
  EXPECT_EQ(a->m_eib_control.x, 110);
}

TEST_F(EditorProps, NoPictureEmptiesTheName) {
  _eib_control a = Named(1, "A", 10, 10);
  CopyText(a.Image2, sizeof(a.Image2), "Lampe_1ein.png");
  CQFrame_Eib_Control_Container* page = ShownPage({a});
  Select(page->m_controls[0]);
  EXPECT_EQ(m_dlg->m_combo_image_on->currentText(), QString("Lampe_1ein.png"));
  m_dlg->slot_combo_image_on_activated(QString("Keine Grafik"));
  EXPECT_STREQ(page->m_controls[0]->m_eib_control.Image2, "");
  EXPECT_EQ(m_dlg->m_tree_control->currentItem(), m_dlg->m_item_image_on);
  m_dlg->slot_combo_image_off_activated(QString("Lampe_1aus.png"));
  EXPECT_STREQ(page->m_controls[0]->m_eib_control.Image1, "Lampe_1aus.png");
}

// The page navigator's option dialog cuts the page count to the pages
// there are and switches the arrows off without a movable strip: the
// editor shows the corrected record, and the save writes what it shows.
TEST_F(EditorProps, NavigatorOptionsAreSavedAsCorrected) {
  g_config.MaxDlg = 32;
  _eib_control menu = Named(19, "Menue_0_1", 10, 10, 420, 110);
  menu.Param_Float[4] = 30;
  menu.Param_Float[5] = 40;
  menu.Param_Float[9] = 0;
  menu.Param_Float[10] = 1;
  struct ControlClassesInUse {
    ControlClassesInUse() { SetControlFactory(&PanelControlClasses()); }
    ~ControlClassesInUse() { SetControlFactory(nullptr); }
  } classes;
  CQFrame_Eib_Control_Container* page = ShownPage({menu});
  CQFrame_Eib_Control* control = page->m_controls[0];
  Select(control);
  m_prompt.push(1);
  control->show_options();
  EXPECT_EQ(m_dlg->m_spinbox_param[5]->value(), 32);
  EXPECT_EQ(m_dlg->m_spinbox_param[10]->value(), 0);
  m_dlg->slot_button_save();
  EXPECT_EQ(control->m_eib_control.Param_Float[5], 32);
  EXPECT_EQ(control->m_eib_control.Param_Float[10], 0);
  CIniFile file(g_config.BaseDir, g_config.PathConfig, PageFileName(0));
  _eib_control stored;
  g_config.ReadControl(stored, file, 0);
  EXPECT_EQ(stored.Param_Float[5], 32);
  EXPECT_EQ(stored.Param_Float[10], 0);
}

// What the installer sets in a control's option dialog (opened with a right
// click) is what the save writes: the save takes the editor's form over into
// the current control, so the form shows the dialog's result.
// Numbers finer or larger than the editor's fields show are kept exactly
// when the control is only selected, left and saved; a number typed into a
// field goes in as typed.
TEST_F(EditorProps, NumbersTheFieldsRoundSurviveSelectingAndSaving) {
  _eib_control a = Named(0, "A", 10, 10), b = Named(0, "B", 300, 10);
  a.Param_Float[0] = 0.125;
  a.Param_Float[1] = 100000;
  a.Param_Float[2] = -70000.5;
  a.StandValue = 0.25;
  a.StandValueOff = 12.34;
  a.MinValue = 0.0005;
  a.MaxValue = 1.23456;
  a.Step = 0.0625;
  CQFrame_Eib_Control_Container* page = ShownPage({a, b});
  Select(page->m_controls[0]);
  m_dlg->m_spinbox_param[3]->setValue(2.5);
  Select(page->m_controls[1]);
  QTest::mouseClick(m_dlg->m_button_save, Qt::LeftButton);
  CIniFile file(g_config.BaseDir, g_config.PathConfig, PageFileName(0));
  _eib_control stored;
  g_config.ReadControl(stored, file, 0);
  const _eib_control* kept = &page->m_controls[0]->m_eib_control;
  for (const _eib_control* c : {kept, static_cast<const _eib_control*>(&stored)}) {
    EXPECT_EQ(c->Param_Float[0], 0.125);
    EXPECT_EQ(c->Param_Float[1], 100000);
    EXPECT_EQ(c->Param_Float[2], -70000.5);
    EXPECT_EQ(c->Param_Float[3], 2.5);
    EXPECT_EQ(c->StandValue, 0.25);
    EXPECT_EQ(c->StandValueOff, 12.34);
    EXPECT_EQ(c->MinValue, 0.0005);
    EXPECT_EQ(c->MaxValue, 1.23456);
    EXPECT_EQ(c->Step, 0.0625);
  }
}

TEST_F(EditorProps, OptionDialogSettingsSurviveTheSave) {
  struct Case {
    int typ;
    const char* what;
  };
  const Case cases[] = {{4, "progress bar"}, {6, "dial"}, {8, "telegram list"}, {19, "menu"}};
  std::vector<_eib_control> records;
  for (size_t i = 0; i < std::size(cases); ++i) {
    records.push_back(Named(cases[i].typ, ("C" + std::to_string(i)).c_str(),
                            10 + static_cast<int>(i) * 160, 10, 150, 100));
  }
  struct ControlClassesInUse {
    ControlClassesInUse() { SetControlFactory(&PanelControlClasses()); }
    ~ControlClassesInUse() { SetControlFactory(nullptr); }
  } classes;
  CQFrame_Eib_Control_Container* page = ShownPage(records);
  ASSERT_EQ(page->m_controls.size(), records.size());
  std::vector<_eib_control> edited;
  for (size_t i = 0; i < std::size(cases); ++i) {
    CQFrame_Eib_Control* control = page->m_controls[i];
    bool asked = false;
    m_prompt.push_fn([&asked](QDialog* dlg) {
      asked = true;
      for (QCheckBox* box : dlg->findChildren<QCheckBox*>()) box->setChecked(!box->isChecked());
      for (QDoubleSpinBox* spin : dlg->findChildren<QDoubleSpinBox*>()) {
        spin->setValue(spin->value() + 3);
      }
      dlg->accept();
      return 1;
    });
    SendMouse(control, QEvent::MouseButtonPress, {30, 30}, Qt::RightButton, Qt::RightButton);
    SendMouse(control, QEvent::MouseButtonRelease, {30, 30}, Qt::RightButton, Qt::NoButton);
    ASSERT_TRUE(asked) << cases[i].what;
    EXPECT_NE(std::memcmp(control->m_eib_control.Param_Float, records[i].Param_Float,
                          sizeof(records[i].Param_Float)),
              0)
        << cases[i].what << ": the dialog changed nothing";
    edited.push_back(control->m_eib_control);
  }
  QTest::mouseClick(m_dlg->m_button_save, Qt::LeftButton);
  CIniFile file(g_config.BaseDir, g_config.PathConfig, PageFileName(0));
  for (size_t i = 0; i < edited.size(); ++i) {
    _eib_control stored;
    g_config.ReadControl(stored, file, static_cast<int>(i));
    for (int p = 0; p < CONTROL_PARAMS; ++p) {
      EXPECT_EQ(stored.Param_Float[p], edited[i].Param_Float[p])
          << cases[i].what << " Param_Float_" << p;
    }
  }
}

TEST_F(EditorProps, ColourDialogSetsOrCancels) {
  CQFrame_Eib_Control_Container* page = ThreeSelected();
  CQFrame_Eib_Control* a = page->m_controls[0];
  m_prompt.push(QDialog::Rejected);
  m_dlg->slot_sel_bg_color_on();
  EXPECT_EQ(a->m_eib_control.Bg_Color_On, 0xFFFFFFu);

  m_prompt.push_fn([](QDialog* dlg) {
    auto* colours = qobject_cast<QColorDialog*>(dlg);
    EXPECT_EQ(colours->currentColor(), QColor(255, 255, 255));
    colours->setCurrentColor(QColor(0x12, 0x34, 0x56));
    colours->accept();
    return QDialog::Accepted;
  });
  m_dlg->slot_sel_bg_color_on();
  for (CQFrame_Eib_Control* c : page->m_controls)
    EXPECT_EQ(c->m_eib_control.Bg_Color_On, 0x123456u);
  EXPECT_EQ(m_dlg->m_tree_control->currentItem(), m_dlg->m_item_bg_on);
}

TEST_F(EditorProps, ControlDeletedWhileADialogIsOpenIsNotWritten) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10), Named(0, "B", 200, 10)});
  Select(page->m_controls[0]);
  SelectMore(page->m_controls[1]);
  // The page reloads its file while the colour dialog is open: every
  // control the editor knew is gone.
  m_prompt.push_fn([page](QDialog* dlg) {
    page->load_page(0, true);
    qobject_cast<QColorDialog*>(dlg)->setCurrentColor(Qt::red);
    dlg->accept();
    return QDialog::Accepted;
  });
  m_dlg->slot_sel_font_color_off();
  EXPECT_EQ(m_dlg->current_control(), nullptr);
  EXPECT_EQ(m_dlg->selected_count(), 0);
  ASSERT_EQ(page->m_controls.size(), 2u);
  EXPECT_EQ(page->m_controls[0]->m_eib_control.Font_Color_Off, 0u);

  Select(page->m_controls[0]);
  m_prompt.push_fn([page](QDialog* dlg) {
    page->load_page(0, true);
    dlg->accept();
    return QDialog::Accepted;
  });
  m_dlg->slot_sel_font();
  EXPECT_EQ(m_dlg->current_control(), nullptr);
}

// The real modal loops of the two dialogs of this file.
TEST_F(EditorProps, ColourAndFontDialogsRunTheirOwnLoop) {
  CQFrame_Eib_Control_Container* page = ShownPage({Named(0, "A", 10, 10)});
  CQFrame_Eib_Control* a = page->m_controls[0];
  Select(a);
  SetPrompt(nullptr);
  {
    ModalDriver driver({ModalDriver::On<QColorDialog>([](QColorDialog* d) {
      d->setCurrentColor(QColor(1, 2, 3));
      d->accept();
    })});
    m_dlg->slot_sel_font_color_on();
    EXPECT_TRUE(driver.finished());
    EXPECT_FALSE(driver.timed_out());
  }
  EXPECT_EQ(a->m_eib_control.Font_Color_On, 0x010203u);
  int weight = -1;
  {
    ModalDriver driver({ModalDriver::On<QFontDialog>([&weight](QFontDialog* d) {
      QFont font(QStringLiteral("Courier"), 17);
      font.setWeight(75);
      d->setCurrentFont(font);
      weight = d->currentFont().weight();
      d->accept();
    })});
    m_dlg->slot_sel_font();
    EXPECT_TRUE(driver.finished());
    EXPECT_FALSE(driver.timed_out());
  }
  EXPECT_EQ(a->m_eib_control.Font_Size, 17);
  EXPECT_EQ(a->m_eib_control.Font_Weight, weight);
  EXPECT_FALSE(QString::fromLatin1(a->m_eib_control.Font_Name).isEmpty());
  EXPECT_EQ(m_dlg->m_button_sel_font->text(), QString::fromLatin1(a->m_eib_control.Font_Name));
  SetPrompt(&m_prompt);
}
