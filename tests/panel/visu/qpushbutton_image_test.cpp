// The image push button: order of its signals, buttons other than the
// left one, composing the face from files, the lamp and handed-in pictures.
#include <QImage>
#include <QtTest/QTest>
#include <string>
#include <vector>

#include "visu/qpushbutton_image.h"
#include "visu_test_support.h"

using VisuImageButton = VisuTest;

namespace {

// Records the button's signals and Qt's own ones by name.
void Listen(CQPushButton_Image& button, std::vector<std::string>& log) {
  // The lambdas hold log by reference, so it must still exist whenever the button emits.
  QObject::connect(&button, &QPushButton::pressed, [&log] { log.push_back("pressed"); });
  QObject::connect(&button, &QPushButton::released, [&log] { log.push_back("released"); });
  // clicked also exists in Qt's own form with a bool, so qOverload has to pick the one carrying
  // the button. A wrong sender shows up in the log as "?".
  QObject::connect(
      &button, qOverload<CQPushButton_Image*>(&CQPushButton_Image::clicked),
      [&log, &button](CQPushButton_Image* b) { log.push_back(b == &button ? "clicked(b)" : "?"); });
  QObject::connect(&button, qOverload<CQPushButton_Image*>(&CQPushButton_Image::clicked_down),
                   [&log](CQPushButton_Image*) { log.push_back("clicked_down(b)"); });
  QObject::connect(&button, qOverload<>(&CQPushButton_Image::clicked_down),
                   [&log] { log.push_back("clicked_down"); });
  QObject::connect(&button, qOverload<CQPushButton_Image*>(&CQPushButton_Image::clicked_up),
                   [&log](CQPushButton_Image*) { log.push_back("clicked_up(b)"); });
  QObject::connect(&button, qOverload<>(&CQPushButton_Image::clicked_up),
                   [&log] { log.push_back("clicked_up"); });
}

// The corner colour forms a border two pixels wide around the inner colour, so w and h must be
// above 4 for any inner pixel to exist.
QImage Filled(int w, int h, const QColor& corner, const QColor& inner) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(corner);
  for (int y = 2; y < h - 2; ++y) {
    for (int x = 2; x < w - 2; ++x) image.setPixelColor(x, y, inner);
  }
  return image;
}

}  // namespace

TEST_F(VisuImageButton, SignalsInOrder) {
  CQPushButton_Image button(&m_canvas);
  button.resize(40, 30);
  button.show();
  std::vector<std::string> log;
  Listen(button, log);
  QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  // On press and on release Qt's own signals come first, then the form with the button, then the
  // one without arguments. Handlers may rely on clicked(b) arriving before clicked_up.
  EXPECT_EQ(log, std::vector<std::string>({"pressed", "clicked_down(b)", "clicked_down", "released",
                                           "clicked(b)", "clicked_up(b)", "clicked_up"}));

  log.clear();
  for (Qt::MouseButton other : {Qt::RightButton, Qt::MiddleButton}) {
    QTest::mousePress(&button, other, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(&button, other, Qt::NoModifier, QPoint(10, 10));
  }
  EXPECT_TRUE(log.empty());

  // Released outside: no click, but both release signals.
  QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  // (100, 100) is outside the 40 x 30 button. Qt then emits neither released nor clicked, so the
  // clicked_up pair must come from the mouse release itself, not from Qt's released signal.
  QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_EQ(log, std::vector<std::string>({"pressed", "clicked_down(b)", "clicked_down",
                                           "clicked_up(b)", "clicked_up"}));

  log.clear();
  // click() involves no mouse events, so the clicked_down and clicked_up pairs stay out while
  // clicked(b) still follows Qt's click.
  button.click();
  EXPECT_EQ(log, std::vector<std::string>({"pressed", "released", "clicked(b)"}));
  EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
}

TEST_F(VisuImageButton, FaceFromFiles) {
  const QString up = base_path("up.png");
  const QString down = base_path("down.png");
  const QString icon = base_path("icon.png");
  ASSERT_TRUE(Filled(40, 30, Qt::white, Qt::gray).save(up, "PNG"));
  ASSERT_TRUE(Filled(40, 30, Qt::white, Qt::darkGray).save(down, "PNG"));
  ASSERT_TRUE(Filled(10, 10, Qt::white, Qt::red).save(icon, "PNG"));
  CQPushButton_Image button(&m_canvas);
  EXPECT_TRUE(button.set_images(up, down, icon, QString(), false));
  EXPECT_EQ(button.sizeHint(), QSize(40, 30));
  // Icon centred at (15, 10) on the up picture, two further on the down one;
  // its white corners stay out.
  const QImage up_face = button.m_pixmap_up->toImage();
  const QImage down_face = button.m_pixmap_down->toImage();
  // The icon covers x 15 to 24 and y 10 to 19, its red part x 17 to 22 and y 12 to 17. The next
  // check takes the icon's own corner, where the gray of the up picture must show through.
  EXPECT_EQ(up_face.pixelColor(20, 15), QColor(Qt::red));
  EXPECT_EQ(up_face.pixelColor(15, 10), QColor(Qt::gray));
  EXPECT_EQ(down_face.pixelColor(22, 17), QColor(Qt::red));
  EXPECT_EQ(down_face.pixelColor(19, 14), QColor(Qt::red));
  // Proves the shift by two: the red part now starts at (19, 14), while without the shift (18, 13)
  // would be red as well.
  EXPECT_EQ(down_face.pixelColor(18, 13), QColor(Qt::darkGray));

  // Same names: nothing to do.
  QPixmap* before = button.m_pixmap_up;
  // The pointer comparison below shows that the composed face is kept and not built again.
  EXPECT_TRUE(button.set_images(up, down, icon, QString(), false));
  EXPECT_EQ(button.m_pixmap_up, before);

  // An up picture that does not load: false, icon name kept.
  EXPECT_FALSE(
      button.set_images(base_path("missing.png"), down, base_path("other.png"), QString(), false));
  EXPECT_EQ(button.m_file_icon, icon);

  button.apply_background();
  // The pictures are set again after the background has already been applied from them, so the
  // second apply_background has to work with the new state and still give the size of the up
  // picture.
  button.set_images(up, down, icon, QString(), true);
  button.apply_background();
  EXPECT_EQ(button.size(), QSize(40, 30));
}

TEST_F(VisuImageButton, LampAndHandedInPictures) {
  CQPushButton_Image button(&m_canvas);
  // Taken before any picture is set, as the reference for a button without pictures: two null
  // pointers are accepted and must leave Qt's own size hint in force.
  const QSize qt_hint = button.sizeHint();
  EXPECT_TRUE(button.set_pixmaps(nullptr, nullptr, false));
  EXPECT_EQ(button.sizeHint(), qt_hint);

  button.resize(60, 30);
  button.set_led(false, Qt::yellow, Qt::black);  // the values drawn last: nothing
  // Had the call above drawn a lamp, this pixel in the middle near the top edge would be black.
  EXPECT_NE(button.grab().toImage().pixelColor(30, 4), QColor(Qt::black));
  button.set_led(true, Qt::yellow, Qt::black);
  EXPECT_EQ(button.grab().toImage().pixelColor(30, 4), QColor(Qt::yellow));
  // Switching off draws the lamp in the third argument's colour. Blue differs from the black used
  // before, so the pixel cannot be left over from an earlier call.
  button.set_led(false, Qt::yellow, Qt::blue);
  EXPECT_EQ(button.grab().toImage().pixelColor(30, 4), QColor(Qt::blue));

  // The pixmaps are never filled, as only their size is checked.
  QPixmap up(20, 10), down(20, 10);
  EXPECT_TRUE(button.set_pixmaps(&up, &down, false));
  EXPECT_EQ(button.sizeHint(), QSize(20, 10));
  // The handed-in pixmaps are locals of this test. The button must not count them as its own,
  // because deleting objects on the stack would be undefined behaviour.
  EXPECT_FALSE(button.m_own_pixmaps);
}
