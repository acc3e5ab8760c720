// CQFrame_Eib_Control_CAM_Snapshot: the snapshot dialog of a camera
// control. It keeps a ring of up to 16 snapshots of the camera's picture
// as PNG files "<Name>_<n>.png" with previews "<Name>_pv_<n>.png" (n 0 to
// 15, 15 the newest once the ring is full) in the configuration's image
// folder, stamps each with the date and time, lists the previews and shows
// the chosen snapshot. The ring's state is the files and the current slot,
// which the constructor recovers from them. GUI thread only.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>

class CQFrame_Eib_Control_CAM;
class QLabel;
class QListWidget;
class QListWidgetItem;

class CQFrame_Eib_Control_CAM_Snapshot : public QDialog {
  Q_OBJECT

 public:
  static constexpr int SLOTS = 16;
  // Largest stored picture and preview (both fitted, aspect kept).
  static constexpr int MAX_PICTURE = 500;
  static constexpr int PREVIEW = 200;

  CQFrame_Eib_Control_CAM_Snapshot(CQFrame_Eib_Control_CAM* camera, Qt::WindowFlags flags);

  // Stores the camera's current picture, stamped, as the next snapshot.
  // The file that could not be written (logged; the slot stays free and
  // the ring unchanged), else empty, also when there was no picture.
  QString take_snapshot();
  void show_snapshot(int n);
  // Writes the picture and its preview as slot n, making the folder when
  // missing; false (and neither file left) when either write fails.
  bool save_snapshot(const QPixmap& picture, int n);
  void load_previews();
  // Moves every snapshot one slot down, dropping slot 0.
  void shift_snapshots();
  QString snapshot_file_name(int n) const;
  QString preview_file_name(int n) const;

  CQFrame_Eib_Control_CAM* m_camera;
  QListWidget* m_list;
  QLabel* m_label_display;
  int m_current = 0;

 public slots:
  void slot_itemClicked(QListWidgetItem* item);

 protected:
  void showEvent(QShowEvent* event) override;
};
