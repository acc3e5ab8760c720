#include "block_tools.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <algorithm>

#include "block_pins.h"
#include "clock.h"
#include "controls/control_common.h"
#include "eis_codec.h"
#include "link_path.h"
#include "logic_gui_page.h"
#include "number_text.h"
#include "shell/base/keyboard.h"
#include "shell/base/msgbox.h"

namespace {

// Room beside a button's text for its frame.
constexpr int BUTTON_TEXT_PADDING = 12;

constexpr double PRESET_LIMIT = 1000000.0;
// Shown characters of a text telegram (EIS 15).
constexpr int TGM_TEXT_CHARS = 13;
// Info boxes of the bus test block close after this many seconds.
constexpr int EIBTEST_INFO_SECONDS = 60;

QString padded(QString field, int width) { return field.leftJustified(width, ' '); }

QString command_text(uint8_t cmd) {
  switch (cmd) {
    case CMD_READ:
      return "CMD_READ\t";
    case CMD_RESPONSE:
      return "CMD_RESPONSE\t";
    case CMD_WRITE:
      return "CMD_WRITE\t";
    case CMD_CSYS_ACK:
      return "CMD_CSYS_ACK\t";
    default:
      return "CMD_UNKNOWN\t";
  }
}

bool addr_matches(const uint8_t* addr, const uint8_t* dest) {
  return _eib_unit::is_addr_set(addr) && std::equal(addr, addr + 3, dest);
}

QPushButton* add_button(QGridLayout* grid, QWidget* parent, const QString& text, int row, int col,
                        int max_width) {
  auto* button = new QPushButton(text, parent);
  // Never narrower than its text in the font it is shown with.
  button->setMaximumWidth(
      std::max(max_width, button->fontMetrics().horizontalAdvance(text) + BUTTON_TEXT_PADDING));
  grid->addWidget(button, row, col);
  return button;
}

// The body grid of a tool block with pins: inputs hidden, outputs "A1" ..
// "A8" in the panel's language.
QGridLayout* tool_grid(CQFrame_Logic_GUI_Control* block) {
  block->inputs()->hide();
  auto* grid = new QGridLayout(block->body());
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setSpacing(2);
  for (int n = 0; n < TOOL_BLOCK_ROWS; ++n)
    block->outputs()->set_pin_text(
        n, QCoreApplication::translate("CQFrame_Logic_GUI_Control", "A%1").arg(n + 1));
  return grid;
}

}  // namespace

QString tgm_monitor_line(const _eib_telegram& tel) {
  QString line = padded(QString::asprintf("%u.%u.%u->%u/%u/%u", tel.src[0], tel.src[1], tel.src[2],
                                          tel.dest[0], tel.dest[1], tel.dest[2]),
                        19);
  if (tel.eis == EIS_NONE) {
    line += padded("NO_EIS", 10);
  } else if (tel.eis == EIS_TEXT) {
    // The text comes from the bus: shown, never obeyed (a line break would
    // split the line).
    const std::string text = PrintableName(reinterpret_cast<const char*>(tel.data), TGM_TEXT_CHARS);
    line += padded(QString::fromLatin1(text.data(), static_cast<int>(text.size())), 9) + ' ';
  } else {
    _eib_telegram copy = tel;
    line +=
        padded(QString::fromStdString(format_fixed(DecodeEisValue(copy.eis, copy.data), 1)), 9) +
        ' ';
  }
  if (tel.eis != EIS_TEXT) {
    // The length byte counts the command byte along when above 1; never more
    // than the telegram's data bytes.
    const int count = std::min<int>(tel.len > 1 ? tel.len - 1 : tel.len, EIS_DATA_SIZE);
    QString data;
    for (int i = 0; i < count; ++i) data += QString::asprintf("%02X", tel.data[i]);
    line += padded(data, 10) + ' ';
  }
  return line + padded(command_text(tel.cmd), 12) + '\n';
}

bool tgm_monitor_passes(const _eib_telegram& tel, const _eib_unit* units, int count) {
  bool any = false;
  for (int i = 0; i < count; ++i) {
    const _eib_unit& unit = units[i];
    if (unit.Eis_Typ == EIS_NONE) continue;
    any = true;
    if (addr_matches(unit.Addr_Write, tel.dest)) return true;
    for (const auto& listen : unit.Addr_Listen) {
      if (addr_matches(listen, tel.dest)) return true;
    }
  }
  return !any;
}

// --- EibTest ---

CQFrame_Logic_GUI_Control_EibTest::CQFrame_Logic_GUI_Control_EibTest(QWidget* parent)
    : CQFrame_Logic_GUI_Control(parent) {
  QGridLayout* grid = tool_grid(this);
  // Pin A(n+1) must stand beside the buttons of row n: the pins share the
  // rows' height, so the rows carry their gap inside themselves instead of
  // as layout spacing (which would push each row further from its pin).
  grid->setVerticalSpacing(0);
  for (int n = 0; n < TOOL_BLOCK_ROWS; ++n) {
    auto* box = new CQDoubleSpinBox(body());
    box->setDecimals(1);
    box->setSingleStep(1.0);
    box->setRange(-PRESET_LIMIT, PRESET_LIMIT);
    box->setKeyboardTracking(false);
    box->setMaximumWidth(60);
    box->m_no_keyboard = true;
    grid->addWidget(box, n, 0);
    m_preset_box[n] = box;
    m_send_button[n] = add_button(grid, body(), "Send", n, 1, 45);
    m_on_button[n] = add_button(grid, body(), "1", n, 2, 35);
    m_off_button[n] = add_button(grid, body(), "0", n, 3, 35);
    m_momentary_button[n] = add_button(grid, body(), "1/0", n, 4, 35);
    connect(m_send_button[n], &QPushButton::clicked, this, [this, n] { slot_send(n); });
    connect(m_on_button[n], &QPushButton::clicked, this, [this, n] { slot_on(n); });
    connect(m_off_button[n], &QPushButton::clicked, this, [this, n] { slot_off(n); });
    connect(m_momentary_button[n], &QPushButton::pressed, this, [this, n] { slot_on(n); });
    connect(m_momentary_button[n], &QPushButton::released, this, [this, n] { slot_off(n); });
    connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this, n](double v) { slot_valueChanged(n, v); });
    const int row_height =
        std::max({box->sizeHint().height(), m_send_button[n]->sizeHint().height(), PIN_HEIGHT}) +
        grid->horizontalSpacing();
    grid->setRowMinimumHeight(n, row_height);
  }
  // The pin row spans exactly the button rows and takes their height (each
  // pin an equal share); a taller block gives its room to the row below.
  outputs()->setMaximumHeight(QWIDGETSIZE_MAX);
  outputs()->setSizePolicy(outputs()->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
  grid->addWidget(outputs(), 0, 5, TOOL_BLOCK_ROWS, 1);
  grid->setRowStretch(TOOL_BLOCK_ROWS, 1);
}

void CQFrame_Logic_GUI_Control_EibTest::set_box(int row, double value) {
  m_updating = true;
  m_preset_box[row]->setValue(value);
  m_updating = false;
}

void CQFrame_Logic_GUI_Control_EibTest::write(int row, double value) {
  const _eib_unit& unit = m_control.EibUnitOut[row];
  if (unit.Name[0] == '\0') {
    ShowInfoBox(tr("Ausgang nicht belegt"), EIBTEST_INFO_SECONDS);
    return;
  }
  // A data point that only listens has nothing to write to; the daemon
  // would drop 0/0/0 without a word.
  if (!unit.has_write_addr()) {
    ShowInfoBox(tr("Gruppenadresse 0/0/0 ist ungültig.\nNichts gesendet."), EIBTEST_INFO_SECONDS);
    return;
  }
  SendEibWrite(unit.Addr_Write, unit.Eis_Typ, value);
}

void CQFrame_Logic_GUI_Control_EibTest::slot_send(int row) {
  if (!m_updating) write(row, m_preset_box[row]->value());
}

void CQFrame_Logic_GUI_Control_EibTest::slot_on(int row) {
  set_box(row, 1.0);
  slot_send(row);
}

void CQFrame_Logic_GUI_Control_EibTest::slot_off(int row) {
  set_box(row, 0.0);
  slot_send(row);
}

void CQFrame_Logic_GUI_Control_EibTest::slot_valueChanged(int row, double value) {
  if (!m_updating) write(row, value);
}

void CQFrame_Logic_GUI_Control_EibTest::update_values() {
  for (int n = 0; n < TOOL_BLOCK_ROWS; ++n) set_box(n, m_control.OutputValue[n]);
}

// --- TGM_MON ---

CQFrame_Logic_GUI_Control_TGM_MON::CQFrame_Logic_GUI_Control_TGM_MON(QWidget* parent)
    : CQFrame_Logic_GUI_Control(parent) {
  QGridLayout* grid = tool_grid(this);
  grid->addWidget(outputs(), 0, 3, 9, 2);
  m_monitor_text = new QTextEdit(body());
  m_monitor_text->setLineWrapMode(QTextEdit::NoWrap);
  m_monitor_text->setReadOnly(true);
  m_monitor_text->setFont(QFont("Courier", 10));
  m_monitor_text->document()->setMaximumBlockCount(TGM_MON_MAX_LINES);
  grid->addWidget(m_monitor_text, 0, 0, 8, 3);
  m_copy_button = new QPushButton(tr("Kopieren"), body());
  m_clear_button = new QPushButton(tr("Löschen"), body());
  m_log_time = new QCheckBox(tr("Log Zeit"), body());
  grid->addWidget(m_copy_button, 8, 0);
  grid->addWidget(m_clear_button, 8, 1);
  grid->addWidget(m_log_time, 8, 2);
  connect(m_copy_button, &QPushButton::clicked, this,
          &CQFrame_Logic_GUI_Control_TGM_MON::slot_copy);
  connect(m_clear_button, &QPushButton::clicked, this,
          &CQFrame_Logic_GUI_Control_TGM_MON::slot_clear);
}

void CQFrame_Logic_GUI_Control_TGM_MON::set_logic_control(const _logic_gui_control& control) {
  CQFrame_Logic_GUI_Control::set_logic_control(control);
  m_monitor_text->setFont(QFont("Courier", 8));
  m_monitor_text->setStyleSheet("font-family: \"Courier\"; font-size: 8pt;");
}

bool CQFrame_Logic_GUI_Control_TGM_MON::listening() const {
  // A monitor on a page whose tab is not shown still lists: what counts is
  // the editor page it lies on. Outside an editor, the block itself.
  const QWidget* page = this;
  for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (qobject_cast<const CQFrame_Logic_GUI*>(w)) {
      page = w;
      break;
    }
  }
  return page->isVisible();
}

void CQFrame_Logic_GUI_Control_TGM_MON::add_telegram(const _eib_telegram& tel) {
  if (!listening() || !tgm_monitor_passes(tel, m_control.EibUnitOut, TOOL_BLOCK_ROWS)) return;
  QString line = tgm_monitor_line(tel);
  if (m_log_time->isChecked()) {
    line.prepend(QDateTime::fromMSecsSinceEpoch(get_time_ms()).toString("hh.mm.ss.zzz "));
  }
  m_monitor_text->insertPlainText(line);
  m_monitor_text->ensureCursorVisible();
}

void CQFrame_Logic_GUI_Control_TGM_MON::slot_copy() {
  QClipboard* clipboard = QApplication::clipboard();
  if (!clipboard) return;
  clipboard->clear();
  clipboard->setText(m_monitor_text->toPlainText(), QClipboard::Clipboard);
}

void CQFrame_Logic_GUI_Control_TGM_MON::slot_clear() { m_monitor_text->setPlainText(QString()); }

// --- Comment ---

CQFrame_Logic_GUI_Control_Comment::CQFrame_Logic_GUI_Control_Comment(QWidget* parent)
    : CQFrame_Logic_GUI_Control(parent) {
  inputs()->hide();
  outputs()->hide();
  auto* grid = new QGridLayout(body());
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  m_comment_label = new QLabel(QString(), body());
  m_comment_label->setWordWrap(true);
  m_comment_label->setAlignment(Qt::AlignCenter);
  grid->addWidget(m_comment_label, 0, 0, 5, 4);
  QPalette pal = palette();
  pal.setBrush(backgroundRole(), QBrush(Qt::yellow));
  setPalette(pal);
}

void CQFrame_Logic_GUI_Control_Comment::set_logic_control(const _logic_gui_control& control) {
  CQFrame_Logic_GUI_Control::set_logic_control(control);
  update_text();
}

void CQFrame_Logic_GUI_Control_Comment::update_text() {
  m_comment_label->setText(
      QString::fromLatin1(m_control.Name).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
}

void CQFrame_Logic_GUI_Control_Comment::edit_param() {
  CDlg_Keyboard keyboard(this, true, QString());
  keyboard.m_text = QString::fromLatin1(m_control.Name);
  // A character the 8-bit record cannot hold would be stored as "?": such
  // a text is refused and the comment stays as it was.
  const bool typed = keyboard.exec() != 0;
  if (typed && !TextStorable(keyboard.m_text, keyboard.m_text.size())) {
    ShowInfoBox(tr("Ungültiger Name: %1").arg(keyboard.m_text), 60);
  } else if (typed) {
    const QByteArray text = keyboard.m_text.toLatin1();
    CopyText(m_control.Name, sizeof(m_control.Name), text.constData());
    // The record holds one character less than its size: a longer text is cut, and said so.
    const int kept = static_cast<int>(sizeof(m_control.Name)) - 1;
    if (text.size() > kept) {
      ShowInfoBox(
          tr("Der Kommentar ist länger als %1 Zeichen; gespeichert sind die ersten %1").arg(kept),
          60);
    }
  }
  update_text();
}
