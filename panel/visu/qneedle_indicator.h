// QNeedleIndicator: a circular gauge with major and minor ticks, numbers at
// the major ticks, an optional label and a red needle at the current value,
// optionally moving to a new value in ten easing steps of 100 ms. The scale
// is a 270-degree arc open at the bottom or a full circle. Values, angles and
// steps are kept in single precision.
//
// Angles are degrees clockwise from three o'clock (the painter's rotation):
// 135 is the lower left, 90 straight down.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QTimer;

class QNeedleIndicator : public QWidget {
  Q_OBJECT
  Q_PROPERTY(qreal min READ getMin WRITE setMin)
  Q_PROPERTY(qreal max READ getMax WRITE setMax)
  Q_PROPERTY(qreal value READ getValue WRITE setValue)
  Q_PROPERTY(qreal gap_angle READ getGapAngle WRITE setGapAngle)
  Q_PROPERTY(bool animated READ isAnimated WRITE setAnimated)
  Q_PROPERTY(int majorTicks READ getMajorTicks WRITE setMajorTicks)
  Q_PROPERTY(int minorTicks READ getMinorTicks WRITE setMinorTicks)
  Q_PROPERTY(QFont labelFont READ getLabelFont WRITE setLabelFont)
  Q_PROPERTY(QFont digitFont READ getDigitFont WRITE setDigitFont)
  Q_PROPERTY(QString label READ getLabel WRITE setLabel)
  Q_PROPERTY(qreal labelOffset READ getLabelOffset WRITE setLabelOffset)

 public:
  explicit QNeedleIndicator(QWidget* parent = nullptr);

  qreal getMin() const { return m_min; }
  qreal getMax() const { return m_max; }
  // The target value, not the needle's animated position.
  qreal getValue() const { return m_value; }
  qreal getGapAngle() const { return m_gap; }
  bool isAnimated() const { return m_animated; }
  int getMajorTicks() const { return m_major_ticks; }
  int getMinorTicks() const { return m_minor_ticks; }
  QFont getLabelFont() const { return m_label_font; }
  QFont getDigitFont() const { return m_digit_font; }
  QString getLabel() const { return m_label; }
  qreal getLabelOffset() const { return m_label_offset / LABEL_RADIUS; }

  void setMin(qreal min);
  void setMax(qreal max);
  // Both ends; a maximum not above the minimum gives 0 .. 100.
  void setRange(qreal min, qreal max);
  void setGapAngle(qreal gap);
  void setFullCircle(bool full);
  void setMajorTicks(int n);
  void setMinorTicks(int n);
  void setAnimated(bool animated);
  void setLabel(const QString& label);
  void setLabelFont(const QFont& font);
  void setDigitFont(const QFont& font);
  void setLabelOffset(qreal offset);
  // A printf format applied to each number as a double, e.g. "%.2f".
  void setDigitFormat(const QString& format);

  // What the face shows: the needle's position, its angle, the start angle
  // and span of the scale, and the number at major tick i with its angle
  // (an empty text where the full circle leaves the first number out).
  qreal shownValue() const { return m_shown; }
  qreal needleAngle() const;
  qreal startAngle() const { return m_start_angle; }
  qreal span() const { return m_span; }
  QString numberText(int i) const;
  qreal numberAngle(int i) const;

  QColor m_face_color{224, 224, 224};
  QColor m_scale_color{Qt::black};

 public slots:
  void setValue(qreal value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private slots:
  void animate();

 private:
  static constexpr float LABEL_RADIUS = 115;
  static constexpr int ANIMATION_STEPS = 10;

  void updateSteps();
  void drawFace(QPainter& painter);
  void drawNeedle(QPainter& painter);

  float m_min = 0;
  float m_max = 100;
  float m_value = 0;
  float m_gap = 90;
  bool m_animated = true;
  int m_major_ticks = 11;
  int m_minor_ticks = 8;
  QFont m_label_font{"SansSerif", 12, 63};
  QFont m_digit_font{"SansSerif", 8, QFont::Normal};
  QString m_label;
  float m_label_offset = 0.75f * LABEL_RADIUS;
  QByteArray m_digit_format = "%.2f";
  bool m_full_circle = false;
  float m_start_angle = 135;
  float m_span = 270;
  float m_major_step = 27;
  float m_major_step_rad = 0.471239f;
  float m_value_step = 10;
  float m_shown = 0;
  int m_step = 0;
  float m_distance = 0;
  QTimer* m_timer;
};
