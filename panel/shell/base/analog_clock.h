// CAnalogClock: an analog clock face with hour and minute hands and twelve
// hour marks, following the panel's clock at minute resolution (checked
// every 5 s while it is shown, and at once when it is shown). setTime
// freezes it at a given time. Shown as a window of its own it can be
// dragged with the mouse.
#pragma once

#include <QPoint>
#include <QTime>
#include <QWidget>

class QTimer;

class CAnalogClock : public QWidget {
  Q_OBJECT

 public:
  explicit CAnalogClock(QWidget* parent = nullptr, const char* name = nullptr);

  // Rotation of the hands for a time, degrees clockwise from three o'clock.
  static double hour_angle(const QTime& time);
  static double minute_angle(const QTime& time);

  QTime m_time;
  QPoint m_click_pos;
  // Runs while the clock is shown and follows the panel's clock.
  QTimer* m_timer;
  bool m_follows = true;

 public slots:
  void setTime(const QTime& time);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private slots:
  void timeout();
};
