/*
 * Composes a button's face from pictures and adds a lamp and per-button mouse signals.
 * load_pixmaps fills the up and down pictures, set_images paints icon and overlay into them, and
 * apply_background then copies the up picture into the palette, so it has to be called again after
 * the pictures change. The size of the up picture drives sizeHint. m_own_pixmaps records whether
 * the two pointers are the button's to delete.
 */
#include "qpushbutton_image.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int DOWN_SHIFT = 2;
constexpr int LED_SIZE = 10;

// The picture of a file with the corners' colour made transparent; an
// empty picture when the file does not load.
bool LoadMasked(QPixmap& pixmap, const QString& file) {
  if (!pixmap.load(file)) {
    pixmap = QPixmap();
    return false;
  }
  pixmap.setMask(pixmap.createHeuristicMask(true));
  return true;
}

}  // namespace

CQPushButton_Image::CQPushButton_Image(QWidget* parent) : QPushButton(parent) { init(); }

CQPushButton_Image::CQPushButton_Image(const QString& text, QWidget* parent, const char* name)
    : QPushButton(text, parent) {
  if (name) setObjectName(QString::fromLatin1(name));
  init();
}

CQPushButton_Image::~CQPushButton_Image() { release_pixmaps(); }

void CQPushButton_Image::init() {
  setAutoDefault(false);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(QRect(QPoint(0, 0), sizeHint()));
  setWindowFlags(windowFlags());
  // Naming the base class picks its own clicked signal; the overload with the button, emitted by
  // slot_clicked, does not lead back here.
  connect(this, &QPushButton::clicked, this, &CQPushButton_Image::slot_clicked);
}

// Pictures of a caller are neither deleted nor forgotten here; only owned ones are freed and their
// pointers cleared.
void CQPushButton_Image::release_pixmaps() {
  if (!m_own_pixmaps) return;
  delete m_pixmap_up;
  delete m_pixmap_down;
  m_pixmap_up = m_pixmap_down = nullptr;
  m_own_pixmaps = false;
}

QSize CQPushButton_Image::sizeHint() const {
  return m_has_size ? QSize(m_width, m_height) : QPushButton::sizeHint();
}

// An empty up picture (0 x 0) switches sizeHint back to the one of QPushButton and gives false.
bool CQPushButton_Image::update_size() {
  m_has_size = m_width > 0 || m_height > 0;
  update();
  return m_width != 0 && m_height != 0;
}

bool CQPushButton_Image::set_pixmaps(QPixmap* up, QPixmap* down, bool force) {
  // Owned pictures are deleted before the arguments are looked at, so up and down must not point
  // to pictures this button loaded itself.
  release_pixmaps();
  if (up == m_pixmap_up && down == m_pixmap_down && !force) return true;
  m_pixmap_up = up;
  m_pixmap_down = down;
  m_width = up ? up->width() : 0;
  m_height = up ? up->height() : 0;
  return update_size();
}

bool CQPushButton_Image::load_pixmaps(const QString& up_file, const QString& down_file,
                                      bool reload) {
  if (up_file == m_file_up && down_file == m_file_down && !reload) return true;
  if (!m_own_pixmaps) {
    // Pictures handed in earlier stay with their owner.
    m_pixmap_up = new QPixmap;
    m_pixmap_down = new QPixmap;
    m_own_pixmaps = true;
  }
  LoadMasked(*m_pixmap_up, up_file);
  LoadMasked(*m_pixmap_down, down_file);
  m_width = m_pixmap_up->width();
  m_height = m_pixmap_up->height();
  m_file_up = up_file;
  m_file_down = down_file;
  return update_size();
}

// Only the file names are compared, so a change of m_overlay_x or m_overlay_y alone needs force to
// take effect. An icon or overlay that does not load is left out without making the result false.
bool CQPushButton_Image::set_images(const QString& up_file, const QString& down_file,
                                    const QString& icon_file, const QString& overlay_file,
                                    bool force) {
  if (up_file == m_file_up && down_file == m_file_down && icon_file == m_file_icon &&
      overlay_file == m_file_overlay && !force) {
    return true;
  }
  if (!load_pixmaps(up_file, down_file, !overlay_file.isEmpty())) return false;
  QPixmap icon;
  if (LoadMasked(icon, icon_file)) {
    // An up picture 100 wide and an icon 32 wide give x = 50 - 16 = 34, and 36 on the down
    // picture. An icon wider than the picture gives a negative x and is clipped on both sides.
    const int x = m_pixmap_up->width() / 2 - icon.width() / 2;
    const int y = m_pixmap_down->height() / 2 - icon.height() / 2;
    QPainter(m_pixmap_up).drawPixmap(x, y, icon);
    QPainter(m_pixmap_down).drawPixmap(x + DOWN_SHIFT, y + DOWN_SHIFT, icon);
  }
  QPixmap overlay;
  if (!overlay_file.isEmpty() && LoadMasked(overlay, overlay_file)) {
    QPainter(m_pixmap_up).drawPixmap(m_overlay_x, m_overlay_y, overlay);
    QPainter(m_pixmap_down).drawPixmap(m_overlay_x + DOWN_SHIFT, m_overlay_y + DOWN_SHIFT, overlay);
  }
  m_file_icon = icon_file;
  m_file_overlay = overlay_file;
  update();
  return m_width != 0 && m_height != 0;
}

void CQPushButton_Image::apply_background() {
  if (!m_pixmap_up || !m_pixmap_down) return;
  QPalette pal = palette();
  pal.setBrush(backgroundRole(), QBrush(*m_pixmap_up));
  setPalette(pal);
  setFixedSize(m_pixmap_up->size());
  // The mask also limits the mouse: clicks on the transparent corners do not reach the button.
  if (!m_pixmap_up->mask().isNull()) setMask(m_pixmap_up->mask());
}

void CQPushButton_Image::set_led(bool state, const QColor& on_color, const QColor& off_color) {
  if (state == m_led_state && on_color == m_led_on && off_color == m_led_off) return;
  m_led_state = state;
  m_led_on = on_color;
  m_led_off = off_color;
  m_led_shown = true;
  update();
}

void CQPushButton_Image::paintEvent(QPaintEvent* event) {
  // The base class paints first, so that the lamp lies on top of the face.
  QPushButton::paintEvent(event);
  if (!m_led_shown) return;
  QPainter painter(this);
  painter.setBrush(QBrush(m_led_state ? m_led_on : m_led_off));
  // The outline adds one pixel to the 9 x 9 rectangle, which makes LED_SIZE; a button 100 wide has
  // its lamp at x = 45 .. 54. The 5 is half of LED_SIZE and must change with it.
  painter.drawRoundedRect(QRect(width() / 2 - 5, 0, LED_SIZE - 1, LED_SIZE - 1), 25, 25,
                          Qt::RelativeSize);
}

void CQPushButton_Image::slot_clicked() { emit clicked(this); }

void CQPushButton_Image::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  QPushButton::mousePressEvent(event);
  emit clicked_down(this);
  emit clicked_down();
}

void CQPushButton_Image::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The base class emits clicked in this call, so clicked(this) arrives before clicked_up. A
  // release outside the button gives clicked_up without clicked. Receivers must not delete the
  // button directly, as it is still used below.
  QPushButton::mouseReleaseEvent(event);
  emit clicked_up(this);
  emit clicked_up();
}
