// CQFrame_Logic_GUI_Control_Top: the 15-pixel title bar of a logic block
// widget. The left half names the block type and number ("UND 4E(ID:12)"),
// widened where the label needs it, the right half shows lock and active state ("SP:0 AKT:1 "); the
// bar turns red while the block is locked or inactive. Mouse presses go on to the block. GUI thread
// only.
#pragma once

#include <QFrame>
#include <QRect>
#include <QString>

#include "logic_record.h"

class CQFrame_Logic_GUI_Control;

// Height of the title bar in pixels.
constexpr int BLOCK_TITLE_HEIGHT = 15;

// Short label of a block type ("UND 2E"); the types 5, 6, 10 and 30 by
// their variant. "UNKNOWN" for a type without a widget; empty for a variant
// outside the type's list (the counter: "ZAEHL_???").
QString block_type_label(int typ, int typ_logic);
// The whole title: the label and "(ID:<ID>)".
QString block_title_text(const _logic_gui_control& rec);
// The state part: "SP:0 " or "SP:1 ", then "AKT:1 " or "AKT:0 ".
QString block_state_text(const _logic_gui_control& rec);
// True when the bar is drawn red: locked or inactive.
bool block_title_alarm(const _logic_gui_control& rec);

class CQFrame_Logic_GUI_Control_Top : public QFrame {
  Q_OBJECT

 public:
  CQFrame_Logic_GUI_Control_Top(QWidget* parent, CQFrame_Logic_GUI_Control* block);

  const QString& label() const { return m_label; }
  // Room for the label and the state text, each whole.
  QSize minimumSizeHint() const override;
  // The record's ID, variant, lock or active state changed: the texts are
  // placed again and the block learns the room they need.
  void texts_changed();
  // The rectangles the two texts are written in.
  const QRect& label_rect() const { return m_label_rect; }
  const QRect& state_rect() const { return m_state_rect; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int label_width() const;
  int state_width() const;
  void place_texts();

  CQFrame_Logic_GUI_Control* m_block;
  QRect m_label_rect;
  QRect m_state_rect;
  QString m_label;
};
