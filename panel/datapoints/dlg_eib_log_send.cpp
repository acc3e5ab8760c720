// The bus monitor's send panel (address, EIS type, length, command, value,
// "Senden"), taking a data point or a monitor row into it, and the CSV
// export of the monitor table.
#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextStream>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "bus_address_notice.h"
#include "shell/base/eis_type_text.h"
#include "shell/base/link_port.h"
#include "dlg_eib_log.h"
#include "eis_codec.h"
#include "log.h"
#include "msg_header.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "shell/base/qtable.h"
#include "shell/base/shell_globals.h"

namespace {

const char kHexPrefix[] = "0x";
// Characters the EIS type box keeps when the row is short of room, and the
// characters of a value (a 4-byte counter) the value field always shows.
constexpr int TYPE_BOX_CHARS = 22;
constexpr int VALUE_FIELD_CHARS = 10;
// The line edit's frame and margins around its text.
constexpr int VALUE_FIELD_PADDING = 12;

// Numbers of a text split at any of the separators; false when one is no
// decimal integer or the count is outside min .. max.
bool Numbers(const QString& text, const QString& separators, int min, int max, QList<int>& out) {
  QString pattern = QStringLiteral("[");
  for (QChar c : separators) pattern += QRegularExpression::escape(QString(c));
  pattern += QStringLiteral("]");
  const QStringList parts = text.trimmed().split(QRegularExpression(pattern), Qt::SkipEmptyParts);
  if (parts.size() < min || parts.size() > max) return false;
  out.clear();
  for (const QString& part : parts) {
    bool ok = false;
    const int n = part.toInt(&ok);
    if (!ok) return false;
    out.append(n);
  }
  return true;
}

bool InRange(int value, int lo, int hi) { return value >= lo && value <= hi; }

int HexDigit(QChar c) {
  const ushort u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// Hexadecimal digits two at a time (a single last one alone) into out;
// the bytes beyond the buffer are not kept.
bool HexBytes(const QString& digits, uint8_t out[EIS_DATA_SIZE]) {
  if (digits.isEmpty()) return false;
  int n = 0;
  for (int i = 0; i < digits.size(); i += 2) {
    const int high = HexDigit(digits[i]);
    const int low = i + 1 < digits.size() ? HexDigit(digits[i + 1]) : 0;
    if (high < 0 || low < 0) return false;
    const int value = i + 1 < digits.size() ? high * 16 + low : high;
    if (n < EIS_DATA_SIZE) out[n++] = static_cast<uint8_t>(value);
  }
  return true;
}

}  // namespace

bool EibLogEncodeValue(const QString& text, int eis, uint8_t out[EIS_DATA_SIZE]) {
  std::memset(out, 0, EIS_DATA_SIZE);
  bool ok = false;
  switch (eis) {
    case EIS_SWITCH:
    case EIS_DIMMER:
    case EIS_DRIVE:
    case EIS_PRIORITY: {
      // 0 or 1 as a number ("0.0" too); a word such as "aus" or an empty
      // field is no value here, rather than an unasked "on".
      const double v = text.trimmed().toDouble(&ok);
      if (!ok || (v != 0 && v != 1)) return false;
      out[0] = v != 0 ? 1 : 0;
      return true;
    }
    case EIS_TIME: {
      // As the monitor shows it: hour (with the weekday in the top three
      // bits), minute, second.
      QList<int> n;
      if (!Numbers(text, QStringLiteral(":"), 2, 3, n)) return false;
      if (n.size() == 2) n.append(0);
      if (!InRange(n[0], 0, 255) || (n[0] & 0x1F) > 23 || !InRange(n[1], 0, 59) ||
          !InRange(n[2], 0, 59)) {
        return false;
      }
      for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(n[i]);
      return true;
    }
    case EIS_DATE: {
      QList<int> n;
      if (!Numbers(text, QStringLiteral("."), 3, 3, n)) return false;
      if (!InRange(n[0], 1, 31) || !InRange(n[1], 1, 12) || !InRange(n[2], 0, 99)) return false;
      for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(n[i]);
      return true;
    }
    case EIS_FLOAT2: {
      const double v = text.toDouble(&ok);
      // Beyond the two-byte float's range the encoding would clamp.
      if (!ok || !std::isfinite(v) || v < kFloat16SmallestValue || v > kFloat16LargestValue)
        return false;
      const uint16_t word = EncodeFloat16(v);
      out[0] = static_cast<uint8_t>(word >> 8);
      out[1] = static_cast<uint8_t>(word);
      return true;
    }
    case EIS_PERCENT: {
      const uint32_t v = text.toUInt(&ok);
      if (!ok || v > 100) return false;
      const float scaled = static_cast<float>(v) * 2.55f;
      out[0] = static_cast<uint8_t>(static_cast<uint32_t>(scaled));
      return true;
    }
    case EIS_FLOAT4: {
      const double v = text.toDouble(&ok);
      if (!ok || !std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
      WriteFloat32BE(v, out);
      return true;
    }
    case EIS_COUNTER16: {
      // Signed or unsigned, as the two-byte counters of the bus are.
      const int v = text.toInt(&ok);
      if (!ok || v < -32768 || v > 65535) return false;
      out[0] = static_cast<uint8_t>(v >> 8);
      out[1] = static_cast<uint8_t>(v);
      return true;
    }
    case EIS_COUNTER32: {
      const uint32_t v = text.toUInt(&ok);
      if (!ok) return false;
      WriteUInt32BE(v, out);
      return true;
    }
    case EIS_CHAR:
    case EIS_COUNTER8: {
      const uint32_t v = text.toUInt(&ok);
      if (!ok || v > 255) return false;
      out[0] = static_cast<uint8_t>(v);
      return true;
    }
    case EIS_TEXT:
      // Latin-1 characters, as many as the telegram holds.
      if (text.size() > EIS_DATA_SIZE) return false;
      for (int i = 0; i < text.size(); ++i) {
        const ushort c = text[i].unicode();
        if (c > 255) return false;
        out[i] = static_cast<uint8_t>(c);
      }
      return true;
    default: {
      if (text.startsWith(QLatin1String(kHexPrefix))) return HexBytes(text.mid(2), out);
      const uint32_t v = text.toUInt(&ok);
      if (!ok || v > 255) return false;
      out[0] = static_cast<uint8_t>(v);
      return true;
    }
  }
}

QFrame* CDlg_Eib_Log::build_send_frame() {
  auto* frame = new QFrame(this);
  frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(4, 4, 4, 4);
  m_eib_addr = new CQFrame_Eib_Spinbox(frame);
  m_combo_eis_typ = new QComboBox(frame);
  for (int typ = 0; typ < EIS_TYPE_COUNT; ++typ) m_combo_eis_typ->addItem(tr(EisTypeText(typ)));
  m_spin_len = new QSpinBox(frame);
  m_spin_len->setRange(1, EIS_DATA_SIZE);
  m_spin_len->setSingleStep(1);
  m_combo_cmd = new QComboBox(frame);
  m_combo_cmd->addItems(
      {QStringLiteral("CMD_READ"), QStringLiteral("CMD_RESPONSE"), QStringLiteral("CMD_WRITE")});
  // The command box shows its longest command whole, never cut.
  m_combo_cmd->setMinimumWidth(m_combo_cmd->sizeHint().width());
  // The type box gives up width to the value field: its list still shows
  // every text whole.
  m_combo_eis_typ->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_combo_eis_typ->setMinimumContentsLength(TYPE_BOX_CHARS);
  m_combo_eis_typ->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_combo_eis_typ->view()->setMinimumWidth(
      m_combo_eis_typ->view()->sizeHintForColumn(0) +
      m_combo_eis_typ->view()->verticalScrollBar()->sizeHint().width());
  m_edit_value = new QLineEdit(frame);
  m_edit_value->setMinimumWidth(
      m_edit_value->fontMetrics().horizontalAdvance(QString(VALUE_FIELD_CHARS, QLatin1Char('0'))) +
      VALUE_FIELD_PADDING);
  m_button_send = new QPushButton(tr("Senden"), frame);
  m_button_send->setAutoDefault(false);
  // Two rows, so that every text reads whole on an 800-pixel screen in
  // every language: what is sent to where, then how and the value.
  QWidget* where[] = {new QLabel(tr("Zieladresse"), frame),      m_eib_addr,
                      new QLabel(QStringLiteral("EIS:"), frame), m_combo_eis_typ,
                      new QLabel(QStringLiteral("L:"), frame),   m_spin_len};
  QWidget* what[] = {new QLabel(tr("Befehl:"), frame), m_combo_cmd, new QLabel(tr("Wert:"), frame),
                     m_edit_value, m_button_send};
  auto* where_row = new QHBoxLayout;
  for (QWidget* w : where) where_row->addWidget(w, w == m_combo_eis_typ ? 1 : 0);
  auto* what_row = new QHBoxLayout;
  for (QWidget* w : what) what_row->addWidget(w, w == m_edit_value ? 1 : 0);
  grid->addLayout(where_row, 0, 0);
  grid->addLayout(what_row, 1, 0);
  connect(m_combo_eis_typ, QOverload<int>::of(&QComboBox::activated), this,
          &CDlg_Eib_Log::slot_combo_eis_typ_activated);
  connect(m_button_send, &QPushButton::clicked, this, &CDlg_Eib_Log::slot_button_send);
  return frame;
}

// The chosen type sets the length and the value's form; an entry the pointer
// only passes over in the open list changes nothing.
void CDlg_Eib_Log::slot_combo_eis_typ_activated(int index) {
  QString value = m_edit_value->text();
  if (index != 0) {
    m_spin_len->setValue(GetEisLength(static_cast<uint8_t>(index)));
    m_spin_len->setEnabled(false);
    if (value.startsWith(QLatin1String(kHexPrefix))) m_edit_value->setText(value.mid(2));
  } else {
    m_spin_len->setEnabled(true);
    if (!value.startsWith(QLatin1String(kHexPrefix))) m_edit_value->setText(kHexPrefix + value);
  }
}

void CDlg_Eib_Log::slot_filter_on_clicked(int row, int, int, const QPoint&) {
  _eib_unit unit;
  if (!g_config.EibUnits().Find(m_filter->text(row, 0).toLatin1().constData(), unit)) return;
  m_eib_addr->m_spin_main->setValue(unit.Addr_Write[0]);
  m_eib_addr->m_spin_middle->setValue(unit.Addr_Write[1]);
  m_eib_addr->m_spin_sub->setValue(unit.Addr_Write[2]);
  m_combo_eis_typ->setCurrentIndex(unit.Eis_Typ < EIS_TYPE_COUNT ? unit.Eis_Typ : 0);
  m_spin_len->setValue(GetEisLength(unit.Eis_Typ));
}

void CDlg_Eib_Log::slot_tab_doubleClicked(int row, int, int, const QPoint&) {
  QList<int> n;
  if (Numbers(m_tab->text(row, COL_DEST), QStringLiteral("/ .,;"), 2, 1000, n)) {
    const int main = n[0] & 0xFF;
    const int middle = n.size() >= 3 ? n[1] & 0xFF : (n[1] >> 8) & 0xFF;
    const int sub = n.size() >= 3 ? n[2] & 0xFF : n[1] & 0xFF;
    m_eib_addr->m_spin_main->setValue(main);
    m_eib_addr->m_spin_middle->setValue(middle);
    m_eib_addr->m_spin_sub->setValue(sub);
  }

  const QString cmd = m_tab->text(row, COL_CMD);
  if (cmd.startsWith(QLatin1String("READ"))) {
    m_combo_cmd->setCurrentIndex(CMD_READ);
  } else if (cmd.startsWith(QLatin1String("RESPONSE"))) {
    m_combo_cmd->setCurrentIndex(CMD_RESPONSE);
  } else if (cmd.startsWith(QLatin1String("WRITE"))) {
    m_combo_cmd->setCurrentIndex(CMD_WRITE);
  }

  const QTableWidgetItem* eis_cell = m_tab->item(row, COL_EIS);
  int eis = eis_cell ? eis_cell->data(Qt::UserRole).toInt() : EIS_NONE;
  if (eis < EIS_NONE || eis >= EIS_TYPE_COUNT) eis = EIS_NONE;
  m_combo_eis_typ->setCurrentIndex(eis);

  QString value = m_tab->text(row, COL_DATA);
  // Types the monitor shows as bytes keep their "0x": "Senden" reads them as
  // bytes again, where the bare digits would read as a decimal number.
  const bool shown_as_bytes = eis == EIS_NONE || eis == EIS_ACCESS;
  if (eis != EIS_TEXT && !shown_as_bytes) {
    value.remove(QLatin1Char('%'));
    value.remove(QChar(0x00B0));
    value.remove(QLatin1String(kHexPrefix));
  }
  if (eis != EIS_NONE) m_spin_len->setValue(GetEisLength(static_cast<uint8_t>(eis)));
  m_edit_value->setText(value);
}

void CDlg_Eib_Log::slot_button_send() {
  if (m_combo_cmd->currentIndex() == CMD_READ) {
    m_combo_eis_typ->setCurrentIndex(0);
    m_spin_len->setValue(1);
    m_edit_value->setText(QStringLiteral("0x00"));
  }
  const int eis = m_combo_eis_typ->currentIndex();
  uint8_t value[EIS_DATA_SIZE];
  if (!EibLogEncodeValue(m_edit_value->text(), eis, value)) {
    write_log("CDlg_Eib_Log::slot_button_send - invalid value: %s\n",
              m_edit_value->text().toLocal8Bit().constData());
    ShowInfoBox(tr("Ungültiger Wert für %1: %2\nNichts gesendet.")
                    .arg(m_combo_eis_typ->currentText(), m_edit_value->text()),
                60);
    return;
  }

  // 0/0/0 names no group: the daemon drops it, so nothing is sent or shown.
  if (m_eib_addr->m_spin_main->value() == 0 && m_eib_addr->m_spin_middle->value() == 0 &&
      m_eib_addr->m_spin_sub->value() == 0) {
    write_log("CDlg_Eib_Log::slot_button_send - group address 0/0/0\n");
    ShowInfoBox(tr("Gruppenadresse 0/0/0 ist ungültig.\nNichts gesendet."), 60);
    return;
  }
  const uint8_t cmd = static_cast<uint8_t>(m_combo_cmd->currentIndex());
  _eib_telegram telegram(cmd);
  telegram.set_src_addr(g_config.m_eibd_config.Addr_Sender);
  telegram.eis = static_cast<uint8_t>(eis);
  telegram.set_group_addr(static_cast<uint8_t>(m_eib_addr->m_spin_main->value()),
                          static_cast<uint8_t>(m_eib_addr->m_spin_middle->value()),
                          static_cast<uint8_t>(m_eib_addr->m_spin_sub->value()));
  telegram.from = 0;
  uint8_t length = 1;
  if (cmd != CMD_READ) {
    length = eis != EIS_NONE ? GetEisLength(static_cast<uint8_t>(eis))
                             : static_cast<uint8_t>(m_spin_len->value());
  }
  telegram.set_data(value, length);

  // Internal group addresses come back from the daemon to every panel.
  if (telegram.dest[0] <= 15 && telegram.dest[1] <= 15) add_telegram(telegram);
  LinkSend(MSG_NETVAR, sizeof(telegram), &telegram);
  // Sent all the same (panels and logic take it), but the daemon keeps it
  // off the bus.
  if (IsOffBusAddress(telegram.dest)) ShowOffBusNotice({OffBusAddressText(telegram.dest)});
}

void CDlg_Eib_Log::export_csv() {
  QString chosen;
  if (!PromptSaveFile(
          this, tr("Dateiname für Ausgabe"),
          QString::fromLocal8Bit(g_config.BaseDir) + QString::fromLocal8Bit(g_config.PathConfig),
          QStringLiteral("CSV Files (*.csv)"), chosen, true)) {
    return;
  }
  QFile file(FileNameWithSuffix(chosen, QStringLiteral(".csv")));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    ShowInfoBox(tr("Fehler beim Öffnen der Datei"), 60);
    return;
  }

  ProgressShow(0, m_tab->numRows(), QStringLiteral("Writing Data..."), QString());
  const bool running = m_running;
  m_running = false;
  QTextStream out(&file);
  for (int col = 0; col < m_tab->numCols(); ++col) {
    const QTableWidgetItem* header = m_tab->horizontalHeaderItem(col);
    out << (header ? header->text() : QString()) << ";";
  }
  out << "\n";
  for (int row = 0; row < m_tab->numRows(); ++row) {
    ProgressStep();
    for (int col = 0; col < m_tab->numCols(); ++col) out << m_tab->text(row, col) << ";";
    out << "\n";
  }
  out.flush();
  file.close();
  m_running = running;
  ProgressHide();
}
