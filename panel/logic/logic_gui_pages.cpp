// Logic editor page: the pages and their canvases, the painting of wires
// and page links, the tab change, and the block list.
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTabWidget>
#include <algorithm>
#include <cstring>

#include "block_pins.h"
#include "block_tools.h"
#include "block_widget.h"
#include "logic_find.h"
#include "logic_gui_page.h"
#include "logic_wire.h"

namespace {

// Builds the tabbed pages of the sheet, paints the wires between blocks and keeps the list that
// owns the blocks. A paint runs from paintEvent through draw_wires, which compares the slot names
// of pairs of blocks, to draw_wire, which draws a routed line or, for blocks on different pages, a
// labelled stub at each end. No wire is stored, so a changed slot name shows only after the next
// repaint. The painting reaches the blocks and page names through g_frame_logic_gui.
const QColor kCanvasColour(240, 240, 240);
// Page links: stub length, label box and red mark.
constexpr int kLinkStub = 100;
// With a pin at x 200 an outgoing link has its stub from 200 to 300, the red mark on 200 to 219
// and the box on 230 to 329. Ten pixels of stub stay visible between mark and box, and the stub
// ends under the box.
constexpr int kLinkBoxOffset = 30;
constexpr int kLinkBoxW = 100;
constexpr int kLinkBoxH = 16;
constexpr int kLinkMark = 20;

// Neither preset-values nor telegram-monitor blocks are wire sources.
bool wire_source_type(int typ) { return typ != LOGIC_TYP_EIBTEST && typ != LOGIC_TYP_TGM_MON; }

// The result is in canvas coordinates. QWidget::mapTo needs canvas to be an ancestor of the row,
// so callers pass only a block that sits on that canvas; pin is not range-checked here.
QPoint anchor(CQFrame_Logic_GUI_Control* block, bool output, int pin, QWidget* canvas) {
  CQFrame_Logic_GUI_Control_Eib_Button_Grp* row = output ? block->outputs() : block->inputs();
  const QPoint p = wire_pin_anchor(row->cells(pin).label, output);
  return row->mapTo(canvas, p);
}

QPen plain_pen(const QColor& colour, int width) {
  return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

}  // namespace

bool logic_is_wire(const _logic_gui_control& source, int out_pin, const _logic_gui_control& target,
                   int in_pin) {
  // Self-wiring is excluded by address, so both arguments must be the blocks' own records, not
  // copies of them.
  if (&source == &target || !wire_source_type(source.Typ)) return false;
  const _eib_unit& out = source.EibUnitOut[out_pin];
  return logic_slot_is_wire(out) && std::strcmp(out.Name, target.EibUnitIn[in_pin].Name) == 0;
}

// --- canvas -----------------------------------------------------------------------

CQFrame_Logic_GUI_Container::CQFrame_Logic_GUI_Container(QWidget* viewport) : QFrame(viewport) {}

void CQFrame_Logic_GUI_Container::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(QFont("Courier", 8));
  draw_wires(painter, nullptr);
}

// The painter must already use this canvas's coordinates, since the route is computed in them even
// when the drawing goes onto a block.
void CQFrame_Logic_GUI_Container::draw_wires_over(CQFrame_Logic_GUI_Control* target,
                                                  QPainter& painter) {
  draw_wires(painter, target);
}

void CQFrame_Logic_GUI_Container::draw_wires(QPainter& painter,
                                             CQFrame_Logic_GUI_Control* over_target) {
  CQFrame_Logic_GUI* gui = g_frame_logic_gui;
  if (!gui) return;
  const auto& blocks = gui->controls();
  for (const auto& a : blocks) {
    if (!wire_source_type(a->m_control.Typ)) continue;
    for (int i = 0; i < LOGIC_SLOT_COUNT; ++i) {
      // An unused output is dropped before the inner loops, which would otherwise compare its name
      // with 16 input slots of each other block.
      if (!logic_slot_is_wire(a->m_control.EibUnitOut[i])) continue;
      for (const auto& b : blocks) {
        if (b == a) continue;
        if (over_target && b.get() != over_target) continue;
        // One end on this canvas is enough, because a wire to another page still needs its stub
        // drawn here.
        if (a->canvas() != this && b->canvas() != this) continue;
        for (int k = 0; k < LOGIC_SLOT_COUNT; ++k) {
          if (!logic_is_wire(a->m_control, i, b->m_control, k)) continue;
          // An OutputValue of 0.0 gives a black wire, anything else a green one. A pressed pin at
          // either end overrides this with a thicker red line.
          const QColor colour = a->m_control.OutputValue[i] == 0.0 ? Qt::black : Qt::green;
          painter.setPen(plain_pen(colour, 2));
          if (a->outputs()->pressed(i) || b->inputs()->pressed(k)) {
            painter.setPen(plain_pen(Qt::red, 4));
          }
          draw_wire(a.get(), i, b.get(), k, painter, over_target != nullptr);
        }
      }
    }
  }
}

void CQFrame_Logic_GUI_Container::draw_wire(CQFrame_Logic_GUI_Control* source, int out_pin,
                                            CQFrame_Logic_GUI_Control* target, int in_pin,
                                            QPainter& painter, bool over_target) {
  if (target->m_control.Page != source->m_control.Page) {
    if (over_target) return;
    // Each canvas draws only its own end of the link, since anchor can map only blocks that sit on
    // it.
    if (source->canvas() == this) draw_page_link_out(source, out_pin, target, in_pin, painter);
    if (target->canvas() == this) draw_page_link_in(source, out_pin, target, in_pin, painter);
    return;
  }
  WireEnds ends;
  ends.out = anchor(source, true, out_pin, this);
  ends.in = anchor(target, false, in_pin, this);
  ends.out_pin = out_pin;
  ends.in_pin = in_pin;
  ends.source_y = source->m_control.Y;
  ends.target_y = target->m_control.Y;
  ends.target_h = target->m_control.H;
  ends.source_bottom = source->y() + source->height();
  ends.target_bottom = target->y() + target->height();
  // The pass over a block looks at the second-to-last point, so the route needs at least two. With
  // the target at x 300, a point at 280 lies left of the block and nothing is drawn; one at 310
  // has the route drawn over it.
  const std::vector<QPoint> points = wire_route(ends);
  // Over the target only a run before the input that the block hides.
  if (over_target && points[points.size() - 2].x() < target->x()) return;
  QPainterPath path(QPointF(points.front()));
  for (size_t n = 1; n < points.size(); ++n) path.lineTo(QPointF(points[n]));
  painter.drawPath(path);
  if (over_target) return;
  const QPoint& a = ends.out;
  const QPoint& b = ends.in;
  // A QRect made from two points includes both corners: the marks are 8 pixels high, 14 wide at
  // the output and 10 at the input.
  painter.fillRect(QRect(QPoint(a.x(), a.y() - 4), QPoint(a.x() + 13, a.y() + 3)), Qt::red);
  painter.fillRect(QRect(QPoint(b.x() - 14, b.y() - 4), QPoint(b.x() - 5, b.y() + 3)), Qt::red);
}

void CQFrame_Logic_GUI_Container::draw_page_link_out(CQFrame_Logic_GUI_Control* source, int out_pin,
                                                     CQFrame_Logic_GUI_Control* target, int,
                                                     QPainter& painter) {
  // Without save and restore the yellow brush would stay set, and QPainter::drawPath, which fills
  // with the current brush, would paint later wires as filled shapes.
  painter.save();
  painter.setPen(plain_pen(Qt::black, 1));
  painter.setBrush(QBrush(Qt::yellow));
  const QPoint p = anchor(source, true, out_pin, this);
  painter.drawLine(p, QPoint(p.x() + kLinkStub, p.y()));
  painter.fillRect(QRect(QPoint(p.x(), p.y() - 4), QPoint(p.x() + kLinkMark - 1, p.y() + 3)),
                   Qt::red);
  // Drawn after the stub so that the yellow fill covers the line behind the text. For a target
  // with ID 17 on a page named Heizung the label reads "->ID:17-Heizung".
  const QRect box(p.x() + kLinkBoxOffset, p.y() - kLinkBoxH / 2, kLinkBoxW, kLinkBoxH);
  painter.drawRoundedRect(box, 5, 5);
  const QString text = QStringLiteral("->ID:%1-%2")
                           .arg(target->m_control.ID)
                           .arg(g_frame_logic_gui->page_name(target->m_control.Page));
  painter.drawText(box, Qt::AlignLeft | Qt::AlignHCenter, text);
  painter.restore();
}

void CQFrame_Logic_GUI_Container::draw_page_link_in(CQFrame_Logic_GUI_Control* source, int,
                                                    CQFrame_Logic_GUI_Control* target, int in_pin,
                                                    QPainter& painter) {
  painter.save();
  painter.setPen(plain_pen(Qt::black, 1));
  painter.setBrush(QBrush(Qt::yellow));
  // Mirrored to the left of the input: with the pin at x 400 the stub runs to 300, the box covers
  // 270 to 369 and the mark 380 to 399. The label names the source, the end that is on the other
  // page.
  const QPoint p = anchor(target, false, in_pin, this);
  painter.drawLine(p, QPoint(p.x() - kLinkStub, p.y()));
  const QRect box(p.x() - kLinkBoxOffset - kLinkBoxW, p.y() - kLinkBoxH / 2, kLinkBoxW, kLinkBoxH);
  painter.drawRoundedRect(box, 5, 5);
  const QString text = QStringLiteral("->ID:%1-%2")
                           .arg(source->m_control.ID)
                           .arg(g_frame_logic_gui->page_name(source->m_control.Page));
  painter.drawText(box, Qt::AlignLeft | Qt::AlignHCenter, text);
  painter.fillRect(QRect(QPoint(p.x() - kLinkMark, p.y() - 4), QPoint(p.x() - 1, p.y() + 3)),
                   Qt::red);
  painter.restore();
}

// --- pages of the editor -----------------------------------------------------------------

int CQFrame_Logic_GUI::add_page(const QString& name) {
  m_scroll_areas.push_back(std::make_unique<QScrollArea>(m_tab_widget));
  QScrollArea* area = m_scroll_areas.back().get();
  // The canvas has two owners, m_containers and, as its Qt parent, the scroll area. It has to be
  // destroyed before its area; otherwise the area deletes it and the unique_ptr does so again.
  m_containers.push_back(std::make_unique<CQFrame_Logic_GUI_Container>(area->viewport()));
  CQFrame_Logic_GUI_Container* canvas = m_containers.back().get();
  canvas->setMinimumSize(m_scroll_w, m_scroll_h);
  QPalette pal = canvas->palette();
  pal.setBrush(QPalette::All, canvas->backgroundRole(), QBrush(kCanvasColour));
  canvas->setPalette(pal);
  // paintEvent draws only lines and labels, so Qt has to fill the background with the palette
  // colour beforehand.
  canvas->setAutoFillBackground(true);
  area->setWidget(canvas);
  // Tab, area and canvas are appended together, which keeps one page number valid as the index
  // into all three.
  m_tab_widget->addTab(area, name);
  return static_cast<int>(m_scroll_areas.size());
}

CQFrame_Logic_GUI_Container* CQFrame_Logic_GUI::container(int page) const {
  // Also covers the page -1 that QTabWidget::currentIndex reports when there are no tabs, so
  // callers have to test the result.
  if (page < 0 || page >= static_cast<int>(m_containers.size())) return nullptr;
  return m_containers[page].get();
}

QScrollArea* CQFrame_Logic_GUI::scroll_area(int page) const {
  if (page < 0 || page >= static_cast<int>(m_scroll_areas.size())) return nullptr;
  return m_scroll_areas[page].get();
}

QString CQFrame_Logic_GUI::page_name(int page) const { return m_tab_widget->tabText(page); }

CQFrame_Logic_GUI_Control* CQFrame_Logic_GUI::find_control(int id) const {
  for (const auto& block : m_controls) {
    if (block->m_control.ID == id) return block.get();
  }
  return nullptr;
}

void CQFrame_Logic_GUI::receive_telegram(const _eib_telegram* telegram) {
  if (!telegram) return;
  for (const auto& block : m_controls) {
    if (block->m_control.Typ != LOGIC_TYP_TGM_MON) continue;
    // The cast guards against a block whose widget class does not match the type in its record.
    if (auto* monitor = qobject_cast<CQFrame_Logic_GUI_Control_TGM_MON*>(block.get())) {
      monitor->add_telegram(*telegram);
    }
  }
}

void CQFrame_Logic_GUI::slot_tab_widget_currentChanged(QWidget*) {
  if (m_loading) return;
  m_act_page = m_tab_widget->currentIndex();
  m_insert_offset = 0;
  // slot_tree_currentItemChanged relies on this: it switches the tab first and shows the chosen
  // block's handles afterwards.
  for (const auto& block : m_controls) block->set_handles_visible(false);
}

void CQFrame_Logic_GUI::slot_io_mouseover(CQFrame_Logic_GUI_Control*, int, int) {
  // The highlight is not stored: draw_wires asks pressed() again, so a repaint is enough to show
  // or clear the red line.
  if (CQFrame_Logic_GUI_Container* canvas = container(m_act_page)) canvas->update();
}

// --- block list ----------------------------------------------------------------------------

void CQFrame_Logic_GUI::append_control(CQFrame_Logic_GUI_Control* control) {
  // Takes ownership of the raw pointer, so a block may be appended only once. It must not be null,
  // as the loops over m_controls use their entries unchecked.
  m_controls.emplace_back(control);
}

void CQFrame_Logic_GUI::remove_control(CQFrame_Logic_GUI_Control* control) {
  // Done before the list is changed, because the pending output and the find results may still
  // point to this block.
  drop_pending_connection();
  m_find->clear_results();
  const auto it = std::find_if(m_controls.begin(), m_controls.end(),
                               [control](const auto& b) { return b.get() == control; });
  if (it == m_controls.end()) return;
  // The block leaves the sheet now but is deleted only once control is back
  // in the event loop: the removal may come from the block's own key
  // handler, which Qt still runs on the block after the slot returns.
  CQFrame_Logic_GUI_Control* block = it->release();
  m_controls.erase(it);
  // Signals that the hidden block still emits before its deletion no longer reach the editor.
  block->disconnect(this);
  block->hide();
  block->deleteLater();
}
