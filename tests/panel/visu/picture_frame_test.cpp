// Picture frame and pixmap button.
#include <QImage>

#include "visu/picture_frame.h"
#include "visu/pixmap_button.h"
#include "visu_test_support.h"

using VisuPictureFrame = VisuTest;

namespace {

// A picture w x h: the left `left` columns red, the rest green.
QImage Split(int w, int h, int left) {
  // RGB32 has no alpha, so every pixel saved to PNG comes back opaque. left must not exceed w, as
  // setPixelColor rejects positions outside the image.
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::green);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < left; ++x) image.setPixelColor(x, y, Qt::red);
  }
  return image;
}

}  // namespace

TEST_F(VisuPictureFrame, SamePathIsNotReadAgainUnlessForced) {
  const QString path = base_path("p.png");
  ASSERT_TRUE(Split(10, 10, 5).save(path, "PNG"));
  CQFrame_Picture frame(&m_canvas);
  EXPECT_TRUE(frame.load_picture(path, false, false));
  EXPECT_EQ(frame.m_pixmap.size(), QSize(10, 10));
  // With the file gone, any real read has to fail. The true result of the next unforced call
  // therefore comes from the path comparison, and the old pixmap stays.
  ASSERT_TRUE(QFile::remove(path));
  EXPECT_TRUE(frame.load_picture(path, false, false));
  EXPECT_EQ(frame.m_pixmap.size(), QSize(10, 10));
  // Force skips that comparison: the read fails, the stale pixmap is dropped and the bare file
  // name is left as text.
  EXPECT_FALSE(frame.load_picture(path, false, true));
  EXPECT_TRUE(frame.m_pixmap.isNull());
  EXPECT_EQ(frame.m_text, QStringLiteral("p.png"));

  // An empty path with force clears the frame.
  EXPECT_FALSE(frame.load_picture(QString(), false, true));
  EXPECT_TRUE(frame.m_text.isEmpty());
}

TEST_F(VisuPictureFrame, BareFileNames) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"a/b/c.png", "c.png"},
      {"C:\\pics\\d.png", "d.png"},
      {"x\\y/z\\w.png", "z\\w.png"},
      {"plain.png", "plain.png"},
      {"", ""},
  };
  // A forward slash wins over a backslash: "x\y/z\w.png" is cut after the slash only and keeps
  // "z\w.png". Backslashes separate only when the path has no slash.
  for (const auto& c : cases) {
    EXPECT_EQ(CQFrame_Picture::bare_file_name(QString::fromLatin1(c.path)),
              QString::fromLatin1(c.name))
        << c.path;
  }
}

TEST_F(VisuPictureFrame, CentredPictureIsCutOnBothSides) {
  const QString path = base_path("wide.png");
  ASSERT_TRUE(Split(300, 200, 50).save(path, "PNG"));
  CQFrame_Picture frame(&m_canvas);
  // The frame is as high as the picture but 100 pixels narrower, so only the horizontal offset
  // matters. Uncentred, frame column 0 shows picture column 0, which is red.
  frame.resize(200, 200);
  ASSERT_TRUE(frame.load_picture(path, false, true));
  EXPECT_EQ(frame.grab().toImage().pixelColor(0, 100), QColor(Qt::red));
  // Set without a new load, so the offset has to be worked out when painting. Frame column 0 then
  // shows picture column 50, the first green one.
  frame.m_center = true;
  // x = 100 - 150 = -50: the red columns lie left of the frame.
  EXPECT_EQ(frame.grab().toImage().pixelColor(0, 100), QColor(Qt::green));
}

TEST_F(VisuPictureFrame, MaskShowsOnlyTheMotif) {
  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  for (int y = 5; y < 15; ++y) {
    for (int x = 5; x < 15; ++x) image.setPixelColor(x, y, Qt::black);
  }
  const QString path = base_path("motif.png");
  ASSERT_TRUE(image.save(path, "PNG"));
  CQFrame_Picture frame(&m_canvas);
  // Frame and picture have the same size, so frame coordinates are picture coordinates: (1, 1) is
  // in the white surround, (10, 10) in the black square 5 to 14.
  frame.resize(20, 20);
  frame.set_bg_color(Qt::blue);
  ASSERT_TRUE(frame.load_picture(path, true, true));
  const QImage shot = frame.grab().toImage();
  EXPECT_EQ(shot.pixelColor(1, 1), QColor(Qt::blue));
  EXPECT_EQ(shot.pixelColor(10, 10), QColor(Qt::black));
}

TEST_F(VisuPictureFrame, PixmapButtonTakesNoFocus) {
  CQPushButton_Pixmap button(QStringLiteral("Weiter"), &m_canvas, "next");
  EXPECT_EQ(button.pos(), QPoint(0, 0));
  EXPECT_EQ(button.size(), button.sizeHint());
  EXPECT_FALSE(button.autoDefault());
  EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(button.objectName(), QStringLiteral("next"));
}
