// CQFrame_FKey: the frame of every full-screen system page: a content area
// on top and six (or twelve) function-key buttons below, operated by touch
// or by F1..F12. Key 6 (index 5) is the "back" key. Derived pages fill
// m_content, caption m_fkey and react in OnFKey.
#pragma once

#include <QFrame>
#include <cstdint>

class QPushButton;
class QTextStream;

constexpr int FKEY_COUNT = 12;

class CQFrame_FKey : public QFrame {
  Q_OBJECT
 public:
  CQFrame_FKey(QWidget* parent, bool twelve_keys, Qt::WindowFlags flags = Qt::WindowFlags());

  // Shows the page and gives the focus to key 1.
  void show_page();
  // Hides the page and gives the focus to the parent.
  void hide_page();

  virtual void OnFKey(int index);
  // Clicks the key whose identity is id (image-map clicks); else nothing.
  virtual void web_click(uint32_t id);
  // Image-map area lines of the keys; nothing while hidden.
  virtual void write_image_map(QTextStream& stream);

  void set_bg_color(const QColor& color);
  void set_fg_color(const QColor& color);

  // Identity of a key button in image maps (stable while the program runs).
  static uint32_t key_id(QPushButton* button);

  QWidget* m_parent;
  QFrame* m_content;
  QPushButton* m_fkey[FKEY_COUNT] = {};
  bool m_twelve_keys;

 signals:
  void signal_fkey(int index);

 public slots:
  void slot_button_clicked(int index);

 protected:
  void mousePressEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent*) override {}
  void mouseMoveEvent(QMouseEvent*) override {}
  void keyPressEvent(QKeyEvent*) override {}
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent*) override {}

 private:
  int key_count() const { return m_twelve_keys ? FKEY_COUNT : 6; }
};
