/*
 * Lets the user add the controls of a page stored on disk to a page of the running configuration,
 * or swap two neighbouring pages. Highlighting a folder reads its page captions, highlighting a
 * page there reads its controls and picture, and the import reads that page file again, taking
 * from the control list just the number of records. The file reads rely on a list row being the
 * page number or control index, so the lists are filled without gaps. A move changes the page
 * widgets first, then the pictures, then the page files, while a flag mutes the page list.
 */
#include "dlg_config_import_controls.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>

#include "editor_services.h"
#include "ini_file.h"
#include "log.h"
#include "shell/base/link_port.h"
#include "shell/base/main_services.h"
#include "shell/base/msgbox.h"
#include "shell/base/panel_resources.h"
#include "shell/base/shell_globals.h"
#include "visu/visu_page_services.h"
#include "visu/picture_frame.h"
#include "visu/qframe_eib_control_container.h"

namespace {

// Passing the owner to the constructor installs the grid as its layout, so the owner must not have
// a layout yet.
QGridLayout* Grid(QWidget* owner) {
  auto* grid = new QGridLayout(owner);
  grid->setContentsMargins(2, 2, 2, 2);
  return grid;
}

QListWidget* List(QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setMinimumSize(150, 200);
  return list;
}

// Push buttons in a QDialog are auto-default unless told otherwise, and Enter in one of the lists
// would then press one. With both properties off, an import or a page move takes a deliberate
// click.
QPushButton* Button(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

// The base directory is held as file system bytes; decodeName makes a QString of it, and
// encodeName turns it back before a page file is read.
QString BaseDir() { return QFile::decodeName(g_config.BaseDir); }

// A page that loads its controls on its first show holds none before it;
// it gets them now, so that nothing of it is lost when it is moved or
// receives controls and is saved under its number.
void LoadDeferredControls(CQFrame_Eib_Control_Container* page) {
  // A loaded page keeps the controls it has in memory; reading its file again is skipped.
  if (page->m_controls_loaded) return;
  // The file is picked by the number the page has now, so a move has to call this before it
  // renumbers the page.
  CIniFile file(g_config.BaseDir, g_config.PathConfig, PageFileName(page->m_page_number));
  page->load_controls(file);
}

// A page with no controls whose caption is the one its number gives when
// its file has none.
bool IsEmptyPage(const CQFrame_Eib_Control_Container* page) {
  // Both tests are needed: a page without controls but with a caption of its own is not empty, and
  // that caption must travel with it.
  return page->m_controls.empty() &&
         page->m_caption == CQFrame_Eib_Control_Container::default_caption(page->m_page_number);
}

}  // namespace

// The lists are filled before the signals are connected, so building the dialog switches no page
// and reads no foreign configuration.
CDlg_Config_Import_Controls::CDlg_Config_Import_Controls(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
  setWindowTitle(tr("Organisation Seiten, Import"));
  setWindowIcon(MainIcon());
  QGridLayout* grid = Grid(this);

  auto* left = new QFrame(this);
  QGridLayout* left_grid = Grid(left);
  m_listbox_dlg = List(left);
  left_grid->addWidget(m_listbox_dlg, 0, 0, 9, 4);
  m_button_dlg_up = Button(tr("Auf"), left);
  left_grid->addWidget(m_button_dlg_up, 4, 4, 1, 5);
  m_button_dlg_down = Button(tr("Ab"), left);
  left_grid->addWidget(m_button_dlg_down, 5, 4, 1, 5);
  grid->addWidget(left, 0, 0, 9, 10);

  auto* right = new QFrame(this);
  QGridLayout* right_grid = Grid(right);
  m_listbox_config = List(right);
  right_grid->addWidget(m_listbox_config, 0, 0, 9, 4);
  m_listbox_config_page = List(right);
  right_grid->addWidget(m_listbox_config_page, 0, 4, 9, 5);
  m_listbox_config_control = List(right);
  right_grid->addWidget(m_listbox_config_control, 0, 9, 9, 4);
  m_button_import_page = Button(tr("Seite Importieren"), right);
  right_grid->addWidget(m_button_import_page, 9, 4, 1, 5);
  grid->addWidget(right, 0, 10, 9, 10);

  m_frame_preview = new QFrame(this);
  m_frame_preview->setMinimumSize(100, 200);
  m_frame_preview->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
  // A child widget does not paint its Window brush by itself; without this the grey set below
  // would not show.
  m_frame_preview->setAutoFillBackground(true);
  QPalette palette = m_frame_preview->palette();
  palette.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::lightGray));
  m_frame_preview->setPalette(palette);
  QGridLayout* preview_grid = Grid(m_frame_preview);
  m_picture_preview = new CQFrame_Picture(m_frame_preview);
  m_picture_preview->setFrameStyle(QFrame::NoFrame);
  preview_grid->addWidget(m_picture_preview, 0, 5, 10, 5);
  grid->addWidget(m_frame_preview, 9, 0, 6, 20);

  m_button_close = Button(tr("Beenden"), this);
  grid->addWidget(m_button_close, 15, 11, 1, 3);

  // Both lists must be complete before the connections below, see above: from then on a change of
  // the current row triggers work.
  fill_page_list();
  fill_config_list();

  // currentRowChanged also comes from the keyboard, from setCurrentRow and from clearing a list,
  // the last with row -1, which the slots have to turn away.
  connect(m_listbox_dlg, &QListWidget::currentRowChanged, this,
          &CDlg_Config_Import_Controls::slot_listbox_dlg_highlighted);
  connect(m_button_dlg_up, &QPushButton::clicked, this,
          &CDlg_Config_Import_Controls::slot_button_dlg_up);
  connect(m_button_dlg_down, &QPushButton::clicked, this,
          &CDlg_Config_Import_Controls::slot_button_dlg_down);
  connect(m_button_import_page, &QPushButton::clicked, this,
          &CDlg_Config_Import_Controls::slot_button_import_page);
  connect(m_listbox_config, &QListWidget::currentRowChanged, this,
          &CDlg_Config_Import_Controls::slot_listbox_config_highlighted);
  connect(m_listbox_config_page, &QListWidget::currentRowChanged, this,
          &CDlg_Config_Import_Controls::slot_listbox_config_page_highlighted);
  connect(m_button_close, &QPushButton::clicked, this, &QDialog::close);
}

// --- lists ------------------------------------------------------------------------------

void CDlg_Config_Import_Controls::fill_page_list() {
  // Appends to the list, so a caller that refills it clears it first. A number without a page
  // widget still gets its row, with an empty caption; leaving it out would shift the rows behind
  // it away from their page numbers.
  const int count = VisuUserPageCount();
  for (int n = 0; n < count; ++n) {
    const CQFrame_Eib_Control_Container* page = FindPageWidget(n);
    const QString caption = page ? page->m_caption : QString();
    m_listbox_dlg->addItem(QStringLiteral("%1-%2").arg(n).arg(caption));
  }
}

void CDlg_Config_Import_Controls::fill_config_list() {
  const QStringList dirs =
      QDir(BaseDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QString& dir : dirs) {
    // The slash is part of the row's text so that a file or subfolder name can be appended
    // directly to config_path(). The prefix test minds upper and lower case, although the sorting
    // does not.
    const QString name = dir + QLatin1Char('/');
    if (name.startsWith(QLatin1String("config_"))) m_listbox_config->addItem(name);
  }
}

QString CDlg_Config_Import_Controls::config_path() const {
  const QListWidgetItem* item = m_listbox_config->currentItem();
  // The parts are joined without a separator, so the base directory has to bring its own trailing
  // slash. With no folder highlighted the result is an empty string.
  return item ? BaseDir() + item->text() : QString();
}

void CDlg_Config_Import_Controls::slot_listbox_dlg_highlighted(int page) {
  // Row -1 means that the list has lost its current row, for example by being cleared.
  if (m_page_move_running || page < 0) return;
  if (CMainWindow_Services* main = MainServices()) main->set_page(page);
}

void CDlg_Config_Import_Controls::slot_listbox_config_highlighted(int) {
  if (!m_listbox_config->currentItem()) return;
  m_listbox_config_page->clear();
  // Clearing the page list reports row -1 to its own slot, which returns before it touches the
  // controls, so the control list has to be emptied here.
  m_listbox_config_control->clear();
  // The running configuration's page count is the upper limit here too, since a foreign folder is
  // not asked for its own.
  const int count = VisuUserPageCount();
  ProgressShow(0, count, QString(), QString());
  const std::string dir = QFile::encodeName(config_path()).toStdString();
  for (int n = 0; n < count; ++n) {
    CIniFile file;
    file.Read(dir, PageFileName(n));
    const QString caption = QString::fromLatin1(file.GetString("Global", "Caption", "").c_str());
    // Stopping at the first page without a caption keeps row and page number equal: with captions
    // on pages 0, 1 and 3 the list ends after 0 and 1. Skipping page 2 instead would put page 3 in
    // row 2, and the wrong file would be read later.
    if (caption.isEmpty()) break;
    m_listbox_config_page->addItem(QStringLiteral("%1-%2").arg(n).arg(caption));
    ProgressStep();
  }
  m_picture_preview->show();
  m_picture_preview->load_picture(QString(), false, true);
  ProgressHide();
}

void CDlg_Config_Import_Controls::slot_listbox_config_page_highlighted(int page) {
  // The slot also runs when the page list is cleared; there is then no current item and nothing to
  // read.
  if (!m_listbox_config_page->currentItem() || page < 0) return;
  m_listbox_config_control->clear();
  ProgressShow(0, CONTROL_MAX_PER_PAGE, QString(), QString());
  const QString dir = config_path();
  CIniFile file;
  file.Read(QFile::encodeName(dir).toStdString(), PageFileName(page));
  for (int i = 0; i < CONTROL_MAX_PER_PAGE; ++i) {
    ProgressStep();
    _eib_control record;
    g_config.ReadControl(record, file, i);
    // The first record not in use ends the list, so the rows are the control indexes from 0
    // without a gap, and the import can read the same records by counting.
    if (record.UseIt == 0) break;
    m_listbox_config_control->addItem(
        QStringLiteral("%1-%2").arg(i).arg(QString::fromLatin1(record.Name)));
  }
  m_picture_preview->show();
  // The picture is found by page number below the highlighted folder: row 2 gives
  // bg_dlg/bg_dlg_2.png there.
  m_picture_preview->load_picture(
      dir + QStringLiteral("bg_dlg/bg_dlg_%1.png").arg(m_listbox_config_page->currentRow()), false,
      true);
  ProgressHide();
}

// --- import -----------------------------------------------------------------------------

void CDlg_Config_Import_Controls::slot_button_import_page() {
  if (!m_listbox_config->currentItem() || !m_listbox_config_page->currentItem()) return;
  const int target = m_listbox_dlg->currentRow();
  if (target < 0 || target >= VisuUserPageCount()) return;
  CQFrame_Eib_Control_Container* page = FindPageWidget(target);
  if (!page) return;
  const int source = m_listbox_config_page->currentRow();
  const int count = m_listbox_config_control->count();
  // Loading comes before the check for room, so that controls still waiting in the target's file
  // are already on the page when it is asked.
  LoadDeferredControls(page);
  // The whole number is asked for at once: either there is room for all of them or none is added.
  if (count > 0 && !page->can_add_controls(count)) return;
  ProgressShow(0, count, QString(), QString());
  CIniFile file;
  // The list holds just index and name, so the full records are read from the file again.
  file.Read(QFile::encodeName(config_path()).toStdString(), PageFileName(source));
  for (int i = 0; i < m_listbox_config_control->count(); ++i) {
    _eib_control record;
    g_config.ReadControl(record, file, i);
    page->create_control(record);
    ProgressStep();
  }
  ProgressHide();
}

// --- page order -------------------------------------------------------------------------

void CDlg_Config_Import_Controls::slot_button_dlg_up() {
  const int m = m_listbox_dlg->currentRow();
  // Covers the top row as well as -1, when nothing is highlighted.
  if (m < 1) return;
  move_page(m, m - 1);
}

void CDlg_Config_Import_Controls::slot_button_dlg_down() {
  const int m = m_listbox_dlg->currentRow();
  // The last page has no neighbour below it.
  if (m < 0 || m >= VisuUserPageCount() - 1) return;
  move_page(m, m + 1);
}

// Swaps two pages in memory and on disk. What can stop the move comes first, while both pages
// still have their old numbers; after the renumbering it runs to the end and logs what fails.
void CDlg_Config_Import_Controls::move_page(int m, int n) {
  CQFrame_Eib_Control_Container* moved = FindPageWidget(m);
  CQFrame_Eib_Control_Container* partner = FindPageWidget(n);
  if (!moved || !partner) return;
  ProgressShow(0, 9, QString(), QString());
  ProgressStep();
  m_page_move_running = true;

  // Both pages load under their old numbers; once renumbered, each would read the other's page
  // file.
  LoadDeferredControls(moved);
  LoadDeferredControls(partner);
  // The move writes both page files. One another panel saved since it was
  // read here is asked about first, as a plain save asks; the default keeps
  // both: nothing moves, the files stay as the other panel saved them.
  for (CQFrame_Eib_Control_Container* page : {moved, partner}) {
    // Both pages are asked before anything is changed, so leaving here needs nothing undone except
    // the flag and the progress display.
    if (!page->kept_from_save()) continue;
    write_log("CDlg_Config_Import_Controls - pages %d and %d not exchanged\n", m, n);
    m_page_move_running = false;
    ProgressHide();
    return;
  }
  // An empty page carries the caption of its number, not of the number it
  // had before the move.
  const bool moved_empty = IsEmptyPage(moved);
  // Emptiness is found out before the renumbering, because the test compares the caption with the
  // default of the page's current number and would fail against the new one.
  const bool partner_empty = IsEmptyPage(partner);
  if (CPage_Editor_Main_Services* services = PageEditorMainServices()) services->swap_pages(m, n);
  moved->m_page_number = n;
  partner->m_page_number = m;
  // An empty page going from 3 to 2 thus gets the default caption of 2; a page with controls or
  // its own caption keeps what it has.
  if (moved_empty) moved->m_caption = CQFrame_Eib_Control_Container::default_caption(n);
  if (partner_empty) partner->m_caption = CQFrame_Eib_Control_Container::default_caption(m);
  ProgressStep();

  // Tells a picture that has left a number from two pages that had none: if just page 2 had one
  // and goes to 3, the loop below sends picture 3 and removes picture 2; if neither had one, no
  // removal is sent.
  const bool pictures = QFile::exists(CQFrame_Eib_Control_Container::bg_image_path(m)) ||
                        QFile::exists(CQFrame_Eib_Control_Container::bg_image_path(n));
  if (!swap_files(CQFrame_Eib_Control_Container::bg_image_path(m),
                  CQFrame_Eib_Control_Container::bg_image_path(n))) {
    write_log(
        "CDlg_Config_Import_Controls - background pictures of pages %d and %d not exchanged\n", m,
        n);
  }
  if (n > m) ProgressStep();
  // The pictures are loaded again after the files have changed places, each page by its new
  // number.
  partner->load_bg_image(m);
  ProgressStep();
  moved->load_bg_image(n);
  ProgressStep();
  // The background pictures changed places on disk at once; the two page
  // files follow at once too, so that the files never disagree about the
  // order, whether or not the pages are saved later. Pictures, page files
  // and the previews written before them go to the daemon as every saved
  // file (sent now, or kept until the link is back), so that every panel
  // shows the new order; the number whose picture went to the other page
  // has it removed there the same way.
  for (CQFrame_Eib_Control_Container* page : {partner, moved}) {
    const QString picture = CQFrame_Eib_Control_Container::bg_image_path(page->m_page_number);
    if (QFile::exists(picture)) {
      LinkSendConfigFile(picture);
    } else if (pictures) {
      LinkRemoveConfigFile(picture);
    }
    page->save_preview();
    // A failed write is logged and the loop goes on, so the other page still gets its file.
    if (!page->save_page()) {
      write_log("CDlg_Config_Import_Controls - page file %d not written\n", page->m_page_number);
    }
  }

  if (CMainWindow_Services* main = MainServices()) {
    main->set_page(m);
    // The second call leaves the main window on n, where the moved page now is.
    main->set_page(n);
  }
  m_listbox_dlg->clear();
  fill_page_list();
  // The highlight follows the moved page, so pressing the same button again carries it one place
  // further.
  m_listbox_dlg->setCurrentRow(n);
  // Reset after the last change of the current row; earlier, the refill would reach the main
  // window as page switches.
  m_page_move_running = false;
  ProgressHide();
}

bool CDlg_Config_Import_Controls::swap_files(QString first, QString second) {
  first.replace(QLatin1Char('\\'), QLatin1Char('/'));
  second.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Which files exist is noted before the first rename, since the steps and their undoing depend
  // on the state at the start.
  const bool has_first = QFile::exists(first);
  const bool has_second = QFile::exists(second);
  if (!has_first && !has_second) return true;
  // A temporary name that no file has, also not a stale one of an earlier run.
  QString temp = first + QStringLiteral(".tmp");
  // Tries first.tmp, then first.tmp1, first.tmp2 and so on. QFile::rename refuses a target that
  // exists, so a leftover file would otherwise block the exchange.
  for (int i = 1; QFile::exists(temp); ++i) temp = first + QStringLiteral(".tmp%1").arg(i);

  if (has_first && !QFile::rename(first, temp)) return false;
  // The name first is free by now, either moved aside or not there from the start. If only second
  // exists, this is the whole job.
  if (has_second && !QFile::rename(second, first)) {
    if (has_first) QFile::rename(temp, first);
    return false;
  }
  if (has_first && !QFile::rename(temp, second)) {
    // The undo runs backwards: the file now called first has to return to second before the
    // temporary one can take its old name.
    if (has_second) QFile::rename(first, second);
    QFile::rename(temp, first);
    return false;
  }
  return true;
}
