/*
 * Shows the pages as a scrollable grid of tiles and switches the main window to the one tapped.
 * exec_centred shows the dialog; the menu's show event then builds the tiles once, chooses which
 * of them to show and starts a timer that scrolls to the current page. The menu handles the mouse
 * for the whole grid and tells a drag from a tap by the distance between press and release. A tap
 * travels as signal_selected to the dialog, which ends itself before it calls SetPage.
 */
#include "dlg_navi.h"

#include <QGridLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "main_window.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "visu/qframe_eib_control_container.h"
#include "shell/base/main_services.h"

// Q_INIT_RESOURCE may not be used inside a namespace, so this function stands outside the unnamed
// one below.
static void InitNaviResources() { Q_INIT_RESOURCE(dlg_navi); }

namespace {

const char* const MONITOR_ICON = ":/images/images_intern/icon_monitor_128x128.png";
constexpr int PREVIEW_WIDTH = 95;
constexpr int PREVIEW_HEIGHT = 72;
constexpr int PREVIEW_LEFT = 24;
constexpr int PREVIEW_TOP = 49;
constexpr int SCROLL_DELAY_MS = 500;

}  // namespace

// --- tile -------------------------------------------------------------------

CDlg_Navi_Menue_Item::CDlg_Navi_Menue_Item(QWidget* parent, int index, bool small)
    : QFrame(parent) {
  set_index(index, small);
}

void CDlg_Navi_Menue_Item::set_index(int index, bool small) {
  m_index = index;
  m_small = small;
  if (small) {
    setFixedSize(SMALL_WIDTH, SMALL_HEIGHT);
  } else {
    setFixedSize(NORMAL_WIDTH, NORMAL_HEIGHT);
  }
  // One flag for all tiles: the resources are registered once, before the first icon is loaded
  // from them.
  static bool resources = false;
  if (!resources) {
    resources = true;
    InitNaviResources();
  }
  m_icon = QPixmap(QString::fromLatin1(MONITOR_ICON));
}

void CDlg_Navi_Menue_Item::load_preview(CDlg_Quarzel_Main* main) {
  // The system and logger tiles (250 and 251) lie beyond USER_TILES and end here. When there is no
  // page, the tile keeps the caption and preview it had.
  if (m_small || m_index < 0 || m_index >= CDlg_Navi_Menue::USER_TILES || !main) return;
  CQFrame_Eib_Control_Container* page = main->page(m_index);
  if (!page) return;
  m_caption = page->m_caption;
  const QPixmap preview = page->preview();
  m_preview = preview.isNull() ? QPixmap()
                               : preview.scaled(PREVIEW_WIDTH, PREVIEW_HEIGHT,
                                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Both show() and hide() come through here. m_shown keeps what was asked of the tile itself,
// whereas isVisible() is also false while a parent is hidden.
void CDlg_Navi_Menue_Item::setVisible(bool visible) {
  m_shown = visible;
  QFrame::setVisible(visible);
}

QString CDlg_Navi_Menue_Item::tile_text() const {
  if (m_index == PAGE_SYSTEM) return QStringLiteral("System");
  if (m_index == PAGE_LOGGER) return QStringLiteral("Logger");
  QString text = m_caption;
  // The caption marks a line break with the two characters backslash and n. The replacement works
  // on a copy, so m_caption keeps them.
  return text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

void CDlg_Navi_Menue_Item::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int w = width();
  const int h = height();
  QLinearGradient gradient(0, 0, 0, h);
  if (m_small) {
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(0.3, Qt::blue);
    gradient.setColorAt(0.7, Qt::blue);
    gradient.setColorAt(1, Qt::blue);
  } else {
    gradient.setColorAt(0, Qt::blue);
    gradient.setColorAt(0.7, Qt::blue);
    gradient.setColorAt(0.8, Qt::blue);
    gradient.setColorAt(1, Qt::white);
  }
  painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(gradient);
  // Inset by one pixel, so the outline, two pixels wide, is not cut off at the tile's edge.
  painter.drawRoundedRect(1, 1, w - 2, h - 2, 4, 4);
  if (!m_small) {
    // The order matters: the preview is painted after the monitor picture and so lies on top of
    // it.
    painter.drawPixmap(w / 2 - m_icon.width() / 2, h - m_icon.height() + 4, m_icon);
    if (!m_preview.isNull()) painter.drawPixmap(PREVIEW_LEFT, PREVIEW_TOP, m_preview);
  }
  painter.setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
  painter.setPen(QPen(Qt::white, 1));
  const QString text = tile_text();
  if (m_small) {
    painter.drawText(QRect(QPoint(2, 2), QPoint(w - 3, h - 3)), Qt::AlignCenter, text);
  } else if (text.contains(QLatin1Char('\n'))) {
    painter.drawText(QRect(QPoint(0, 4), QPoint(w - 1, h - 5)), Qt::AlignHCenter | Qt::AlignTop,
                     text);
  } else {
    painter.drawText(QRect(QPoint(0, 10), QPoint(w - 1, h + 1)), Qt::AlignHCenter | Qt::AlignTop,
                     text);
  }
}

// --- grid -------------------------------------------------------------------

CDlg_Navi_Menue::CDlg_Navi_Menue(QWidget* parent, CDlg_Quarzel_Main* main)
    : QFrame(parent), m_parent(parent), m_main(main) {}

// To be run once only, as it creates the layout and all tiles anew; showEvent guards it with
// m_built.
void CDlg_Navi_Menue::build() {
  m_current = 0;
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  m_view = new QScrollArea(this);
  m_view->setFrameShape(QFrame::NoFrame);
  grid->addWidget(m_view, 0, 0);
  setStyleSheet(
      QStringLiteral("QFrame, QLabel{ border: 1px; border-radius: 3px; text-align: center;}; "));
  m_content = new QFrame;
  auto* tiles = new QGridLayout(m_content);
  tiles->setContentsMargins(2, 2, 2, 2);
  for (int n = 0; n < USER_TILES; ++n) {
    m_tile[n] = new CDlg_Navi_Menue_Item(m_content, n, false);
    // Four tiles to a row: tile 5 lands in row 1, column 1. The 32 user tiles fill rows 0 to 7,
    // which leaves row 8 for the system and logger tiles.
    tiles->addWidget(m_tile[n], n / 4, n % 4);
  }
  m_tile_system = new CDlg_Navi_Menue_Item(m_content, PAGE_SYSTEM, false);
  m_tile_logger = new CDlg_Navi_Menue_Item(m_content, PAGE_LOGGER, false);
  tiles->addWidget(m_tile_system, USER_TILES / 4, 0);
  tiles->addWidget(m_tile_logger, USER_TILES / 4, 1);
  // The scroll area takes ownership of the content here. Qt wants the content's layout to be in
  // place before this call.
  m_view->setWidget(m_content);
  // Gives 616 x 480 (4 * 140 + 56 and 3 * 160), the size from which exec_centred derives the
  // dialog's size and position.
  setMinimumWidth(4 * CDlg_Navi_Menue_Item::NORMAL_WIDTH + 56);
  setMinimumHeight(3 * CDlg_Navi_Menue_Item::NORMAL_HEIGHT);
  m_built = true;
}

void CDlg_Navi_Menue::show_tile(int n) {
  m_tile[n]->show();
  m_tile[n]->load_preview(m_main);
}

// Chooses the tiles afresh at each show, so pages that gained or lost controls since the last one
// are taken into account. In edit mode all user tiles appear, including those of empty pages.
void CDlg_Navi_Menue::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  if (!m_built) build();
  const bool edit = g_config.EditMode != 0;
  int highest = 0;
  for (int n = 0; n < USER_TILES; ++n) {
    CQFrame_Eib_Control_Container* page = m_main ? m_main->page(n) : nullptr;
    if (page && page->isVisible()) m_current = n;
    if ((page && !page->m_controls.empty()) || edit) {
      show_tile(n);
      highest = n;
    } else {
      m_tile[n]->hide();
    }
  }
  // Closes the gaps below the highest used page: if only pages 0 and 3 have controls, tiles 1 and
  // 2 are shown as well.
  for (int n = 0; n < highest; ++n) {
    if (!m_tile[n]->m_shown) show_tile(n);
  }
  m_tile_system->show();
  m_tile_logger->show();
  // The scroll needs the tiles' final positions, so it waits until the layout has placed them.
  // With this as its context, the timer does nothing once the menu is destroyed.
  QTimer::singleShot(SCROLL_DELAY_MS, this, &CDlg_Navi_Menue::slot_timeout);
}

void CDlg_Navi_Menue::slot_timeout() {
  if (!m_built || m_current < 0 || m_current >= USER_TILES) return;
  const QPoint centre = m_tile[m_current]->geometry().center();
  // Puts the tile's centre in the middle of the viewport: a centre at y 900 in a viewport 480 high
  // asks for 660. The scroll bars limit values outside their range, so tiles near an edge simply
  // end up off centre.
  m_view->horizontalScrollBar()->setValue(centre.x() - m_view->viewport()->width() / 2);
  m_view->verticalScrollBar()->setValue(centre.y() - m_view->viewport()->height() / 2);
}

void CDlg_Navi_Menue::slot_dlg_selected(int page) { emit signal_selected(page); }

// The tiles do not handle the mouse, so Qt passes a press on one of them up to the menu, with the
// position converted to the menu's coordinates.
void CDlg_Navi_Menue::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_press = event->pos();
  m_last = event->pos();
}

void CDlg_Navi_Menue::mouseMoveEvent(QMouseEvent* event) {
  if (m_last.isNull() || !m_view) return;
  // Previous minus current position, so the content follows the pointer: moving up by 10 raises
  // the scroll value by 10.
  const QPoint delta = m_last - event->pos();
  m_view->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->value() + delta.x());
  m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value() + delta.y());
  m_last = event->pos();
}

void CDlg_Navi_Menue::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint release = event->pos();
  const QPoint press = m_press;
  m_press = QPoint();
  m_last = QPoint();
  // 10 across and 4 down make 14, still a tap; 10 and 5 make 15, a drag that selects nothing.
  if (!m_built || (release - press).manhattanLength() >= TAP_LIMIT) return;
  // Tile geometry is measured in the scrolled content, so the scroll offsets are added: a release
  // at y 100 with the bar at 340 is looked up at y 440.
  const QPoint at = release + QPoint(m_view->horizontalScrollBar()->value(),
                                     m_view->verticalScrollBar()->value());
  for (int n = 0; n < USER_TILES; ++n) {
    // A hidden tile still has a geometry, so m_shown must be checked as well.
    if (m_tile[n]->m_shown && m_tile[n]->geometry().contains(at)) {
      emit signal_selected(n);
      return;
    }
  }
  if (m_tile_system->geometry().contains(at)) {
    emit signal_selected(PAGE_SYSTEM);
  } else if (m_tile_logger->geometry().contains(at)) {
    emit signal_selected(PAGE_LOGGER);
  }
}

// --- dialog -----------------------------------------------------------------

CDlg_Navi::CDlg_Navi(CDlg_Quarzel_Main* main) : QDialog(main, Qt::Tool), m_main(main) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  // The dialog takes the size exec_centred gives it, even below what the
  // menu and button would ask for.
  grid->setSizeConstraint(QLayout::SetNoConstraint);
  m_menu = new CDlg_Navi_Menue(this, main);
  m_button_close = new QPushButton(tr("Beenden"), this);
  grid->addWidget(m_menu, 0, 0, 7, 4);
  grid->addWidget(m_button_close, 7, 0, 1, 4);
  connect(m_menu, &CDlg_Navi_Menue::signal_selected, this, &CDlg_Navi::slot_dlg_selected);
  connect(m_button_close, &QPushButton::clicked, this, &QDialog::close);
}

int CDlg_Navi::exec_centred() {
  // Modal before the first show, so the run below finds it modal already.
  setWindowModality(Qt::ApplicationModal);
  // Has to precede the size query: the first show builds the menu, and only then is its minimum
  // size set. The dialog becomes 626 x 500.
  show();
  const QSize menu = m_menu->minimumSize();
  resize(menu.width() + 10, menu.height() + 20);
  if (m_main) {
    const QRect main = m_main->geometry();
    move(main.left() + main.width() / 2 - menu.width() / 2,
         main.top() + main.height() / 2 - menu.height() / 2);
  }
  return Prompt()->run(PromptKind::Dialog, this, QStringLiteral("Navigation"));
}

void CDlg_Navi::slot_dlg_selected(int page) {
  hide();
  // The result is 0 for a chosen page too; the choice goes out through SetPage, called once the
  // dialog has ended.
  done(0);
  if (m_main) m_main->SetPage(page);
}
