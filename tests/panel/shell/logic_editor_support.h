// Helpers of the tests that draw logic sheets in the logic editor page.
#pragma once

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <functional>

#include "logic/logic_gui_page.h"

// The toolbox entry with the text, found in every menu and submenu of the
// editor's toolbox buttons; null when there is none.
inline QAction* ToolboxEntry(CQFrame_Logic_GUI* gui, const QString& text) {
  std::function<QAction*(QMenu*)> find = [&](QMenu* menu) -> QAction* {
    for (QAction* a : menu->actions()) {
      if (a->menu()) {
        if (QAction* found = find(a->menu())) return found;
      } else if (a->text() == text) {
        return a;
      }
    }
    return nullptr;
  };
  for (QWidget* w : gui->m_toolbox_buttons) {
    auto* button = qobject_cast<QPushButton*>(w);
    if (!button || !button->menu()) continue;
    if (QAction* a = find(button->menu())) return a;
  }
  return nullptr;
}
