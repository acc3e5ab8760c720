// Page editor: the pictures. Control pictures are imported into and
// removed from the configuration's "controls/" folder and offered, after
// the built-in ones, in the two picture lists; each page has one
// background picture "bg_dlg/bg_dlg_<page>.png", imported with optional
// scaling and colour reduction and removed again. Every picture is stored
// as PNG; nothing of this goes into a page file.
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QScrollArea>
#include <QStyle>

#include "dlg_config_control.h"
#include "dlg_config_control_import_options.h"
#include "shell/base/file_folder.h"
#include "shell/base/link_port.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "visu/visu_page_services.h"
#include "visu/qframe_eib_control.h"
#include "visu/qframe_eib_control_container.h"
#include "visu/visu_resources.h"

namespace {

const char kFileCaption[] = "Filename";

QString ConfigDir() { return QFile::decodeName(g_config.GetConfigDir().c_str()); }
QString ControlsFolder() { return ConfigDir() + QStringLiteral("controls/"); }

// "text:\npath", the form of every failure notice here.
void ReportFailure(const QString& text, const QString& path) {
  ShowInfoBox(text + QStringLiteral(":\n") + path, 60);
}

// The picture files offered: asks for one, starting at the last one chosen
// (the first time in the configuration's folder named folder); true with
// path set when one was chosen.
bool ChooseImage(QWidget* parent, QString& last, const char* folder, QString& path) {
  if (last.isEmpty()) last = ConfigDir() + QString::fromLatin1(folder);
  if (!PromptOpenImage(parent, QString::fromLatin1(kFileCaption), last, path) || path.isEmpty()) {
    return false;
  }
  last = path;
  return true;
}

// Loads the picture at path behind the busy notice; a file that cannot be
// read is reported.
bool LoadImage(QWidget* parent, const QString& path, QImage& image) {
  ShowBusy(true, parent, QStringLiteral("Import Image"));
  const bool loaded = image.load(path);
  ShowBusy(false, parent, QString());
  if (!loaded) {
    ReportFailure(QCoreApplication::translate("CDlg_Config_Control", "Fehler beim Laden der Datei"),
                  path);
  }
  return loaded;
}

// The picture of a list entry, or null when the file cannot be read.
QIcon ReadIcon(const QString& path) {
  QPixmap pixmap;
  return pixmap.load(path) ? QIcon(pixmap) : QIcon();
}

}  // namespace

QString CDlg_Config_Control::imported_image_name(const QString& path) {
  QString name = path;
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1).toLower();
  // Stored as PNG, so named ".png" whatever the source's extension.
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return QString();
  return name + QStringLiteral(".png");
}

// --- picture lists ----------------------------------------------------------------------

void CDlg_Config_Control::fill_image_lists() {
  QStringList own = QDir(ControlsFolder()).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (QComboBox* combo : {m_combo_image_on, m_combo_image_off}) {
    combo->clear();
    combo->addItem(tr("Keine Grafik"));
    combo->setMaxVisibleItems(10);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
  }
  auto add = [this](const QString& name, const QIcon& icon) {
    for (QComboBox* combo : {m_combo_image_on, m_combo_image_off}) combo->addItem(icon, name, name);
  };
  for (const QString& name : BuiltinControlPictureNames()) {
    add(name, QIcon(BuiltinControlPicture(name)));
  }
  for (const QString& name : own) {
    if (!name.toLower().contains(QLatin1String(".png"))) continue;
    const QIcon icon = ReadIcon(ControlsFolder() + name);
    if (!icon.isNull()) add(name, icon);
  }
  // The drop-down is as wide as its longest name needs, not as narrow as the
  // property column: "STANDBY_ON.PNG" reads whole.
  for (QComboBox* combo : {m_combo_image_on, m_combo_image_off}) {
    QAbstractItemView* view = combo->view();
    const int scroll = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    view->setMinimumWidth(view->sizeHintForColumn(0) + scroll + 2 * view->frameWidth());
  }
  // The lists start over at "Keine Grafik": the current control's pictures
  // are shown again, or the next store of the form would drop them.
  if (m_control) update_widgets();
}

// --- control pictures -------------------------------------------------------------------

void CDlg_Config_Control::slot_import_image_config() {
  QString path;
  if (!ChooseImage(this, m_last_image_file, "controls", path)) return;
  slot_import_image(path, ControlsFolder());
  fill_image_lists();
}

void CDlg_Config_Control::slot_import_image(const QString& path, const QString& folder) {
  QImage image;
  if (!LoadImage(this, path, image)) return;
  if (!MakeFolderOf(folder)) {
    ReportFailure(tr("Fehler beim Anlegen des Verzeichnisses"), folder);
    return;
  }
  const QString name = imported_image_name(path);
  if (!name.isEmpty() && QFileInfo::exists(folder + name)) {
    ReportFailure(tr("Datei bereits vorhanden"), name);
    return;
  }
  if (name.isEmpty() || !image.save(folder + name, "PNG")) {
    ShowInfoBox(tr("Fehler beim Speichern oder konvertieren der Datei:\n%1\nBitte versuchen Sie "
                   "Grafiken im PNG Format.")
                    .arg(name),
                60);
    return;
  }
  // A picture of the configuration goes to the daemon as every saved file.
  LinkSendConfigFile(folder + name);
}

void CDlg_Config_Control::slot_remove_image_config() {
  const QString folder = ConfigDir() + QStringLiteral("controls");
  if (!QDir(folder).exists()) QDir().mkdir(folder);
  QString path;
  if (!PromptOpenImage(this, QString::fromLatin1(kFileCaption), folder, path) || path.isEmpty()) {
    return;
  }
  slot_remove_image(path);
  fill_image_lists();
}

void CDlg_Config_Control::slot_remove_image(const QString& path) {
  // Only a regular file of the configuration's picture folder is deleted,
  // whatever the file dialog allowed to choose.
  const QFileInfo file(path);
  const QString folder = QFileInfo(ConfigDir() + QStringLiteral("controls")).canonicalFilePath();
  if (!file.isFile() || file.isSymLink() || folder.isEmpty() ||
      QFileInfo(file.absolutePath()).canonicalFilePath() != folder) {
    ReportFailure(tr("Fehler beim Löschen der Datei"), path);
    return;
  }
  if (AskYesNo(tr("Grafik wirklich löschen?") + QLatin1Char('\n') + path) == QMessageBox::No) {
    return;
  }
  if (!QFile::remove(path)) {
    ReportFailure(tr("Fehler beim Löschen der Datei"), path);
    return;
  }
  // The daemon's copy goes as well, as every file changed here.
  LinkRemoveConfigFile(ControlsFolder() + file.fileName());
}

// --- page background --------------------------------------------------------------------

void CDlg_Config_Control::slot_select_bg_image() {
  QString path;
  if (!ChooseImage(this, m_last_image_file, "bg_dlg", path)) return;
  const int page_number = m_page;
  const QString target = CQFrame_Eib_Control_Container::bg_image_path(page_number);

  QImage image;
  if (!LoadImage(this, path, image)) return;
  CDlg_Config_Control_Import_Options options(this, Qt::Tool | Qt::WindowStaysOnTopHint);
  if (Prompt()->run(PromptKind::Dialog, &options, options.windowTitle()) == 0) return;

  ShowBusy(true, this, QStringLiteral("Scalling"));
  CQFrame_Eib_Control_Container* page = FindPageWidget(page_number);
  if (options.m_check_scale->isChecked() && page && page->m_scroll_view) {
    const QSize box = page->m_scroll_view->size() - QSize(4, 4);
    image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  image = options.convert(image);
  // A configuration as shipped has no background folder yet.
  if (!MakeFolderOf(target) || !image.save(target, "PNG")) {
    ShowBusy(false, this, QString());
    ReportFailure(tr("Fehler beim Speichern der Datei"), target);
    return;
  }
  if (page) page->load_bg_image(page_number);
  ShowBusy(false, this, QString());
  LinkSendConfigFile(target);
}

void CDlg_Config_Control::slot_remove_bg_image() {
  if (AskYesNo(tr("Hintergrundgrafik wirklich löschen?")) == QMessageBox::No) return;
  const int page_number = m_page;
  const QString target = CQFrame_Eib_Control_Container::bg_image_path(page_number);
  if (QFile::exists(target)) {
    if (QFile::remove(target)) {
      LinkRemoveConfigFile(target);
    } else {
      ReportFailure(tr("Fehler beim Löschen der Datei"), target);
    }
  }
  if (CQFrame_Eib_Control_Container* page = FindPageWidget(page_number)) {
    page->load_bg_image(page_number);
  }
}
