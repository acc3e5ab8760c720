// The two pop-ups of the shutter and blind control. Each is built on the
// stack of the control's click, runs modally through the prompt seam and
// closes with "Beenden", by itself after three minutes, or at the next tick
// after the control was locked.
//
// A slider column is a vertical slider 0 (top) .. 100 (bottom) in steps of
// 5 with an up arrow above it, a down arrow below it and a read-out of the
// reported position. An arrow click moves the slider one step; a held
// arrow repeats after 8 ticks of 150 ms, then every tick. Every change of a
// slider is written at once; feedback rewrites the read-out and moves a slider the user does not
// hold, sending nothing.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <vector>

class CQFrame_Eib_Control_Rollo;
class QLabel;
class QSlider;

// What both pop-ups share: the columns, the tick with its auto-repeat,
// the read-outs, the placement and the automatic close.
class CQFrame_Eib_Control_Rollo_Dlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int TICK_MS = 150;
  static constexpr int AUTO_CLOSE_MS = 180000;
  static constexpr int REPEAT_DELAY_TICKS = 8;

  explicit CQFrame_Eib_Control_Rollo_Dlg(CQFrame_Eib_Control_Rollo* control);

  // One tick: auto-repeat, read-out refresh, close when locked.
  void tick();

  CQFrame_Eib_Control_Rollo* m_control;
  bool m_init = false;
  bool m_repeat_plus = false;
  bool m_repeat_minus = false;
  int m_repeat_delay = 0;

 protected:
  struct Column {
    QSlider* slider;
    QLabel* label;
    QPushButton* plus;   // down arrow: value up
    QPushButton* minus;  // up arrow: value down
    double* position;    // the control's member the read-out follows
    double* shown;       // the position last written into the read-out
  };

  QPushButton* make_arrow(const char* direction);
  QSlider* make_slider();
  QLabel* make_readout();
  QLabel* make_title(const QString& text);
  QPushButton* make_button(const char* text);
  // Sets the sliders and read-outs from the positions, starts the tick and
  // the automatic close. Called once by the subclass after building.
  void start(const QString& title);
  static void step(QSlider* slider, int direction);
  // Arrow pressed / released.
  void arrow_pressed();
  void arrow_released(bool plus);
  // Connects an arrow's pressed, released and clicked to three slots.
  template <class D>
  void connect_arrow(QPushButton* arrow, void (D::*on_pressed)(), void (D::*on_released)(),
                     void (D::*on_clicked)()) {
    D* self = static_cast<D*>(this);
    connect(arrow, &QPushButton::pressed, self, on_pressed);
    connect(arrow, &QPushButton::released, self, on_released);
    connect(arrow, &QPushButton::clicked, self, on_clicked);
  }

  void showEvent(QShowEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

  std::vector<Column> m_columns;
  int m_timer_id = 0;
};

class CQFrame_Eib_Control_Rollo_Dlg_Rollo : public CQFrame_Eib_Control_Rollo_Dlg {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_Rollo_Dlg_Rollo(CQFrame_Eib_Control_Rollo* control);

  QPushButton* m_button_auf;
  QPushButton* m_button_stop;
  QPushButton* m_button_ab;
  QSlider* m_slider_auf_ab;
  QLabel* m_label_auf_ab;
  QPushButton* m_button_auf_ab_plus;
  QPushButton* m_button_auf_ab_minus;
  QPushButton* m_button_beenden;
  double m_shown_value = 0;

 public slots:
  void slot_button_auf();
  void slot_button_stop();
  void slot_button_ab();
  void slot_button_auf_ab_plus_pressed();
  void slot_button_auf_ab_plus_released();
  void slot_button_auf_ab_plus_clicked();
  void slot_button_auf_ab_minus_pressed();
  void slot_button_auf_ab_minus_released();
  void slot_button_auf_ab_minus_clicked();
  void slot_slider_auf_ab_valueChanged(int value);
};

class CQFrame_Eib_Control_Rollo_Dlg_Raffstor : public CQFrame_Eib_Control_Rollo_Dlg {
  Q_OBJECT

 public:
  explicit CQFrame_Eib_Control_Rollo_Dlg_Raffstor(CQFrame_Eib_Control_Rollo* control);

  QPushButton* m_button_auf;
  QPushButton* m_button_ab;
  QPushButton* m_button_lamelle_auf;
  QPushButton* m_button_lamelle_ab;
  QSlider* m_slider_auf_ab;
  QLabel* m_label_auf_ab;
  QPushButton* m_button_auf_ab_plus;
  QPushButton* m_button_auf_ab_minus;
  QSlider* m_slider_lamelle_auf_ab;
  QLabel* m_label_lamelle_auf_ab;
  QPushButton* m_button_lamelle_auf_ab_plus;
  QPushButton* m_button_lamelle_auf_ab_minus;
  QPushButton* m_button_beenden;
  double m_shown_height = 0;
  double m_shown_slat = 0;

 public slots:
  void slot_button_auf();
  void slot_button_ab();
  void slot_button_lamelle_auf();
  void slot_button_lamelle_ab();
  void slot_button_auf_ab_plus_pressed();
  void slot_button_auf_ab_plus_released();
  void slot_button_auf_ab_plus_clicked();
  void slot_button_auf_ab_minus_pressed();
  void slot_button_auf_ab_minus_released();
  void slot_button_auf_ab_minus_clicked();
  void slot_button_lamelle_auf_ab_plus_pressed();
  void slot_button_lamelle_auf_ab_plus_released();
  void slot_button_lamelle_auf_ab_plus_clicked();
  void slot_button_lamelle_auf_ab_minus_pressed();
  void slot_button_lamelle_auf_ab_minus_released();
  void slot_button_lamelle_auf_ab_minus_clicked();
  void slot_slider_auf_ab_valueChanged(int value);
  void slot_slider_lamelle_auf_ab_valueChanged(int value);
};
