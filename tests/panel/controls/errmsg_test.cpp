// The message text: the value's message and colours, the edit-mode hint,
// transparent drawing and the option dialog with its copy to the selection.
#include <QImage>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <string>

#include "controls/control_errmsg.h"
#include "controls_test_support.h"
#include "panel/test_translator.h"
#include "panel/visu/page_test_support.h"

namespace {

// Checks a control that looks up a received value in a table of value and text pairs and shows the
// text in one of two colour sets. Each test starts from the record of Table(), changes what it
// needs, builds the control with Make and feeds it telegrams for 1/2/3. Results are read from
// shown_text(), value_ok() and m_value, or from a pixel of the grabbed widget. The edit-mode tests
// set g_config.EditMode before they make their controls.
class PanelControlErrMsg : public ControlTest {
 protected:
  static _eib_control Table() {
    _eib_control c = Record(24, 0, 0, 120, 40);
    c.Bg_Color_Off = 0x00C000;
    c.Bg_Color_On = 0xC00000;
    c.Font_Color_Off = 0x000000;
    c.Font_Color_On = 0xFFFFFF;
    // Values 2 and 0 appear twice on purpose: pairs 3 and 4 hold texts that must not show, because
    // the first match wins. The text of pair 2 holds a backslash and an n, which the control shows
    // as a line break.
    const double values[] = {0, 1, 2, 2, 0};
    const char* texts[] = {"OK", "Warnung", "Fehler\\nPumpe", "doppelt", "nie"};
    for (int i = 0; i < 5; ++i) {
      c.Param_Float[i] = values[i];
      CopyText(c.Param_Str[i], sizeof(c.Param_Str[i]), texts[i]);
    }
    // The other pairs get 105 and up, so that the small values sent here cannot match them. The
    // dialog test later looks for the 105 in the copies.
    for (int i = 5; i < CONTROL_PARAMS; ++i) c.Param_Float[i] = 100 + i;
    SetUnit(c, 0, "error", 5, 1, 2, 3);
    return c;
  }
  // The mask drops the alpha byte, so two pixels compare by colour alone.
  static QRgb Pixel(QWidget* widget, int x, int y) {
    return widget->grab().toImage().pixel(x, y) & 0xFFFFFF;
  }
};

TEST_F(PanelControlErrMsg, ValuePicksTheFirstMatchingMessageAndColours) {
  auto* msg = Make<CQFrame_Eib_Control_ErrMsg>(Table());
  EXPECT_EQ(msg->shown_text(), "OK") << "value 0 before any telegram";
  EXPECT_TRUE(msg->value_ok());
  const QRgb ok_box = Pixel(msg, 60, 20);
  EXPECT_GT(qGreen(ok_box), qRed(ok_box));

  struct Case {
    double value;
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {1, "Warnung", false},
      {2, "Fehler\nPumpe", false},  // pair 2 wins over pair 3
      {0.5, "??????????", false},
      {0, "OK", true},  // pair 0 wins over pair 4
  };
  // One widget takes all cases in turn, so the closing 0 also shows that it gets back to OK from
  // an unknown value.
  for (const Case& k : cases) {
    EXPECT_EQ(msg->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 5, k.value)), 1);
    EXPECT_NEAR(msg->m_value, k.value, 1e-9);
    EXPECT_EQ(msg->shown_text(), QString::fromLatin1(k.text)) << k.value;
    EXPECT_EQ(msg->value_ok(), k.ok) << k.value;
  }
  // No pair holds 7. An unknown value is not ok and takes the On colours, so the box must turn
  // from green to red.
  msg->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 5, 7));
  const QRgb alarm_box = Pixel(msg, 60, 20);
  EXPECT_GT(qRed(alarm_box), qGreen(alarm_box));
  EXPECT_EQ(msg->on_eib_telegram(Telegram(CMD_WRITE, 9, 9, 9, 5, 1)), 0);
  EXPECT_EQ(msg->m_value, 7) << "a foreign telegram changes nothing";

  _eib_control scaled = Table();
  scaled.Factor = 0.5;
  scaled.Offset = 1;
  auto* other = Make<CQFrame_Eib_Control_ErrMsg>(scaled);
  other->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 5, 2));
  EXPECT_EQ(other->m_value, 2);
  EXPECT_EQ(other->shown_text(), "Fehler\nPumpe");
  EXPECT_TRUE(m_sent.empty());
  EXPECT_EQ(msg->remote_click(msg->m_id), 0);
}

// A 4-byte float data point and a scaled one carry their values with binary
// rounding; a message value typed as 0.3 must still match them.
TEST_F(PanelControlErrMsg, ValuesRoundedByTheirDataPointStillFindTheirMessage) {
  struct Case {
    uint8_t eis;
    double factor;
    double sent;
    const char* text;
  };
  // Exact comparison would fail here: 0.3 as a 4-byte float is about 0.30000001, and 3 * 0.1 gives
  // 0.30000000000000004. The 21.71 case sets the upper bound: the tolerance must stay below 0.01.
  const Case cases[] = {
      {EIS_FLOAT4, 1, 0.3, "OK"},           {EIS_FLOAT4, 1, 21.7, "Warnung"},
      {EIS_FLOAT4, 1, 21.71, "??????????"},  // a neighbouring value stays unknown
      {EIS_COUNTER8, 0.1, 3, "OK"},         {EIS_COUNTER8, 0.1, 217, "Warnung"},
  };
  for (const Case& k : cases) {
    _eib_control c = Table();
    c.Factor = k.factor;
    c.Param_Float[0] = 0.3;
    c.Param_Float[1] = 21.7;
    SetUnit(c, 0, "error", k.eis, 1, 2, 3);
    auto* msg = Make<CQFrame_Eib_Control_ErrMsg>(c);
    msg->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, k.eis, k.sent));
    EXPECT_EQ(msg->shown_text(), QString::fromLatin1(k.text)) << k.sent << " x " << k.factor;
    // The std::string makes this compare the characters; two const char pointers would compare by
    // address.
    EXPECT_EQ(msg->value_ok(), k.text == std::string("OK")) << k.sent;
  }
}

TEST_F(PanelControlErrMsg, TransparentLeavesTheBoxOutAndEditModeShowsTheHint) {
  _eib_control c = Table();
  c.Transparent = 1;
  auto* clear = Make<CQFrame_Eib_Control_ErrMsg>(c);
  auto* boxed = Make<CQFrame_Eib_Control_ErrMsg>(Table());
  EXPECT_NE(Pixel(clear, 60, 3), Pixel(boxed, 60, 3));
  EXPECT_NE(qGreen(Pixel(clear, 60, 3)), qGreen(Pixel(boxed, 60, 3)));

  g_config.EditMode = 1;
  auto* edit = Make<CQFrame_Eib_Control_ErrMsg>(Table());
  EXPECT_EQ(edit->shown_text(), QString::fromUtf8("Fehlerm. rechte Maustaste Konfig..."));
}

TEST_F(PanelControlErrMsg, OptionDialogCopiesTheTableToSameTypeOnly) {
  // Edit mode is on before the controls are made, and the peers start without a table, so any text
  // found in them later can only come from the copy.
  g_config.EditMode = 1;
  FakePageEditor editor;
  SetPageEditor(&editor);
  auto* source = Make<CQFrame_Eib_Control_ErrMsg>(Table());
  auto* peer = Make<CQFrame_Eib_Control_ErrMsg>(Record(24));
  auto* peer2 = Make<CQFrame_Eib_Control_ErrMsg>(Record(24));
  auto* foreign = Make<CQFrame_Eib_Control_ErrMsg>(Record(0));
  editor.set_control(source);
  for (CQFrame_Eib_Control* c :
       {static_cast<CQFrame_Eib_Control*>(peer), static_cast<CQFrame_Eib_Control*>(peer2),
        static_cast<CQFrame_Eib_Control*>(foreign)}) {
    editor.add_selected_control(c);
  }
  // Queued before show_options(), since the function plays the user while the dialog is open.
  m_prompt.push_fn([](QDialog* dlg) {
    QList<QLineEdit*> edits;  // the text fields, not the spin boxes' editors
    // A spin box owns a QLineEdit that findChildren also returns; its parent gives it away.
    for (QLineEdit* e : dlg->findChildren<QLineEdit*>()) {
      if (!qobject_cast<QAbstractSpinBox*>(e->parentWidget())) edits.append(e);
    }
    EXPECT_EQ(edits.size(), 16);
    // Each holds 127 characters: a longer text is refused at OK.
    const QString kept = edits[0]->text();
    // 128 characters are one too many, so accept() must leave the dialog open with result 0. The
    // old text goes back in, or the second accept() would be refused as well.
    edits[0]->setText(QString(128, QLatin1Char('x')));
    dlg->accept();
    EXPECT_EQ(dlg->result(), 0);
    edits[0]->setText(kept);
    edits[1]->setText("Neu");
    dlg->accept();
    return 1;
  });
  source->show_options();
  EXPECT_EQ(editor.widget_updates, 1);
  EXPECT_STREQ(source->m_eib_control.Param_Str[1], "Neu");
  // Text 0 and value 5 were not touched in the dialog, so they show that the whole table is copied
  // and not just the edited field.
  for (auto* c : {peer, peer2}) {
    EXPECT_STREQ(c->m_eib_control.Param_Str[1], "Neu");
    EXPECT_STREQ(c->m_eib_control.Param_Str[0], "OK");
    EXPECT_EQ(c->m_eib_control.Param_Float[5], 105);
  }
  EXPECT_STREQ(foreign->m_eib_control.Param_Str[1], "");
  SetPageEditor(nullptr);
}

TEST_F(PanelControlErrMsg, TheEditModeHintReadsInThePanelsLanguage) {
  // A null QString tells Qt that there is no translation, so other texts keep their source
  // wording.
  TestTranslator english([](const QString& source) {
    return source.startsWith("Fehlerm.") ? QString("Messages: right click to configure")
                                         : QString();
  });
  g_config.EditMode = 1;
  EXPECT_EQ(Make<CQFrame_Eib_Control_ErrMsg>(Table())->shown_text(),
            "Messages: right click to configure");
}

}  // namespace
