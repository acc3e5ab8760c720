// Control base: construction, configuration, captions, value text,
// tooltip, pictures and image-map lines.
#include "qframe_eib_control.h"

#include <QChildEvent>
#include <QFile>
#include <QSpinBox>
#include <QTextStream>
#include <cstring>

#include "control_actions.h"
#include "control_info.h"
#include "control_style.h"
#include "eib_control_table.h"
#include "log.h"
#include "qframe_eib_control_container.h"
#include "qframe_eib_control_resize.h"
#include "shell/base/shell_globals.h"
#include "shell/base/widget_id.h"
#include "value_format.h"
#include "visu_resources.h"

namespace {

// Loads a picture named in the record: the built-in one first, then the
// file of the configuration's "controls/" folder. A name with a path part
// is refused (the picture stays empty).
QPixmap LoadControlPicture(const char* field, size_t size) {
  QPixmap pixmap;
  const QString name = Latin1Field(field, size);
  if (name.isEmpty()) return pixmap;
  if (!IsBareFileName(name)) {
    write_log("CQFrame_Eib_Control::load_images - picture name refused: %s\n",
              name.toLatin1().constData());
    return pixmap;
  }
  pixmap = BuiltinControlPicture(name);
  if (!pixmap.isNull()) return pixmap;
  const QString dir = QFile::decodeName(g_config.GetConfigDir().c_str());
  pixmap.load(dir + QStringLiteral("controls/") + name);
  return pixmap;
}

}  // namespace

CQFrame_Eib_Control::CQFrame_Eib_Control(QWidget* parent)
    : QWidget(parent), m_page(parent), m_edit_mode(g_config.EditMode != 0) {
  m_id = NewWidgetId();
  if (!m_edit_mode) return;
  m_size_handle = new CQFrame_Eib_Control_Resize(parent);
  m_size_handle->attach(this, false);
  m_move_handle = new CQFrame_Eib_Control_Resize(parent);
  m_move_handle->attach(this, true);
  // The canvas may delete a handle before the control (raise() reorders
  // its children); the control then must not delete it again.
  connect(m_size_handle, &QObject::destroyed, this, [this] { m_size_handle = nullptr; });
  connect(m_move_handle, &QObject::destroyed, this, [this] { m_move_handle = nullptr; });

  m_taborder_spinbox = new QSpinBox(this);
  m_taborder_spinbox->setRange(0, 32000);
  m_taborder_spinbox->setSingleStep(1);
  m_taborder_spinbox->setButtonSymbols(QAbstractSpinBox::NoButtons);
  m_taborder_spinbox->setStyleSheet(NeutralStyleSheet());
  place_taborder_spinbox();
  m_taborder_spinbox->hide();
  connect(m_taborder_spinbox, QOverload<int>::of(&QSpinBox::valueChanged), this,
          &CQFrame_Eib_Control::slot_edit_taborder_valueChanged);
  installEventFilter(this);
}

CQFrame_Eib_Control::~CQFrame_Eib_Control() {
  set_password_grace(0);
  delete m_move_handle;
  delete m_size_handle;
  if (m_sound) m_sound->stop();
}

void CQFrame_Eib_Control::set_eib_control(const _eib_control& control) {
  if (&control != &m_eib_control) m_eib_control = control;
  wake_tick();  // what the tick has to do may have changed with the record
  _eib_control& c = m_eib_control;
  set_control_geometry(c.x, c.y, c.w, c.h);
  if (m_edit_mode) setFocusPolicy(Qt::StrongFocus);
  if (c.Font_Name[0] == 0) CopyText(c.Font_Name, sizeof(c.Font_Name), "SansSerif");
  if (c.Font_Size < 3) c.Font_Size = 10;
  if (on_hidden_page()) {
    m_style_waiting = true;
  } else {
    update_style_sheet();
  }
  load_images();
  update_caption();
  set_state(false);
  update_action_button();
  update_cursor();
  if (c.Hidden) update_hidden();
  addresses_changed();
}

void CQFrame_Eib_Control::addresses_changed() {
  // Told directly: a connection per control would cost more than the call.
  if (auto* canvas = qobject_cast<CQFrame_Eib_Control_Container_Bg*>(parentWidget())) {
    canvas->m_container->addresses_changed();
  }
}

void CQFrame_Eib_Control::write_html_area(QTextStream&) {}

void CQFrame_Eib_Control::set_state(bool state) {
  if (state == m_state) return;
  m_state = state;
  if (control_typ_has(m_eib_control.Typ, control_flag::REPAINT)) {
    repaint();
  } else {
    update();
  }
}

bool CQFrame_Eib_Control::get_state() { return m_state; }

void CQFrame_Eib_Control::update_caption() {
  m_caption_dirty = false;
  update_tooltip();
  const _eib_control& c = m_eib_control;
  if (!control_typ_has(c.Typ, control_flag::CAPTION)) return;
  QString on = Latin1Field(c.Caption_On, sizeof(c.Caption_On));
  QString off = Latin1Field(c.Caption, sizeof(c.Caption));
  const uint8_t eis = c.EibUnit[0].Eis_Typ;
  if (c.Caption_Mask[0] != 0 || eis == EIS_TIME || eis == EIS_DATE || eis == EIS_TEXT) {
    char text[VALUE_TEXT_SIZE] = {};
    format_value(text);
    const QString value = QString::fromLatin1(text);
    on += value;
    off += value;
  }
  if (on != m_caption_on || off != m_caption_off) {
    m_caption_on = on;
    m_caption_off = off;
  }
  update();
}

void CQFrame_Eib_Control::caption_value_changed() {
  // A change of more than values (a data point took its type) rebuilds the
  // tooltip as well: at once.
  if (isVisible() || !m_values_only) {
    update_caption();
  } else {
    m_caption_dirty = true;
  }
}

void CQFrame_Eib_Control::rebuild_dirty_caption() {
  if (!m_caption_dirty) return;
  // Only values changed since the caption was built.
  const ValuesOnly values_only(this, true);
  update_caption();
}

const QString& CQFrame_Eib_Control::caption_on() {
  rebuild_dirty_caption();
  return m_caption_on;
}

const QString& CQFrame_Eib_Control::caption_off() {
  rebuild_dirty_caption();
  return m_caption_off;
}

void CQFrame_Eib_Control::update_tooltip() {
  if (m_values_only && m_tooltip_setting == g_config.ShowTooltips) return;
  m_tooltip_setting = g_config.ShowTooltips;
  if (!g_config.ShowTooltips) {
    setToolTip(QString());
    return;
  }
  const QString text = get_info_text(m_eib_control);
  // Also when the text is the same but tooltips were switched off since.
  if (text != m_tooltip || toolTip() != text) {
    m_tooltip = text;
    setToolTip(text);
  }
}

void CQFrame_Eib_Control::update_design() {
  update_style_sheet();
  update();
}

void CQFrame_Eib_Control::update_transparent() {
  setAutoFillBackground(m_eib_control.Transparent == 0);
  update_style_sheet();
  update();
}

void CQFrame_Eib_Control::update_hidden() { setVisible(m_eib_control.Hidden == 0); }

void CQFrame_Eib_Control::update_record_sheets() {
  if (!ControlKeepsEmptySheets(m_eib_control.Typ)) {
    const _control_style_sheets sheets = BuildControlStyleSheets(m_eib_control);
    m_style_sheet_on = sheets.on;
    m_style_sheet_off = sheets.off;
  }
  setAutoFillBackground(false);
}

bool CQFrame_Eib_Control::on_hidden_page() const {
  if (m_edit_mode) return false;
  const auto* canvas = qobject_cast<const CQFrame_Eib_Control_Container_Bg*>(parentWidget());
  return canvas && canvas->m_container && !canvas->m_container->isVisible();
}

void CQFrame_Eib_Control::apply_waiting_style() {
  if (!m_style_waiting) return;
  // Cleared first: a class may build its look without the base's part.
  m_style_waiting = false;
  update_style_sheet();
}

void CQFrame_Eib_Control::update_style_sheet() {
  m_style_waiting = false;
  update_record_sheets();
  // A plain control takes only the sheet's font until the sheet would show
  // (event); once on, it is put on again like on every other control.
  m_neutral_sheet_waiting = !m_edit_mode && styleSheet().isEmpty() &&
                            ControlNeutralSheetCanWait(m_eib_control.Typ) &&
                            !findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  if (m_neutral_sheet_waiting) {
    setFont(NeutralSheetFont());
  } else {
    setStyleSheet(NeutralStyleSheet());
    // The sheet a control class puts on next reaches the child widgets only
    // when the control is polished: before, the toolkit keeps the children
    // on what the first sheet gave them (white, black 8-point text).
    ensurePolished();
  }
}

void CQFrame_Eib_Control::wait_for_neutral_sheet() {
  update_record_sheets();
  m_neutral_sheet_waiting = true;
  setFont(NeutralSheetFont());
}

void CQFrame_Eib_Control::apply_neutral_sheet() {
  if (!m_neutral_sheet_waiting) return;
  m_neutral_sheet_waiting = false;
  // A sheet the class put on since replaced the neutral one.
  if (styleSheet().isEmpty()) setStyleSheet(NeutralStyleSheet());
}

bool CQFrame_Eib_Control::event(QEvent* event) {
  if (m_style_waiting) {
    // The toolkit asks every new widget to polish itself soon after it is
    // built; a control waiting for its page is polished when it is shown.
    if (event->type() == QEvent::PolishRequest) return true;
    // Shown or drawn some other way than with its page: the look first.
    if (event->type() == QEvent::Polish) apply_waiting_style();
  }
  if (m_neutral_sheet_waiting) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType()) ||
        (type == QEvent::ToolTip && !toolTip().isEmpty())) {
      apply_neutral_sheet();
    }
  }
  return QWidget::event(event);
}

void CQFrame_Eib_Control::update_text_align() {}

void CQFrame_Eib_Control::update_params() {}

void CQFrame_Eib_Control::update_action_button() {}

void CQFrame_Eib_Control::update_cursor() {
  if (control_typ_has(m_eib_control.Typ, control_flag::HAND)) setCursor(Qt::PointingHandCursor);
}

void CQFrame_Eib_Control::set_control_enabled(bool enabled) { setEnabled(enabled); }

int CQFrame_Eib_Control::remote_click(uint32_t) { return 0; }

void CQFrame_Eib_Control::clicked() {}

void CQFrame_Eib_Control::pressed() {}

void CQFrame_Eib_Control::show_options() {}

void CQFrame_Eib_Control::format_value(char* text) {
  _eib_control& c = m_eib_control;
  if (c.Factor == 0) c.Factor = 1;
  const double raw = c.EibUnit[0].get_value();
  format_number(text, raw * c.Factor + c.Offset);
}

void CQFrame_Eib_Control::format_number(char* text, double value) {
  const _eib_unit& unit = m_eib_control.EibUnit[0];
  FormatEisNumber(text, VALUE_TEXT_SIZE, unit.Eis_Typ, unit.Value, m_eib_control.Caption_Mask,
                  sizeof(m_eib_control.Caption_Mask), value);
}

QString CQFrame_Eib_Control::get_info_text(const _eib_control& control) {
  return ControlInfoText(control);
}

void CQFrame_Eib_Control::load_images() {
  const _eib_control& c = m_eib_control;
  if (!control_typ_has(c.Typ, control_flag::IMAGES)) return;
  m_pixmap_on = LoadControlPicture(c.Image2, sizeof(c.Image2));
  m_pixmap_off = LoadControlPicture(c.Image1, sizeof(c.Image1));
}

QString CQFrame_Eib_Control::write_html_area_child(QWidget* child, const QString& alt,
                                                   const QString& title, int dx, int dy) {
  const QPoint top_left = child->mapTo(child->window(), QPoint(0, 0));
  const int left = top_left.x() + dx;
  const int top = top_left.y() + dy;
  return QStringLiteral("<area shape=\"rect\" coords=\"%1,%2,%3,%4\"\r\n")
             .arg(left)
             .arg(top)
             .arg(left + child->width())
             .arg(top + child->height()) +
         QStringLiteral("href=control_%1.cgi alt=%2 title=%3>\r\n")
             .arg(QString::number(widget_id(child)), alt, title);
}

uint32_t CQFrame_Eib_Control::widget_id(QWidget* widget) {
  if (auto* control = qobject_cast<CQFrame_Eib_Control*>(widget)) return control->m_id;
  return WidgetId(widget);
}

void CQFrame_Eib_Control::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  update();
}

void CQFrame_Eib_Control::showEvent(QShowEvent*) { rebuild_dirty_caption(); }
