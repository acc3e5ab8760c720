/*
 * Lays out a content area above one or two rows of function keys and brings touch, keyboard and
 * web clicks together. Button and web clicks run through slot_button_clicked, the physical keys
 * through keyReleaseEvent; both call OnFKey first and emit signal_fkey last. A six-key page leaves
 * the upper half of m_fkey null.
 */
#include "fkey_frame.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextStream>

#include "widget_id.h"

namespace {

// Sets the colour of the widget's own background (or foreground) role in
// every colour group: Window for frames, Button for push buttons.
void SetRoleColor(QWidget* widget, bool background, const QColor& color) {
  // The colour setters pass all twelve slots, and 6 to 11 are null on a six-key page.
  if (!widget) return;
  const QPalette::ColorRole role = background ? widget->backgroundRole() : widget->foregroundRole();
  QPalette palette = widget->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, role, color);
  }
  widget->setPalette(palette);
}

}  // namespace

CQFrame_FKey::CQFrame_FKey(QWidget* parent, bool twelve_keys, Qt::WindowFlags flags)
    : QFrame(parent, flags), m_parent(parent), m_twelve_keys(twelve_keys) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  m_content = new QFrame(this);
  // The content ends above row 14 in both layouts: rows 0 to 12 with twelve keys, 0 to 13 with
  // six.
  grid->addWidget(m_content, 0, 0, twelve_keys ? 13 : 14, 6);
  for (int i = 0; i < key_count(); ++i) {
    auto* key = new QPushButton(this);
    key->setMinimumHeight(30);
    key->setAutoDefault(false);
    key->setDefault(false);
    // Keys 1 to 6 form the bottom row and 7 to 12 the row above it: index 7 lands in row 14,
    // column 1.
    grid->addWidget(key, i < 6 ? 15 : 14, i % 6);
    connect(key, &QPushButton::clicked, this, [this, i] { slot_button_clicked(i); });
    m_fkey[i] = key;
  }
  m_fkey[5]->setText(tr("Zurück"));
  setAutoFillBackground(true);
  setStyleSheet("font-family: Arial; font-size: 10pt; ");
}

void CQFrame_FKey::show_page() {
  show();
  setFocus();
  m_fkey[0]->setFocus();
}

void CQFrame_FKey::hide_page() {
  hide();
  if (m_parent) m_parent->setFocus();
}

void CQFrame_FKey::OnFKey(int) {}

void CQFrame_FKey::slot_button_clicked(int index) {
  OnFKey(index);
  emit signal_fkey(index);
}

void CQFrame_FKey::keyReleaseEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key < Qt::Key_F1 || key > Qt::Key_F12) return;
  const int index = key - Qt::Key_F1;
  // F7 gives index 6, which a six-key page has no button for, so it is ignored.
  if (index >= key_count()) return;
  OnFKey(index);
  if (index == 5) {
    // Hidden before the signal goes out, so a slot on signal_fkey already finds the page closed.
    hide_page();
    if (m_parent) m_parent->setFocus();
  }
  // The key is its button: the page's owner hears it as a click (the
  // system menu comes back on "Zurück" this way, not only on a touch).
  emit signal_fkey(index);
}

void CQFrame_FKey::set_bg_color(const QColor& color) {
  SetRoleColor(this, true, color);
  SetRoleColor(m_content, true, color);
  for (QPushButton* key : m_fkey) SetRoleColor(key, true, color);
}

void CQFrame_FKey::set_fg_color(const QColor& color) {
  SetRoleColor(this, false, color);
  SetRoleColor(m_content, false, color);
  for (QPushButton* key : m_fkey) SetRoleColor(key, false, color);
}

uint32_t CQFrame_FKey::key_id(QPushButton* button) { return WidgetId(button); }

void CQFrame_FKey::write_image_map(QTextStream& stream) {
  if (!isVisible()) return;
  for (int i = 0; i < key_count(); ++i) {
    const QRect r = m_fkey[i]->geometry();
    // Corners are relative to this frame. Left plus width is used because QRect::right() lies one
    // pixel further in: a key 100 wide at 0 gives 0 to 100.
    stream << QString("<area shape=\"rect\" coords=\"%1,%2,%3,%4\"\r\n")
                  .arg(r.left())
                  .arg(r.top())
                  .arg(r.left() + r.width())
                  .arg(r.top() + r.height());
    stream << QString("href=control_%1.cgi alt=Button title=Control_%2>\r\n")
                  .arg(key_id(m_fkey[i]))
                  .arg(QString("FKey_%1").arg(i + 1));
  }
}

void CQFrame_FKey::web_click(uint32_t id) {
  for (int i = 0; i < key_count(); ++i) {
    if (key_id(m_fkey[i]) == id) {
      slot_button_clicked(i);
      return;
    }
  }
}
