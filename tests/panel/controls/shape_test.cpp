// The shape: outline, fill and mask, clicks by action number and the
// option dialog with its live slots and copy to the selection.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include "controls/control_shape.h"
#include "controls_test_support.h"
#include "panel/combo_hover.h"
#include "panel/visu/page_test_support.h"

namespace {

// Renders control type 27 into images and checks single pixels and the widget mask, then clicks it
// and runs its option dialog. The mask comes into being during painting, so a test has to call
// Image() before it looks at the mask, even when the picture itself is not used. Clicks are judged
// by m_sent and get_state(), the dialog by the record in m_eib_control, which its slots change
// while it is still open. Copying to other controls goes through a fake page editor that holds the
// selection.
class PanelControlShape : public ControlTest {
 protected:
  // Param_Float holds the shape number in 0, the line width L in 1, fill in 2, permission to click
  // in 3, the mask in 4 and the text in 5. Blue is the fill and red the outline while the control
  // is off, so a pixel tells which of the two was drawn.
  static _eib_control Shape(int number, double line, int w = 100, int h = 21) {
    _eib_control c = Record(27, 0, 0, w, h);
    c.Param_Float[0] = number;
    c.Param_Float[1] = line;
    c.Param_Float[3] = 1;
    c.Bg_Color_Off = 0x0000FF;
    c.Font_Color_Off = 0xFF0000;
    c.Bg_Color_On = 0x00FF00;
    c.Font_Color_On = 0xFFFF00;
    return c;
  }
  // grab() makes the widget paint itself even if it is not on screen.
  static QImage Image(QWidget* w) { return w->grab().toImage(); }
};

TEST_F(PanelControlShape, HorizontalLineAndItsMaskBand) {
  _eib_control c = Shape(2, 4);
  auto* line = Make<CQFrame_Eib_Control_FORM>(c);
  // The alpha byte is cut off so that only the colour is compared.
  EXPECT_EQ(Image(line).pixel(50, 8) & 0xFFFFFF, 0xFF0000u);
  EXPECT_NE(Image(line).pixel(50, 17) & 0xFFFFFF, 0xFF0000u);
  EXPECT_TRUE(line->mask().isEmpty());

  c.Param_Float[4] = 1;
  auto* masked = Make<CQFrame_Eib_Control_FORM>(c);
  Image(masked);  // the mask is set while painting
  // The band is twice L 4, so 8 high, and ends at half the height: 21 / 2 is 10, less 8 gives y 2.
  // Leaving 1 pixel free at either end makes 98 of 100.
  EXPECT_EQ(masked->mask(), QRegion(1, 2, 98, 8));
  masked->slot_combo(3);
  EXPECT_TRUE(masked->mask().isEmpty()) << "every slot removes the mask";
  Image(masked);
  // The vertical line turns the same sum round: x is 50 - 8 = 42, and 21 less 2 leaves a height of
  // 19.
  EXPECT_EQ(masked->mask(), QRegion(50 - 8, 1, 8, 19));
}

// The page editor's property panel and its undo apply a whole record: a mask
// switched off there, or a shape without a mask chosen there, must not leave
// the control cut to the old outline.
TEST_F(PanelControlShape, ARecordWithoutMaskAppliedLaterUncutsTheControl) {
  _eib_control c = Shape(2, 4);
  c.Param_Float[4] = 1;
  auto* shape = Make<CQFrame_Eib_Control_FORM>(c);
  Image(shape);
  ASSERT_FALSE(shape->mask().isEmpty());
  c.Param_Float[4] = 0;
  shape->set_eib_control(c);
  Image(shape);
  EXPECT_TRUE(shape->mask().isEmpty()) << "mask switched off";

  // Cuts the control again, so that the second case starts from an existing mask as well.
  c.Param_Float[4] = 1;
  shape->set_eib_control(c);
  Image(shape);
  ASSERT_FALSE(shape->mask().isEmpty());
  c.Param_Float[0] = 6;  // a triangle has no mask
  shape->set_eib_control(c);
  Image(shape);
  EXPECT_TRUE(shape->mask().isEmpty()) << "shape without a mask";
}

TEST_F(PanelControlShape, FillOutlineAndMaskByShape) {
  // Number -1 is no shape at all, which gives a picture of the bare background to compare with.
  _eib_control blank = Shape(-1, 0, 60, 60);
  const QImage nothing = Image(Make<CQFrame_Eib_Control_FORM>(blank));
  _eib_control c = Shape(0, 0, 60, 60);
  EXPECT_EQ(Image(Make<CQFrame_Eib_Control_FORM>(c)), nothing) << "L 0 without fill draws nothing";
  c.Param_Float[2] = 1;
  EXPECT_EQ(Image(Make<CQFrame_Eib_Control_FORM>(c)).pixel(30, 30) & 0xFFFFFF, 0x0000FFu);

  // From number 4 on the shapes have no mask. Fill is switched on too, to show that asking for a
  // mask suppresses it even where no mask results.
  for (int number = 4; number < CQFrame_Eib_Control_FORM::SHAPES; ++number) {
    _eib_control k = Shape(number, 2, 60, 60);
    k.Param_Float[2] = 1;
    k.Param_Float[4] = 1;
    auto* outline = Make<CQFrame_Eib_Control_FORM>(k);
    Image(outline);
    EXPECT_TRUE(outline->mask().isEmpty()) << number;
    EXPECT_NE(Image(outline).pixel(30, 30) & 0xFFFFFF, 0x0000FFu) << "mask switches the fill off";
  }
  _eib_control ring = Shape(1, 1, 60, 60);
  auto* circle = Make<CQFrame_Eib_Control_FORM>(ring);
  const QImage img = Image(circle);
  // The 1-pixel outline (antialiased) runs through x 2, nothing at x 0.
  EXPECT_EQ(qRed(img.pixel(0, 30)), qGreen(img.pixel(0, 30)));
  EXPECT_GT(qRed(img.pixel(2, 30)) - qGreen(img.pixel(2, 30)), 100) << "L 1 insets the circle by 2";
}

TEST_F(PanelControlShape, ClicksWriteByActionNumber) {
  _eib_control c = Shape(0, 2);
  SetUnit(c, 0, "switch", 1, 1, 2, 3);
  c.StandValue = 0.1;
  c.StandValueOff = 7;

  c.Param_Float[3] = 0;
  auto* locked = Make<CQFrame_Eib_Control_FORM>(c);
  locked->clicked();
  EXPECT_TRUE(m_sent.empty());
  c.Param_Float[3] = 1;

  c.Toggle = 1;
  auto* toggle1 = Make<CQFrame_Eib_Control_FORM>(c);
  // Action 1 sends the opposite of the last value received: 0 after the 1, then 1 after the 0.
  toggle1->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 1));
  toggle1->clicked();
  toggle1->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 0));
  toggle1->clicked();
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 1, 0), Sent(1, 2, 3, 1, 1)}));

  m_sent.clear();
  c.Toggle = 2;
  auto* toggle2 = Make<CQFrame_Eib_Control_FORM>(c);
  toggle2->clicked();
  EXPECT_TRUE(toggle2->get_state());
  // Action 2 alternates between StandValue and StandValueOff by its own clicks. The 0 received
  // here does not reset it, so the next click sends 7.
  toggle2->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 0));
  toggle2->clicked();
  toggle2->clicked();
  // Action 2 passes the value through a float, and 0.1 widened again differs slightly from the
  // double; action 0 below sends the exact 0.1.
  const double single = static_cast<float>(0.1);
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 1, single), Sent(1, 2, 3, 1, 7),
                                            Sent(1, 2, 3, 1, single)}));

  m_sent.clear();
  c.Toggle = 0;
  auto* toggle0 = Make<CQFrame_Eib_Control_FORM>(c);
  toggle0->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 1));
  toggle0->clicked();
  // Action 0 sends StandValue whatever was received before and does not leave the control switched
  // on.
  EXPECT_FALSE(toggle0->get_state());
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(1, 2, 3, 1, 0.1)}));

  m_sent.clear();
  _eib_control unbound = Shape(0, 2);
  SetUnit(unbound, 0, "switch", 1, 0, 0, 0);
  auto* no_addr = Make<CQFrame_Eib_Control_FORM>(unbound);
  // Switched on by hand so that the click has something to clear; without an address that is all
  // it does.
  no_addr->set_state(true);
  no_addr->clicked();
  EXPECT_FALSE(no_addr->get_state());
  EXPECT_TRUE(m_sent.empty());
}

TEST_F(PanelControlShape, OptionDialogLiveSlotsAndCopyToSelection) {
  g_config.EditMode = 1;
  FakePageEditor editor;
  SetPageEditor(&editor);
  _eib_control c = Shape(0, 2);
  auto* shape = Make<CQFrame_Eib_Control_FORM>(c);
  // Differs from shape in both number and line width, so it shows which fields the copy carries
  // over.
  _eib_control other_record = Shape(5, 9);
  auto* other = Make<CQFrame_Eib_Control_FORM>(other_record);

  // The shape follows what is changed in the dialog; a type the pointer
  // only passed over is not taken, and "Abbrechen" gives the control back
  // as it was.
  const QImage before = Image(shape);
  m_prompt.push_fn([shape](QDialog* dlg) {
    dlg->show();
    auto* combo = dlg->findChild<QComboBox*>();
    EXPECT_EQ(combo->count(), 12);
    EXPECT_EQ(combo->itemText(11), "Pfeil Ab");
    HoverEntryAndEscape(combo, 7);
    EXPECT_EQ(shape->m_eib_control.Param_Float[0], 0);
    // The key only reaches the box if it has the focus; one step down goes from entry 0 to 1.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(shape->m_eib_control.Param_Float[0], 1) << "a chosen type shows at once";
    for (QCheckBox* box : dlg->findChildren<QCheckBox*>()) {
      if (box->text() == QString::fromUtf8("Füllung")) box->click();
    }
    EXPECT_EQ(shape->m_eib_control.Param_Float[2], 1);
    for (QPushButton* button : dlg->findChildren<QPushButton*>()) {
      if (button->text() == "Abbrechen") QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_FALSE(dlg->isVisible());
    // Hands the cancel on to show_options(), which then has to undo the changes already shown.
    return dlg->result();
  });
  shape->show_options();
  EXPECT_EQ(shape->m_eib_control.Param_Float[0], 0);
  EXPECT_EQ(shape->m_eib_control.Param_Float[2], 0);
  EXPECT_EQ(Image(shape), before);
  // The check box belongs to the dialog, so the pointer must not outlive it.
  EXPECT_EQ(shape->m_check_fill, nullptr);

  editor.set_control(shape);
  editor.add_selected_control(other);
  m_prompt.push_fn([](QDialog* dlg) {
    for (QCheckBox* box : dlg->findChildren<QCheckBox*>()) {
      if (box->text() == QString::fromUtf8("Füllung") || box->text() == "Text anzeigen")
        box->setChecked(true);
    }
    dlg->accept();
    return 1;
  });
  shape->show_options();
  EXPECT_EQ(shape->m_eib_control.Param_Float[2], 1);
  EXPECT_EQ(shape->m_eib_control.Param_Float[5], 1);
  EXPECT_EQ(other->m_eib_control.Param_Float[0], 5) << "the shape number is not copied";
  EXPECT_EQ(other->m_eib_control.Param_Float[1], 2);
  EXPECT_EQ(other->m_eib_control.Param_Float[2], 1);
  EXPECT_EQ(other->m_eib_control.Param_Float[5], 1);
  // One update in all: the cancelled dialog did not report a change to the editor.
  EXPECT_EQ(editor.widget_updates, 1);

  shape->clicked();
  EXPECT_TRUE(shape->get_state()) << "edit mode previews the other look";
  EXPECT_TRUE(m_sent.empty());
  // The editor is a local object and has to be unregistered before it goes out of scope.
  SetPageEditor(nullptr);
}

}  // namespace
