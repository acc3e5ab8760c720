// Page save: every page's preview picture, then every page file with its
// [Global] section and its controls in tab order.
#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <vector>

#include "ini_file.h"
#include "log.h"
#include "visu_page_services.h"
#include "qframe_eib_control.h"
#include "qframe_eib_control_container.h"
#include "shell/base/editor_file.h"
#include "shell/base/file_folder.h"
#include "shell/base/link_port.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"

namespace {

constexpr int kPreviewSize = 350;

}  // namespace

void CQFrame_Eib_Control_Container::slot_save() { save_pages(false); }

void CQFrame_Eib_Control_Container::autosave() { save_pages(true); }

bool CQFrame_Eib_Control_Container::held_from_autosave() {
  // Another panel saved this page since it was read here: written now, the
  // timer would drop that save without a word, and asking is no timer's
  // business. The installer's own save decides.
  if (shows_file()) return false;
  write_log("autosave: %s changed by another panel, its edits wait for the installer's save\n",
            PageFileName(m_page_number).c_str());
  if (!m_autosave_held_told) {
    m_autosave_held_told = true;
    ShowNote(tr("Seite '%1' wurde von einem anderen Panel gespeichert: Ihre Änderungen werden "
                "nicht automatisch gespeichert, erst mit 'Speichern'.")
                 .arg(m_caption),
             60);
  }
  return true;
}

bool CQFrame_Eib_Control_Container::kept_from_save() {
  // Another panel saved this page since it was read or written here: the
  // installer decides whether his page goes over that one. The default
  // (Return, or a closed box) keeps both: his edits stay on screen unsaved,
  // the file as the other panel saved it.
  if (shows_file()) return false;
  const std::string name = PageFileName(m_page_number);
  return !SaveOverAnotherPanels(
      tr("Seite '%1' (%2) wurde von einem anderen Bedienteil gespeichert, seit sie hier "
         "gelesen wurde.\nIhre Seite über die des anderen Bedienteils speichern?\n(Nein: "
         "beide bleiben, Ihre Änderungen hier noch nicht gespeichert, die Datei "
         "unverändert)")
          .arg(m_caption, QString::fromLatin1(name.c_str())),
      name);
}

void CQFrame_Eib_Control_Container::save_pages(bool by_timer) {
  CPage_Editor_Page_Services* editor = PageEditorPages();
  if (!editor) return;
  editor->update_widgets();
  slot_clear_selection();
  ProgressShow(0, 1025, QString(), QString());
  const int pages = VisuUserPageCount();
  // Only pages edited since they were loaded or saved are written, and
  // only they get a new preview (as does a page without one). A page that
  // was never edited here and has no file is not written: an empty page
  // would stand for it, on the daemon too, where another panel may have
  // drawn it.
  std::vector<CQFrame_Eib_Control_Container*> changed;
  for (int i = 0; i < pages; ++i) {
    CQFrame_Eib_Control_Container* page = FindPageWidget(i);
    if (!page || !page->page_unsaved()) continue;
    if (by_timer ? page->held_from_autosave() : page->kept_from_save()) continue;
    changed.push_back(page);
  }
  for (int i = 0; i < pages; ++i) {
    ProgressSetText1(QStringLiteral("Save Preview: %1").arg(i));
    ProgressStep();
    CQFrame_Eib_Control_Container* page = FindPageWidget(i);
    if (!page) continue;
    const bool is_changed = std::find(changed.begin(), changed.end(), page) != changed.end();
    if (is_changed || !QFile::exists(preview_path(i))) page->save_preview();
  }
  for (CQFrame_Eib_Control_Container* page : changed) {
    ProgressSetText1(QStringLiteral("Save User Dialog: %1").arg(page->m_page_number));
    ProgressStep();
    page->save_page();
  }
  // Page menus show the previews of other pages: the pages not written
  // (save_page refreshes its own) take the new ones too.
  for (int i = 0; i < pages; ++i) {
    CQFrame_Eib_Control_Container* page = FindPageWidget(i);
    if (page && std::find(changed.begin(), changed.end(), page) == changed.end()) {
      page->refresh_menus();
    }
  }
  ProgressHide();
}

void CQFrame_Eib_Control_Container::put_page(CIniFile& file) {
  file.Clear();
  file.PutString("Global", "Caption", m_caption.toLatin1().toStdString());
  file.PutULong("Global", "BgColor", m_bg_color);
  file.PutULong("Global", "FontColor", m_font_color);
  file.PutInt("Global", "ScaleBgImage", m_scale_bg_image ? 1 : 0);
  file.PutInt("Global", "CenterBgImage", m_center_bg_image ? 1 : 0);
  file.PutInt("Global", "KeepAspectBgImage", m_keep_aspect_bg_image ? 1 : 0);
  file.PutInt("Global", "QuickStart", m_quick_start ? 1 : 0);

  std::vector<CQFrame_Eib_Control*> order(m_controls);
  std::stable_sort(order.begin(), order.end(),
                   [](const CQFrame_Eib_Control* a, const CQFrame_Eib_Control* b) {
                     return a->m_number < b->m_number;
                   });
  if (order.size() > static_cast<size_t>(CONTROL_MAX_PER_PAGE)) {
    write_log("CQFrame_Eib_Control_Container::save_page - page %d: %d controls, %d written\n",
              m_page_number, static_cast<int>(order.size()), CONTROL_MAX_PER_PAGE);
    order.resize(CONTROL_MAX_PER_PAGE);
  }
  int n = 0;
  for (CQFrame_Eib_Control* control : order) {
    control->m_eib_control.UseIt = 1;
    g_config.WriteControl(control->m_eib_control, file, n++);
  }
}

std::string CQFrame_Eib_Control_Container::page_text() {
  CIniFile file;
  put_page(file);
  return file.Text();
}

QByteArray CQFrame_Eib_Control_Container::text_digest(const std::string& text) {
  return QCryptographicHash::hash(
      QByteArray::fromRawData(text.data(), static_cast<int>(text.size())),
      QCryptographicHash::Sha256);
}

QByteArray CQFrame_Eib_Control_Container::page_digest() { return text_digest(page_text()); }

void CQFrame_Eib_Control_Container::mark_saved() {
  m_saved_name = PageFileName(m_page_number);
  m_saved_digest = page_digest();
  m_autosave_held_told = false;
}

bool CQFrame_Eib_Control_Container::page_unsaved() {
  if (!m_controls_loaded) return false;
  return m_saved_name != PageFileName(m_page_number) || m_saved_digest != page_digest();
}

void CQFrame_Eib_Control_Container::refresh_menus() {
  for (CQFrame_Eib_Control* control : m_controls) {
    if (control->m_eib_control.Typ != CONTROL_TYP_MENU) continue;
    if (auto* menu = dynamic_cast<CControl_Page_Menu*>(control)) menu->create_items();
  }
}

bool CQFrame_Eib_Control_Container::save_page() {
  if (!m_controls_loaded) return true;
  slot_clear_selection();
  const std::string name = PageFileName(m_page_number);
  CIniFile file(g_config.BaseDir, g_config.PathConfig, name);
  put_page(file);
  refresh_menus();
  // A file that already holds the page is left as it is.
  const bool written = file.SameAsFile() || file.Write() != 0;
  // Re-open: the object is clean again, so its destructor writes nothing.
  file.Open(g_config.BaseDir, g_config.PathConfig, name);
  if (written) {
    mark_saved();
    // The daemon hands the saved file back to this panel too: the page
    // shows it already.
    m_file_digest = text_digest(file.Text());
    // Every page file written goes to the daemon as every saved file does,
    // which says when it cannot (edit mode runs without the link). Its
    // preview, written just before it, goes with it: the graphics the
    // daemon keeps hold the previews of the pages it holds. A preview made
    // only because this panel had none stays here, with the page it shows.
    LinkSendFile(name.c_str());
    const QString preview = preview_path(m_page_number);
    if (QFile::exists(preview)) LinkSendConfigFile(preview);
  }
  if (!written) {
    write_log("CQFrame_Eib_Control_Container::save_page - cannot write %s\n", name.c_str());
    ShowInfoBox(tr("Fehler beim Speichern der Einstellungen!"), 60);
  }
  return written;
}

void CQFrame_Eib_Control_Container::save_preview() {
  if (!m_controls_loaded) return;
  MakeFolderOf(preview_path(m_page_number));
  QPixmap picture = grab();
  picture =
      picture.scaled(kPreviewSize, kPreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  {
    QPainter painter(&picture);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(Qt::black), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawRoundedRect(QRect(0, 0, picture.width() - 1, picture.height() - 1), 4, 4,
                            Qt::AbsoluteSize);
  }
  QByteArray content;
  QBuffer buffer(&content);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  set_preview(picture);
  m_preview_file = content;
  QFile file(preview_path(m_page_number));
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
    write_log("CQFrame_Eib_Control_Container::save_preview - cannot write preview %d\n",
              m_page_number);
  }
}
