// Page widget: construction, loading, showing, the factory, the fan-outs,
// the canvas, colours, background picture and the mouse in both modes.
#include "qframe_eib_control_container.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QPointer>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextStream>
#include <algorithm>

#include "control_factory.h"
#include "ini_file.h"
#include "log.h"
#include "visu_page_services.h"
#include "qframe_eib_control.h"
#include "shell/base/main_services.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "visu_services.h"

namespace {

constexpr uint32_t kDefaultBgColor = 1973790;     // (30, 30, 30)
constexpr uint32_t kDefaultFontColor = 16777215;  // white
constexpr int kPreviewSize = 350;

uint32_t Rgb24(const QColor& color) { return color.rgb() & 0xFFFFFFu; }

QColor Opaque(uint32_t color) { return QColor(static_cast<QRgb>(color & 0xFFFFFFu)); }

// The busy indicator around deferred control creation: the global progress
// dialog at step 5 of 10, left alone when it is already up.
void BusyOn(const QString& text) {
  if (!ProgressIsVisible()) ProgressShow(5, 10, text, QString());
}

void SetRoleColor(QWidget* widget, QPalette::ColorRole role, uint32_t color) {
  if (!widget) return;
  QPalette palette = widget->palette();
  palette.setBrush(QPalette::All, role, QBrush(Opaque(color)));
  widget->setPalette(palette);
}

QString ConfigDir() { return QFile::decodeName(g_config.GetConfigDir().c_str()); }

// The preview of a page without a stored one: the page colour over the
// whole preview. Pages of one colour share one picture (pixmaps are shared
// until written to), not one each.
QPixmap PlainPreview(uint32_t color) {
  const QString key = QStringLiteral("quarzel_plain_preview_%1").arg(color & 0xFFFFFFu);
  QPixmap preview;
  if (QPixmapCache::find(key, &preview)) return preview;
  preview = QPixmap(kPreviewSize, kPreviewSize);
  preview.fill(Opaque(color));
  QPixmapCache::insert(key, preview);
  return preview;
}

QPixmap DecodePreview(const QByteArray& content) {
  QPixmap picture;
  if (!picture.loadFromData(content, "PNG")) return QPixmap();
  return picture;
}

}  // namespace

// --- canvas -------------------------------------------------------------------------

CQFrame_Eib_Control_Container_Bg::CQFrame_Eib_Control_Container_Bg(
    CQFrame_Eib_Control_Container* container, QWidget* parent)
    : QFrame(parent), m_container(container) {
  setFrameStyle(QFrame::NoFrame);
}

bool CQFrame_Eib_Control_Container_Bg::load_image(const QString& path) {
  // Read from the file each time: the pixmap cache knows a file by its
  // name, time and size, which two pictures that changed places by a page
  // move share.
  QPixmap pixmap;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || !pixmap.loadFromData(file.readAll())) pixmap = QPixmap();
  m_pixmap = pixmap;
  update();
  return !m_pixmap.isNull();
}

QRect CQFrame_Eib_Control_Container_Bg::picture_rect(const QSize& canvas, const QSize& picture,
                                                     bool scale, bool keep_aspect, bool center) {
  const float W = static_cast<float>(canvas.width());
  const float H = static_cast<float>(canvas.height());
  const float pw = static_cast<float>(picture.width());
  const float ph = static_cast<float>(picture.height());
  float fw = pw;
  float fh = ph;
  if (scale && !keep_aspect) {
    fw = W;
    fh = H;
  }
  if (scale && keep_aspect) {
    // Fit inside, never enlarged.
    if (W < pw) {
      fw = W;
      fh = ph * (W / pw);
      if (fh > H) {
        fw = pw * (H / ph);
        fh = H;
      }
    }
    if (ph > H) {
      fh = H;
      fw = pw * (H / ph);
      if (fw > W) {
        fh = ph * (W / pw);
        fw = W;
      }
    }
  }
  int x = 0;
  int y = 0;
  if (center) {
    x = static_cast<int>(W * 0.5f - fw * 0.5f);
    y = static_cast<int>(H * 0.5f - fh * 0.5f);
  }
  return QRect(x, y, static_cast<int>(fw), static_cast<int>(fh));
}

void CQFrame_Eib_Control_Container_Bg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const uint32_t bg = m_container ? m_container->m_bg_color : 0;
  painter.fillRect(QRect(0, 0, width(), height()), Opaque(bg));
  if (m_pixmap.isNull() || m_pixmap.width() == 0 || m_pixmap.height() == 0 || !m_container) return;
  const QRect target =
      picture_rect(size(), m_pixmap.size(), m_container->m_scale_bg_image,
                   m_container->m_keep_aspect_bg_image, m_container->m_center_bg_image);
  painter.drawPixmap(target, m_pixmap);
}

// --- page widget ----------------------------------------------------------------------

bool CQFrame_Eib_Control_Container::editing() {
  return g_config.EditMode != 0 && PageEditorPages() != nullptr;
}

namespace {

// The one watch of the user's hand: the widget a mouse button went down on,
// until every button is up again (Qt gives the release to that widget).
// It sees every event first, as an application's event filter.
class CHandWatch : public QObject {
 public:
  static CHandWatch& instance() {
    static CHandWatch* watch = [] {
      auto* w = new CHandWatch(QCoreApplication::instance());
      QCoreApplication::instance()->installEventFilter(w);
      return w;
    }();
    return *watch;
  }
  QWidget* down_on() const { return m_down; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        // The first receiver is the widget hit; its parents may see the
        // same event after it.
        if (!m_down && watched->isWidgetType()) m_down = static_cast<QWidget*>(watched);
        break;
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) m_down = nullptr;
        break;
      default:
        break;
    }
    return false;
  }

 private:
  using QObject::QObject;
  QPointer<QWidget> m_down;
};

}  // namespace

CQFrame_Eib_Control_Container::CQFrame_Eib_Control_Container(QWidget* parent, int page_number)
    : QFrame(parent), m_page_number(page_number) {
  RegisterPageWidget(this, true);
  CHandWatch::instance();

  m_scroll_view = new QScrollArea(this);
  m_scroll_view->setFrameStyle(QFrame::NoFrame);
  m_scroll_view->setWidgetResizable(false);
  m_bg = new CQFrame_Eib_Control_Container_Bg(this, nullptr);
  m_scroll_view->setWidget(m_bg);
  m_bg->move(0, 0);

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_scroll_view, 0, 0, 10, 6);

  if (CPage_Editor_Page_Services* editor = PageEditorPages()) {
    if (CPage_Editor_Signals* hub = editor->page_signals()) {
      connect(hub, &CPage_Editor_Signals::signal_button_remove_widget, this,
              &CQFrame_Eib_Control_Container::slot_button_remove_widget);
      connect(hub, &CPage_Editor_Signals::signal_button_tab_order, this,
              &CQFrame_Eib_Control_Container::slot_button_tab_order);
      connect(hub, &CPage_Editor_Signals::signal_dialog_caption_textChanged, this,
              &CQFrame_Eib_Control_Container::slot_dialog_caption_textChanged);
      connect(hub, &CPage_Editor_Signals::signal_button_group, this,
              QOverload<>::of(&CQFrame_Eib_Control_Container::slot_group));
      connect(hub, &CPage_Editor_Signals::signal_button_show_all, this,
              &CQFrame_Eib_Control_Container::slot_show_all);
      connect(hub, &CPage_Editor_Signals::signal_add_control, this,
              &CQFrame_Eib_Control_Container::slot_new_control);
      connect(hub, &CPage_Editor_Signals::signal_button_paste, this,
              &CQFrame_Eib_Control_Container::slot_paste);
      connect(hub, &CPage_Editor_Signals::signal_clear_selection, this,
              &CQFrame_Eib_Control_Container::slot_clear_selection);
    }
    m_rubber_band = new QFrame(m_bg);
    m_rubber_band->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_rubber_band->setAutoFillBackground(true);
    m_rubber_band->setStyleSheet(
        QStringLiteral("background: rgb(%1, %2, %3); ").arg(192).arg(192).arg(192));
    m_rubber_band->hide();
    installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
  }
  setFont(QFont(QStringLiteral("Arial"), 10));
}

CQFrame_Eib_Control_Container::~CQFrame_Eib_Control_Container() {
  clear_controls();
  RegisterPageWidget(this, false);
}

QString CQFrame_Eib_Control_Container::default_caption(int page_number) {
  return tr("Seite %1").arg(page_number + 1);
}

QString CQFrame_Eib_Control_Container::page_file_name(int page_number) {
  return QString::fromLatin1(PageFileName(page_number).c_str());
}

QString CQFrame_Eib_Control_Container::bg_image_path(int page_number) {
  return ConfigDir() + QStringLiteral("bg_dlg/bg_dlg_") + QString::number(page_number) +
         QStringLiteral(".png");
}

QString CQFrame_Eib_Control_Container::preview_dir() {
  return ConfigDir() + QStringLiteral("preview/");
}

QString CQFrame_Eib_Control_Container::preview_path(int page_number) {
  return preview_dir() + QStringLiteral("preview_") + QString::number(page_number) +
         QStringLiteral(".png");
}

QPixmap CQFrame_Eib_Control_Container::preview() const {
  return m_preview_file.isEmpty() ? m_preview : DecodePreview(m_preview_file);
}

void CQFrame_Eib_Control_Container::set_preview(const QPixmap& preview) {
  m_preview_file.clear();
  m_preview = preview;
}

// --- loading -----------------------------------------------------------------------------

bool CQFrame_Eib_Control_Container::shows_file() const {
  if (m_file_digest.isEmpty()) return false;
  const CIniFile file(g_config.BaseDir, g_config.PathConfig, PageFileName(m_page_number));
  return text_digest(file.Text()) == m_file_digest;
}

bool CQFrame_Eib_Control_Container::under_hand() const {
  QWidget* down = CHandWatch::instance().down_on();
  if (down && (down == this || isAncestorOf(down))) return true;
  return std::any_of(m_controls.begin(), m_controls.end(),
                     [](const CQFrame_Eib_Control* c) { return c->holds_unsaved_input(); });
}

void CQFrame_Eib_Control_Container::load_page(int page_number, bool force) {
  m_page_number = page_number;
  CIniFile file(g_config.BaseDir, g_config.PathConfig, PageFileName(page_number));
  // Before reading: a key read with its default is added to the object.
  m_file_digest = text_digest(file.Text());

  uint32_t bg_default = kDefaultBgColor;
  uint32_t font_default = kDefaultFontColor;
  if (CMainWindow_Services* main = MainServices()) {
    bg_default = Rgb24(main->global_bg_color());
    font_default = Rgb24(main->global_font_color());
  }
  const std::string caption_default = default_caption(page_number).toLatin1().toStdString();
  m_caption = QString::fromLatin1(file.GetString("Global", "Caption", caption_default).c_str());
  // A page file that arrives for the shown page renames it at once.
  show_caption();
  m_bg_color = file.GetULong("Global", "BgColor", bg_default);
  m_font_color = file.GetULong("Global", "FontColor", font_default);
  m_scale_bg_image = file.GetInt("Global", "ScaleBgImage", 0) != 0;
  m_center_bg_image = file.GetInt("Global", "CenterBgImage", 0) != 0;
  m_keep_aspect_bg_image = file.GetInt("Global", "KeepAspectBgImage", 0) != 0;
  m_quick_start = file.GetInt("Global", "QuickStart", 0) != 0;

  set_bg_color(m_bg_color);
  set_font_color(m_font_color);

  // A stored preview counts when it decodes, as before; only its file
  // content is kept.
  m_preview_file.clear();
  m_preview = PlainPreview(m_bg_color);
  QFile stored(preview_path(page_number));
  if (stored.open(QIODevice::ReadOnly)) {
    const QByteArray content = stored.readAll();
    if (!DecodePreview(content).isNull()) m_preview_file = content;
  }

  if (m_quick_start || g_config.QuickStart) {
    _eib_control first;
    g_config.ReadControl(first, file, 0);
    m_has_controls = first.UseIt != 0;
    if (force) load_controls(file);
  } else {
    load_controls(file);
  }
}

void CQFrame_Eib_Control_Container::load_controls(CIniFile& page_file) {
  // Controls built anew for a page that had them (its file arrived again, a
  // reload) are given the values the panel knows, as a page built late is:
  // else an entry field, slider or bar showed its start value until the
  // next telegram and a step from it overwrote the data point's real value.
  const bool reloaded = m_controls_loaded;
  clear_controls();
  CPage_Editor_Services* editor = editing() ? PageEditor() : nullptr;
  if (editor) editor->undo_list().suspended = true;
  m_tab_counter = 0;
  m_has_controls = false;

  std::vector<_eib_control> records;
  ReadPageControls(page_file, m_page_number, records, g_config.Resolver());
  for (const _eib_control& record : records) {
    m_has_controls = true;
    CQFrame_Eib_Control* control = create_control(record);
    control->set_selected(false);
  }

  if (editor) editor->undo_list().suspended = false;
  update_content_size();
  slot_clear_selection();
  load_bg_image(m_page_number);
  if (m_quick_start || g_config.QuickStart || reloaded) {
    if (CPage_Main_Services* main = PageMainServices()) main->send_unit_values(m_page_number);
  }
  m_controls_loaded = true;
  mark_saved();
}

void CQFrame_Eib_Control_Container::show() {
  if (isVisible()) return;
  // The controls built while the page was hidden take their look first,
  // as they would have when they were built.
  for (CQFrame_Eib_Control* control : m_controls) control->apply_waiting_style();
  QFrame::show();
  if (!m_controls_loaded) {
    BusyOn(QStringLiteral("Container::show"));
    CIniFile file(g_config.BaseDir, g_config.PathConfig, PageFileName(m_page_number));
    m_file_digest = text_digest(file.Text());
    load_controls(file);
    ProgressHide();
  }
  m_cascade_pos = QPoint(0, 0);
  if (CPage_Editor_Page_Services* editor = editing() ? PageEditorPages() : nullptr) {
    editor->set_current_page(m_page_number);
    editor->set_caption_text(m_caption);
    set_editor_title(editor);
    editor->set_background_checks(m_center_bg_image, m_keep_aspect_bg_image, m_quick_start,
                                  m_scale_bg_image);
    editor->show_editor();
  }
  slot_clear_selection();
  apply_top_bar_colours();
}

QString CQFrame_Eib_Control_Container::caption_line() const {
  QString caption = m_caption;
  return caption.replace(QStringLiteral("\\n"), QStringLiteral(" "));
}

void CQFrame_Eib_Control_Container::set_editor_title(CPage_Editor_Page_Services* editor) const {
  editor->set_window_title(
      tr("Konfig Seite \"%1\", Nummer %2 ").arg(caption_line(), QString::number(m_page_number)));
}

void CQFrame_Eib_Control_Container::show_caption() {
  if (!isVisible()) return;
  if (CPage_Main_Services* main = PageMainServices()) main->set_top_bar_caption(caption_line());
  if (CPage_Editor_Page_Services* editor = editing() ? PageEditorPages() : nullptr)
    set_editor_title(editor);
}

void CQFrame_Eib_Control_Container::hide_page() {
  QFrame::hide();
  slot_clear_selection();
}

// --- factory ----------------------------------------------------------------------------------

CQFrame_Eib_Control* CQFrame_Eib_Control_Container::create_control(_eib_control record) {
  CPage_Editor_Page_Services* editor = editing() ? PageEditorPages() : nullptr;
  if (editor) slot_clear_selection();
  CQFrame_Eib_Control* control = CreateControlOfType(record.Typ, m_bg);
  record.Page = m_page_number;
  control->set_eib_control(record);
  // The selection and move slots act only for a page editor (registered
  // before any page is built); without one the controls stay unconnected.
  if (PageEditorPages()) {
    connect(control, &CQFrame_Eib_Control::signal_selected, this,
            &CQFrame_Eib_Control_Container::slot_widget_selected);
    connect(control, &CQFrame_Eib_Control::signal_selected_multi, this,
            &CQFrame_Eib_Control_Container::slot_widget_selected_multi);
    connect(control, &CQFrame_Eib_Control::signal_move, this,
            &CQFrame_Eib_Control_Container::slot_widget_move);
  }
  if (control->edit_mode()) {
    control->m_number = m_tab_counter++;
    control->show_tab_order(editor && editor->tab_order_pressed());
  }
  // A control whose record says Hidden stays hidden. On a page that is not
  // shown the control shows with its page: shown now, the toolkit would
  // polish it and all its child widgets at once (their looks, sheets and
  // fonts), which the page builds only when it is first shown.
  if (control->edit_mode() || isVisible()) control->show();
  if (control->m_eib_control.Hidden) control->update_hidden();
  m_controls.push_back(control);
  mark_indexes_dirty();
  if (parentWidget()) control->installEventFilter(parentWidget());
  control->installEventFilter(this);
  control->set_selected(true);
  control->raise();
  control->setFocus(Qt::OtherFocusReason);
  return control;
}

bool CQFrame_Eib_Control_Container::owns(const CQFrame_Eib_Control* control) const {
  return control && std::find(m_controls.begin(), m_controls.end(), control) != m_controls.end();
}

bool CQFrame_Eib_Control_Container::remove_control(CQFrame_Eib_Control* control) {
  auto it = std::find(m_controls.begin(), m_controls.end(), control);
  if (it == m_controls.end()) return false;
  m_controls.erase(it);
  mark_indexes_dirty();
  delete control;
  return true;
}

void CQFrame_Eib_Control_Container::clear_controls() {
  std::vector<CQFrame_Eib_Control*> controls;
  controls.swap(m_controls);
  m_address_index.clear();
  mark_indexes_dirty();
  for (CQFrame_Eib_Control* control : controls) delete control;
}

// --- fan-outs -----------------------------------------------------------------------------------

namespace {

// Controls are visited in list order: a repeat of a key is last.
void AddBound(std::vector<CQFrame_Eib_Control*>& bound, CQFrame_Eib_Control* control) {
  if (bound.empty() || bound.back() != control) bound.push_back(control);
}

}  // namespace

void CQFrame_Eib_Control_Container::rebuild_indexes() {
  m_address_index.clear();
  std::vector<uint32_t> keys;
  for (CQFrame_Eib_Control* control : m_controls) {
    keys.clear();
    control->telegram_addresses(keys);
    for (uint32_t key : keys) AddBound(m_address_index[key], control);
  }
  m_ticking.clear();
  for (CQFrame_Eib_Control* control : m_controls) {
    if (!control->m_own_tick) continue;
    m_ticking.push_back(control);
    control->m_tick_woken = &m_tick_woken;
  }
  m_tick_woken = true;
  m_address_index_dirty = false;
}

uint64_t CQFrame_Eib_Control_Container::s_address_generation = 0;

void CQFrame_Eib_Control_Container::mark_indexes_dirty() {
  m_address_index_dirty = true;
  ++s_address_generation;
  CQFrame_Eib_Control::wake_page_tick();
}

void CQFrame_Eib_Control_Container::address_keys(std::vector<uint32_t>& out) {
  if (m_address_index_dirty) rebuild_indexes();
  for (const auto& entry : m_address_index) out.push_back(entry.first);
}

void CQFrame_Eib_Control_Container::on_eib_telegram(_eib_telegram telegram) {
  if (m_address_index_dirty) rebuild_indexes();
  const auto it = m_address_index.find(CQFrame_Eib_Control::address_key(telegram.dest));
  if (it == m_address_index.end()) return;
  // A control may open another page while it handles the telegram (page
  // actions, alarms); walk a copy so the list it came from may change.
  const std::vector<CQFrame_Eib_Control*> bound = it->second;
  for (CQFrame_Eib_Control* control : bound) control->on_eib_telegram(telegram);
}

void CQFrame_Eib_Control_Container::on_timer() {
  if (CQFrame_Eib_Control::controls_in_password_grace() > 0) {
    for (CQFrame_Eib_Control* control : m_controls) {
      if (control->m_own_tick || control->m_password_grace > 0) control->on_timer();
    }
    return;
  }
  // The same controls in the same order, without a visit to every control
  // of the page ten times a second, and none that rests: while no control
  // wakes, only the awake ones are looked at. By position: a tick may
  // rebuild the list.
  if (m_address_index_dirty) rebuild_indexes();
  if (m_tick_woken) collect_awake();
  for (size_t k = 0; k < m_awake.size(); ++k) {
    const size_t i = m_awake[k];
    tick_control(i);
    if (!m_tick_woken) continue;
    // A tick woke a control (or rebuilt the list): the rest of the list is
    // walked whole, so a control woken further on gets this tick too.
    for (size_t j = i + 1; j < m_ticking.size(); ++j) tick_control(j);
    break;
  }
  if (m_tick_woken) {
    collect_awake();
    return;
  }
  m_awake.erase(std::remove_if(m_awake.begin(), m_awake.end(),
                               [this](size_t i) { return m_ticking[i]->m_tick_resting; }),
                m_awake.end());
}

void CQFrame_Eib_Control_Container::collect_awake() {
  m_tick_woken = false;
  m_awake.clear();
  for (size_t i = 0; i < m_ticking.size(); ++i)
    if (!m_ticking[i]->m_tick_resting) m_awake.push_back(i);
}

void CQFrame_Eib_Control_Container::tick_control(size_t position) {
  if (position >= m_ticking.size()) return;
  CQFrame_Eib_Control* control = m_ticking[position];
  if (control->m_tick_resting) return;
  control->on_timer();
  if (position < m_ticking.size() && m_ticking[position] == control && !control->tick_needed())
    control->m_tick_resting = true;
}

void CQFrame_Eib_Control_Container::set_controls_enabled(bool enabled) {
  for (CQFrame_Eib_Control* control : m_controls) control->set_control_enabled(enabled);
}

int CQFrame_Eib_Control_Container::remote_click(uint32_t id) {
  if (!isVisible()) return 0;
  for (CQFrame_Eib_Control* control : m_controls) {
    if (control->remote_click(id)) return 1;
  }
  return 0;
}

void CQFrame_Eib_Control_Container::write_image_map(QTextStream& stream) {
  if (!isVisible()) return;
  for (CQFrame_Eib_Control* control : m_controls) control->write_html_area(stream);
}

void CQFrame_Eib_Control_Container::update_menu_controls() {
  for (CQFrame_Eib_Control* control : m_controls) {
    if (control->m_eib_control.Typ != CONTROL_TYP_MENU) continue;
    if (auto* menu = dynamic_cast<CControl_Page_Menu*>(control)) menu->create_items();
  }
}

// --- geometry and colours ------------------------------------------------------------------------

void CQFrame_Eib_Control_Container::update_content_size() {
  int w = width();
  int h = height();
  for (const CQFrame_Eib_Control* control : m_controls) {
    w = std::max(w, control->x() + control->width());
    h = std::max(h, control->y() + control->height());
  }
  // The scroll area places the canvas at minus the scroll position.
  m_bg->resize(w, h);
}

void CQFrame_Eib_Control_Container::set_page_geometry(int x, int y, int width, int height) {
  setGeometry(x, y, width, height);
  m_scroll_view->setGeometry(0, 0, width, height);
  m_bg->setGeometry(0, 0, width, height);
  update_content_size();
  m_bg->update();
}

void CQFrame_Eib_Control_Container::set_bg_color(uint32_t color) {
  for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_bg),
                          static_cast<QWidget*>(m_scroll_view), m_scroll_view->viewport()}) {
    SetRoleColor(widget, widget->backgroundRole(), color);
  }
  if (g_config.EditMode) apply_top_bar_colours();
}

void CQFrame_Eib_Control_Container::set_font_color(uint32_t color) {
  for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_bg),
                          static_cast<QWidget*>(m_scroll_view), m_scroll_view->viewport()}) {
    SetRoleColor(widget, widget->foregroundRole(), color);
  }
}

void CQFrame_Eib_Control_Container::apply_top_bar_colours() {
  m_bg_color &= 0xFFFFFFu;
  m_font_color &= 0xFFFFFFu;
  if (m_bg_color == m_font_color) {
    if (m_bg_color == 0xFFFFFFu) {
      m_font_color = 0;
    } else if (m_bg_color == 0) {
      m_font_color = 0xFFFFFFu;
    } else {
      m_font_color = ~m_bg_color;
    }
  }
  if (CPage_Main_Services* main = PageMainServices()) {
    main->set_top_bar_style(Opaque(m_bg_color), Opaque(m_font_color));
  }
}

void CQFrame_Eib_Control_Container::load_bg_image(int page_number) {
  m_bg->load_image(bg_image_path(page_number));
  m_bg->update();
}

void CQFrame_Eib_Control_Container::set_scale_bg_image(bool on) {
  m_scale_bg_image = on;
  m_bg->update();
}

void CQFrame_Eib_Control_Container::set_center_bg_image(bool on) {
  m_center_bg_image = on;
  m_bg->update();
}

void CQFrame_Eib_Control_Container::set_keep_aspect_bg_image(bool on) {
  m_keep_aspect_bg_image = on;
  m_bg->update();
}

void CQFrame_Eib_Control_Container::set_quick_start(bool on) { m_quick_start = on; }

// --- mouse and keys
// ---------------------------------------------------------------------------------

void CQFrame_Eib_Control_Container::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
    m_press_pos = event->pos();
  }
  if (event->button() != Qt::LeftButton) return;
  CPage_Editor_Page_Services* editor = editing() ? PageEditorPages() : nullptr;
  if (!editor) return;
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (event->buttons() == Qt::LeftButton &&
      (mods == Qt::ControlModifier || mods == Qt::ShiftModifier)) {
    return;
  }
  for (CQFrame_Eib_Control* control : m_controls) control->set_selected(false);
  editor->set_control(nullptr);
}

void CQFrame_Eib_Control_Container::mouseMoveEvent(QMouseEvent* event) {
  const bool pressed = !m_press_pos.isNull();
  const Qt::MouseButtons buttons = event->buttons();
  if (buttons == Qt::RightButton && pressed) {
    QWidget* main = MainServices() ? MainServices()->main_widget() : nullptr;
    if (!main) return;
    const QPoint global = mapToGlobal(event->pos() - m_press_pos);
    const int bar = PageMainServices() ? PageMainServices()->top_bar_height() : 0;
    main->move(global.x(), global.y() - bar);
    return;
  }
  const bool edit = editing();
  if (buttons == Qt::LeftButton && !edit && !g_config.ShowFullScreen && pressed) {
    const QPoint delta = m_press_pos - event->pos();
    QScrollBar* h = m_scroll_view->horizontalScrollBar();
    QScrollBar* v = m_scroll_view->verticalScrollBar();
    h->setValue(h->value() + delta.x());
    v->setValue(v->value() + delta.y());
    m_press_pos = event->pos();
    return;
  }
  if (edit && !(buttons & Qt::RightButton) && pressed) select_rubber_band(event->pos());
}

void CQFrame_Eib_Control_Container::mouseReleaseEvent(QMouseEvent*) {
  m_press_pos = QPoint(0, 0);
  if (m_rubber_band) m_rubber_band->hide();
}

void CQFrame_Eib_Control_Container::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) return;
  QWidget* main = MainServices() ? MainServices()->main_widget() : nullptr;
  if (main) main->move(0, 0);
}

void CQFrame_Eib_Control_Container::keyPressEvent(QKeyEvent*) { releaseMouse(); }

void CQFrame_Eib_Control_Container::keyReleaseEvent(QKeyEvent*) { releaseMouse(); }

void CQFrame_Eib_Control_Container::paintEvent(QPaintEvent*) {}

void CQFrame_Eib_Control_Container::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  update_content_size();
}

void CQFrame_Eib_Control_Container::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  update_content_size();
}
