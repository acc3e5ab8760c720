// The phone-app marker: its label text, its icon and that it never acts.
#include <QLabel>
#include <QLayout>

#include "controls/control_android.h"
#include "controls_test_support.h"

namespace {

// Builds markers from MarkerRecord and checks the label text, the icon's width and that neither
// clicks nor telegrams leave the marker on or send anything.
class PanelControlAndroid : public ControlTest {
 protected:
  _eib_control MarkerRecord(int page, const char* caption) {
    _eib_control c = Record(28, 10, 20, 300, 80);
    c.AndroidPage = page;
    CopyText(c.Caption, sizeof(c.Caption), caption);
    // The marker gets a real address, so the telegram below matches it and the empty m_sent means
    // something.
    SetUnit(c, 0, "light", 1, 1, 2, 3);
    return c;
  }
};

TEST_F(PanelControlAndroid, LabelShowsPageNumberAndLatin1Caption) {
  // Without a record the label keeps its placeholder.
  auto* bare = new CQFrame_Eib_Control_Android(&m_canvas);
  EXPECT_EQ(bare->m_name_label->text(), "Name");
  // The literal is split because a hex escape takes every hex digit that follows, and the c of
  // "che" is one.
  auto* marker = Make<CQFrame_Eib_Control_Android>(MarkerRecord(3,
                                                                "K\xfc"
                                                                "che"));
  EXPECT_EQ(marker->m_name_label->text(), QString::fromUtf8("(S3) Küche"));
}

TEST_F(PanelControlAndroid, NeverSendsAndStaysOffInRunAndEditMode) {
  for (int edit : {0, 1}) {
    g_config.EditMode = edit;
    auto* marker = Make<CQFrame_Eib_Control_Android>(MarkerRecord(1, "x"));
    // Switched on first, so that the off state afterwards is the click's doing.
    marker->set_state(true);
    QTest::mouseClick(marker, Qt::LeftButton);
    EXPECT_FALSE(marker->get_state()) << edit;
    EXPECT_EQ(marker->remote_click(marker->m_id), 0);
    marker->set_state(true);
    EXPECT_EQ(marker->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 1)), 1);
    EXPECT_FALSE(marker->get_state()) << "a telegram switches the display off";
  }
  EXPECT_TRUE(m_sent.empty());
}

TEST_F(PanelControlAndroid, IconKeepsItsPictureAndIsNeverWiderThan35) {
  for (int width : {60, 300, 1200}) {
    _eib_control c = MarkerRecord(2, "x");
    c.w = width;
    auto* marker = Make<CQFrame_Eib_Control_Android>(c);
    // Lays the marker out at once; before that the icon's width would not be the final one.
    marker->layout()->activate();
    EXPECT_FALSE(marker->m_icon_label->pixmap(Qt::ReturnByValue).isNull()) << width;
    EXPECT_LE(marker->m_icon_label->width(), CQFrame_Eib_Control_Android::ICON_MAX_WIDTH) << width;
  }
}

}  // namespace
