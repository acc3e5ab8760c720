/*
 * Draws a navigator of tiles, one per user page plus system, logger, clock and scenes, and
 * switches the page when a tile is tapped. update_style_sheet builds the tiles; create_items then
 * decides from the record which ones show and what they carry, and set_control_geometry places
 * those whose m_shown is set, so the layout has to follow create_items. Mouse events on the
 * control end either in a scrolled strip or in select_at, which turns a position into a page.
 * Until the tiles exist, create_items, the tile layout and select_at do nothing.
 */
#include "control_menu.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <cmath>

#include "control_common.h"
#include "shell/base/main_services.h"
#include "visu/control_info.h"
#include "visu/control_style.h"
#include "visu/dlg_control_options.h"
#include "visu/qframe_eib_control_container.h"
#include "visu/visu_services.h"

namespace {

const char kMonitor[] = ":/images/images_intern/icon_monitor_128x128.png";
// The navigator and its tiles draw their own background; their tooltips
// keep theirs.
QString TransparentSheet() {
  return QStringLiteral("* { border: 0px; background: transparent; } ") + ReadableToolTipRule();
}

// Inside the 128 x 128 monitor picture: the screen.
const QRect kScreen(18, 13, 95, 72);
constexpr int MONITOR_SIZE = 128;
constexpr int ARROW_ICON = 25;

// Record values are doubles; the clamp to a million either way keeps sums such as first + count
// far from an int overflow.
int Whole(double value) { return TruncToInt(value, -1000000, 1000000); }

void SwitchTo(int page) {
  if (CMainWindow_Services* main = MainServices()) main->set_page(page);
}

}  // namespace

// --- tile -------------------------------------------------------------------------------

CQFrame_Eib_Control_Menu_Item::CQFrame_Eib_Control_Menu_Item(QWidget* parent) : QFrame(parent) {
  setCursor(Qt::PointingHandCursor);
}

// Has to come before set_content, which scales the pictures according to m_mode.
void CQFrame_Eib_Control_Menu_Item::set_style(int mode, const QColor& bg, const QColor& text) {
  m_mode = mode;
  m_color_bg = bg;
  m_color_text = text;
  update();
  setGeometry(geometry());
  setCursor(Qt::PointingHandCursor);
}

void CQFrame_Eib_Control_Menu_Item::set_content(const QString& text, const QPixmap& icon,
                                                const QPixmap& preview) {
  m_text = text;
  // A caption carries a line break as the two characters backslash and n; here they become a real
  // one, at which shown_text splits.
  m_text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  m_icon = icon;
  m_preview = preview;
  if (m_mode == MODE_PREVIEW && !m_preview.isNull()) {
    // Scaled once here rather than at each paint. The preview fills the 95 x 72 screen, whatever
    // its own proportions.
    m_preview = m_preview.scaled(kScreen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  if ((m_mode == MODE_ARROW_FIRST || m_mode == MODE_ARROW_LAST) && !m_icon.isNull()) {
    m_icon = m_icon.scaled(ARROW_ICON, ARROW_ICON, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  update();
}

// Keeps the tile's own wish in m_shown. isVisible would be false while the page is not shown, and
// the layout has to work then too. show() and hide() pass through here as well, since Qt routes
// them to setVisible.
void CQFrame_Eib_Control_Menu_Item::setVisible(bool visible) {
  m_shown = visible;
  QFrame::setVisible(visible);
}

void CQFrame_Eib_Control_Menu_Item::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int w = width();
  const int h = height();
  const QColor light = m_color_bg.lighter(180);
  QLinearGradient gradient(0, 0, 0, h);
  gradient.setColorAt(0, light);
  gradient.setColorAt(0.2, m_color_bg);
  gradient.setColorAt(0.8, m_color_bg);
  // A preview tile has its caption box at the bottom and keeps the plain colour there; the other
  // tiles end in a light band as at the top.
  gradient.setColorAt(1.0, m_mode == MODE_PREVIEW ? m_color_bg : light);
  painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(gradient);
  painter.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 4, 4);

  if (m_mode == MODE_ARROW_FIRST || m_mode == MODE_ARROW_LAST) {
    if (!m_icon.isNull()) {
      painter.drawPixmap(w / 2 - m_icon.width() / 2, h / 2 - m_icon.height() / 2, m_icon);
    }
    return;
  }
  const QFont font = text_font();
  painter.setFont(font);
  const int fh = QFontMetrics(font).height();
  const QString text = shown_text();
  // What fits depends on the width at hand, so the tooltip is settled while painting: the full
  // caption when a line was shortened, else none.
  setToolTip(text == m_text ? QString() : m_text);
  const QPen text_pen(m_color_text, 1);
  painter.setPen(text_pen);
  if (m_mode == MODE_PREVIEW) {
    // The picture is put together at its full 128 x 128, so that kScreen fits, and then scaled to
    // the tile as one. The inner painter ends with its block, before the finished pixmap is drawn.
    QPixmap monitor(MONITOR_SIZE, MONITOR_SIZE);
    monitor.fill(Qt::transparent);
    {
      QPainter inner(&monitor);
      if (!m_icon.isNull()) inner.drawPixmap(0, 0, m_icon);
      if (!m_preview.isNull()) inner.drawPixmap(kScreen, m_preview);
    }
    painter.drawPixmap(QRect(2, 2, w - 4, h - fh), monitor);
    // The caption box has room for two lines and covers the lower part of the picture. With h =
    // 100 and fh = 15 the picture runs from 2 to 87 and the box from 66 to 100.
    painter.setBrush(m_color_bg);
    painter.drawRoundedRect(QRectF(2, h - 4 - 2 * fh, w - 4, 2 * fh + 4), 4, 4);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(m_color_bg);
    painter.drawText(QRect(2, h - 2 - 2 * fh, w - 2, 2 * fh), Qt::AlignCenter, text);
    return;
  }
  painter.drawText(QRect(2, 2, w - 4, h - 4), Qt::AlignCenter, text);
}

// The font is read from the navigator's record at each call, so paintEvent draws with the same
// font shown_text measures with. A tile without m_menu takes the default font.
QFont CQFrame_Eib_Control_Menu_Item::text_font() const {
  if (!m_menu) return QFont();
  const _eib_control& c = m_menu->m_eib_control;
  return QFont(Latin1Field(c.Font_Name, sizeof(c.Font_Name)), c.Font_Size, c.Font_Weight, false);
}

QString CQFrame_Eib_Control_Menu_Item::shown_text() const {
  // The caption's room: the tile less its rounded border.
  const int room = width() - (m_mode == MODE_PREVIEW ? 6 : 8);
  const QFontMetrics metrics(text_font());
  QStringList lines = m_text.split(QLatin1Char('\n'));
  // Each line is shortened by itself, so a long first line does not cost the second one. A text
  // tile 100 wide leaves 92 pixels a line, a preview tile 94.
  for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, room);
  return lines.join(QLatin1Char('\n'));
}

// --- navigator ---------------------------------------------------------------------------

CQFrame_Eib_Control_Menu::CQFrame_Eib_Control_Menu(QWidget* parent) : CQFrame_Eib_Control(parent) {
  InitControlResources();
  // The page count is taken once, here; build_tiles makes that many tiles even if it runs much
  // later.
  m_page_tiles = VisuUserPageCount();
}

void CQFrame_Eib_Control_Menu::build_tiles() {
  if (tiles_built()) return;
  m_scroll_area = new QScrollArea(this);
  // Made without a parent, because setWidget below hands it to the scroll area, which then owns
  // it.
  m_content = new QFrame;
  m_scroll_area->verticalScrollBar()->setMaximumWidth(4);
  m_scroll_area->horizontalScrollBar()->setMaximumHeight(4);
  scroll_policies_off();
  connect(m_scroll_area->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &CQFrame_Eib_Control_Menu::slot_scrollv_valueChanged);
  connect(m_scroll_area->horizontalScrollBar(), &QScrollBar::valueChanged, this,
          &CQFrame_Eib_Control_Menu::slot_scrollv_valueChanged);
  m_scroll_area->setWidget(m_content);
  // A tile's index in m_items is its page number. create_items, remote_click and select_at rely on
  // that, so no page may be left out or moved.
  for (int n = 0; n < m_page_tiles; ++n) {
    auto* item = new CQFrame_Eib_Control_Menu_Item(m_content);
    item->m_menu = this;
    item->set_style(CQFrame_Eib_Control_Menu_Item::MODE_TEXT, Qt::blue, Qt::white);
    m_items.push_back(item);
  }
  m_item_system = new CQFrame_Eib_Control_Menu_Item(m_content);
  m_item_logger = new CQFrame_Eib_Control_Menu_Item(m_content);
  m_item_clock = new CQFrame_Eib_Control_Menu_Item(m_content);
  m_item_scenes = new CQFrame_Eib_Control_Menu_Item(m_content);
  // The arrows are children of the control, not of m_content, and so stay in place while the strip
  // scrolls.
  m_arrow_first = new CQFrame_Eib_Control_Menu_Item(this);
  m_arrow_last = new CQFrame_Eib_Control_Menu_Item(this);
  for (CQFrame_Eib_Control_Menu_Item* item :
       {m_item_system, m_item_logger, m_item_clock, m_item_scenes, m_arrow_first, m_arrow_last}) {
    item->m_menu = this;
    item->setVisible(false);
  }
  for (CQFrame_Eib_Control_Menu_Item* item : m_items) item->setVisible(false);
  // Built into a control already shown, the scroll area shows by itself
  // only when told.
  ShowBuiltChildren(this);
}

CQFrame_Eib_Control_Menu::~CQFrame_Eib_Control_Menu() {
  // A deleted child leaves its parent's list, so these tiles are not deleted a second time when
  // m_content goes. The other tiles are left to their Qt parents.
  for (CQFrame_Eib_Control_Menu_Item* item : m_items) delete item;
}

void CQFrame_Eib_Control_Menu::set_eib_control(const _eib_control& control) {
  CQFrame_Eib_Control::set_eib_control(control);
  // Without effect before the tiles are built; update_style_sheet calls it again once they are.
  create_items();
  setAutoFillBackground(false);
}

void CQFrame_Eib_Control_Menu::set_state(bool) {}

void CQFrame_Eib_Control_Menu::update_tooltip() {}

// The order matters: first the tiles, then which of them show, then their places, which depend on
// how many show. A geometry set before the tiles existed reached only the control itself, so the
// layout is caught up here.
void CQFrame_Eib_Control_Menu::update_style_sheet() {
  build_tiles();
  setStyleSheet(TransparentSheet());
  m_scroll_area->setStyleSheet(TransparentSheet());
  create_items();
  set_control_geometry(x(), y(), width(), height());
}

void CQFrame_Eib_Control_Menu::set_control_enabled(bool enabled) {
  // With Param_Float[11] set the navigator stays enabled whatever the caller asks for, so the
  // pages can still be changed.
  CQFrame_Eib_Control::set_control_enabled(m_eib_control.Param_Float[11] != 0 ? true : enabled);
}

// 0 is a vertical strip, 1 a horizontal one and 2 a grid; set_control_geometry lays out other
// values as a vertical strip.
int CQFrame_Eib_Control_Menu::orientation() const { return Whole(m_eib_control.Param_Float[6]); }

void CQFrame_Eib_Control_Menu::create_items() {
  if (!tiles_built()) return;
  const _eib_control& c = m_eib_control;
  const int mode = c.Param_Float[0] == 0 ? CQFrame_Eib_Control_Menu_Item::MODE_PREVIEW
                                         : CQFrame_Eib_Control_Menu_Item::MODE_TEXT;
  // Shows the pages from first to first + count - 1: 2 and 3 give pages 2, 3 and 4. A first page
  // of -1 with a count of 3 gives pages 0 and 1, since the range still ends before page 2.
  const int first = Whole(c.Param_Float[4]);
  const int count = Whole(c.Param_Float[5]);
  const QColor bg_off = RecordColor(c.Bg_Color_Off);
  const QColor font_off = RecordColor(c.Font_Color_Off);
  const QPixmap monitor(QString::fromLatin1(kMonitor));
  const int pages = static_cast<int>(m_items.size());
  for (int n = 0; n < pages; ++n) {
    CQFrame_Eib_Control_Menu_Item* item = m_items[n];
    // A negative first page shows the range from page 0 on.
    if (n < first || n >= first + count) {
      item->setVisible(false);
      continue;
    }
    // The tile of the page the navigator itself lies on wears the On colours.
    const bool own = n == c.Page;
    item->set_style(mode, own ? RecordColor(c.Bg_Color_On) : bg_off,
                    own ? RecordColor(c.Font_Color_On) : font_off);
    CQFrame_Eib_Control_Container* page = FindPageWidget(n);
    // A page without a widget still gets its tile, with an empty caption and no preview. The
    // preview is taken at this moment and stays until create_items runs again.
    item->set_content(page ? page->m_caption : QString(), monitor,
                      page ? page->preview() : QPixmap());
    item->setVisible(true);
  }
  struct Special {
    CQFrame_Eib_Control_Menu_Item* item;
    double param;
    const char* text;
    const char* icon;
    const char* preview;
  };
  // Each entry's param switches its tile on. The order here has no effect on the layout;
  // shown_specials decides that.
  const Special specials[] = {
      {m_item_system, c.Param_Float[1], "System",
       ":/images/images_intern/icon_monitor_128x128_system.png", nullptr},
      {m_item_logger, c.Param_Float[2], "Logger", kMonitor,
       ":/images/images_intern/icon_logger_big.png"},
      {m_item_clock, c.Param_Float[7], "Uhr", kMonitor,
       ":/images/images_intern/icon_clock_big.png"},
      {m_item_scenes, c.Param_Float[8], "Szenen", kMonitor,
       ":/images/images_intern/icon_movies.png"},
  };
  for (const Special& s : specials) {
    if (s.param == 0) {
      s.item->setVisible(false);
      continue;
    }
    s.item->set_style(mode, bg_off, font_off);
    s.item->set_content(QString::fromLatin1(s.text), QPixmap(QString::fromLatin1(s.icon)),
                        s.preview ? QPixmap(QString::fromLatin1(s.preview)) : QPixmap());
    s.item->setVisible(true);
  }
  if (c.Param_Float[10] == 0) {
    m_arrow_first->setVisible(false);
    m_arrow_last->setVisible(false);
    return;
  }
  m_arrow_first->set_style(CQFrame_Eib_Control_Menu_Item::MODE_ARROW_FIRST, bg_off, font_off);
  m_arrow_last->set_style(CQFrame_Eib_Control_Menu_Item::MODE_ARROW_LAST, bg_off, font_off);
  m_arrow_first->setVisible(true);
  m_arrow_last->setVisible(true);
  // A grid gets no arrow pictures here, as layout_grid hides both arrows again.
  const int dir = orientation();
  if (dir == 0) {
    m_arrow_first->set_content(
        QString(), QPixmap(QStringLiteral(":/images/images_intern/b_up.png")), QPixmap());
    m_arrow_last->set_content(
        QString(), QPixmap(QStringLiteral(":/images/images_intern/b_down.png")), QPixmap());
  } else if (dir == 1) {
    m_arrow_first->set_content(
        QString(), QPixmap(QStringLiteral(":/images/images_intern/b_back.png")), QPixmap());
    m_arrow_last->set_content(
        QString(), QPixmap(QStringLiteral(":/images/images_intern/b_next.png")), QPixmap());
  }
}

std::vector<CQFrame_Eib_Control_Menu_Item*> CQFrame_Eib_Control_Menu::shown_specials() const {
  std::vector<CQFrame_Eib_Control_Menu_Item*> out;
  // This is the order on screen, where these tiles follow the page tiles.
  for (CQFrame_Eib_Control_Menu_Item* item :
       {m_item_clock, m_item_scenes, m_item_logger, m_item_system}) {
    if (item->m_shown) out.push_back(item);
  }
  return out;
}

void CQFrame_Eib_Control_Menu::set_control_geometry(int x, int y, int width, int height) {
  CQFrame_Eib_Control::set_control_geometry(x, y, width, height);
  if (!tiles_built()) return;
  m_scroll_area->verticalScrollBar()->setValue(0);
  m_scroll_area->horizontalScrollBar()->setValue(0);
  std::vector<CQFrame_Eib_Control_Menu_Item*> tiles;
  for (CQFrame_Eib_Control_Menu_Item* item : m_items) {
    if (item->m_shown) tiles.push_back(item);
  }
  const std::vector<CQFrame_Eib_Control_Menu_Item*> specials = shown_specials();
  tiles.insert(tiles.end(), specials.begin(), specials.end());
  // Serves only as the divisor below; 2 for an empty strip avoids a division by zero.
  const int n = tiles.empty() ? 2 : static_cast<int>(tiles.size());
  // The parameters hide width() and height(), so this-> is needed to reach the widget's size, read
  // after the base call.
  const int w = this->width();
  const int h = this->height();
  const bool arrows = m_arrow_first->m_shown;
  const bool movable = m_eib_control.Param_Float[9] != 0;
  const bool preview = m_eib_control.Param_Float[0] == 0;
  const int dir = orientation();
  if (dir == 2) {
    layout_grid(w, h, tiles);
    return;
  }
  double s = 0;
  if (dir == 1) {
    // Each arrow takes half the height, but at least 60. With w = 600 and h = 80 the scroll area
    // is 600 - 120 = 480 wide, and four tiles that are not movable get (480 - 4) / 4 = 119 each.
    const int b = std::max(h / 2, 60);
    if (arrows) {
      m_arrow_first->setGeometry(0, 0, b, h);
      m_scroll_area->setGeometry(b, 0, w - 2 * b, h);
      m_arrow_last->setGeometry(w - b, 0, b, h);
      m_scroll_area->verticalScrollBar()->setPageStep(h);
      m_scroll_area->horizontalScrollBar()->setPageStep(h);
    } else {
      m_scroll_area->setGeometry(0, 0, w, h);
    }
    double t = 0;
    if (!movable) {
      t = (m_scroll_area->width() - 4) / static_cast<double>(n);
    } else if (preview) {
      t = h - 1;
    } else {
      // Movable text tiles are about twice as wide as high, but not below 119: h = 50 gives 119, h
      // = 80 gives 159.
      t = 2 * h < 120 ? 119 : 2 * h - 1;
    }
    for (CQFrame_Eib_Control_Menu_Item* tile : tiles) {
      // The cast drops the fraction but s keeps it, so rounding does not add up along the strip.
      // With t = 95.2 the tiles start at 0, 95, 190, 285 and 380.
      tile->setGeometry(static_cast<int>(s), 0, static_cast<int>(t), h - 2);
      s += t;
    }
    m_content->setGeometry(0, 0, static_cast<int>(s), h);
    return;
  }
  // The same with the axes swapped, each arrow at least 50 high. With w = 120 and h = 500 an arrow
  // takes 60, and 380 remain for the tiles.
  const int a = std::max(w / 2, 50);
  if (arrows) {
    m_arrow_first->setGeometry(0, 0, w, a);
    m_scroll_area->setGeometry(0, a, w, h - 2 * a);
    m_arrow_last->setGeometry(0, h - a, w, a);
    m_scroll_area->verticalScrollBar()->setPageStep(w);
    m_scroll_area->horizontalScrollBar()->setPageStep(w);
  } else {
    m_scroll_area->setGeometry(0, 0, w, h);
  }
  double t = 0;
  if (!movable) {
    t = (m_scroll_area->height() - 4) / static_cast<double>(n);
  } else {
    // Movable tiles follow the width instead of sharing the height: at w = 120 a preview tile is
    // 119 high and a text tile 59.
    t = preview ? w - 1 : w / 2 - 1;
  }
  for (CQFrame_Eib_Control_Menu_Item* tile : tiles) {
    tile->setGeometry(0, static_cast<int>(s), w - 2, static_cast<int>(t));
    s += t;
  }
  m_content->setGeometry(0, 0, w, static_cast<int>(s));
}

void CQFrame_Eib_Control_Menu::layout_grid(
    int w, int h, const std::vector<CQFrame_Eib_Control_Menu_Item*>& tiles) {
  // Four columns, filled row by row from the top left; the grid fills the
  // control and does not scroll.
  m_arrow_first->setVisible(false);
  m_arrow_last->setVisible(false);
  m_scroll_area->setGeometry(0, 0, w, h);
  m_content->setGeometry(0, 0, w, h);
  const int count = static_cast<int>(tiles.size());
  // Rounds up: 9 tiles give (9 + 3) / 4 = 3 rows. The lower limit of 1 keeps the division below
  // from a zero when no tile shows. With w = 400 a cell is 98 wide and the columns start at 0, 99,
  // 198 and 297.
  const int rows = std::max(1, (count + 3) / 4);
  const int cell_w = w / 4 - 2;
  const int cell_h = h / rows - 2;
  for (int i = 0; i < count; ++i) {
    tiles[i]->setGeometry((i % 4) * (cell_w + 1), (i / 4) * (cell_h + 1), cell_w, cell_h);
  }
}

int CQFrame_Eib_Control_Menu::remote_click(uint32_t id) {
  // The identifiers are those of tiles someone saw: none before they are built.
  if (!tiles_built()) return 0;
  for (size_t n = 0; n < m_items.size(); ++n) {
    if (widget_id(m_items[n]) == id) {
      SwitchTo(static_cast<int>(n));
      return 1;
    }
  }
  for (QWidget* item : {m_item_system, m_item_logger, m_item_clock, m_item_scenes}) {
    if (widget_id(item) == id) return 1;
  }
  return 0;
}

void CQFrame_Eib_Control_Menu::paintEvent(QPaintEvent*) {}

void CQFrame_Eib_Control_Menu::showEvent(QShowEvent* event) {
  CQFrame_Eib_Control::showEvent(event);
  // The layout is repeated at the first show only. It scrolls back to the start, so repeating it
  // at each show would lose the user's place in the strip.
  if (!m_first_show) return;
  set_control_geometry(x(), y(), width(), height());
  m_first_show = false;
}

void CQFrame_Eib_Control_Menu::scroll_policies_off() {
  // The scroll area is made before the tiles: its scroll bars are off from
  // the start, or a strip longer than the control would take their room
  // from the tiles.
  if (!m_scroll_area) return;
  m_scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CQFrame_Eib_Control_Menu::mousePressEvent(QMouseEvent* event) {
  CQFrame_Eib_Control::mousePressEvent(event);
  if (edit_mode() || event->button() != Qt::LeftButton) return;
  // m_press_pos stays at the press for the tap test on release, while m_last_pos follows the mouse
  // from move to move.
  m_press_pos = event->pos();
  m_last_pos = event->pos();
  scroll_policies_off();
}

void CQFrame_Eib_Control_Menu::mouseMoveEvent(QMouseEvent* event) {
  CQFrame_Eib_Control::mouseMoveEvent(event);
  if (edit_mode() || m_last_pos.isNull() || !tiles_built()) return;
  int d = 0;
  if (orientation() == 0) {
    d = event->pos().y() - m_last_pos.y();
    QScrollBar* bar = m_scroll_area->verticalScrollBar();
    // The bar moves against the mouse so that the tiles follow it: 10 pixels down lowers the
    // slider position by 10.
    bar->setSliderPosition(bar->sliderPosition() - d);
  } else if (orientation() == 1) {
    d = event->pos().x() - m_last_pos.x();
    QScrollBar* bar = m_scroll_area->horizontalScrollBar();
    bar->setSliderPosition(bar->sliderPosition() - d);
  } else {
    return;
  }
  m_last_pos = event->pos();
  // One quick move is enough to mark a drag. A slow one may stay below DRAG_STEP throughout and is
  // told from a tap on release, by its distance from the press.
  if (std::abs(d) > DRAG_STEP) m_dragged = true;
}

void CQFrame_Eib_Control_Menu::mouseReleaseEvent(QMouseEvent* event) {
  CQFrame_Eib_Control::mouseReleaseEvent(event);
  if (edit_mode()) return;
  // Tested before check_password, so that scrolling the strip does not ask for the password.
  if (m_dragged) {
    // A release that ends a drag selects nothing.
    m_dragged = false;
    scroll_policies_off();
    return;
  }
  if (check_password() == 0 || event->button() != Qt::LeftButton) return;
  // Kept in a local, because the members are cleared before the distance is measured. The distance
  // adds both axes: 3 across and 4 down count as 7 against TAP_LIMIT.
  const QPoint press = m_press_pos;
  m_press_pos = QPoint();
  m_last_pos = QPoint();
  scroll_policies_off();
  if ((event->pos() - press).manhattanLength() > TAP_LIMIT) return;
  select_at(event->pos());
}

void CQFrame_Eib_Control_Menu::select_at(const QPoint& pos) {
  if (!tiles_built()) return;
  const int dir = orientation();
  QScrollBar* bar =
      dir == 0 ? m_scroll_area->verticalScrollBar() : m_scroll_area->horizontalScrollBar();
  const int step =
      m_items.empty() ? 0 : 2 * (dir == 0 ? m_items[0]->width() : m_items[0]->height());
  // The arrows are tested first and with pos as it is, because they lie on the control itself. The
  // tiles lie in m_content and need the shifted position worked out below.
  if (m_arrow_first->m_shown && m_arrow_first->geometry().contains(pos)) {
    const int target = std::max(0, bar->sliderPosition() + step);
    (dir == 0 ? m_slide_target_v : m_slide_target_h) = target;
    bar->setValue(target);
    return;
  }
  if (m_arrow_last->m_shown && m_arrow_last->geometry().contains(pos)) {
    const int target = std::max(0, bar->sliderPosition() - step);
    (dir == 0 ? m_slide_target_v : m_slide_target_h) = target;
    bar->setValue(target);
    return;
  }
  QPoint at = pos;
  if (dir == 0) {
    // Turns a position on the control into one in m_content: y = 70 with the strip scrolled by 100
    // and an arrow 60 high above it gives 70 + 100 - 60 = 110. A grid starts at the corner and
    // does not scroll, so it needs no shift.
    at.setY(pos.y() + m_scroll_area->verticalScrollBar()->value() -
            (m_arrow_first->m_shown ? m_arrow_first->height() : 0));
  } else if (dir == 1) {
    at.setX(pos.x() + m_scroll_area->horizontalScrollBar()->value() -
            (m_arrow_first->m_shown ? m_arrow_first->width() : 0));
  }
  for (size_t n = 0; n < m_items.size(); ++n) {
    // A hidden tile keeps its old geometry, which may overlap a shown one, so m_shown has to be
    // tested as well.
    if (m_items[n]->m_shown && m_items[n]->geometry().contains(at)) {
      SwitchTo(static_cast<int>(n));
      return;
    }
  }
  const std::pair<CQFrame_Eib_Control_Menu_Item*, int> specials[] = {{m_item_clock, PAGE_TIMERS},
                                                                     {m_item_scenes, PAGE_SCENES},
                                                                     {m_item_system, PAGE_SYSTEM},
                                                                     {m_item_logger, PAGE_LOGGER}};
  for (const auto& special : specials) {
    if (special.first->m_shown && special.first->geometry().contains(at)) {
      SwitchTo(special.second);
      return;
    }
  }
}

// Moves a bar toward its target by 8 a call and calls itself through a timer until it is there; a
// negative target means none. From 0 to 20 the positions are 8, 16 and 24, so it may pass the
// target by up to 7. The vertical bar goes first, and the timer lapses if the control is
// destroyed.
void CQFrame_Eib_Control_Menu::SlideToPos() {
  if (!tiles_built()) return;
  struct Axis {
    int* target;
    QScrollBar* bar;
  };
  const Axis axes[] = {{&m_slide_target_v, m_scroll_area->verticalScrollBar()},
                       {&m_slide_target_h, m_scroll_area->horizontalScrollBar()}};
  for (const Axis& axis : axes) {
    int& target = *axis.target;
    const int p = axis.bar->sliderPosition();
    if (target < 0 || target == p) continue;
    const bool forward = p < target;
    const int next = forward ? p + 8 : p - 8;
    axis.bar->setSliderPosition(next);
    if ((forward && next >= target) || (!forward && next <= target)) target = -1;
    // The bar stops at its ends, so a target beyond them would never be reached and the timer
    // would run on for ever. Reaching an end therefore drops the target.
    if (forward && next >= axis.bar->maximum()) target = -1;
    if (!forward && next <= 0) target = -1;
    if (target >= 0) {
      QTimer::singleShot(1, this, &CQFrame_Eib_Control_Menu::SlideToPos);
      return;
    }
    break;
  }
  scroll_policies_off();
}

void CQFrame_Eib_Control_Menu::slot_scrollv_valueChanged(int) {}

void CQFrame_Eib_Control_Menu::show_options() {
  _eib_control& c = m_eib_control;
  CQFrame_Eib_Control_Options dlg(m_page);
  dlg.add_double_spin_box(0, tr("Erste Seite"), &c.Param_Float[4], 0);
  ++dlg.m_row;
  dlg.add_double_spin_box(1, tr("Anzahl Seiten"), &c.Param_Float[5], 0);
  ++dlg.m_row;
  // The number beside each text is its index in Param_Float, not its row in the dialog. QT_TR_NOOP
  // only marks the text; tr() translates it when the row is added.
  const std::pair<const char*, int> checks[] = {
      {QT_TR_NOOP("Vorschau nicht anzeigen"), 0},
      {QT_TR_NOOP("Systemmenü anzeigen"), 1},
      {QT_TR_NOOP("Logger anzeigen"), 2},
      {QT_TR_NOOP("Uhr anzeigen"), 7},
      {QT_TR_NOOP("Szenen anzeigen"), 8},
      {QT_TR_NOOP("Inhalt mit Maus verschiebbar"), 9},
      {QT_TR_NOOP("Navigation links / rechts anzeigen"), 10},
      {QT_TR_NOOP("Von Benutzerverwaltung ausschliessen"), 11}};
  int index = 0;
  for (const auto& check : checks) {
    dlg.add_check_box_double(index++, tr(check.first), &c.Param_Float[check.second], 0);
    ++dlg.m_row;
  }
  QComboBox* combo = dlg.add_combo_box(0, tr("Ausrichtung"), &c.Param_Float[6], 0);
  // The entries stand in the order of the values orientation() reads: 0 vertical, 1 horizontal.
  combo->addItem(tr("Vertikal"));
  combo->addItem(tr("Horizontal"));
  if (!dlg.exec_dialog()) return;
  // A count above the number of user pages is cut to it: 12 becomes 8 when there are 8. The
  // corrections come before CopyOptionsToSelection, so the other selected controls get the
  // corrected values.
  if (c.Param_Float[5] > VisuUserPageCount()) c.Param_Float[5] = VisuUserPageCount();
  // The arrow tiles need a movable strip.
  if (c.Param_Float[9] == 0) c.Param_Float[10] = 0;
  // The editor shows the corrected record: a save writes back what it shows.
  RefreshPageEditor();
  create_items();
  set_control_geometry(x(), y(), width(), height());
  CopyOptionsToSelection(this, [](const _eib_control& from, _eib_control& to) {
    for (int i = 0; i < 16; ++i) to.Param_Float[i] = from.Param_Float[i];
  });
  if (CPage_Editor_Page_Services* editor = PageEditorPages()) {
    for (int i = 0; i < editor->selected_count(); ++i) {
      if (CQFrame_Eib_Control* other = editor->selected_control(i)) other->update();
    }
  }
}
