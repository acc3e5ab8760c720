// CQFrame_Eib_Control_Menu, control type 19: the page navigator. A strip of
// tiles in a scroll area, from top to bottom or from left to right: one
// tile per user page of a range (the page's preview in a monitor picture
// above its caption, or the caption alone), optional tiles for the system
// menu (250), the logger (251), the time programs (252) and the scenes
// (253), and optional arrow tiles at both ends that move the strip. A tap
// switches the panel to the tile's page or screen; a strip longer than the
// control can be dragged. The tile of the navigator's own page takes the
// on colours, every other tile the off colours.
//
// Record fields (as whole numbers): Param_Float_0 text tiles instead of
// previews, _1 "System", _2 "Logger", _4 first page, _5 number of pages,
// _6 orientation (0 vertical, 1 horizontal, 2 a grid of four columns),
// _7 "Uhr", _8 "Szenen", _9 fixed-size tiles on a movable strip, _10 the
// arrow tiles, _11 stays operable where the user's rights disable the page.
//
// GUI thread only.
#pragma once

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <vector>

#include "visu/visu_page_services.h"
#include "visu/qframe_eib_control.h"

class CQFrame_Eib_Control_Menu;
class QScrollArea;

class CQFrame_Eib_Control_Menu_Item : public QFrame {
  Q_OBJECT

 public:
  enum Mode { MODE_PREVIEW = 0, MODE_TEXT = 1, MODE_ARROW_FIRST = 2, MODE_ARROW_LAST = 3 };

  explicit CQFrame_Eib_Control_Menu_Item(QWidget* parent);

  void set_style(int mode, const QColor& bg, const QColor& text);
  // Text with every backslash-n pair as a line break; the preview scaled to
  // 95 x 72 (preview tiles), the icon to 25 x 25 (arrow tiles).
  void set_content(const QString& text, const QPixmap& icon, const QPixmap& preview);
  // Stores the visibility in m_shown (layout and taps go by it, so they
  // work while the page is hidden).
  void setVisible(bool visible) override;
  // The caption as the tile draws it: each line too long for the tile
  // elided (the tile's tooltip then names the whole caption).
  QString shown_text() const;

  bool m_shown = false;
  int m_mode = MODE_PREVIEW;
  QPixmap m_icon;
  QPixmap m_preview;
  QColor m_color_bg;
  QColor m_color_text;
  QString m_text;
  CQFrame_Eib_Control_Menu* m_menu = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The navigator's font for the texts.
  QFont text_font() const;
};

class CQFrame_Eib_Control_Menu : public CQFrame_Eib_Control, public CControl_Page_Menu {
  Q_OBJECT

 public:
  // A release this far (Manhattan length) from its press selects nothing.
  static constexpr int TAP_LIMIT = 19;
  // A single move step longer than this turns the press into a drag.
  static constexpr int DRAG_STEP = 20;

  explicit CQFrame_Eib_Control_Menu(QWidget* parent);
  ~CQFrame_Eib_Control_Menu() override;

  void set_eib_control(const _eib_control& control) override;
  void set_state(bool state) override;
  void update_tooltip() override;
  void update_style_sheet() override;
  void set_control_enabled(bool enabled) override;
  void set_control_geometry(int x, int y, int width, int height) override;
  int remote_click(uint32_t id) override;
  void show_options() override;

  // Rebuilds the tiles' content, colours and visibility from the record
  // and the pages (does not lay them out).
  void create_items() override;
  // Builds the scroll area and the tiles now unless they are built: with the control's look
  // (update_style_sheet), on a page not shown yet when the page is first
  // shown. Until then there is nothing to fill or lay out.
  void build_tiles();
  bool tiles_built() const { return m_item_system != nullptr; }

  int orientation() const;

  std::vector<CQFrame_Eib_Control_Menu_Item*> m_items;
  CQFrame_Eib_Control_Menu_Item* m_item_system = nullptr;
  CQFrame_Eib_Control_Menu_Item* m_item_logger = nullptr;
  CQFrame_Eib_Control_Menu_Item* m_item_clock = nullptr;
  CQFrame_Eib_Control_Menu_Item* m_item_scenes = nullptr;
  CQFrame_Eib_Control_Menu_Item* m_arrow_first = nullptr;
  CQFrame_Eib_Control_Menu_Item* m_arrow_last = nullptr;
  // Null until build_tiles.
  QScrollArea* m_scroll_area = nullptr;
  QFrame* m_content = nullptr;
  QPoint m_press_pos;
  QPoint m_last_pos;
  bool m_dragged = false;
  bool m_first_show = true;
  int m_slide_target_h = -1;
  int m_slide_target_v = -1;

 public slots:
  void SlideToPos();
  void slot_scrollv_valueChanged(int value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The user pages when the navigator was made: one tile each.
  int m_page_tiles = 0;
  // The shown special tiles in layout order.
  std::vector<CQFrame_Eib_Control_Menu_Item*> shown_specials() const;
  void layout_grid(int w, int h, const std::vector<CQFrame_Eib_Control_Menu_Item*>& tiles);
  void select_at(const QPoint& pos);
  void scroll_policies_off();
};
