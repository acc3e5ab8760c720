// The built-in control pictures, drawn from their names: the words of a
// name choose the motif (lamp, arrow, pump, blind, awning, radiator,
// valve, fan, socket, weather, folder ...), its state word (an/ein/auf
// against aus/zu) and colour word the colours, and a "_<w>x<h>" or "_<n>"
// suffix the size (48 x 48 otherwise).
#include "visu_resources.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <cmath>

namespace {

const char* const kNames[] = {
    "bewoelkt.png",
    "Fenster_1_zu_75x75.png",
    "Fenster_rollo_zu_75x75.png",
    "halbmond.png",
    "Heizung_auf.PNG",
    "Heizung_zu.PNG",
    "icon_browser.png",
    "icon_date.png",
    "icon_folder_blue.png",
    "icon_folder_home.png",
    "icon_folder_movies.png",
    "icon_karm.png",
    "icon_kxconfig.png",
    "icon_ooo_impress.png",
    "jalo_controlline_20_0_04.png",
    "jalo_controlline_20_0_05.png",
    "Jalousieoben.PNG",
    "Jalousieunten.PNG",
    "lamp_free_off_40.png",
    "lamp_free_on_40.png",
    "lampe3_an.png",
    "lampe3_aus.png",
    "Lampe_1aus.png",
    "Lampe_1ein.png",
    "LB_decke_hoch_an.png",
    "LB_decke_hoch_aus.png",
    "Licht_aus.PNG",
    "Licht_ein.PNG",
    "Markise_offen.png",
    "Markise_offen1.PNG",
    "Markise_zu.png",
    "Markise_zu1.PNG",
    "pfeil_ab_blau.png",
    "pfeil_ab_gruen.png",
    "pfeil_ab_rot.png",
    "pfeil_ab_schwarz.png",
    "pfeil_auf_blau.png",
    "pfeil_auf_gruen.png",
    "pfeil_auf_rot.png",
    "pfeil_auf_schwarz.png",
    "Pfeil_hoch_grau.PNG",
    "Pfeil_hoch_rot.PNG",
    "Pfeil_links_rot.png",
    "Pfeil_rechts_rot.png",
    "Pfeil_runter_blau.PNG",
    "Pfeil_runter_grau.PNG",
    "Pfeil_runter_rot.png",
    "pumpe_pfeil_ab_rot.png",
    "pumpe_pfeil_ab_schwarz.png",
    "pumpe_pfeil_auf_rot.png",
    "pumpe_pfeil_auf_schwarz.png",
    "pumpe_pfeil_links_rot.png",
    "pumpe_pfeil_links_schwarz.png",
    "pumpe_pfeil_rechts_rot.png",
    "pumpe_pfeil_rechts_schwarz.png",
    "regen.png",
    "Rollo_auf_40x40.png",
    "Rollo_Fenster_zu_48x48.png",
    "Rollo_zu_40x40.PNG",
    "Rollo_zu_48x48.png",
    "rot.PNG",
    "schnee.png",
    "sonne.png",
    "Steckdose_schuko_aus1.PNG",
    "Steckdose_schuko_ein.PNG",
    "Ventil_liegend_auf.PNG",
    "Ventil_liegend_zu.PNG",
    "Ventil_stehend_auf.PNG",
    "Ventil_stehend_zu.PNG",
    "Ventilator_an.PNG",
    "Ventilator_aus.PNG",
};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == 71, "71 built-in pictures");

// The words of a lower-case name without its extension.
bool Has(const QString& name, const char* word) { return name.contains(QLatin1String(word)); }

QSize SizeOf(const QString& name) {
  static const QRegularExpression box(QStringLiteral("_(\\d+)x(\\d+)"));
  const QRegularExpressionMatch m = box.match(name);
  if (m.hasMatch()) return QSize(m.captured(1).toInt(), m.captured(2).toInt());
  static const QRegularExpression square(QStringLiteral("_(\\d\\d)$"));
  const QRegularExpressionMatch s = square.match(name);
  if (s.hasMatch() && s.captured(1).toInt() >= 16) {
    return QSize(s.captured(1).toInt(), s.captured(1).toInt());
  }
  return QSize(48, 48);
}

QColor ColourOf(const QString& name, const QColor& otherwise) {
  if (Has(name, "blau")) return QColor(30, 80, 220);
  if (Has(name, "gruen")) return QColor(20, 160, 40);
  if (Has(name, "rot")) return QColor(210, 30, 30);
  if (Has(name, "schwarz")) return Qt::black;
  if (Has(name, "grau")) return Qt::gray;
  return otherwise;
}

bool IsOn(const QString& name) {
  return Has(name, "_an") || Has(name, "ein") || Has(name, "_on") || Has(name, "auf") ||
         Has(name, "offen");
}

// An arrow in the unit box, pointing in direction (degrees, 0 = up).
void Arrow(QPainter& p, const QRectF& r, double degrees, const QColor& colour) {
  p.save();
  p.translate(r.center());
  p.rotate(degrees);
  const double w = r.width() / 2;
  const double h = r.height() / 2;
  QPolygonF shape;
  shape << QPointF(0, -h) << QPointF(w * 0.8, 0) << QPointF(w * 0.3, 0) << QPointF(w * 0.3, h)
        << QPointF(-w * 0.3, h) << QPointF(-w * 0.3, 0) << QPointF(-w * 0.8, 0);
  p.setPen(QPen(colour.darker(150), 1));
  p.setBrush(colour);
  p.drawPolygon(shape);
  p.restore();
}

double DirectionOf(const QString& name) {
  if (Has(name, "links")) return 270;
  if (Has(name, "rechts")) return 90;
  if (Has(name, "_ab") || Has(name, "runter") || Has(name, "unten")) return 180;
  return 0;
}

void Lamp(QPainter& p, const QRectF& r, bool on) {
  const QRectF bulb(r.x() + r.width() * 0.2, r.y() + r.height() * 0.05, r.width() * 0.6,
                    r.height() * 0.6);
  if (on) {
    p.setPen(QPen(QColor(255, 200, 0), 2));
    for (int i = 0; i < 8; ++i) {
      const double a = i * M_PI / 4;
      p.drawLine(bulb.center() + QPointF(std::cos(a), std::sin(a)) * bulb.width() * 0.55,
                 bulb.center() + QPointF(std::cos(a), std::sin(a)) * bulb.width() * 0.7);
    }
  }
  p.setPen(QPen(Qt::darkGray, 1));
  p.setBrush(on ? QColor(255, 230, 60) : QColor(200, 200, 200));
  p.drawEllipse(bulb.adjusted(bulb.width() * 0.1, bulb.height() * 0.1, -bulb.width() * 0.1,
                              -bulb.height() * 0.1));
  p.setBrush(QColor(120, 120, 120));
  p.drawRect(QRectF(r.x() + r.width() * 0.38, r.y() + r.height() * 0.62, r.width() * 0.24,
                    r.height() * 0.25));
}

// A window frame, its lower part covered by slats up to the given share.
void Blind(QPainter& p, const QRectF& r, double closed, bool frame) {
  if (frame) {
    p.setPen(QPen(QColor(90, 60, 30), 2));
    p.setBrush(QColor(170, 210, 255));
    p.drawRect(r);
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
  }
  p.setPen(QPen(Qt::darkGray, 1));
  p.setBrush(QColor(230, 230, 230));
  const int slats = 8;
  const double slat = r.height() / slats;
  for (int i = 0; i < std::lround(slats * closed); ++i) {
    p.drawRect(QRectF(r.x(), r.y() + i * slat, r.width(), slat * 0.8));
  }
}

void Awning(QPainter& p, const QRectF& r, bool open) {
  p.setPen(QPen(Qt::darkGray, 2));
  p.drawLine(r.topLeft(), r.bottomLeft());
  QPolygonF cloth;
  const double reach = open ? r.width() : r.width() * 0.2;
  cloth << r.topLeft() << QPointF(r.x() + reach, r.y() + r.height() * 0.4)
        << QPointF(r.x() + reach, r.y() + r.height() * 0.5) << QPointF(r.x(), r.y() + 4);
  p.setBrush(QColor(220, 60, 60));
  p.drawPolygon(cloth);
}

void Radiator(QPainter& p, const QRectF& r, bool on) {
  p.setPen(QPen(Qt::darkGray, 1));
  p.setBrush(on ? QColor(230, 80, 40) : QColor(120, 160, 220));
  const int ribs = 5;
  const double w = r.width() / ribs;
  for (int i = 0; i < ribs; ++i) {
    p.drawRoundedRect(QRectF(r.x() + i * w + 1, r.y() + r.height() * 0.2, w - 2, r.height() * 0.7),
                      2, 2);
  }
}

void Valve(QPainter& p, const QRectF& r, bool open, bool upright) {
  p.save();
  p.translate(r.center());
  if (upright) p.rotate(90);
  const double w = r.width() / 2;
  const double h = r.height() / 3;
  QPolygonF bow;
  bow << QPointF(-w, -h) << QPointF(w, h) << QPointF(w, -h) << QPointF(-w, h);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(open ? QColor(40, 180, 60) : QColor(210, 40, 40));
  p.drawPolygon(bow);
  p.restore();
}

void Fan(QPainter& p, const QRectF& r, bool on) {
  p.setPen(QPen(Qt::darkGray, 1));
  p.setBrush(on ? QColor(60, 150, 230) : QColor(190, 190, 190));
  for (int i = 0; i < 3; ++i) {
    p.save();
    p.translate(r.center());
    p.rotate(i * 120 + (on ? 20 : 0));
    p.drawEllipse(QRectF(-r.width() * 0.1, -r.height() * 0.48, r.width() * 0.2, r.height() * 0.45));
    p.restore();
  }
  p.setBrush(Qt::darkGray);
  p.drawEllipse(r.center(), r.width() * 0.08, r.height() * 0.08);
}

void Socket(QPainter& p, const QRectF& r, bool on) {
  p.setPen(QPen(Qt::darkGray, 2));
  p.setBrush(Qt::white);
  p.drawRoundedRect(r, 4, 4);
  p.setBrush(on ? QColor(40, 180, 60) : QColor(160, 160, 160));
  p.drawEllipse(r.center(), r.width() * 0.35, r.height() * 0.35);
  p.setBrush(Qt::black);
  p.drawEllipse(r.center() + QPointF(-r.width() * 0.15, 0), 2.5, 2.5);
  p.drawEllipse(r.center() + QPointF(r.width() * 0.15, 0), 2.5, 2.5);
}

void Sun(QPainter& p, const QRectF& r) {
  p.setPen(QPen(QColor(255, 170, 0), 2));
  for (int i = 0; i < 12; ++i) {
    const double a = i * M_PI / 6;
    const QPointF d(std::cos(a), std::sin(a));
    p.drawLine(r.center() + d * r.width() * 0.3, r.center() + d * r.width() * 0.47);
  }
  p.setBrush(QColor(255, 220, 0));
  p.drawEllipse(r.center(), r.width() * 0.25, r.height() * 0.25);
}

void Cloud(QPainter& p, const QRectF& r, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(QRectF(r.x(), r.y() + r.height() * 0.3, r.width() * 0.5, r.height() * 0.4));
  p.drawEllipse(QRectF(r.x() + r.width() * 0.25, r.y() + r.height() * 0.15, r.width() * 0.5,
                       r.height() * 0.5));
  p.drawEllipse(
      QRectF(r.x() + r.width() * 0.5, r.y() + r.height() * 0.3, r.width() * 0.5, r.height() * 0.4));
}

void Folder(QPainter& p, const QRectF& r, const QColor& colour) {
  p.setPen(QPen(colour.darker(150), 1));
  p.setBrush(colour);
  p.drawRect(QRectF(r.x(), r.y() + r.height() * 0.15, r.width() * 0.4, r.height() * 0.2));
  p.drawRect(QRectF(r.x(), r.y() + r.height() * 0.25, r.width(), r.height() * 0.65));
}

void Draw(QPainter& p, const QString& name, const QRectF& r) {
  if (Has(name, "pumpe")) {
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(r);
    Arrow(p, r.adjusted(r.width() * 0.25, r.height() * 0.25, -r.width() * 0.25, -r.height() * 0.25),
          DirectionOf(name), ColourOf(name, Qt::black));
  } else if (Has(name, "pfeil")) {
    Arrow(p, r, DirectionOf(name), ColourOf(name, Qt::black));
  } else if (Has(name, "lamp") || Has(name, "licht") || Has(name, "lb_decke")) {
    Lamp(p, r, IsOn(name));
  } else if (Has(name, "jalousie")) {
    Blind(p, r, Has(name, "unten") ? 1.0 : 0.25, true);
  } else if (Has(name, "jalo_controlline")) {
    p.setPen(QPen(Qt::darkGray, 2));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    Arrow(p, QRectF(r.x(), r.y(), r.width() / 2, r.height()), Has(name, "04") ? 0 : 180, Qt::gray);
  } else if (Has(name, "rollo") || Has(name, "fenster")) {
    const bool closed = Has(name, "_zu");
    Blind(p, r, closed ? (Has(name, "fenster_1") ? 0.0 : 1.0) : 0.2, true);
  } else if (Has(name, "markise")) {
    Awning(p, r, Has(name, "offen"));
  } else if (Has(name, "heizung")) {
    Radiator(p, r, IsOn(name));
  } else if (Has(name, "ventilator")) {
    Fan(p, r, IsOn(name));
  } else if (Has(name, "ventil")) {
    Valve(p, r, IsOn(name), Has(name, "stehend"));
  } else if (Has(name, "steckdose")) {
    Socket(p, r, IsOn(name));
  } else if (Has(name, "sonne")) {
    Sun(p, r);
  } else if (Has(name, "bewoelkt")) {
    Sun(p, r.adjusted(0, 0, -r.width() * 0.3, -r.height() * 0.3));
    Cloud(p, r.adjusted(r.width() * 0.1, r.height() * 0.3, 0, 0), QColor(170, 170, 180));
  } else if (Has(name, "regen") || Has(name, "schnee")) {
    Cloud(p, r.adjusted(0, 0, 0, -r.height() * 0.4), QColor(140, 140, 150));
    const bool snow = Has(name, "schnee");
    p.setPen(QPen(snow ? QColor(120, 160, 255) : QColor(30, 90, 220), snow ? 3 : 2));
    for (int i = 0; i < 4; ++i) {
      const double x = r.x() + r.width() * (0.15 + i * 0.22);
      if (snow) {
        p.drawPoint(QPointF(x, r.y() + r.height() * (0.75 + (i % 2) * 0.12)));
      } else {
        p.drawLine(QPointF(x, r.y() + r.height() * 0.68), QPointF(x - 4, r.bottom()));
      }
    }
  } else if (Has(name, "halbmond")) {
    QPainterPath moon;
    moon.addEllipse(r.adjusted(4, 4, -4, -4));
    QPainterPath bite;
    bite.addEllipse(r.adjusted(r.width() * 0.35, 0, 0, -r.height() * 0.1));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 230, 120));
    p.drawPath(moon.subtracted(bite));
  } else if (Has(name, "folder")) {
    Folder(p, r, Has(name, "blue") ? QColor(80, 140, 230) : QColor(230, 190, 80));
    if (Has(name, "home")) Arrow(p, r.adjusted(14, 16, -14, -6), 0, Qt::white);
    if (Has(name, "movies")) {
      p.setBrush(Qt::black);
      p.drawRect(r.adjusted(12, 20, -12, -10));
    }
  } else if (name == QLatin1String("rot")) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 20, 20));
    p.drawEllipse(r);
  } else {
    // The remaining symbols: a rounded tile with a mark of its own.
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(QColor(235, 235, 245));
    p.drawRoundedRect(r, 6, 6);
    p.setPen(QPen(QColor(40, 90, 170), 3));
    if (Has(name, "browser")) {
      p.drawEllipse(r.adjusted(8, 8, -8, -8));
      p.drawLine(QPointF(r.left() + 8, r.center().y()), QPointF(r.right() - 8, r.center().y()));
    } else if (Has(name, "date")) {
      p.drawRect(r.adjusted(8, 12, -8, -8));
      p.drawLine(QPointF(r.left() + 8, r.top() + 20), QPointF(r.right() - 8, r.top() + 20));
    } else if (Has(name, "karm")) {
      p.drawEllipse(r.adjusted(8, 8, -8, -8));
      p.drawLine(r.center(), r.center() + QPointF(0, -r.height() * 0.25));
      p.drawLine(r.center(), r.center() + QPointF(r.width() * 0.18, 0));
    } else if (Has(name, "kxconfig")) {
      p.drawEllipse(r.center(), r.width() * 0.2, r.height() * 0.2);
      for (int i = 0; i < 6; ++i) {
        const double a = i * M_PI / 3;
        const QPointF d(std::cos(a), std::sin(a));
        p.drawLine(r.center() + d * r.width() * 0.2, r.center() + d * r.width() * 0.35);
      }
    } else {
      p.drawRect(r.adjusted(8, 10, -8, -14));
      p.drawLine(QPointF(r.center().x(), r.bottom() - 14), QPointF(r.center().x(), r.bottom() - 6));
    }
  }
}

}  // namespace

const QStringList& BuiltinControlPictureNames() {
  static const QStringList names = [] {
    QStringList list;
    for (const char* name : kNames) list << QString::fromLatin1(name);
    return list;
  }();
  return names;
}

QPixmap BuiltinControlPicture(const QString& name) {
  // Images, not pixmaps, outlive the application object safely.
  static QHash<QString, QImage> cache;
  if (!BuiltinControlPictureNames().contains(name)) return QPixmap();
  auto found = cache.constFind(name);
  if (found != cache.constEnd()) return QPixmap::fromImage(*found);
  QString motif = name.toLower();
  motif.chop(4);  // ".png"
  const QSize size = SizeOf(motif);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    Draw(painter, motif, QRectF(2, 2, size.width() - 4, size.height() - 4));
  }
  cache.insert(name, image);
  return QPixmap::fromImage(image);
}
