// QProg: a horizontal bar gauge. A dark frame holds a bar of 40 cells whose
// filled length shows where the value lies between minimum and maximum, and
// a box on the right with the share in percent. Everything is drawn in a
// logical 470 x 80 window stretched onto the widget.
#pragma once

#include <QColor>
#include <QWidget>

class QProg : public QWidget {
  Q_OBJECT

 public:
  explicit QProg(QWidget* parent = nullptr);

  QSize sizeHint() const override { return QSize(470, 80); }
  QSize minimumSizeHint() const override { return QSize(47, 8); }

  double minValue() const { return m_min; }
  double maxValue() const { return m_max; }
  double value() const { return m_value; }
  // The filled length of the last valid bar painted, 0 .. 360 units.
  double barLength() const { return m_length; }
  // The percentage text of the last painted bar, e.g. "25%".
  QString percentText() const;

 signals:
  // Emitted each time a valid bar is painted.
  void valueChanged(double value);

 public slots:
  void setValue(double value);
  void setMaxValue(double value);
  void setMinValue(double value);
  void setPrecision(int precision);
  void setBarColor(QColor color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintBorder();
  void paintBar();
  void paintLine();
  void paintValue();

  double m_min = 0;
  double m_max = 100;
  double m_value = 0;
  double m_length = 0;
  int m_font_dim = 20;
  int m_precision = 0;
  QColor m_bar_color = Qt::green;
};
