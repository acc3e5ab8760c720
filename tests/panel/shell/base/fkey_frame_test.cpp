// The function-key page frame.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextStream>
#include <vector>

#include "shell/base/fkey_frame.h"

namespace {

// Checks how a key page turns its inputs into key indices. RecordingPage overrides the handler and
// logs each index it gets, so a button click, a function key release and a web click can be
// compared by what arrives in keys. Indices count from 0, so F1 is 0 and F6 is 5. The tests also
// look at the signal sent beside the handler, at the page's visibility and at the colours handed
// down to the buttons.
class RecordingPage : public CQFrame_FKey {
 public:
  RecordingPage(QWidget* parent, bool twelve) : CQFrame_FKey(parent, twelve) {}
  void OnFKey(int index) override {
    keys.push_back(index);
    // Lets the handler itself hide the page, so that F6 then finds it already hidden.
    if (hide_on_back && index == 5) hide_page();
  }
  std::vector<int> keys;
  bool hide_on_back = false;
};

void ReleaseKey(QWidget* w, int key) {
  // The page acts on the release, so no press is sent. Sending it straight to the widget needs
  // neither focus nor a visible window.
  QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &event);
}

TEST(PanelFKey, FunctionKeysMapToIndicesBySize) {
  QWidget parent;
  RecordingPage six(&parent, false);
  RecordingPage twelve(&parent, true);
  // A page of six keys leaves the upper places of m_fkey null, so they must be checked before use.
  EXPECT_EQ(six.m_fkey[6], nullptr);
  EXPECT_EQ(six.m_fkey[5]->text(), QString::fromUtf8("Zurück"));
  // F7 is index 6, which the small page lacks: it drops the key, while the large page reports 6.
  // The letter A reaches neither log.
  ReleaseKey(&six, Qt::Key_F7);
  ReleaseKey(&six, Qt::Key_F2);
  ReleaseKey(&twelve, Qt::Key_F7);
  ReleaseKey(&twelve, Qt::Key_A);
  EXPECT_EQ(six.keys, std::vector<int>{1});
  EXPECT_EQ(twelve.keys, std::vector<int>{6});
}

TEST(PanelFKey, F6HidesAfterTheHandlerButAClickDoesNot) {
  QWidget parent;
  RecordingPage page(&parent, false);
  parent.show();
  page.show_page();
  QSignalSpy spy(&page, &CQFrame_FKey::signal_fkey);
  page.m_fkey[5]->click();
  EXPECT_EQ(page.keys, std::vector<int>{5});
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 5);
  EXPECT_TRUE(page.isVisible());

  // Unlike the click, the F6 key both reports index 5 and hides the page.
  ReleaseKey(&page, Qt::Key_F6);
  EXPECT_FALSE(page.isVisible());
  ASSERT_EQ(spy.count(), 2) << "a function key is heard like its button";
  EXPECT_EQ(spy.at(1).at(0).toInt(), 5);

  page.hide_on_back = true;
  page.show_page();
  ReleaseKey(&page, Qt::Key_F6);
  EXPECT_FALSE(page.isVisible());
}

TEST(PanelFKey, ImageMapAndWebClick) {
  QWidget parent;
  RecordingPage page(&parent, false);
  QString text;
  QTextStream stream(&text);
  page.write_image_map(stream);
  EXPECT_TRUE(text.isEmpty()) << "hidden page writes nothing";
  parent.resize(600, 400);
  page.resize(600, 400);
  parent.show();
  page.show_page();
  page.write_image_map(stream);
  stream.flush();
  EXPECT_EQ(text.count("<area shape=\"rect\""), 6);
  // The title counts from 1, so m_fkey[2] is Control_FKey_3, while the link carries the key's id.
  EXPECT_TRUE(text.contains(QString("href=control_%1.cgi alt=Button title=Control_FKey_3>\r\n")
                                .arg(CQFrame_FKey::key_id(page.m_fkey[2]))));
  page.web_click(CQFrame_FKey::key_id(page.m_fkey[2]));
  // An id that belongs to no key is ignored, which leaves a single 2 in the log.
  page.web_click(CQFrame_FKey::key_id(page.m_fkey[2]) + 100000);
  EXPECT_EQ(page.keys, std::vector<int>{2});
}

TEST(PanelFKey, ColoursReachTheKeysThemselves) {
  QWidget parent;
  RecordingPage page(&parent, true);
  page.resize(600, 400);
  parent.resize(600, 400);
  parent.show();
  page.show_page();
  const QColor bg(0x20, 0x60, 0xa0);
  const QColor fg(0xf0, 0xe0, 0x10);
  page.set_bg_color(bg);
  page.set_fg_color(fg);
  // The page was built with twelve keys, so no entry is null here.
  for (QPushButton* key : page.m_fkey) {
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      EXPECT_EQ(key->palette().color(group, key->backgroundRole()), bg);
      EXPECT_EQ(key->palette().color(group, key->foregroundRole()), fg);
    }
  }
  EXPECT_EQ(page.palette().color(page.backgroundRole()), bg);
  EXPECT_EQ(page.m_content->palette().color(page.m_content->foregroundRole()), fg);
  // What the user sees: the middle of a caption-less key is painted in a
  // shade of it (the style lightens a button's face), not in a grey.
  QPushButton* key = page.m_fkey[0];
  const QColor painted = key->grab().toImage().pixelColor(key->width() / 2, key->height() / 2);
  EXPECT_NEAR(painted.red(), bg.red(), 64);
  EXPECT_NEAR(painted.green(), bg.green(), 64);
  EXPECT_NEAR(painted.blue(), bg.blue(), 64);
  // The tolerances alone would let a grey of 96 pass, being exactly 64 away in red and blue. The
  // background has 160 - 32 = 128 between blue and red, a grey has 0.
  EXPECT_GT(painted.blue() - painted.red(), 60);
}

}  // namespace
