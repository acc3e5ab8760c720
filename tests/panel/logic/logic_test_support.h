// Fixture of the logic block widget tests: a scripted prompt, a shown page
// canvas of 800 x 600 pixels, records of a block type and mouse events sent
// straight to a widget (so a held button travels with every move).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QDialog>
#include <QPushButton>
#include <QStringList>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "logic/block_classes.h"
#include "logic/block_pins.h"
#include "logic/block_title.h"
#include "logic/block_widget.h"
#include "logic_record.h"
#include "shell/base/keyboard.h"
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

// The texts of a pin row's pins, and the pins with an "Inv" box.
inline QStringList PinTexts(CQFrame_Logic_GUI_Control_Eib_Button_Grp* row) {
  QStringList texts;
  for (int i = 0; i < row->pin_count(); ++i) texts << row->pin_text(i);
  return texts;
}
inline std::vector<int> FlaggedPins(CQFrame_Logic_GUI_Control_Eib_Button_Grp* row) {
  std::vector<int> pins;
  for (int i = 0; i < row->pin_count(); ++i) {
    if (row->pin_flag(i)) pins.push_back(i);
  }
  return pins;
}

// The widget in column 1 of the dialog row whose column 0 shows text
// (label or check box; the check box itself); the n-th such row when
// several share the text.
inline QWidget* RowWidget(QDialog* d, const QString& text, int n = 0) {
  auto* grid = d->findChild<QGridLayout*>();
  for (int r = 0; r < grid->rowCount(); ++r) {
    QLayoutItem* left = grid->itemAtPosition(r, 0);
    QWidget* w = left ? left->widget() : nullptr;
    auto* label = qobject_cast<QLabel*>(w);
    auto* box = qobject_cast<QCheckBox*>(w);
    const bool match = (label && label->text() == text) || (box && box->text() == text);
    if (!match || n-- > 0) continue;
    if (box) return box;
    QLayoutItem* right = grid->itemAtPosition(r, 1);
    return right ? right->widget() : nullptr;
  }
  ADD_FAILURE() << "no row " << text.toStdString();
  return nullptr;
}
inline CQDoubleSpinBox* Number(QDialog* d, const QString& text) {
  return qobject_cast<CQDoubleSpinBox*>(RowWidget(d, text));
}
inline QComboBox* List(QDialog* d, const QString& text, int n = 0) {
  return qobject_cast<QComboBox*>(RowWidget(d, text, n));
}
inline QCheckBox* Check(QDialog* d, const QString& text) {
  return qobject_cast<QCheckBox*>(RowWidget(d, text));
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

  // Opens the block's dialog; fn looks at it and changes it; ok presses
  // "OK", else "Abbrechen".
  void Run(CQFrame_Logic_GUI_Control* block, std::function<void(QDialog*)> fn, bool ok) {
    m_prompt.push_fn([fn, ok](QDialog* d) {
      fn(d);
      ClickButton(d, ok ? "OK" : "Abbrechen");
      return d->result();
    });
    block->edit_param();
  }

  // The widget of a record of the type whose Param index holds value.
  CQFrame_Logic_GUI_Control* WithParam(int typ, int index, double value) {
    _logic_gui_control rec = Record(typ);
    rec.Param[index] = value;
    return Make(rec);
  }

  CPrompt_Scripted m_prompt;
  std::unique_ptr<QWidget> m_canvas;
};

}  // namespace logic_widget_test
