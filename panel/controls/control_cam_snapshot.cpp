/*
 * Stamps the camera's currently shown picture with the date and time, keeps it as a PNG plus a
 * smaller preview in a numbered ring of files, and lets the user browse that ring. The files are
 * the lasting state: the constructor rebuilds the list from them and selects the highest slot
 * found, while m_current holds the slot last taken or clicked. A snapshot goes from the camera's
 * picture label through scaling and stamping to disk, then the ring is shifted if it was full, and
 * only then is the list reloaded. File names and stamp colours come from the camera's record, so
 * that must be set before the dialog is built.
 */
#include "control_cam_snapshot.h"

#include <QDateTime>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <algorithm>

#include "clock.h"
#include "control_cam.h"
#include "control_common.h"
#include "log.h"
#include "shell/base/file_folder.h"
#include "shell/base/msgbox.h"
#include "visu/control_info.h"
#include "visu/control_style.h"

namespace {

// The list entry's slot number.
constexpr int SLOT_ROLE = Qt::UserRole;

QString StampText() {
  const struct tm t = GetClock().local_now();
  // struct tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes
  // January 2024.
  const QDateTime at(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
                     QTime(t.tm_hour, t.tm_min, t.tm_sec));
  return at.toString(QStringLiteral("dd.MM.yyyy - hh:mm:ss"));
}

}  // namespace

CQFrame_Eib_Control_CAM_Snapshot::CQFrame_Eib_Control_CAM_Snapshot(CQFrame_Eib_Control_CAM* camera,
                                                                   Qt::WindowFlags flags)
    : QDialog(camera, flags | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint),
      m_camera(camera),
      m_list(new QListWidget),
      m_label_display(new QLabel) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(m_list);
  splitter->addWidget(m_label_display);
  m_label_display->setScaledContents(true);
  grid->addWidget(splitter, 0, 0, 3, 3);
  auto* close = new QPushButton(tr("Beenden"), this);
  close->setAutoDefault(false);
  grid->addWidget(close, 4, 0, 1, 3);
  connect(m_list, &QListWidget::itemClicked, this,
          &CQFrame_Eib_Control_CAM_Snapshot::slot_itemClicked);
  // Closing only hides the dialog, so the camera can show the same object again.
  connect(close, &QPushButton::clicked, this, &QWidget::hide);
  load_previews();
  for (int n = SLOTS - 1; n >= 0; --n) {
    if (!QFile::exists(snapshot_file_name(n))) continue;
    m_current = n;
    // Rows are matched by the stored slot, as a slot without a loadable preview has no row: with
    // slot 0 missing, slot 1 sits in row 0.
    for (int i = 0; i < m_list->count(); ++i) {
      if (m_list->item(i)->data(SLOT_ROLE).toInt() == n) m_list->setCurrentRow(i);
    }
    // Selecting a row in code does not emit itemClicked, so the picture has to be loaded here.
    show_snapshot(n);
    break;
  }
}

void CQFrame_Eib_Control_CAM_Snapshot::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  setMinimumSize(0, 0);
}

QString CQFrame_Eib_Control_CAM_Snapshot::snapshot_file_name(int n) const {
  const _eib_control& c = m_camera->m_eib_control;
  return ControlImageFile(Latin1Field(c.Name, sizeof(c.Name)), n);
}

QString CQFrame_Eib_Control_CAM_Snapshot::preview_file_name(int n) const {
  const _eib_control& c = m_camera->m_eib_control;
  return ControlImageFile(Latin1Field(c.Name, sizeof(c.Name)) + QStringLiteral("_pv"), n);
}

void CQFrame_Eib_Control_CAM_Snapshot::load_previews() {
  m_list->clear();
  m_list->setIconSize(QSize(100, 100));
  m_list->setMinimumWidth(140);
  for (int n = 0; n < SLOTS; ++n) {
    QPixmap preview;
    if (!preview.load(preview_file_name(n))) continue;
    auto* item = new QListWidgetItem(QIcon(preview), QString(), m_list);
    item->setData(SLOT_ROLE, n);
  }
}

void CQFrame_Eib_Control_CAM_Snapshot::show_snapshot(int n) {
  m_label_display->clear();
  QPixmap picture;
  if (picture.load(snapshot_file_name(n))) m_label_display->setPixmap(picture);
}

void CQFrame_Eib_Control_CAM_Snapshot::slot_itemClicked(QListWidgetItem* item) {
  if (!item) return;
  m_current = item->data(SLOT_ROLE).toInt();
  show_snapshot(m_current);
}

// Returns an empty string both on success and when there is no picture to take; otherwise the name
// of the file that could not be written, which the caller reports.
QString CQFrame_Eib_Control_CAM_Snapshot::take_snapshot() {
  // A camera never shown has no picture yet.
  const QPixmap shown =
      m_camera->look_built() ? m_camera->m_label_picture->pixmap(Qt::ReturnByValue) : QPixmap();
  if (!m_camera->m_ready || shown.isNull() || shown.width() < 1 || shown.height() < 1) {
    return QString();
  }
  ShowBusy(true, this, QStringLiteral("TakeSnapshot"));
  // With the ring full the new snapshot is written past its end and moved
  // in by the shift, so that one that cannot be written drops no other and
  // takes no slot.
  const int slot = std::min(m_current + 1, SLOTS);
  // Painting on this copy detaches it, so the camera's own label keeps its picture without the
  // stamp.
  QPixmap picture = shown;
  // Scaling comes before stamping, so the text keeps its font size however large the source is.
  if (picture.width() > MAX_PICTURE || picture.height() > MAX_PICTURE) {
    picture =
        picture.scaled(MAX_PICTURE, MAX_PICTURE, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  {
    const _eib_control& c = m_camera->m_eib_control;
    QPainter painter(&picture);
    const QFont font(Latin1Field(c.Font_Name, sizeof(c.Font_Name)), c.Font_Size, c.Font_Weight,
                     false);
    painter.setFont(font);
    const int h = QFontMetrics(font).height();
    painter.setPen(QPen(RecordColor(c.Font_Color_Off), 1));
    painter.setBrush(QBrush(RecordColor(c.Bg_Color_Off)));
    // The band follows the font: a height of 16 gives a box 21 pixels high.
    painter.drawRoundedRect(QRect(0, 0, picture.width(), h + 5), 4, 4);
    painter.drawText(QRect(2, 2, picture.width() - 4, h + 2), Qt::AlignLeft, StampText());
  }
  if (!save_snapshot(picture, slot)) {
    ShowBusy(false, this, QString());
    // The extra position past the end is reported as the last slot, where the snapshot would have
    // ended up.
    const QString failed = snapshot_file_name(std::min(slot, SLOTS - 1));
    write_log("CQFrame_Eib_Control_CAM_Snapshot - cannot write %s\n",
              QFile::encodeName(failed).constData());
    return failed;
  }
  // Must run before the previews are reloaded, since it renames the files they are read from.
  if (slot == SLOTS) shift_snapshots();
  m_current = std::min(slot, SLOTS - 1);
  m_label_display->setPixmap(picture);
  load_previews();
  // Reloading cleared the list and its selection.
  for (int i = 0; i < m_list->count(); ++i) {
    if (m_list->item(i)->data(SLOT_ROLE).toInt() == m_current) m_list->setCurrentRow(i);
  }
  ShowBusy(false, this, QString());
  return QString();
}

bool CQFrame_Eib_Control_CAM_Snapshot::save_snapshot(const QPixmap& picture, int n) {
  if (picture.isNull() || picture.width() < 1 || picture.height() < 1) return false;
  // A configuration as shipped has no picture folder yet.
  const QString file = snapshot_file_name(n);
  const QString preview = preview_file_name(n);
  if (MakeFolderOf(file) && picture.save(file, "PNG") &&
      picture.scaled(PREVIEW, PREVIEW, Qt::KeepAspectRatio, Qt::SmoothTransformation)
          .save(preview, "PNG")) {
    return true;
  }
  // Picture and preview stand or fall together: if either fails, both files go.
  QFile::remove(file);
  QFile::remove(preview);
  return false;
}

void CQFrame_Eib_Control_CAM_Snapshot::shift_snapshots() {
  // Ascending order matters: each step frees slot n, then moves n + 1 into it, so the oldest is
  // dropped and the last step brings in the file at SLOTS. The removal comes first because
  // QFile::rename does not overwrite an existing file.
  for (int n = 0; n < SLOTS; ++n) {
    QFile::remove(snapshot_file_name(n));
    QFile::rename(snapshot_file_name(n + 1), snapshot_file_name(n));
    QFile::remove(preview_file_name(n));
    QFile::rename(preview_file_name(n + 1), preview_file_name(n));
  }
}
