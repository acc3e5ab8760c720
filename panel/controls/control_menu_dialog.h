// A popup menu that blocks until an item is chosen, run through the prompt
// seam like every other modal interaction: a frameless, invisible dialog at
// the mouse pointer pops the menu up as soon as it is shown and finishes
// when the menu closes. An item carries its number in its data; choosing
// it finishes the dialog with 1 and the number in m_chosen, closing the
// menu without a choice with 0.
#pragma once

#include <QDialog>
#include <QPoint>
#include <functional>

class QAction;
class QMenu;

class CControl_Menu_Dialog : public QDialog {
  Q_OBJECT

 public:
  // parent: the widget that asks (the menu pops up at at).
  CControl_Menu_Dialog(QWidget* parent, const QPoint& at);

  // The menu to fill; items are numbered with add_item.
  QMenu* menu() const { return m_menu; }
  static QAction* add_item(QMenu* menu, const QString& text, int number);
  // "<page> - <text>" with the page number as the item's number.
  static void add_page_item(QMenu* menu, const QString& text, int page);
  // The user pages that exist, each with its caption: the first 16 in menu,
  // the others below "Weitere...".
  static void add_user_pages(QMenu* menu);
  // A page chooser: the user pages, "Logiken", "System", "Logger", the
  // clocks (clocks adds them, else a plain "Uhren" item), "Szenen",
  // "Benutzer", "Beenden" and "Reinigen".
  static void add_page_choices(QMenu* menu, const std::function<void(QMenu*)>& clocks = nullptr);

  // Runs the menu through the prompt; true and the number in chosen when
  // an item was chosen.
  bool run(int& chosen);

  // Chooses the item with the number, as a tap on it would (tests).
  bool choose(int number);

  int m_chosen = -1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QMenu* m_menu;
  QPoint m_at;
};
