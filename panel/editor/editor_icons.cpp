/*
 * Paints the editor's icons in code and picks the drawing by a file name, without opening a file
 * of that name. A request first looks in a cache; on a miss the name decides the size, the drawing
 * goes into a transparent image of that size, and the image is kept for later requests. The
 * drawing code is one chain of name tests in which the first match wins and an unknown name gets a
 * plain box. The small shape helpers set the painter's pen, some its brush, and leave them set, so
 * the order of calls within an icon matters.
 */
#include "editor_icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstring>

namespace {

// Outline colour and default fill shared by the icons, so that they look like one set.
const QColor kInk(40, 70, 130);
const QColor kFill(235, 240, 250);

// Both helpers take plain C strings and must not be given null. Is compares the whole name, Has
// finds a part anywhere in it.
bool Is(const char* name, const char* what) { return std::strcmp(name, what) == 0; }
bool Has(const char* name, const char* part) { return std::strstr(name, part) != nullptr; }

// The size an icon is drawn at: the arrangement buttons show theirs at
// its own size (tall for the vertical pair, wide for the horizontal one).
QSize SizeOf(const char* name) {
  // The full names are tested before the common part below, which icon_same_x.png and
  // icon_same_y.png contain too; the other way round both would become 28 by 28 squares.
  if (Is(name, "icon_same_x.png") || Is(name, "icon_arrange_ver.png")) return QSize(24, 80);
  if (Is(name, "icon_same_y.png") || Is(name, "icon_arrange_hor.png")) return QSize(80, 24);
  if (Has(name, "icon_same_")) return QSize(28, 28);
  return QSize(32, 32);
}

// Leaves its pen and fill set on the painter, so a caller that wants other colours afterwards sets
// them after this call.
void Box(QPainter& p, const QRectF& r, const QColor& fill = kFill) {
  p.setPen(QPen(kInk, 1.5));
  p.setBrush(fill);
  p.drawRect(r);
}

// Changes the pen but not the brush; a fill chosen before it stays in force for the next shape.
void Line(QPainter& p, double x1, double y1, double x2, double y2, double width = 2) {
  p.setPen(QPen(kInk, width, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

// Draws a shaft and two strokes for the head, which start at the tip and end 5 back along the
// shaft and 4 to either side. From (16,16) to (16,3) the direction u is (0,-1) and the normal n is
// (1,0), so the head ends at (20,8) and (12,8).
void Arrow(QPainter& p, QPointF from, QPointF to) {
  Line(p, from.x(), from.y(), to.x(), to.y());
  const QPointF d = to - from;
  const double len = std::hypot(d.x(), d.y());
  // Equal points have no direction; leaving here avoids dividing by zero.
  if (len <= 0) return;
  const QPointF u = d / len;
  const QPointF n(-u.y(), u.x());
  Line(p, to.x(), to.y(), (to - u * 5 + n * 4).x(), (to - u * 5 + n * 4).y());
  Line(p, to.x(), to.y(), (to - u * 5 - n * 4).x(), (to - u * 5 - n * 4).y());
}

// The arrangement icons: small blocks and the guide they follow.
void Arrangement(QPainter& p, const char* name, const QSizeF& s) {
  const double w = s.width();
  const double h = s.height();
  // The coordinates in these three branches are made for the 28 by 28 size that SizeOf gives these
  // names.
  if (Is(name, "icon_same_width.png")) {
    Box(p, QRectF(4, 3, 20, 8));
    Box(p, QRectF(4, 17, 20, 8));
  } else if (Is(name, "icon_same_height.png")) {
    Box(p, QRectF(3, 4, 8, 20));
    Box(p, QRectF(17, 4, 8, 20));
  } else if (Is(name, "icon_same_size.png")) {
    Box(p, QRectF(3, 3, 10, 10));
    Box(p, QRectF(15, 15, 10, 10));
  } else if (Is(name, "icon_same_y.png") || Is(name, "icon_arrange_hor.png")) {
    const bool even = Is(name, "icon_arrange_hor.png");
    for (int i = 0; i < 3; ++i) {
      // Evenly spread blocks start at 4, 31 and 58, with gaps of 11. The others start at 4, 16 and
      // 52 and grow from 10 to 13 to 16 in height, so that what they share is the top edge and not
      // the spacing.
      const double x = even ? 4 + i * 27 : 4 + i * i * 12;
      Box(p, QRectF(x, 4, 16, even ? 16 : 10 + i * 3));
    }
    // The guide runs along y = 4, the top edge of the three blocks, and shows what they are
    // aligned to.
    if (!even) Line(p, 1, 4, w - 1, 4, 1);
  } else {
    // The upright counterpart of the branch above, with x and y exchanged. As the last branch it
    // also takes an arrangement name that none of the tests above knows.
    const bool even = Is(name, "icon_arrange_ver.png");
    for (int i = 0; i < 3; ++i) {
      const double y = even ? 4 + i * 27 : 4 + i * i * 12;
      Box(p, QRectF(4, y, even ? 16 : 10 + i * 3, 16));
    }
    if (!even) Line(p, 4, 1, 4, h - 1, 1);
  }
}

// The arrangement names go first, as a group. The size matters to them, to the text icon and to
// the fallback; the other branches use fixed coordinates for 32 by 32, so a new size in SizeOf
// needs new coordinates here.
void Draw(QPainter& p, const char* name, const QSizeF& s) {
  if (Has(name, "icon_same_") || Has(name, "icon_arrange_")) {
    Arrangement(p, name, s);
  } else if (Is(name, "designer-tab-order-tool.png") || Is(name, "icon_tabordertool.png")) {
    Box(p, QRectF(3, 4, 12, 10));
    Box(p, QRectF(17, 18, 12, 10));
    Arrow(p, QPointF(10, 16), QPointF(16, 22));
    // The digits are drawn last, over the boxes, in the ink colour that the arrow has left as the
    // pen.
    p.drawText(QRectF(3, 4, 12, 10), Qt::AlignCenter, QStringLiteral("1"));
    p.drawText(QRectF(17, 18, 12, 10), Qt::AlignCenter, QStringLiteral("2"));
  } else if (Is(name, "standardbutton-delete-128.png") || Is(name, "icon_cancel.png")) {
    p.setPen(QPen(QColor(200, 30, 30), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(7, 7), QPointF(25, 25));
    p.drawLine(QPointF(25, 7), QPointF(7, 25));
  } else if (Is(name, "undo.png")) {
    p.setPen(QPen(kInk, 2.5));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This one
    // starts at the top, 90 degrees, and runs 200 degrees clockwise; its starting point (17,8) is
    // where the arrow sets off to the left.
    p.drawArc(QRectF(8, 8, 18, 16), 90 * 16, -200 * 16);
    Arrow(p, QPointF(17, 8), QPointF(7, 10));
  } else if (Is(name, "copy.png")) {
    Box(p, QRectF(4, 4, 15, 18), Qt::white);
    Box(p, QRectF(12, 10, 15, 18), Qt::white);
  } else if (Is(name, "paste.png")) {
    Box(p, QRectF(5, 5, 20, 24), QColor(200, 160, 100));
    Box(p, QRectF(11, 2, 8, 6), Qt::lightGray);
    Box(p, QRectF(13, 13, 15, 16), Qt::white);
  } else if (Is(name, "view-page-multi-32.png")) {
    // Drawn from the back sheet to the front one, so that the sheet at the top left covers the
    // others.
    for (int i = 2; i >= 0; --i) Box(p, QRectF(4 + i * 5, 3 + i * 4, 16, 20), Qt::white);
  } else if (Is(name, "editbreaklayout.png")) {
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(230, 200, 80));
    p.drawRect(QRectF(7, 15, 18, 13));
    p.setBrush(Qt::NoBrush);
    // From 0 to 180 degrees is the upper half of the ellipse, a bow standing over the box.
    p.drawArc(QRectF(10, 5, 12, 16), 0, 180 * 16);
  } else if (Is(name, "editgrid.png")) {
    for (int i = 0; i < 3; ++i) {
      // A step of 9 with squares of 7 leaves gaps of 2 between the nine cells.
      for (int j = 0; j < 3; ++j) Box(p, QRectF(4 + i * 9, 4 + j * 9, 7, 7));
    }
  } else if (Has(name, "zoom-")) {
    p.setPen(QPen(kInk, 2.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(4, 4, 18, 18));
    Line(p, 20, 20, 28, 28, 4);
    Line(p, 9, 13, 17, 13);
    // A name with zoom- in it gets the lens with a horizontal stroke, a minus; the upright stroke
    // turns it into a plus for zooming in.
    if (Is(name, "zoom-in-32.png")) Line(p, 13, 9, 13, 17);
  } else if (Is(name, "standardbutton-save-128.png")) {
    Box(p, QRectF(4, 4, 24, 24), QColor(60, 100, 180));
    Box(p, QRectF(9, 4, 14, 9), Qt::white);
    Box(p, QRectF(8, 18, 16, 10), Qt::lightGray);
  } else if (Is(name, "icon_label.png") || Is(name, "icon_textsuperscript.png")) {
    p.setPen(kInk);
    QFont font = p.font();
    // A size in pixels keeps the letters in proportion to the icon whatever the screen's
    // resolution; a size in points would not.
    font.setPixelSize(20);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(0, 0, s.width(), s.height()), Qt::AlignCenter, QStringLiteral("Ab"));
  } else if (Is(name, "openoffice-draw.png")) {
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(QColor(240, 180, 60));
    p.drawEllipse(QRectF(3, 3, 16, 16));
    p.setBrush(QColor(90, 160, 230));
    p.drawRect(QRectF(13, 13, 16, 16));
  } else if (Is(name, "icon_button.png") || Is(name, "icon_button_group.png")) {
    const int n = Is(name, "icon_button.png") ? 1 : 3;
    for (int i = 0; i < n; ++i) {
      p.setPen(QPen(kInk, 1.5));
      p.setBrush(QColor(200, 215, 240));
      // A single button is 16 high; three share the space with 8 each at a step of 9, which leaves
      // 1 between them.
      const double h = n == 1 ? 16 : 8;
      p.drawRoundedRect(QRectF(3, 8 + i * 9, 26, h), 4, 4);
    }
  } else if (Is(name, "icon_spinbox.png")) {
    Box(p, QRectF(3, 8, 20, 16), Qt::white);
    Box(p, QRectF(23, 8, 6, 8));
    Box(p, QRectF(23, 16, 6, 8));
  } else if (Is(name, "icon_slider.png")) {
    Line(p, 3, 16, 29, 16, 3);
    Box(p, QRectF(12, 8, 6, 16), QColor(200, 215, 240));
  } else if (Is(name, "icon_progress.png")) {
    Box(p, QRectF(3, 10, 26, 12), Qt::white);
    // fillRect takes its colour directly and draws no outline, so the bar lies inside the frame
    // without a border of its own.
    p.fillRect(QRectF(4, 11, 15, 10), QColor(60, 170, 80));
  } else if (Is(name, "icon_movies.png")) {
    Box(p, QRectF(3, 8, 20, 16), QColor(60, 60, 60));
    p.setBrush(QColor(60, 60, 60));
    p.drawPolygon(QPolygonF({QPointF(23, 16), QPointF(30, 10), QPointF(30, 22)}));
  } else if (Is(name, "icon_dial.png")) {
    p.setPen(QPen(kInk, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(3, 3, 26, 26));
    Line(p, 16, 16, 24, 9, 2.5);
  } else if (Is(name, "icon_lcd.png")) {
    Box(p, QRectF(2, 7, 28, 18), QColor(40, 60, 40));
    // Text is drawn in the pen's colour, and Box has just set that to the ink, so the green has to
    // come after it.
    p.setPen(QColor(120, 255, 120));
    p.drawText(QRectF(2, 7, 28, 18), Qt::AlignCenter, QStringLiteral("88"));
  } else if (Is(name, "icon_mischer_fernv.png")) {
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(220, 230, 245));
    p.drawEllipse(QRectF(6, 6, 20, 20));
    Arrow(p, QPointF(10, 22), QPointF(22, 10));
  } else if (Is(name, "icon_monitor_96x96.png")) {
    Box(p, QRectF(3, 4, 26, 18), QColor(60, 100, 160));
    Line(p, 16, 22, 16, 27);
    Line(p, 10, 28, 22, 28);
  } else if (Is(name, "icon_eiblog.png") || Is(name, "icon_logger.png") ||
             Is(name, "icon_note.png")) {
    // Three names share this sheet with four lines: the note differs by its yellow paper, the
    // logger by the slanting stroke added last.
    Box(p, QRectF(6, 3, 20, 26), Is(name, "icon_note.png") ? QColor(255, 240, 140) : Qt::white);
    for (int i = 0; i < 4; ++i) Line(p, 10, 9 + i * 5, 22, 9 + i * 5, 1);
    if (Is(name, "icon_logger.png")) Line(p, 9, 26, 23, 12, 1.5);
  } else if (Is(name, "icon_browser.png")) {
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(QColor(170, 210, 250));
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(10, 3, 12, 26));
    Line(p, 3, 16, 29, 16, 1.5);
  } else if (Is(name, "icon_phone.png")) {
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(QColor(50, 50, 60));
    p.drawRoundedRect(QRectF(9, 2, 14, 28), 3, 3);
    p.fillRect(QRectF(11, 5, 10, 19), QColor(150, 200, 250));
  } else if (Is(name, "icon_timer.png")) {
    p.setPen(QPen(kInk, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(4, 6, 24, 24));
    Line(p, 16, 18, 16, 11);
    Line(p, 16, 18, 21, 18);
    Line(p, 12, 3, 20, 3);
  } else if (Is(name, "icon_calender.png")) {
    Box(p, QRectF(4, 6, 24, 22), Qt::white);
    p.fillRect(QRectF(5, 7, 23, 5), QColor(200, 50, 50));
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) p.fillRect(QRectF(8 + i * 7, 15 + j * 4, 3, 2), kInk);
    }
  } else if (Is(name, "icon_logout.png")) {
    p.setPen(QPen(QColor(200, 40, 40), 2));
    p.setBrush(QColor(255, 220, 60));
    p.drawPolygon(QPolygonF({QPointF(16, 3), QPointF(30, 28), QPointF(2, 28)}));
    Line(p, 16, 11, 16, 20, 2.5);
    // One unit long, but with round ends 2.5 wide, the line appears as the dot below the stroke.
    Line(p, 16, 24, 16, 25, 2.5);
  } else if (Is(name, "icon_rollo.png")) {
    Box(p, QRectF(4, 3, 24, 26), QColor(170, 210, 255));
    // Four slats of 3 at a step of 4 reach from 3 down to 18, so the lower part of the window
    // stays open.
    for (int i = 0; i < 4; ++i) Box(p, QRectF(4, 3 + i * 4, 24, 3), Qt::lightGray);
  } else if (Is(name, "icon_audio.png")) {
    p.setPen(QPen(kInk, 2));
    p.setBrush(kInk);
    p.drawEllipse(QRectF(5, 20, 8, 6));
    p.drawEllipse(QRectF(19, 17, 8, 6));
    Line(p, 13, 23, 13, 6);
    Line(p, 27, 20, 27, 4);
    Line(p, 13, 6, 27, 4, 3);
  } else if (Is(name, "icon_sizeall.png")) {
    Arrow(p, QPointF(16, 16), QPointF(16, 3));
    Arrow(p, QPointF(16, 16), QPointF(16, 29));
    Arrow(p, QPointF(16, 16), QPointF(3, 16));
    Arrow(p, QPointF(16, 16), QPointF(29, 16));
  } else if (Is(name, "icon_insertimage.png")) {
    Box(p, QRectF(3, 5, 26, 22), QColor(170, 210, 255));
    // Box has left an outline pen behind; without this the triangle and the circle would get a
    // border.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 150, 70));
    p.drawPolygon(QPolygonF({QPointF(4, 26), QPointF(13, 14), QPointF(21, 26)}));
    p.setBrush(QColor(255, 210, 0));
    p.drawEllipse(QRectF(19, 8, 6, 6));
  } else if (Is(name, "icon_folder_open.png")) {
    // A folder with its front flap open.
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(QColor(230, 190, 80));
    p.drawPolygon(QPolygonF({QPointF(3, 7), QPointF(12, 7), QPointF(15, 10), QPointF(26, 10),
                             QPointF(26, 26), QPointF(3, 26)}));
    p.setBrush(QColor(250, 220, 120));
    // The front flap is painted after the back and covers its lower part; both end at the same
    // bottom edge.
    p.drawPolygon(QPolygonF({QPointF(7, 14), QPointF(30, 14), QPointF(26, 26), QPointF(3, 26)}));
  } else {
    // An unknown name still gives a visible icon, a box with a margin of 4 on each side, instead
    // of an empty one.
    Box(p, QRectF(4, 4, s.width() - 8, s.height() - 8));
  }
}

}  // namespace

// Returns the icon for a name and paints it just on the first request. The cache has no lock and
// QPixmap belongs to the GUI thread, so the calls belong there too.
QIcon EditorIcon(const char* name) {
  // Images, not pixmaps, outlive the application object safely.
  static QHash<QString, QImage> cache;
  const QString key = QString::fromLatin1(name);
  auto found = cache.constFind(key);
  if (found == cache.constEnd()) {
    const QSize size = SizeOf(name);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents; without the fill, stray pixels would show wherever the
    // icon paints nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    Draw(painter, name, QSizeF(size));
    // The painter is ended before the image goes into the cache, so that what is stored is the
    // finished drawing.
    painter.end();
    found = cache.insert(key, image);
  }
  // The pixmap is made anew from the cached image on each call; what the cache saves is the
  // painting.
  return QIcon(QPixmap::fromImage(*found));
}
