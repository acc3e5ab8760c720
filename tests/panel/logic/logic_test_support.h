// Fixture of the logic block widget tests: a scripted prompt, a shown page
// canvas of 800 x 600 pixels, records of a block type and mouse events sent
// straight to a widget (so a held button travels with every move).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QMouseEvent>
#include <QWidget>
#include <memory>

#include "logic/block_classes.h"
#include "logic/block_pins.h"
#include "logic/block_title.h"
#include "logic/block_widget.h"
#include "logic_record.h"
#include "shell/base/prompt.h"

namespace logic_widget_test {

constexpr int CANVAS_W = 800;
constexpr int CANVAS_H = 600;

// A record of the type at (x, y), 200 x 200, active.
inline _logic_gui_control Record(int typ, int x = 100, int y = 100) {
  _logic_gui_control rec = logic_control_zero();
  rec.UseIt = 1;
  rec.Active = 1;
  rec.Typ = typ;
  rec.X = x;
  rec.Y = y;
  rec.W = 200;
  rec.H = 200;
  return rec;
}

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
  QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}
inline void Press(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseButtonPress, pos, button, button);
}
inline void Release(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}
// A move with the left button held.
inline void Drag(QWidget* w, QPoint pos) {
  SendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
}
// A move without a button.
inline void Hover(QWidget* w, QPoint pos) {
  SendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
}

// Clicks the dialog's button with the text.
inline void ClickButton(QDialog* dlg, const QString& text) {
  for (QPushButton* button : dlg->findChildren<QPushButton*>()) {
    if (button->text() == text) {
      button->click();
      return;
    }
  }
  ADD_FAILURE() << "no button " << text.toStdString();
}

class BlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPrompt(&m_prompt);
    m_canvas = std::make_unique<QWidget>();
    m_canvas->resize(CANVAS_W, CANVAS_H);
    m_canvas->show();
  }
  void TearDown() override {
    m_canvas.reset();
    SetPrompt(nullptr);
  }

  // The widget of the record's type on the canvas, given the record.
  CQFrame_Logic_GUI_Control* Make(const _logic_gui_control& rec) {
    CQFrame_Logic_GUI_Control* block = new_block_widget(rec.Typ, m_canvas.get());
    if (block) block->set_logic_control(rec);
    return block;
  }

  CPrompt_Scripted m_prompt;
  std::unique_ptr<QWidget> m_canvas;
};

}  // namespace logic_widget_test
