// The bus monitor's page, its telegram rows, filters and address list. The
// send panel and the export are in dlg_eib_log_send.cpp.
#include "dlg_eib_log.h"

#include "dlg_select_eib_unit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <cmath>

#include "clock.h"
#include "eis_codec.h"
#include "shell/base/eis_type_text.h"
#include "shell/base/keyboard.h"
#include "shell/base/qtable.h"
#include "shell/base/shell_globals.h"

namespace {

constexpr int MAX_SHOWN_BYTES = EIS_DATA_SIZE;
// The longest text shown for a string telegram; a zero byte ends it earlier.
constexpr int STRING_CHARS = 13;
// Room around a cell's text.
constexpr int CELL_PADDING = 12;
// Index of the key labelled "Zurück", the last of the six set in the constructor.
const int kPageBackKey = 5;

// The index is the EIS type number, so the order must not change and each type needs its line. The
// macro only marks the texts for translation; EibLogEisText translates them when they are used.
const char* const kEisTexts[EIS_TYPE_COUNT] = {
    QT_TR_NOOP("Typ 00-0  (undefiniert)"),
    QT_TR_NOOP("Typ 01-1  Bit (Schalten)"),
    QT_TR_NOOP("Typ 02-4  Bit (Dimmer Control)"),
    QT_TR_NOOP("Typ 03-3  Byte (Zeit)"),
    QT_TR_NOOP("Typ 04-3  Byte (Datum)"),
    QT_TR_NOOP("Typ 05-2  Byte float (Heizung)"),
    QT_TR_NOOP("Typ 06-1  Byte (Wert)"),
    QT_TR_NOOP("Typ 07-1  Bit (Antriebssteuerung)"),
    QT_TR_NOOP("Typ 08-2  Bit (Priorität)"),
    QT_TR_NOOP("Typ 09-4  Byte float"),
    QT_TR_NOOP("Typ 10-2  Byte Zählwert"),
    QT_TR_NOOP("Typ 11-4  Byte Zählwert"),
    QT_TR_NOOP("Typ 12-4  Byte (Zugangskontrolle)"),
    QT_TR_NOOP("Typ 13-1  Byte (ASCII Zeichen)"),
    QT_TR_NOOP("Typ 14-1  Byte Zählwert"),
    QT_TR_NOOP("Typ 15-14 Byte (String)"),
};

// In column order. The texts array in add_telegram fills the same ten columns, so both must change
// together.
const char* const kColumnLabels[] = {
    QT_TR_NOOP("Zeit"),      QT_TR_NOOP("Name"),      QT_TR_NOOP("EIS Typ"), QT_TR_NOOP("CMD"),
    QT_TR_NOOP("Quelle"),    QT_TR_NOOP("Ziel"),      QT_TR_NOOP("Länge"),   QT_TR_NOOP("Daten"),
    QT_TR_NOOP("Daten Hex"), QT_TR_NOOP("IP Adresse")};

// Works for source and group addresses alike, as only the first two bytes count: 15/15 is not
// internal, while 16/0 and 0/16 are.
bool Internal(uint8_t first, uint8_t second) { return first > 15 || second > 15; }

QString CommandText(uint8_t cmd) {
  switch (cmd) {
    case CMD_READ:
      return QStringLiteral("READ");
    case CMD_RESPONSE:
      return QStringLiteral("RESPONSE");
    case CMD_WRITE:
      return QStringLiteral("WRITE");
    default:
      return QStringLiteral("????");
  }
}

// The first data point whose write or a listen address is the group.
bool FindByGroup(const uint8_t group[3], _eib_unit& out) {
  // The callback cannot end the walk, so later units are still visited; the flag makes them return
  // at once and lets the first match win. Without a match, out is left untouched.
  bool found = false;
  g_config.EibUnits().ForEach([&](const _eib_unit& unit) {
    if (found || !unit.has_addr(group)) return;
    out = unit;
    found = true;
  });
  return found;
}

QPushButton* PlainButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  // With both flags off, Enter pressed in another field of a dialog does not trigger the button.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace

QString EibLogEisText(int eis) {
  // A type outside the table gives an empty text instead of reading past its end.
  return eis >= 0 && eis < EIS_TYPE_COUNT ? CDlg_Eib_Log::tr(kEisTexts[eis]) : QString();
}

QString EibLogFilterEisText(int eis) {
  const QString cell = EisCellText(eis);
  // An empty cell text stays empty, so that the list does not show the word "Typ" alone.
  return cell.isEmpty() ? cell : CDlg_Eib_Log::tr("Typ") + QLatin1Char(' ') + cell;
}

QString EibLogHexText(const _eib_telegram& telegram) {
  // A length of 2 shows one byte, so data 01 reads "0x01"; other lengths show that many bytes, up
  // to the cap. Length 0 leaves just "0x".
  int count = telegram.len == 2 ? 1 : telegram.len;
  if (count > MAX_SHOWN_BYTES) count = MAX_SHOWN_BYTES;
  QString text = QStringLiteral("0x");
  for (int i = 0; i < count; ++i) text += QString::asprintf("%02x", telegram.data[i]);
  return text;
}

// The type comes from the data point, not from the telegram, so the same bytes read differently
// under another type. Types without a case, and the 0 given for an unknown address, show the bytes
// in hex.
QString EibLogValueText(const _eib_telegram& telegram, int eis) {
  const uint8_t* d = telegram.data;
  switch (eis) {
    case EIS_SWITCH:
    case EIS_DRIVE:
    case EIS_PRIORITY:
    case EIS_CHAR:
    case EIS_COUNTER8:
      return QString::asprintf("%d", d[0]);
    case EIS_DIMMER:
    case EIS_PERCENT: {
      // Scales 0..255 to percent and rounds up, so that any value above 0 shows at least 1%: 1
      // gives 0.39 and shows 1%, 128 gives 50.2 and shows 51%.
      const float percent = static_cast<float>(d[0]) / 2.55f;
      return QString::asprintf("%d%%", static_cast<int>(std::ceil(percent)));
    }
    case EIS_TIME:
      // Only minutes and seconds are padded: the bytes 7, 5, 9 read "7:05:09".
      return QString::asprintf("%d:%02d:%02d", d[0], d[1], d[2]);
    case EIS_DATE:
      return QString::asprintf("%d.%d.%02d", d[0], d[1], d[2]);
    case EIS_FLOAT2:
      return QString::asprintf("%.1f", DecodeFloat16(d));
    case EIS_FLOAT4:
      return QString::asprintf("%.1f", ReadFloat32BE(d));
    case EIS_COUNTER16:
      // High byte first and unsigned: 0x01 0x2c gives 256 + 44 = 300.
      return QString::asprintf("%d", (d[0] << 8) | d[1]);
    case EIS_COUNTER32:
      return QString::asprintf("%u", ReadUInt32BE(d));
    case EIS_TEXT: {
      QString text;
      // Each byte becomes the character of the same code, which is Latin-1.
      for (int i = 0; i < STRING_CHARS && d[i] != 0; ++i) text += QChar(d[i]);
      return text;
    }
    default:
      return EibLogHexText(telegram);
  }
}

CQFrame_Eib_Spinbox::CQFrame_Eib_Spinbox(QWidget* parent) : QFrame(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  // Holds the addresses of the member pointers, so that the loop sets the members themselves. Each
  // box covers one address byte.
  QSpinBox** boxes[] = {&m_spin_main, &m_spin_middle, &m_spin_sub};
  for (int i = 0; i < 3; ++i) {
    *boxes[i] = new QSpinBox(this);
    (*boxes[i])->setRange(0, 255);
    (*boxes[i])->setSingleStep(1);
    grid->addWidget(*boxes[i], 0, i);
  }
  setMaximumWidth(165);
}

CDlg_Eib_Log::CDlg_Eib_Log(QWidget* parent) : CQFrame_FKey(parent, false) {
  auto* grid = new QGridLayout(m_content);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Vertical, m_content);
  grid->addWidget(splitter, 0, 0, 10, 10);

  // The order of the addWidget calls is the order from top to bottom: filters, telegrams, send
  // panel. The splitter also becomes the parent of the frames, which were made with another one.
  splitter->addWidget(build_filter_frame());

  m_tab = new CQTable(0, 10, splitter);
  m_tab->setFont(QFont(QStringLiteral("Courier"), 9));
  m_tab->setWordWrap(false);
  for (int i = 0; i < 10; ++i) m_tab->setColumnLabel(i, tr(kColumnLabels[i]));
  m_tab->setReadOnly(true);
  m_tab->setSelectionMode(QAbstractItemView::NoSelection);
  m_tab->setSorting(true);
  connect(m_tab, &CQTable::doubleClicked, this, &CDlg_Eib_Log::slot_tab_doubleClicked);
  splitter->addWidget(m_tab);

  splitter->addWidget(build_send_frame());

  const char* const keys[] = {QT_TR_NOOP("Löschen"),
                              QT_TR_NOOP("Start"),
                              QT_TR_NOOP("Stopp"),
                              QT_TR_NOOP("CSV Export"),
                              nullptr,
                              QT_TR_NOOP("Zurück")};
  // The key without a function has a null entry, which is turned into an empty text and not passed
  // to tr.
  for (int i = 0; i < 6; ++i) m_fkey[i]->setText(keys[i] ? tr(keys[i]) : QString());
  set_run_keys(false);
  setWindowTitle(tr("EIB Logger"));
}

QFrame* CDlg_Eib_Log::build_filter_frame() {
  m_frame_filter = new QFrame(this);
  auto* grid = new QGridLayout(m_frame_filter);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(tr("Adressen anzeigen (leer ist alle anzeigen)"), m_frame_filter);
  label->setMaximumHeight(35);
  grid->addWidget(label, 0, 0, 1, 4);

  m_filter = new CQTable(0, 3, m_frame_filter);
  m_filter->setColumnLabel(0, tr("EIB Name"));
  m_filter->setColumnLabel(1, tr("Adresse"));
  m_filter->setColumnLabel(2, tr("EIS Typ"));
  m_filter->setReadOnly(true);
  m_filter->setSelectionMode(QAbstractItemView::NoSelection);
  m_filter->setSorting(true);
  connect(m_filter, &CQTable::clicked, this, &CDlg_Eib_Log::slot_filter_on_clicked);
  connect(m_filter, &CQTable::doubleClicked, this, &CDlg_Eib_Log::slot_filter_on_doubleClicked);
  grid->addWidget(m_filter, 1, 0, 19, 4);

  m_button_sel_eib_unit = PlainButton(tr("Geräte..."), m_frame_filter);
  connect(m_button_sel_eib_unit, &QPushButton::clicked, this,
          &CDlg_Eib_Log::slot_button_sel_eib_unit);
  auto* remove = PlainButton(tr("Entfernen"), m_frame_filter);
  auto* remove_all = PlainButton(tr("Alle entfernen"), m_frame_filter);
  connect(remove, &QPushButton::clicked, this, &CDlg_Eib_Log::slot_button_move_filter_off);
  connect(remove_all, &QPushButton::clicked, this, &CDlg_Eib_Log::slot_button_move_filter_off_all);
  QPushButton* buttons[] = {m_button_sel_eib_unit, remove, remove_all};
  for (int i = 0; i < 3; ++i) {
    buttons[i]->setMaximumWidth(200);
    grid->addWidget(buttons[i], 1 + i, 4);
  }

  auto* options = new QFrame(m_frame_filter);
  options->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* option_grid = new QGridLayout(options);
  option_grid->setContentsMargins(2, 2, 2, 2);
  m_check_own_addr = new QCheckBox(tr("Eigene Adresse ausblenden"), options);
  m_check_intern_addr = new QCheckBox(tr("Interne Adressen ausblenden"), options);
  m_check_unknown_addr = new QCheckBox(tr("Unbekannte Adressen ausblenden"), options);
  m_check_auto_scroll = new QCheckBox(tr("Auto Scroll"), options);
  m_check_auto_scroll->setChecked(false);
  QCheckBox* checks[] = {m_check_own_addr, m_check_intern_addr, m_check_unknown_addr,
                         m_check_auto_scroll};
  // Two rows, so that every text reads whole on a 1024 or 800 pixel screen.
  for (int i = 0; i < 4; ++i) option_grid->addWidget(checks[i], i / 3, i % 3);
  // The four boxes fill the first row and the first cell of the second, which leaves cells 1 and 2
  // of that row for this label and its field.
  option_grid->addWidget(new QLabel(tr("Max. Telegramme"), options), 1, 1, Qt::AlignRight);
  m_spin_max_tgm = new CQDoubleSpinBox(options);
  m_spin_max_tgm->setDecimals(0);
  m_spin_max_tgm->setSingleStep(1);
  m_spin_max_tgm->setRange(100, 5000);
  m_spin_max_tgm->setValue(1000);
  // add_telegram reads the value for each telegram. Without this, typing 4000 would pass through
  // 400 and a telegram arriving then would drop rows.
  m_spin_max_tgm->setKeyboardTracking(false);
  m_spin_max_tgm->m_refuse_out_of_range = true;
  option_grid->addWidget(m_spin_max_tgm, 1, 2, Qt::AlignLeft);
  grid->addWidget(options, 20, 0, 1, 5);
  return m_frame_filter;
}

void CDlg_Eib_Log::show_log() { show_page(); }

void CDlg_Eib_Log::hide_log() { hide_page(); }

// Empty on purpose of effect: a key event counts as accepted unless ignored, so a release ends
// here and reaches neither the base class nor the parent.
void CDlg_Eib_Log::keyReleaseEvent(QKeyEvent*) {}

// Red marks the present state: the start key while telegrams are recorded, the stop key while they
// are not. The other key takes the page's colour.
void CDlg_Eib_Log::set_run_keys(bool running) {
  const QColor page = palette().color(QPalette::Window);
  auto paint = [](QPushButton* key, const QColor& color) {
    QPalette p = key->palette();
    p.setColor(QPalette::Button, color);
    key->setPalette(p);
    key->setAutoFillBackground(true);
  };
  paint(m_fkey[1], running ? QColor(255, 0, 0) : page);
  paint(m_fkey[2], running ? page : QColor(255, 0, 0));
}

void CDlg_Eib_Log::OnFKey(int index) {
  switch (index) {
    case 0:
      // Rows must not vanish while add_telegram is writing one. The flag set below works the other
      // way round: a telegram arriving during the clearing is dropped.
      if (m_busy) return;
      m_busy = true;
      m_tab->setNumRows(0);
      m_busy = false;
      // The next telegram has to start at the top again; an old index would leave empty rows above
      // it.
      m_row = 0;
      break;
    case 1:
      // Starting keeps the rows already shown, and new telegrams are added below them.
      m_running = true;
      set_run_keys(true);
      break;
    case 2:
      m_running = false;
      set_run_keys(false);
      break;
    case 3:
      export_csv();
      break;
    case kPageBackKey:
      hide_log();
      break;
    default:
      break;
  }
}

// Example: with only "Lamp" in the address list, a telegram for the data point "Blind" is hidden,
// yet one for an address without a data point still shows unless the unknown ones are hidden by
// their box.
bool CDlg_Eib_Log::passes_filters(const QString& name) const {
  // "Unbekannte Adressen ausblenden" hides the addresses that are no data
  // point; the address list (empty: all) chooses among the data points.
  if (name.isEmpty()) return !m_check_unknown_addr->isChecked();
  if (m_filter->numRows() == 0) return true;
  for (int row = 0; row < m_filter->numRows(); ++row) {
    if (m_filter->text(row, 0) == name) return true;
  }
  return false;
}

// Turns one telegram into one row: the cheap tests come first, then the lookup of the destination
// in the book and the filters that need its name, and only then is the table touched. A telegram
// that is refused or arrives while stopped is not kept for later.
void CDlg_Eib_Log::add_telegram(const _eib_telegram& telegram) {
  if (!m_running || m_busy || telegram.from == FROM_LISTEN) return;
  if (m_check_own_addr->isChecked()) {
    const uint8_t* own = g_config.m_eibd_config.Addr_Sender;
    if (telegram.src[0] == own[0] && telegram.src[1] == own[1] && telegram.src[2] == own[2]) return;
  }
  // Only the source is tested. A telegram from a bus address to an internal group stays visible,
  // with its destination in grey.
  if (m_check_intern_addr->isChecked() && Internal(telegram.src[0], telegram.src[1])) return;

  _eib_unit unit;
  const bool known = FindByGroup(telegram.dest, unit);
  // Names in the book are Latin-1; set_filter_row converts back the same way for its lookup.
  const QString name = known ? QString::fromLatin1(unit.Name) : QString();
  const int eis = known ? unit.Eis_Typ : 0;
  if (!passes_filters(name)) return;

  // A telegram that comes in while this one is being written is dropped by the first test, not
  // queued.
  m_busy = true;
  // m_row is the next free row. The table grows by a block of rows at a time, so its row count is
  // usually higher than the number of telegrams shown.
  if (m_row >= m_tab->numRows()) m_tab->setNumRows(m_tab->numRows() + ROW_STEP);
  // The limit is compared with all rows, including the empty ones of the last block. At most one
  // block is removed per telegram, so a limit set much lower is reached over several telegrams.
  if (m_tab->numRows() > m_spin_max_tgm->value()) {
    QList<int> oldest;
    for (int i = 0; i < ROW_STEP; ++i) oldest.append(i);
    m_tab->removeRows(oldest);
    // The remaining rows moved up by one block, so the write position moves with them, but not
    // below 0. Left where it was, it could lie past the end of the table.
    for (int i = 0; i < ROW_STEP; ++i) {
      if (m_row > 0) --m_row;
    }
  }

  // The time is that of the panel's clock when the row is made; none is taken from the telegram.
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(GetClock().now_ms());
  const QString texts[] = {
      now.toString(QStringLiteral("hh.mm.ss.zzz")),
      name,
      known ? EibLogEisText(eis) : QString(),
      CommandText(telegram.cmd),
      QStringLiteral("%1.%2.%3").arg(telegram.src[0]).arg(telegram.src[1]).arg(telegram.src[2]),
      QStringLiteral("%1/%2/%3").arg(telegram.dest[0]).arg(telegram.dest[1]).arg(telegram.dest[2]),
      QStringLiteral("%1").arg(telegram.len),
      EibLogValueText(telegram, eis),
      EibLogHexText(telegram),
      QString(),
  };
  // A column grows to its widest text, so that names and type texts show
  // whole on their one line instead of wrapping out of the row.
  const QFontMetrics metrics = m_tab->fontMetrics();
  // Widths only grow here, so a column keeps the width of its longest text even after that row is
  // gone.
  for (int col = 0; col < 10; ++col) {
    m_tab->setCellText(m_row, col, texts[col]);
    const int width = metrics.horizontalAdvance(texts[col]) + CELL_PADDING;
    if (width > m_tab->columnWidth(col)) m_tab->setColumnWidth(col, width);
  }
  // The type itself, for the send panel to read back (the text is translated).
  m_tab->item(m_row, COL_EIS)->setData(Qt::UserRole, eis);

  // Green is a destination found in the book, red one that is not. The grey of internal addresses
  // is set afterwards, as the row colour would cover it.
  m_tab->setRowColor(m_row, known ? QColor(Qt::green) : QColor(Qt::red));
  if (Internal(telegram.src[0], telegram.src[1]))
    m_tab->setCellColor(m_row, COL_SRC, Qt::lightGray);
  if (Internal(telegram.dest[0], telegram.dest[1]))
    m_tab->setCellColor(m_row, COL_DEST, Qt::lightGray);
  // Has to run before m_row moves on to the next free row.
  if (m_check_auto_scroll->isChecked()) m_tab->ensureCellVisible(m_row, 0);
  m_busy = false;
  ++m_row;
}

// --- address list ---

void CDlg_Eib_Log::set_filter_row(int row, const QString& name) {
  _eib_unit unit;
  // A name the book does not hold leaves the row's cells as they are.
  if (g_config.EibUnits().Find(name.toLatin1().constData(), unit)) {
    m_filter->setCellText(row, 0, name);
    m_filter->setCellText(row, 1,
                          QStringLiteral("%1/%2/%3")
                              .arg(unit.Addr_Write[0])
                              .arg(unit.Addr_Write[1])
                              .arg(unit.Addr_Write[2]));
    // The row shows the write address alone, but telegrams are matched by name: those sent to a
    // listen address of the data point pass the filter as well.
    m_filter->setCellText(row, 2, EibLogFilterEisText(unit.Eis_Typ));
  }
  m_filter->adjustColumns();
}

// The chooser is made once and shown non-modally on every press; a cancel
// only hides it.
void CDlg_Eib_Log::slot_button_sel_eib_unit() {
  // The page is the chooser's parent and deletes it. The signal is connected only here, so that
  // one pick is not reported several times.
  if (m_dlg_select_eib_unit == nullptr) {
    m_dlg_select_eib_unit = new CDlg_Select_Eib_Unit(this);
    connect(m_dlg_select_eib_unit, &CDlg_Select_Eib_Unit::signal_selected, this,
            &CDlg_Eib_Log::slot_eib_unit_selected);
  }
  m_dlg_select_eib_unit->show_dialog();
}

void CDlg_Eib_Log::slot_eib_unit_selected(const QString& name) {
  // The chooser hides itself when it reports a pick: shown again, so that
  // several data points can be picked one after another.
  if (m_dlg_select_eib_unit != nullptr) m_dlg_select_eib_unit->show_dialog();
  // A data point already in the list is not added again; the chooser stays open for the next pick.
  for (int row = 0; row < m_filter->numRows(); ++row) {
    if (m_filter->text(row, 0) == name) return;
  }
  m_filter->setNumRows(m_filter->numRows() + 1);
  set_filter_row(m_filter->numRows() - 1, name);
}

void CDlg_Eib_Log::slot_button_move_filter_off() {
  const int row = m_filter->currentRow();
  // Without a current row, as in an empty list, nothing is removed.
  if (row < 0 || row >= m_filter->numRows()) return;
  m_filter->removeRow(row);
  m_filter->sortColumn(0, true, true);
}

// An empty list lets every data point through, so this shows more telegrams, not fewer.
void CDlg_Eib_Log::slot_button_move_filter_off_all() { m_filter->setNumRows(0); }

// Ignores the position it is given and removes the current row, which the first press of the
// double click has set.
void CDlg_Eib_Log::slot_filter_on_doubleClicked(int, int, int, const QPoint&) {
  slot_button_move_filter_off();
}
