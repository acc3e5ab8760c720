/*
 * Turns a popup menu into a blocking call. Callers fill the menu with numbered items, run shows
 * the dialog through the prompt, and showing it opens the menu. The number of the triggered item
 * reaches run through m_chosen. Items need numbers from 0 up, because a negative m_chosen counts
 * as no choice.
 */
#include "control_menu_dialog.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include "shell/base/main_services.h"
#include "shell/base/prompt.h"
#include "visu/visu_page_services.h"
#include "visu/qframe_eib_control_container.h"

CControl_Menu_Dialog::CControl_Menu_Dialog(QWidget* parent, const QPoint& at)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Tool), m_menu(new QMenu(this)), m_at(at) {
  setAttribute(Qt::WA_TranslucentBackground);
  setGeometry(at.x(), at.y(), 1, 1);
  connect(m_menu, &QMenu::triggered, this, [this](QAction* action) {
    // The top menu also reports items triggered in its submenus, so this one connection serves
    // them too. Actions without a number are ignored.
    if (!action->data().isValid()) return;
    m_chosen = action->data().toInt();
    done(1);
  });
  // A menu closed without a choice ends the dialog; a choice arrives
  // before the menu hides, so the dialog is already finished then.
  connect(m_menu, &QMenu::aboutToHide, this, [this] {
    // Waiting one turn of the event loop lets a triggered signal from the same click run first, so
    // a choice is not mistaken for a cancel.
    QTimer::singleShot(0, this, [this] {
      if (isVisible() && m_chosen < 0) done(0);
    });
  });
}

QAction* CControl_Menu_Dialog::add_item(QMenu* menu, const QString& text, int number) {
  QAction* action = menu->addAction(text);
  action->setData(number);
  return action;
}

bool CControl_Menu_Dialog::run(int& chosen) {
  m_chosen = -1;
  if (Prompt()->run(PromptKind::Dialog, this, QStringLiteral("menu")) != 1 || m_chosen < 0) {
    return false;
  }
  chosen = m_chosen;
  return true;
}

bool CControl_Menu_Dialog::choose(int number) {
  QList<QMenu*> menus{m_menu};
  // The list grows while the loop runs: submenus are appended and searched after the menus already
  // in it. That is why the loop counts by index.
  for (int i = 0; i < menus.size(); ++i) {
    for (QAction* action : menus[i]->actions()) {
      if (action->menu()) {
        menus.append(action->menu());
      } else if (action->data().isValid() && action->data().toInt() == number) {
        action->trigger();
        return true;
      }
    }
  }
  return false;
}

void CControl_Menu_Dialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Under the prompt of tests the menu is not popped up: nothing would
  // close it there.
  if (dynamic_cast<CPrompt_Default*>(Prompt())) m_menu->popup(m_at, m_menu->actions().value(0));
}

void CControl_Menu_Dialog::add_page_item(QMenu* menu, const QString& text, int page) {
  // The caption goes in last, so a %1 inside it stays plain text. Page 3 with the caption Bad
  // gives "3 - Bad".
  add_item(menu, QStringLiteral("%1 - %2").arg(page).arg(text), page);
}

void CControl_Menu_Dialog::add_user_pages(QMenu* menu) {
  constexpr int kFirstMenuPages = 16;
  const int pages = VisuUserPageCount();
  // A page without a widget is left out, and the items after it keep their own page numbers.
  auto add = [](QMenu* m, int page) {
    if (CQFrame_Eib_Control_Container* widget = FindPageWidget(page)) {
      add_page_item(m, widget->m_caption, page);
    }
  };
  for (int page = 0; page < kFirstMenuPages && page < pages; ++page) add(menu, page);
  QMenu* more = menu->addMenu(tr("Weitere..."));
  for (int page = kFirstMenuPages; page < pages; ++page) add(more, page);
}

void CControl_Menu_Dialog::add_page_choices(QMenu* menu,
                                            const std::function<void(QMenu*)>& clocks) {
  add_user_pages(menu);
  auto special = [menu](const char* text, int page) { add_page_item(menu, tr(text), page); };
  special(QT_TR_NOOP("Logiken"), PAGE_LOGIC);
  special(QT_TR_NOOP("System"), PAGE_SYSTEM);
  special(QT_TR_NOOP("Logger"), PAGE_LOGGER);
  if (clocks) {
    clocks(menu);
  } else {
    special(QT_TR_NOOP("Uhren"), PAGE_TIMERS);
  }
  special(QT_TR_NOOP("Szenen"), PAGE_SCENES);
  special(QT_TR_NOOP("Benutzer"), PAGE_LOGON);
  special(QT_TR_NOOP("Beenden"), PAGE_QUIT);
  special(QT_TR_NOOP("Reinigen"), PAGE_CLEAN_SCREEN);
}
