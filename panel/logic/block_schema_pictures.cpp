// The pictures of the heating-scheme chooser, drawn at run time: simple
// line drawings of each scheme's plant (collectors, tanks, boiler, heat
// exchanger, pumps, valves, pool) with the sensors T.., the outputs A.. and
// set points marked by their pin names; scheme 4 draws its temperature
// programme over time.
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <initializer_list>
#include <vector>

#include "block_schema.h"

namespace {

constexpr int PUMP_R = 10;
constexpr int SENSOR_R = 4;
const QColor kPipe(40, 40, 160);
const QColor kHot(200, 40, 40);
const QColor kMark(0, 110, 0);

// A word of a drawing in the panel's language; the pin names T1, A2 ...
// and the words the same in every language are drawn as they are.
QString TR(const char* text) { return QCoreApplication::translate(BLOCK_TEXT_CONTEXT, text); }

class Drawing {
 public:
  // Where a sensor's tag stands: right of its dot (in a tank, on a
  // vertical pipe), left of it, or above it (on a horizontal pipe).
  enum class Side { Right, Left, Above };
  // Whether a pipe's last point meets a part or another pipe, or the pipe
  // runs on (to a tap, past the picture).
  enum class End { Joined, Open };

  // ends: where the pipes' joined ends are collected, or nullptr.
  Drawing(QPainter& p, SchemaPictureLayer layer, std::vector<QPoint>* ends = nullptr)
      : m_p(p), m_layer(layer), m_ends(ends) {}

  void pipe(std::initializer_list<QPoint> points, const QColor& colour = kPipe,
            End end = End::Joined) {
    const QPolygon line(points);
    if (m_ends && !line.isEmpty()) {
      m_ends->push_back(line.first());
      if (end == End::Joined) m_ends->push_back(line.last());
    }
    if (!lines()) return;
    m_p.setPen(QPen(colour, 2));
    m_p.drawPolyline(line);
  }
  // A collector with its name above it and its sensor on the flow pipe,
  // which rises from its upper right corner at + (60, 0) at least 20 pixels.
  void collector(const QPoint& at, const QString& sensor_tag,
                 const QString& name = TR("Kollektor")) {
    if (lines()) {
      const QPolygon frame({at, at + QPoint(60, 0), at + QPoint(80, 40), at + QPoint(20, 40)});
      m_p.setPen(QPen(Qt::black, 2));
      fill(QColor(210, 225, 250));
      m_p.drawPolygon(frame);
      m_p.setPen(QPen(Qt::black, 1));
      for (int i = 1; i < 4; ++i)
        m_p.drawLine(at + QPoint(15 * i, 0), at + QPoint(15 * i + 20, 40));
    }
    // The name ends short of the flow pipe.
    if (words()) {
      m_p.setPen(Qt::black);
      m_p.drawText(QRect(at.x() + 54 - kNameRoom, at.y() - 18, kNameRoom, 16),
                   Qt::AlignRight | Qt::AlignVCenter, name);
    }
    sensor(at + QPoint(60, -10), sensor_tag);
  }
  void tank(const QRect& r, const QString& name) {
    if (lines()) {
      m_p.setPen(QPen(Qt::black, 2));
      fill(QColor(245, 235, 220));
      m_p.drawRoundedRect(r, 12, 12);
    }
    if (words()) {
      m_p.setPen(Qt::black);
      m_p.drawText(r, Qt::AlignCenter, name);
    }
  }
  void boiler(const QRect& r) {
    tank(r, TR("Kessel"));
    if (!lines()) return;
    QPainterPath flame;
    const QPoint b(r.center().x(), r.bottom() - 6);
    flame.moveTo(b + QPoint(-8, 0));
    flame.quadTo(b + QPoint(-10, -14), b + QPoint(0, -22));
    flame.quadTo(b + QPoint(10, -14), b + QPoint(8, 0));
    flame.closeSubpath();
    m_p.setPen(QPen(kHot, 1));
    fill(QColor(250, 170, 60));
    m_p.drawPath(flame);
  }
  void exchanger(const QRect& r) {
    if (!lines()) return;
    m_p.setPen(QPen(Qt::black, 2));
    fill(Qt::white);
    m_p.drawRect(r);
    QPolygon zigzag;
    for (int i = 0; i <= 6; ++i)
      zigzag << QPoint(r.left() + 4 + i * (r.width() - 8) / 6,
                       i % 2 ? r.top() + 6 : r.bottom() - 6);
    m_p.setPen(QPen(kHot, 1));
    m_p.drawPolyline(zigzag);
  }
  void pool(const QRect& r) {
    if (lines()) {
      m_p.setPen(QPen(Qt::black, 2));
      fill(QColor(200, 235, 245));
      m_p.drawRect(r);
      m_p.setPen(QPen(kPipe, 1));
      for (int x = r.left() + 4; x + 10 < r.right(); x += 12)
        m_p.drawArc(x, r.top() + 6, 12, 8, 0, 180 * 16);
    }
    if (words()) {
      m_p.setPen(Qt::black);
      m_p.drawText(r, Qt::AlignCenter, "Pool");
    }
  }
  void pump(const QPoint& c, const QString& tag) {
    if (lines()) {
      m_p.setPen(QPen(Qt::black, 2));
      fill(Qt::white);
      m_p.drawEllipse(c, PUMP_R, PUMP_R);
      fill(Qt::black);
      m_p.drawPolygon(QPolygon({c + QPoint(-5, -6), c + QPoint(7, 0), c + QPoint(-5, 6)}));
    }
    mark(c + QPoint(-8, PUMP_R + 14), tag);
  }
  void valve(const QPoint& c, const QString& tag) {
    if (lines()) {
      m_p.setPen(QPen(Qt::black, 2));
      fill(Qt::white);
      m_p.drawPolygon(QPolygon({c, c + QPoint(-10, -7), c + QPoint(-10, 7)}));
      m_p.drawPolygon(QPolygon({c, c + QPoint(10, -7), c + QPoint(10, 7)}));
      m_p.drawPolygon(QPolygon({c, c + QPoint(-7, 10), c + QPoint(7, 10)}));
    }
    mark(c + QPoint(-26, -11), tag);
  }
  // A sensor's dot at `at` on a pipe or in a tank, its tag beside it,
  // clear of the pipe it sits on.
  void sensor(const QPoint& at, const QString& tag, Side side = Side::Right) {
    if (m_layer == SchemaPictureLayer::All) {
      m_p.setPen(QPen(kHot, 1));
      m_p.setBrush(kHot);
      m_p.drawEllipse(at, SENSOR_R, SENSOR_R);
    }
    if (!words()) return;
    m_p.setPen(kHot);
    switch (side) {
      case Side::Right:
        m_p.drawText(at + QPoint(SENSOR_R + 2, 4), tag);
        break;
      case Side::Left:
        m_p.drawText(QRect(at.x() - SENSOR_R - 2 - kTagRoom, at.y() - 8, kTagRoom, 16),
                     Qt::AlignRight | Qt::AlignVCenter, tag);
        break;
      case Side::Above:
        m_p.drawText(at + QPoint(SENSOR_R + 1, -SENSOR_R - 3), tag);
        break;
    }
  }
  // An output or set point named by its pin.
  void mark(const QPoint& at, const QString& tag) {
    if (!words()) return;
    m_p.setPen(kMark);
    m_p.drawText(at, tag);
  }
  void label(const QPoint& at, const QString& text) {
    if (!words()) return;
    m_p.setPen(Qt::black);
    m_p.drawText(at, text);
  }
  // Axes and curves of a programme drawn by hand.
  QPainter* line_painter() { return lines() ? &m_p : nullptr; }

 private:
  bool lines() const { return m_layer != SchemaPictureLayer::Words; }
  bool words() const { return m_layer != SchemaPictureLayer::Lines; }
  // A shape's face: the lines alone show the outline only.
  void fill(const QColor& colour) {
    if (m_layer == SchemaPictureLayer::Lines) {
      m_p.setBrush(Qt::NoBrush);
    } else {
      m_p.setBrush(colour);
    }
  }

  // Width of the room a tag left of its sensor is drawn in.
  static constexpr int kTagRoom = 40;
  // Width of the room a collector's name is drawn in.
  static constexpr int kNameRoom = 100;

  QPainter& m_p;
  SchemaPictureLayer m_layer;
  std::vector<QPoint>* m_ends;
};

// A boiler feeding a hot-water tank through a pump; `legionella` adds the
// set points of the heat-up.
void draw_boiler_demand(Drawing& d, bool legionella) {
  d.boiler({30, 120, 90, 120});
  d.sensor({120, 150}, "T1");
  d.tank({260, 90, 90, 180}, TR("Boiler"));
  d.sensor({260, 200}, "T2");
  d.pipe({{120, 130}, {260, 130}}, kHot);
  d.pipe({{120, 230}, {260, 230}});
  d.pump({190, 130}, "A2");
  d.mark({30, 80}, TR("A1 / A3  Anforderung"));
  d.mark({30, 100}, TR("A4 Soll   A5/A6 Info"));
  d.mark({150, 290}, TR("T3 Soll Heizen   T4 Soll WW"));
  d.mark({150, 310}, legionella ? TR("T5/T6 Legionellen  T7/T8 Sperre") : TR("T5/T6 Sperre"));
  if (legionella) d.mark({30, 60}, TR("A7 Legionellen"));
}

void draw_tank_charging(Drawing& d) {
  d.boiler({30, 120, 90, 120});
  d.tank({260, 80, 90, 190}, TR("Boiler"));
  d.sensor({260, 100}, "T1");
  d.sensor({260, 250}, "T2");
  d.pipe({{120, 130}, {260, 130}}, kHot);
  d.pipe({{120, 230}, {260, 230}});
  d.sensor({160, 130}, "T6", Drawing::Side::Above);
  d.pump({215, 130}, "A3");
  d.mark({30, 90}, TR("A1 Anforderung  A2 Soll"));
  d.mark({150, 300}, TR("T3 Sperre  T4/T5 Soll  A4 Rest"));
}

void draw_fresh_water(Drawing& d) {
  d.tank({20, 70, 90, 200}, TR("Puffer"));
  d.exchanger({190, 110, 60, 120});
  d.pipe({{110, 100}, {190, 120}}, kHot);
  d.pipe({{110, 250}, {190, 220}});
  d.pump({150, 236}, "A1");
  d.sensor({150, 110}, "T1", Drawing::Side::Above);
  d.pipe({{250, 120}, {370, 120}}, kHot, Drawing::End::Open);
  d.pipe({{250, 220}, {370, 220}}, kPipe, Drawing::End::Open);
  d.sensor({300, 120}, "T2", Drawing::Side::Above);
  d.sensor({300, 220}, "T3", Drawing::Side::Above);
  d.label({330, 110}, TR("Zapfung"));
  d.pipe({{340, 120}, {340, 180}, {370, 180}}, kPipe, Drawing::End::Open);
  d.pump({340, 180}, "A2");
  d.mark({200, 290}, TR("T4 Anforderung  T5 Soll"));
  d.mark({200, 310}, TR("T6/T7 Sperre"));
}

void draw_screed_programme(Drawing& d) {
  if (QPainter* p = d.line_painter()) {
    p->setPen(QPen(Qt::black, 2));
    p->drawLine(40, 280, 380, 280);
    p->drawLine(40, 280, 40, 40);
  }
  d.label({345, 300}, TR("Zeit"));
  d.label({10, 35}, "Temp.");
  d.pipe({{40, 240}, {130, 100}, {260, 100}, {330, 230}, {380, 230}}, kHot, Drawing::End::Open);
  d.sensor({40, 240}, "T1", Drawing::Side::Left);
  d.sensor({130, 100}, "T3", Drawing::Side::Above);
  d.sensor({330, 230}, "T4", Drawing::Side::Above);
  d.mark({90, 200}, TR("T2 Steigung"));
  d.mark({50, 300}, TR("T5 Zeit Steigung"));
  d.mark({160, 300}, TR("T6 Zeit Maximum"));
  d.mark({150, 80}, TR("A1 Sollwert  A2 Rest  A3 Status"));
}

// A collector loop with its pump; returns the flow point at the right.
void collector_loop(Drawing& d, const QPoint& at, const QString& sensor, const QString& pump) {
  d.collector(at, sensor);
  d.pipe({at + QPoint(60, 0), at + QPoint(60, -20), at + QPoint(140, -20)}, kHot);
  d.pipe({at + QPoint(20, 40), at + QPoint(20, 110), at + QPoint(140, 110)});
  d.pump(at + QPoint(70, 110), pump);
}

void draw_solar_switch_valve(Drawing& d, bool pool) {
  collector_loop(d, {20, 100}, "T1", "A1");
  d.valve({180, 80}, "A2");
  d.pipe({{160, 80}, {170, 80}}, kHot);
  d.tank({230, 40, 70, 120}, TR("Boiler"));
  d.sensor({230, 130}, "T2");
  d.tank({230, 190, 70, 120}, TR("Puffer"));
  d.sensor({230, 280}, "T3");
  d.pipe({{190, 80}, {230, 80}}, kHot);
  d.pipe({{180, 90}, {180, 230}, {230, 230}}, kHot);
  // The collector's return from the buffer's foot, and from the tank's
  // foot across the hot riser to the same return.
  d.pipe({{160, 210}, {160, 290}, {230, 290}});
  d.pipe({{230, 150}, {160, 150}, {160, 210}});
  if (pool) {
    d.valve({330, 230}, "A3");
    d.pipe({{300, 230}, {320, 230}});
    d.pipe({{340, 230}, {367, 230}, {367, 260}});
    d.pool({340, 260, 55, 50});
    // The pool's return to the buffer's foot.
    d.pipe({{340, 296}, {300, 296}});
    d.sensor({360, 300}, "T4");
    d.mark({300, 330}, TR("T5 Max Pool"));
  } else {
    d.mark({310, 200}, "A3 Pause");
  }
}

void draw_solar_two_pumps(Drawing& d) {
  d.collector({20, 140}, "T1");
  d.pipe({{80, 140}, {80, 60}, {325, 60}}, kHot);
  d.pipe({{40, 180}, {40, 300}, {330, 300}});
  d.tank({170, 100, 70, 170}, TR("Puffer"));
  d.sensor({170, 120}, "T3");
  d.sensor({170, 250}, "T2");
  d.tank({290, 100, 70, 170}, TR("Boiler"));
  d.sensor({290, 120}, "T5");
  d.sensor({290, 250}, "T4");
  d.pipe({{205, 60}, {205, 100}}, kHot);
  d.pipe({{325, 60}, {325, 100}}, kHot);
  d.pump({205, 300}, "A1");
  d.pump({325, 300}, "A2");
  // Each tank's foot down to its pump.
  d.pipe({{205, 270}, {205, 290}});
  d.pipe({{325, 270}, {325, 290}});
  d.mark({120, 25}, TR("T6/T7 Maximum  T8 Sperre Boiler"));
}

// Collector loop, heat exchanger, buffer pump (and an upper/lower valve).
void draw_solar_exchanger(Drawing& d, bool two_collectors) {
  int t = 1, a = 1;
  const auto next_t = [&t] { return QStringLiteral("T%1").arg(t++); };
  const auto next_a = [&a] { return QStringLiteral("A%1").arg(a++); };
  d.collector({10, 40}, next_t(), two_collectors ? TR("Kollektor 1") : TR("Kollektor"));
  d.pipe({{70, 40}, {70, 20}, {170, 20}, {170, 110}}, kHot);
  d.pipe({{30, 80}, {30, 250}, {170, 250}, {170, 200}});
  const QString a1 = next_a();
  d.pump({100, 250}, a1);
  if (two_collectors) {
    d.collector({44, 130}, next_t(), TR("Kollektor 2"));
    d.pipe({{104, 130}, {104, 100}, {120, 100}, {120, 20}}, kHot);
    const QString a2 = next_a();
    d.pump({100, 210}, a2);
    d.pipe({{64, 170}, {64, 210}, {90, 210}});
    d.pipe({{110, 210}, {140, 210}, {140, 250}});
  }
  d.exchanger({150, 110, 60, 90});
  d.sensor({150, 155}, next_t(), Drawing::Side::Left);
  d.sensor({210, 155}, next_t());
  d.tank({300, 70, 80, 200}, TR("Puffer"));
  d.pipe({{210, 130}, {300, 130}}, kHot);
  d.pipe({{210, 190}, {300, 190}});
  d.pump({255, 190}, next_a());
  d.sensor({300, 250}, next_t());
  d.sensor({300, 90}, next_t());
  if (two_collectors) d.valve({255, 130}, next_a());
}

void draw_solar_buffer(Drawing& d, bool valve) {
  collector_loop(d, {20, 120}, "T1", "A1");
  d.tank({240, 60, 90, 220}, TR("Puffer"));
  d.pipe({{160, 100}, {240, 100}}, kHot);
  d.pipe({{160, 230}, {240, 230}});
  if (valve) {
    d.valve({190, 100}, "A2");
    d.pipe({{190, 110}, {190, 180}, {240, 180}}, kHot);
    d.sensor({240, 80}, "T2");
    d.sensor({240, 260}, "T3");
  } else {
    d.sensor({240, 260}, "T2");
  }
}

void draw_solar_valves(Drawing& d) {
  d.collector({10, 130}, "T1");
  d.pipe({{70, 130}, {70, 60}, {390, 60}}, kHot, Drawing::End::Open);
  d.pipe({{30, 170}, {30, 300}, {390, 300}}, kPipe, Drawing::End::Open);
  for (int i = 0; i < 5; ++i) {
    const int x = 130 + i * 55;
    d.tank({x, 140, 45, 110}, QString::number(i + 1));
    d.sensor({x + 2, 235}, QStringLiteral("T%1").arg(i + 2));
    d.valve({x + 22, 90}, QStringLiteral("A%1").arg(i + 1));
    // Into the valve's right port at its upper corner, clear of its tag.
    d.pipe({{x + 32, 60}, {x + 32, 83}}, kHot);
    d.pipe({{x + 22, 100}, {x + 22, 140}}, kHot);
    d.pipe({{x + 22, 250}, {x + 22, 300}});
  }
  d.label({130, 40}, TR("Puffer 1 .. 5"));
}

}  // namespace

namespace {

void draw_scheme(int number, Drawing& d) {
  switch (number) {
    case 1:
      draw_boiler_demand(d, false);
      break;
    case 2:
      draw_tank_charging(d);
      break;
    case 3:
      draw_fresh_water(d);
      break;
    case 4:
      draw_screed_programme(d);
      break;
    case 5:
      draw_boiler_demand(d, true);
      break;
    case 11:
      draw_solar_switch_valve(d, false);
      break;
    case 12:
      draw_solar_two_pumps(d);
      break;
    case 13:
      draw_solar_exchanger(d, true);
      break;
    case 14:
      draw_solar_exchanger(d, false);
      break;
    case 15:
      draw_solar_buffer(d, true);
      break;
    case 16:
      draw_solar_buffer(d, false);
      break;
    case 17:
      draw_solar_valves(d);
      break;
    case 18:
      draw_solar_switch_valve(d, true);
      break;
    default:
      break;  // the reserved schemes stay white
  }
}

}  // namespace

QPixmap schema_picture(int number, SchemaPictureLayer layer) {
  if (number <= 0 || number >= SCHEMA_COUNT) return {};
  QPixmap picture(SCHEMA_PICTURE_W, SCHEMA_PICTURE_H);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(QFont("Sans", 8));
  Drawing d(p, layer);
  draw_scheme(number, d);
  return picture;
}

std::vector<QPoint> schema_pipe_ends(int number) {
  std::vector<QPoint> ends;
  if (number <= 0 || number >= SCHEMA_COUNT) return ends;
  QPixmap picture(SCHEMA_PICTURE_W, SCHEMA_PICTURE_H);
  QPainter p(&picture);
  Drawing d(p, SchemaPictureLayer::Lines, &ends);
  draw_scheme(number, d);
  return ends;
}
