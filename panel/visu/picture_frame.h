// CQFrame_Picture: a frame that shows one picture file unscaled, at its
// top-left corner or centred, over a filled background; when the file
// cannot be loaded it shows the file's bare name instead. Used for page
// previews (page import dialog) and the image chooser.
#pragma once

#include <QFrame>
#include <QPixmap>
#include <QString>

class CQFrame_Picture : public QFrame {
  Q_OBJECT

 public:
  explicit CQFrame_Picture(QWidget* parent = nullptr);

  // Loads the picture of path (format from the file). The same path as the
  // last call without force returns true at once. With mask the picture
  // gets its heuristic mask. False (picture empty, bare file name shown)
  // when the file cannot be loaded.
  bool load_picture(const QString& path, bool mask, bool force);
  // Stores the text drawn over the picture and schedules a repaint when it
  // changed.
  void set_text(const QString& text);
  // Background brush of the palette in all colour groups.
  void set_bg_color(const QColor& color);
  // With m_scale: fits the pixmap to the widget (aspect kept with
  // m_keep_aspect), then repaints at once.
  void scale_pixmap();
  void set_frame_style(int style);

  // The part of path after its last "/", else after its last backslash,
  // else the whole path.
  static QString bare_file_name(const QString& path);

  QString m_path;
  QString m_text;
  QPixmap m_pixmap;
  bool m_center = false;
  bool m_fill_bg = true;
  int m_text_flags = Qt::AlignCenter;
  bool m_scale = false;
  bool m_keep_aspect = true;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};
