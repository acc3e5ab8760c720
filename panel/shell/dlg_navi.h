// CDlg_Navi: the page overview. A dialog with a scrollable grid of tiles,
// one per used user page (a monitor picture with the page's preview and
// caption), plus tiles for the system menu (250) and the logger (251).
// Dragging scrolls the grid; a tap on a tile shows that page and ends the
// dialog. Nothing of the panel opens it yet.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QPixmap>
#include <QPoint>

class CDlg_Quarzel_Main;
class QPushButton;
class QScrollArea;

class CDlg_Navi_Menue_Item : public QFrame {
  Q_OBJECT
 public:
  static constexpr int NORMAL_WIDTH = 140;
  static constexpr int NORMAL_HEIGHT = 160;
  static constexpr int SMALL_WIDTH = 160;
  static constexpr int SMALL_HEIGHT = 60;

  CDlg_Navi_Menue_Item(QWidget* parent, int index, bool small);

  void set_index(int index, bool small);
  // Takes the page's preview scaled to 95 x 72 (normal user-page tiles).
  void load_preview(CDlg_Quarzel_Main* main);
  void setVisible(bool visible) override;
  // The text painted on the tile.
  QString tile_text() const;

  int m_index = 0;
  bool m_shown = false;
  bool m_small = false;
  QPixmap m_icon;
  QPixmap m_preview;
  QString m_caption;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class CDlg_Navi_Menue : public QFrame {
  Q_OBJECT
 public:
  static constexpr int USER_TILES = 32;
  // Movement (Manhattan length) from which a press and release is a drag.
  static constexpr int TAP_LIMIT = 15;

  CDlg_Navi_Menue(QWidget* parent, CDlg_Quarzel_Main* main);

  // Builds the tiles (the first show does it).
  void build();

  QWidget* m_parent;
  CDlg_Quarzel_Main* m_main;
  QScrollArea* m_view = nullptr;
  CDlg_Navi_Menue_Item* m_tile[USER_TILES] = {};
  CDlg_Navi_Menue_Item* m_tile_logger = nullptr;
  CDlg_Navi_Menue_Item* m_tile_system = nullptr;
  QFrame* m_content = nullptr;
  QPoint m_last;
  QPoint m_press;
  bool m_built = false;
  int m_current = 0;

 signals:
  void signal_selected(int page);

 public slots:
  void slot_timeout();
  void slot_dlg_selected(int page);

 protected:
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void show_tile(int n);
};

class CDlg_Navi : public QDialog {
  Q_OBJECT
 public:
  explicit CDlg_Navi(CDlg_Quarzel_Main* main);

  // Shows it centred over the main window at the menu's minimum size and
  // runs it modally.
  int exec_centred();

  CDlg_Quarzel_Main* m_main;
  CDlg_Navi_Menue* m_menu;
  QPushButton* m_button_close;

 public slots:
  void slot_dlg_selected(int page);
};
