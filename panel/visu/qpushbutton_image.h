// CQPushButton_Image: a push button whose face is composed from picture
// files: an up and a down picture, an icon centred on both and an optional
// overlay, drawn onto the down picture two pixels further right and down.
// It reports left-button presses and releases through signals of its own
// that carry the button, and can show a status lamp at its top edge.
//
// Pictures loaded from files belong to the button; pictures handed in by
// set_pixmaps stay the caller's, who keeps them alive while they are used.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPushButton>
#include <QString>

class CQPushButton_Image : public QPushButton {
  Q_OBJECT

 public:
  explicit CQPushButton_Image(QWidget* parent = nullptr);
  CQPushButton_Image(const QString& text, QWidget* parent, const char* name = nullptr);
  ~CQPushButton_Image() override;

  QSize sizeHint() const override;

  // Uses the caller's pictures. True when the up picture has a size.
  bool set_pixmaps(QPixmap* up, QPixmap* down, bool force);
  // Loads both pictures (corners of the background colour made
  // transparent); the same names without reload change nothing.
  bool load_pixmaps(const QString& up_file, const QString& down_file, bool reload);
  // Composes the face: up and down pictures with the icon and the overlay.
  bool set_images(const QString& up_file, const QString& down_file, const QString& icon_file,
                  const QString& overlay_file, bool force);
  // Shows the up picture as background and shape of the button.
  void apply_background();
  // The lamp at the top centre: on colour when state, else off colour. It
  // is drawn in the next paint.
  void set_led(bool state, const QColor& on_color, const QColor& off_color);

  QPixmap* m_pixmap_up = nullptr;
  QPixmap* m_pixmap_down = nullptr;
  int m_width = 0;
  int m_height = 0;
  int m_overlay_x = 0;
  int m_overlay_y = 0;
  bool m_own_pixmaps = false;
  bool m_has_size = false;
  bool m_led_state = false;
  QColor m_led_on{255, 255, 0};
  QColor m_led_off{0, 0, 0};
  bool m_led_shown = false;
  QString m_file_up;
  QString m_file_down;
  QString m_file_icon;
  QString m_file_overlay;

 signals:
  void clicked(CQPushButton_Image* button);
  void clicked_down(CQPushButton_Image* button);
  void clicked_up(CQPushButton_Image* button);
  void clicked_down();
  void clicked_up();

 public slots:
  void slot_clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void init();
  void release_pixmaps();
  bool update_size();
};
