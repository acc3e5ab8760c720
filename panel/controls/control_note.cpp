/*
 * Lets the user draw and type a note and keep it as a PNG. Strokes go into the canvas's pixmap at
 * once, while typed text stays a separate string that paintEvent and save_picture draw on top, so
 * a saved picture has both merged. Widgets are built late: build_look and set_eib_control may come
 * in either order, and configure_look takes effect once both have happened. The button slots work
 * on the canvas and keep its m_unsaved flag, which holds_unsaved_input reports. Opening and
 * deleting share choose_note, which offers the names found in the configuration folder.
 */
#include "control_note.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>

#include "control_common.h"
#include "control_menu_dialog.h"
#include "shell/base/keyboard.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "visu/control_info.h"
#include "visu/control_style.h"

namespace {

constexpr int BUTTON_HEIGHT = 25;
constexpr int CAPTION_HEIGHT = 35;
constexpr int TEXT_MARGIN = 5;
// Passed to every info box of this control, error messages included.
constexpr int NO_NOTES_SECONDS = 60;

// File names are appended to this directly, so PathConfig has to end in a slash.
QString ConfigDir() { return QFile::decodeName(g_config.PathConfig); }

}  // namespace

// --- drawing surface ------------------------------------------------------------

CQFrame_Eib_Control_NOTE_Canvas::CQFrame_Eib_Control_NOTE_Canvas(QWidget* parent)
    : QWidget(parent),
      m_buffer(size()),
      m_pen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin) {
  setAttribute(Qt::WA_StaticContents);
  setBackgroundRole(QPalette::Base);
  setCursor(Qt::CrossCursor);
}

// Leaves m_text alone, and the repaint draws it again; a caller that wants an empty note clears
// the text first.
void CQFrame_Eib_Control_NOTE_Canvas::clear_drawing() {
  m_unsaved = false;
  m_buffer.fill(m_bg_color);
  repaint();
}

void CQFrame_Eib_Control_NOTE_Canvas::draw_text(QPainter& painter) {
  if (m_text.isEmpty()) return;
  painter.setFont(font());
  painter.setPen(m_pen);
  // The corners are inclusive: at a width of 200 the area runs from x = 5 to 194, which leaves 5
  // pixels free on both sides.
  const QRect area(QPoint(TEXT_MARGIN, TEXT_MARGIN),
                   QPoint(width() - 1 - TEXT_MARGIN, height() - 1 - TEXT_MARGIN));
  painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_text);
}

bool CQFrame_Eib_Control_NOTE_Canvas::save_picture(const QString& file_name, const char* format) {
  // Text is drawn on a copy. In m_buffer it would become part of the strokes and could no longer
  // be cleared or extended separately.
  QPixmap copy = m_buffer;
  {
    // The inner block ends the painter before the pixmap is saved.
    QPainter painter(&copy);
    draw_text(painter);
  }
  return copy.save(file_name, QByteArray(format).toUpper().constData());
}

void CQFrame_Eib_Control_NOTE_Canvas::mousePressEvent(QMouseEvent* event) {
  m_mouse_pressed = true;
  // All three points start at the press, so the first segment begins here and not at the end of
  // the previous stroke. A press without a move draws nothing and leaves m_unsaved as it was.
  for (QPoint& point : m_polyline) point = event->pos();
  update();
}

void CQFrame_Eib_Control_NOTE_Canvas::mouseMoveEvent(QMouseEvent* event) {
  if (!m_mouse_pressed) return;
  // The points shift from newest to oldest, so the order of these lines matters. Each move draws
  // the last two segments as one polyline, which gives the corner between them a proper join.
  m_polyline[2] = m_polyline[1];
  m_polyline[1] = m_polyline[0];
  m_polyline[0] = event->pos();
  m_unsaved = true;
  {
    QPainter painter(&m_buffer);
    painter.setPen(m_pen);
    painter.drawPolyline(m_polyline, 3);
  }
  const int pen = m_pen.width();
  // normalized() is needed because a stroke going up or left gives a rectangle of negative size.
  // The margin of one pen width covers the thickness of the line.
  QRect dirty = QRect(m_polyline[0], m_polyline[1]).normalized() |
                QRect(m_polyline[1], m_polyline[2]).normalized();
  dirty = dirty.adjusted(-pen, -pen, pen, pen);
  repaint(dirty);
  update();
}

void CQFrame_Eib_Control_NOTE_Canvas::mouseReleaseEvent(QMouseEvent*) {
  m_mouse_pressed = false;
  update();
}

// The buffer grows but never shrinks here, so strokes survive a smaller widget. A 300 x 200 buffer
// in a 250 x 260 widget becomes 300 x 260, with the old picture at the top left.
void CQFrame_Eib_Control_NOTE_Canvas::resizeEvent(QResizeEvent* event) {
  const int w = std::max(width(), m_buffer.width());
  const int h = std::max(height(), m_buffer.height());
  if (w > m_buffer.width() || h > m_buffer.height()) {
    QPixmap grown(w, h);
    grown.fill(m_bg_color);
    QPainter painter(&grown);
    painter.drawPixmap(0, 0, m_buffer);
    // The painter has to let go of the pixmap before it is assigned to m_buffer.
    painter.end();
    m_buffer = grown;
  }
  QWidget::resizeEvent(event);
}

void CQFrame_Eib_Control_NOTE_Canvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // Outside a smaller opened picture the surface shows the empty colour.
  painter.fillRect(event->rect(), m_bg_color);
  for (const QRect& rect : event->region()) painter.drawPixmap(rect, m_buffer, rect);
  draw_text(painter);
}

// --- control ----------------------------------------------------------------------

CQFrame_Eib_Control_NOTE::CQFrame_Eib_Control_NOTE(QWidget* parent) : CQFrame_Eib_Control(parent) {}

// Runs its body once; later calls return at the look_built() test. The buttons fill the bottom row
// of a 20-column grid, four times five columns, below a canvas of 18 rows.
void CQFrame_Eib_Control_NOTE::build_look() {
  if (look_built()) return;
  m_frame_top = new QFrame(this);
  m_label_caption = new QLabel(m_frame_top);
  m_button_keybd = new QPushButton(tr("Text Eingeben"), m_frame_top);
  m_canvas = new CQFrame_Eib_Control_NOTE_Canvas(this);
  m_button_open = new QPushButton(tr("Öffnen"), this);
  m_button_save = new QPushButton(tr("Speichern"), this);
  m_button_delete = new QPushButton(tr("Löschen"), this);
  m_button_clr = new QPushButton(tr("Neu"), this);
  m_frame_top->setFrameShape(QFrame::NoFrame);
  auto* top = new QGridLayout(m_frame_top);
  top->setContentsMargins(2, 2, 2, 2);
  m_label_caption->setFrameStyle(QFrame::Box | QFrame::Raised);
  m_label_caption->setMaximumHeight(CAPTION_HEIGHT);
  top->addWidget(m_label_caption, 0, 0, 1, 17);
  top->addWidget(m_button_keybd, 0, 17, 1, 2);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->addWidget(m_frame_top, 0, 0, 1, 20);
  grid->addWidget(m_canvas, 1, 0, 18, 20);
  int column = 0;
  for (QPushButton* button : {m_button_open, m_button_save, m_button_delete, m_button_clr}) {
    grid->addWidget(button, 19, column, 1, 5);
    column += 5;
  }
  for (QPushButton* button :
       {m_button_keybd, m_button_open, m_button_save, m_button_delete, m_button_clr}) {
    button->setMaximumHeight(BUTTON_HEIGHT);
    // Inside a dialog, Enter would otherwise press one of these buttons.
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  connect(m_button_keybd, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_NOTE::slot_button_keybd_clicked);
  connect(m_button_open, &QPushButton::clicked, this, &CQFrame_Eib_Control_NOTE::slot_button_open);
  connect(m_button_save, &QPushButton::clicked, this, &CQFrame_Eib_Control_NOTE::slot_button_save);
  connect(m_button_delete, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_NOTE::slot_button_delete);
  connect(m_button_clr, &QPushButton::clicked, this,
          &CQFrame_Eib_Control_NOTE::slot_button_clr_clicked);

  // What the record gave while the widgets were not built.
  update_caption();
  // A record that arrived before the widgets is applied now; without one, set_eib_control does it
  // later.
  if (m_configured) configure_look();
  // Built into a control already shown, a widget shows by itself only when
  // told.
  ShowBuiltChildren(this);
}

void CQFrame_Eib_Control_NOTE::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  // Remembered for build_look, because configure_look returns without effect while there are no
  // widgets.
  m_configured = true;
  configure_look();
}

void CQFrame_Eib_Control_NOTE::configure_look() {
  if (!look_built()) return;
  if (g_config.m_system_config.UseKeyboard == 0) {
    for (QPushButton* button :
         {m_button_keybd, m_button_open, m_button_save, m_button_delete, m_button_clr}) {
      button->setFocusPolicy(Qt::NoFocus);
    }
  }
  const _eib_control& c = m_eib_control;
  // The colour has to be set before clear_drawing, which fills the buffer with it. Applying a
  // record therefore discards the strokes drawn so far.
  m_canvas->m_bg_color = RecordColor(c.Bg_Color_Off);
  m_canvas->clear_drawing();
  m_canvas->m_pen.setColor(RecordColor(c.Font_Color_Off));
  // Size and weight are brought into the range used for QFont: a stored size of 0 becomes 1, a
  // weight of 400 becomes 99.
  QFont font(Latin1Field(c.Font_Name, sizeof(c.Font_Name)),
             std::max(1, static_cast<int>(c.Font_Size)),
             std::clamp(static_cast<int>(c.Font_Weight), 0, 99), false);
  m_label_caption->setFont(font);
}

void CQFrame_Eib_Control_NOTE::set_state(bool) {}

void CQFrame_Eib_Control_NOTE::update_caption() {
  CQFrame_Eib_Control::update_caption();
  // The label is missing until build_look has run, which calls this method again at its end.
  if (m_label_caption)
    m_label_caption->setText(Latin1Field(m_eib_control.Caption, sizeof(m_eib_control.Caption)));
}

void CQFrame_Eib_Control_NOTE::update_style_sheet() {
  // Has to come first, as the canvas is used below without a test.
  build_look();
  CQFrame_Eib_Control::update_style_sheet();
  setStyleSheet(m_style_sheet_off);
  // Strokes already in the buffer keep their old colour; typed text and new strokes take the new
  // one.
  m_canvas->m_pen.setColor(RecordColor(m_eib_control.Font_Color_Off));
  m_canvas->m_bg_color = RecordColor(m_eib_control.Bg_Color_Off);
}

int CQFrame_Eib_Control_NOTE::on_eib_telegram(_eib_telegram telegram) {
  return CQFrame_Eib_Control::on_eib_telegram(telegram) ? 1 : 0;
}

// The grid layout places the children, so nothing is done here and the base's handler is not
// called.
void CQFrame_Eib_Control_NOTE::resizeEvent(QResizeEvent*) {}

QString CQFrame_Eib_Control_NOTE::note_file(const QString& name) {
  // With separators refused, even ".." stays a plain file name, "note_...png".
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
    return QString();
  return ConfigDir() + QStringLiteral("note_") + name + QStringLiteral(".png");
}

QStringList CQFrame_Eib_Control_NOTE::note_names() {
  const QStringList entries =
      QDir(ConfigDir())
          .entryList({QStringLiteral("*.png")}, QDir::AllEntries | QDir::NoDotAndDotDot,
                     QDir::Name | QDir::IgnoreCase);
  QStringList names;
  for (const QString& entry : entries) {
    qWarning("%s", qPrintable(entry));
    // The comparison ignores case, so "Note_A.PNG" is listed too, but the name is kept as spelled
    // because the path is built from it.
    const QString lower = entry.toLower();
    if (lower.startsWith(QStringLiteral("note_")) && lower.contains(QStringLiteral(".png")))
      names.append(entry);
  }
  return names;
}

bool CQFrame_Eib_Control_NOTE::choose_note(QString& path) {
  const QStringList names = note_names();
  if (names.isEmpty()) {
    ShowInfoBox(tr("Keine gespeicherten Nachrichten"), NO_NOTES_SECONDS);
    return false;
  }
  CControl_Menu_Dialog menu(this, QCursor::pos());
  // The item number is the index into names, which is how the chosen entry is found again below.
  for (int i = 0; i < names.size(); ++i) CControl_Menu_Dialog::add_item(menu.menu(), names[i], i);
  int chosen = -1;
  // A cancelled menu leaves path untouched.
  if (!menu.run(chosen) || chosen < 0 || chosen >= names.size()) return false;
  path = ConfigDir() + names[chosen];
  return true;
}

void CQFrame_Eib_Control_NOTE::slot_button_keybd_clicked() {
  CDlg_Keyboard keyboard(this, true, QString());
  if (keyboard.exec() != 1) return;
  // Each entry goes on a new line below the earlier ones: "A" and then "B" give "\nA\nB".
  m_canvas->m_text += QLatin1Char('\n') + keyboard.m_text;
  m_canvas->m_unsaved = true;
  m_canvas->repaint();
}

void CQFrame_Eib_Control_NOTE::slot_button_open() {
  QString path;
  if (!choose_note(path)) return;
  // The opened note is shown as it was saved: text typed before would be
  // drawn over it, and saved with it.
  m_canvas->m_text.clear();
  // The surface is emptied before loading, so a picture that cannot be read leaves it blank and
  // not showing the previous note.
  m_canvas->clear_drawing();
  m_canvas->m_unsaved = false;
  QPixmap picture;
  if (picture.load(path)) m_canvas->m_buffer = picture;
  m_canvas->update();
}

void CQFrame_Eib_Control_NOTE::slot_button_save() {
  // The keyboard asks for the note's name here, not for text to put on it.
  CDlg_Keyboard keyboard(this, true, QString());
  if (keyboard.exec() != 1) return;
  if (keyboard.m_text.isEmpty()) return;
  // A name that would leave the folder, and a note the disk does not take,
  // are said: the user would otherwise count on a note that is not there.
  const QString file = note_file(keyboard.m_text);
  if (file.isEmpty()) {
    ShowInfoBox(tr("Ungültiger Name: %1").arg(keyboard.m_text), NO_NOTES_SECONDS);
    return;
  }
  // Another note of that name is replaced only when the user says so.
  if (QFile::exists(file) &&
      AskYesNo(tr("Die Notiz %1 gibt es schon. Ersetzen?").arg(keyboard.m_text), QMessageBox::No,
               QMessageBox::Yes) != QMessageBox::Yes)
    return;
  if (!m_canvas->save_picture(file, "PNG")) {
    ShowInfoBox(tr("Fehler beim Speichern der Datei:\n%1").arg(file), NO_NOTES_SECONDS);
    return;
  }
  // Reached only after a successful write; after a failure or a refusal the note still counts as
  // unsaved.
  m_canvas->m_unsaved = false;
}

bool CQFrame_Eib_Control_NOTE::holds_unsaved_input() const {
  // Before build_look there is no canvas and so nothing to lose.
  return m_canvas && (m_canvas->m_mouse_pressed || m_canvas->m_unsaved);
}

void CQFrame_Eib_Control_NOTE::slot_button_delete() {
  QString path;
  // Both a cancelled choice and a successful removal end here; only a failed removal goes on to
  // the message. The canvas keeps what it shows.
  if (!choose_note(path) || QFile::remove(path)) return;
  ShowInfoBox(tr("Fehler beim Löschen der Datei") + QStringLiteral(":\n") + path, NO_NOTES_SECONDS);
}

void CQFrame_Eib_Control_NOTE::slot_button_clr_clicked() {
  // The text goes first because clear_drawing repaints at once and would still show it.
  m_canvas->m_text.clear();
  m_canvas->clear_drawing();
}
