/*
 * Loads a picture or falls back to its file name as text, and paints background, picture, frame
 * and text in that order. Loading and scaling change m_pixmap and repaint at once; set_text only
 * schedules a repaint. The public fields take effect at the next paint or scale_pixmap call.
 */
#include "picture_frame.h"

#include <QBitmap>
#include <QPainter>
#include <qdrawutil.h>

CQFrame_Picture::CQFrame_Picture(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::NoFrame);
}

// "C:\pics\a.png" gives "a.png". Backslashes count only when there is no slash, so "a/b\c.png"
// gives "b\c.png".
QString CQFrame_Picture::bare_file_name(const QString& path) {
  int cut = path.lastIndexOf(QLatin1Char('/'));
  if (cut < 0) cut = path.lastIndexOf(QLatin1Char('\\'));
  return cut < 0 ? path : path.mid(cut + 1);
}

bool CQFrame_Picture::load_picture(const QString& path, bool mask, bool force) {
  if (path == m_path && !force) return true;
  m_path = path;
  QPixmap pixmap;
  if (path.isEmpty() || !pixmap.load(path)) {
    m_pixmap = QPixmap();
    set_text(bare_file_name(path));
    repaint();
    return false;
  }
  m_pixmap = pixmap;
  if (mask) m_pixmap.setMask(m_pixmap.createHeuristicMask(true));
  set_text(QString());
  // Needed besides set_text, which does nothing when the text stays the same although the picture
  // is new.
  repaint();
  return true;
}

void CQFrame_Picture::set_text(const QString& text) {
  if (text == m_text) return;
  m_text = text;
  update();
}

void CQFrame_Picture::set_bg_color(const QColor& color) {
  QPalette palette = this->palette();
  palette.setBrush(QPalette::All, backgroundRole(), QBrush(color));
  setPalette(palette);
}

// Replaces m_pixmap with the scaled copy; the full-size picture is not kept.
void CQFrame_Picture::scale_pixmap() {
  if (m_pixmap.width() == 0 || !m_scale) return;
  if (m_pixmap.size() != size()) {
    m_pixmap = m_pixmap.scaled(size(), m_keep_aspect ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
  }
  repaint();
}

void CQFrame_Picture::set_frame_style(int style) { setFrameStyle(style); }

// Does nothing, so a resize does not scale the picture; that takes a call to scale_pixmap.
void CQFrame_Picture::resizeEvent(QResizeEvent*) {}

void CQFrame_Picture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_fill_bg) painter.fillRect(rect(), palette().brush(backgroundRole()));
  if (m_pixmap.width() > 0 && m_pixmap.height() > 0) {
    QPoint at(0, 0);
    if (m_center)
      at = QPoint(width() / 2 - m_pixmap.width() / 2, height() / 2 - m_pixmap.height() / 2);
    painter.drawPixmap(at, m_pixmap);
  }
  if (frameShape() != QFrame::NoFrame) {
    if (frameShadow() == QFrame::Plain) {
      painter.setPen(palette().color(foregroundRole()));
      painter.setBrush(Qt::NoBrush);
      // One pixel less, as the outline would otherwise fall outside the right and bottom edges.
      painter.drawRect(rect().adjusted(0, 0, -1, -1));
    } else {
      qDrawShadePanel(&painter, rect(), palette(), frameShadow() == QFrame::Sunken, lineWidth(),
                      nullptr);
    }
  }
  if (!m_text.isEmpty()) painter.drawText(rect().adjusted(2, 2, -2, -2), m_text_flags, m_text);
}
