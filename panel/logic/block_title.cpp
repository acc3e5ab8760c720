#include "block_title.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <iterator>

#include "block_widget.h"

namespace {

struct TypeLabel {
  int typ;
  const char* label;
};

// Types whose label does not depend on the variant.
constexpr TypeLabel kLabels[] = {
    {LOGIC_TYP_AND, "UND 2E"},
    {LOGIC_TYP_OR, "ODER 2E"},
    {LOGIC_TYP_CMP_1, "VGL 2x"},
    {LOGIC_TYP_AND_4, "UND 4E"},
    {LOGIC_TYP_ASSIGN_1N, "ZUW.1=N/8"},
    {LOGIC_TYP_BLINK, "TAKT"},
    {LOGIC_TYP_INIT, "INIT"},
    {LOGIC_TYP_COUNT_WAERMELEIST, "WLEIST"},
    {LOGIC_TYP_MISCHER_STAND, "MK.STD"},
    {LOGIC_TYP_MISCHER_VL, "MK.VL"},
    {LOGIC_TYP_RGB, "RGB"},
    {LOGIC_TYP_EINZELRR, "RAUMR"},
    {LOGIC_TYP_SCHEMA, "SCHEMA"},
    {LOGIC_TYP_MIN_MAX, "MIN/MAX"},
    {LOGIC_TYP_SUN, "SUN"},
    {LOGIC_TYP_PID, "PID"},
    {LOGIC_TYP_CMP_2, "VGL 4x"},
    {LOGIC_TYP_ASSIGN_SR, "S/R"},
    {LOGIC_TYP_ASSIGN_NN, "ZUW.N=N"},
    {LOGIC_TYP_ROLLO, "ROLLO"},
    {LOGIC_TYP_RAFFSTOR, "RAFFS."},
    {LOGIC_TYP_AND_8, "UND 8E"},
    {LOGIC_TYP_OR_4, "ODER 4E"},
    {LOGIC_TYP_OR_8, "ODER 8E"},
    {LOGIC_TYP_ASSIGN_1_1, "ZUW.1=1"},
    {LOGIC_TYP_COMMENT, "KOMM"},
    {LOGIC_TYP_EIBTEST, "EIBTEST"},
    {LOGIC_TYP_CMP_WIN, "STUFE"},
    {LOGIC_TYP_RAIN, "RAIN"},
    {LOGIC_TYP_MISCHER_RL, "MK.RL"},
    {LOGIC_TYP_BESCHATTUNG_EINFACH, "BESCH.1"},
    {LOGIC_TYP_BESCHATTUNG_GEREGELT, "BESCH.2"},
    {LOGIC_TYP_DUO_MAX, "LASTMGR"},
    {LOGIC_TYP_PWM, "PWM"},
    {LOGIC_TYP_MULTIF_TAST_3, "MF_TA_3"},
    {LOGIC_TYP_TRIGGER, "TRIG"},
    {LOGIC_TYP_R_TIMER, "ABW_TIMER"},
    {LOGIC_TYP_MULTIPLEX, "MUX"},
    {LOGIC_TYP_MISCHER_JAL_AKT, "MK.JAL"},
    {LOGIC_TYP_DEMULTIPLEX, "DEMUX"},
    {LOGIC_TYP_TELEGRAMM_UEBERWACHUNG, "TGM-CHK"},
    {LOGIC_TYP_SO_WINT_UMSCH, "SO_WINT"},
    {LOGIC_TYP_CSV_LOG_EINFACH, "CSV_EINFACH"},
    {LOGIC_TYP_TGM_READ_1, "TGM_READ"},
    {LOGIC_TYP_PV_MON, "PV_MON"},
    {LOGIC_TYP_CMP_GRENZWERT_EIN, "GRENZ_E/A"},
    {LOGIC_TYP_CMP_GRENZWERT_AUS, "GRENZ_A/E"},
    {LOGIC_TYP_EWS_AW, "EWS_AW"},
    {LOGIC_TYP_EWS_MF, "EWS_MF"},
    {LOGIC_TYP_EWS_ZF, "EWS_ZF"},
    {LOGIC_TYP_TGM_MON, "TGM_MON"},
    {LOGIC_TYP_MULTIF_TAST_2, "MF_TA_2"},
    {LOGIC_TYP_RAUMF, "RAUM"},
    {LOGIC_TYP_ASSIGN_1N_57, "ZUW.1=N/2"},
    {LOGIC_TYP_ASSIGN_1N_58, "ZUW.1=N/4"},
    {LOGIC_TYP_ALARM_ML, "ALARM_ML"},
    {LOGIC_TYP_ALARM_SB, "ALARM_SB"},
    {LOGIC_TYP_ALARM_STRG, "ALARM_STRG"},
    {LOGIC_TYP_BLINK_EINFACH, "TAKT"},
    {LOGIC_TYP_MISCHER_MAN, "MK.MAN"},
    {LOGIC_TYP_CSV_LOG_MEHRFACH, "CSV_MEHRFACH"},
    {LOGIC_TYP_DIG_ENTPRELLUNG, "ENTPR."},
    {LOGIC_TYP_EWS_BM, "EWS_BM"},
    {LOGIC_TYP_RESET_IMPULS, "RST.PULS"},
    {LOGIC_TYP_DATUM, "ZEIT/DATUM"},
    {LOGIC_TYP_UHR, "SCHALTUHR"},
    {LOGIC_TYP_EWS_HAND_AUTO, "HAND/AUTO"},
    {LOGIC_TYP_TEMP_WATCH, "TEMP-WATCH"},
    {LOGIC_TYP_ABS, "ABS"},
    {LOGIC_TYP_COUNTER_STWM, "ZAEHL.STWM"},
    {LOGIC_TYP_TGM_READ_16, "TGM_READ"},
    {LOGIC_TYP_SZENE, "SZENE"},
};

constexpr const char* kTimerLabels[] = {"T_ON", "T_OFF", "T_PULS", "T_TREP"};
constexpr const char* kMathLabels[] = {"ADD", "SUB", "MUL", "DIV"};
constexpr const char* kCounterLabels[] = {"ZAEHL_PULS_COUNT",  "ZAEHL_PULS_H",  "ZAEHL_UPTIME",
                                          "ZAEHL_PULS_LENGTH", "ZAEHL_SUM",     "ZAEHL_AVR_TIME",
                                          "ZAEHL_AVR_COUNT",   "ZAEHL_MAXIMUM", "ZAEHL_MINIMUM",
                                          "ZAEHL_DIFF",        "ZAEHL_LEIST_EL"};
constexpr const char* kCompareLabels[] = {"E1==E2", "E1>=E2", "E1> E2", "E1<=E2", "E1< E2"};

// Entry i of a variant list, or the fallback for i outside it.
template <size_t N>
QString variant(const char* const (&labels)[N], int i, const char* fallback = "") {
  return QString::fromLatin1(i >= 0 && i < static_cast<int>(N) ? labels[i] : fallback);
}

}  // namespace

QString block_type_label(int typ, int typ_logic) {
  switch (typ) {
    case LOGIC_TYP_TIMER:
      return variant(kTimerLabels, typ_logic);
    case LOGIC_TYP_MATH:
      return variant(kMathLabels, typ_logic);
    case LOGIC_TYP_COUNTER:
      return variant(kCounterLabels, typ_logic, "ZAEHL_???");
    case LOGIC_TYP_CMP_0:
      return variant(kCompareLabels, typ_logic);
    default:
      break;
  }
  for (const TypeLabel& entry : kLabels) {
    if (entry.typ == typ) return QString::fromLatin1(entry.label);
  }
  return QStringLiteral("UNKNOWN");
}

QString block_title_text(const _logic_gui_control& rec) {
  return block_type_label(rec.Typ, rec.TypLogic) + QStringLiteral("(ID:%1)").arg(rec.ID);
}

QString block_state_text(const _logic_gui_control& rec) {
  return QString(rec.LockValue == 0.0 ? "SP:0 " : "SP:1 ") +
         QString(rec.Active != 0 ? "AKT:1 " : "AKT:0 ");
}

bool block_title_alarm(const _logic_gui_control& rec) {
  return rec.LockValue != 0.0 || rec.Active == 0;
}

namespace {

// The title's font and the room around each of its two texts.
QFont title_font() { return QFont("Courier", 8); }
constexpr int kTitlePadding = 4;

}  // namespace

CQFrame_Logic_GUI_Control_Top::CQFrame_Logic_GUI_Control_Top(QWidget* parent,
                                                             CQFrame_Logic_GUI_Control* block)
    : QFrame(parent), m_block(block) {
  setAutoFillBackground(true);
  setMinimumHeight(BLOCK_TITLE_HEIGHT);
  setMaximumHeight(BLOCK_TITLE_HEIGHT);
}

int CQFrame_Logic_GUI_Control_Top::label_width() const {
  return QFontMetrics(title_font()).horizontalAdvance(block_title_text(m_block->m_control)) +
         kTitlePadding;
}

int CQFrame_Logic_GUI_Control_Top::state_width() const {
  return QFontMetrics(title_font()).horizontalAdvance(block_state_text(m_block->m_control)) +
         kTitlePadding;
}

QSize CQFrame_Logic_GUI_Control_Top::minimumSizeHint() const {
  // Both texts whole: a half each where that is enough, else the label's
  // need and the state's.
  const int half = std::max(label_width(), state_width());
  return QSize(std::min(2 * half, label_width() + state_width()), BLOCK_TITLE_HEIGHT);
}

void CQFrame_Logic_GUI_Control_Top::texts_changed() {
  updateGeometry();
  place_texts();
  update();
}

void CQFrame_Logic_GUI_Control_Top::place_texts() {
  // Halves while each text fits in its half; a longer label takes the
  // room the state text leaves.
  int c = width() / 2;
  if (c < label_width()) c = std::max(label_width(), width() - state_width());
  m_label_rect = QRect(QPoint(0, 0), QPoint(c - 1, height() - 2));
  m_state_rect = QRect(QPoint(c, 0), QPoint(width() - 1 - width() % 2, height() - 2));
}

void CQFrame_Logic_GUI_Control_Top::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  place_texts();
}

void CQFrame_Logic_GUI_Control_Top::paintEvent(QPaintEvent*) {
  if (width() <= 0 || height() <= 0) return;
  const _logic_gui_control& rec = m_block->m_control;
  QPixmap pixmap(size());
  pixmap.fill(block_title_alarm(rec) ? Qt::red : Qt::cyan);
  {
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 1));
    p.setFont(title_font());
    const QString label = block_title_text(rec);
    if (label != m_label) {
      // A new number or variant: the label may need other room.
      m_label = label;
      updateGeometry();
      place_texts();
    }
    p.drawText(m_label_rect, Qt::AlignCenter, m_label);
    p.drawRect(m_state_rect.adjusted(0, 0, -1, -1));
    p.drawText(m_state_rect, Qt::AlignCenter, block_state_text(rec));
  }
  QPainter(this).drawPixmap(0, 0, pixmap);
}
