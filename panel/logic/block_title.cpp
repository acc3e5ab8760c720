/*
 * Turns a block's record into its title texts and paints them in the bar. block_type_label() finds
 * the label, block_title_text() adds the ID, and the bar measures the texts, divides its width
 * into two rectangles and draws into them. The bar holds no copy of the record but reads the
 * block's, so a changed ID or variant is noticed when painting as well as through texts_changed().
 * Measuring and drawing must use the same title_font(), or the rectangles would not match the
 * texts.
 */
#include "block_title.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <iterator>

#include "block_widget.h"

namespace {

// A label; the translated ones (TR) are written in the panel's language,
// the others read alike in every language.
struct Label {
  // For a translated label this is also the lookup key, so editing it loses the translation until
  // the translation file follows.
  const char* text;
  bool translated;
};
constexpr Label TR(const char* text) { return {text, true}; }
constexpr Label RAW(const char* text) { return {text, false}; }

struct TypeLabel {
  int typ;
  Label label;
};

// Types whose label does not depend on the variant.
constexpr TypeLabel kLabels[] = {
    {LOGIC_TYP_AND, TR("UND 2E")},
    {LOGIC_TYP_OR, TR("ODER 2E")},
    {LOGIC_TYP_CMP_1, TR("VGL 2x")},
    {LOGIC_TYP_AND_4, TR("UND 4E")},
    {LOGIC_TYP_ASSIGN_1N, TR("ZUW.1=N/8")},
    {LOGIC_TYP_BLINK, TR("TAKT")},
    {LOGIC_TYP_INIT, RAW("INIT")},
    {LOGIC_TYP_COUNT_WAERMELEIST, TR("WLEIST")},
    {LOGIC_TYP_MISCHER_STAND, TR("MK.STD")},
    {LOGIC_TYP_MISCHER_VL, TR("MK.VL")},
    {LOGIC_TYP_RGB, RAW("RGB")},
    {LOGIC_TYP_EINZELRR, TR("RAUMR")},
    {LOGIC_TYP_SCHEMA, TR("SCHEMA")},
    {LOGIC_TYP_MIN_MAX, RAW("MIN/MAX")},
    {LOGIC_TYP_SUN, RAW("SUN")},
    {LOGIC_TYP_PID, RAW("PID")},
    {LOGIC_TYP_CMP_2, TR("VGL 4x")},
    {LOGIC_TYP_ASSIGN_SR, RAW("S/R")},
    {LOGIC_TYP_ASSIGN_NN, TR("ZUW.N=N")},
    {LOGIC_TYP_ROLLO, TR("ROLLO")},
    {LOGIC_TYP_RAFFSTOR, TR("RAFFS.")},
    {LOGIC_TYP_AND_8, TR("UND 8E")},
    {LOGIC_TYP_OR_4, TR("ODER 4E")},
    {LOGIC_TYP_OR_8, TR("ODER 8E")},
    {LOGIC_TYP_ASSIGN_1_1, TR("ZUW.1=1")},
    {LOGIC_TYP_COMMENT, TR("KOMM")},
    {LOGIC_TYP_EIBTEST, RAW("EIBTEST")},
    {LOGIC_TYP_CMP_WIN, TR("STUFE")},
    {LOGIC_TYP_RAIN, RAW("RAIN")},
    {LOGIC_TYP_MISCHER_RL, TR("MK.RL")},
    {LOGIC_TYP_BESCHATTUNG_EINFACH, TR("BESCH.1")},
    {LOGIC_TYP_BESCHATTUNG_GEREGELT, TR("BESCH.2")},
    {LOGIC_TYP_DUO_MAX, TR("LASTMGR")},
    {LOGIC_TYP_PWM, RAW("PWM")},
    {LOGIC_TYP_MULTIF_TAST_3, TR("MF_TA_3")},
    {LOGIC_TYP_TRIGGER, RAW("TRIG")},
    {LOGIC_TYP_R_TIMER, TR("ABW_TIMER")},
    {LOGIC_TYP_MULTIPLEX, RAW("MUX")},
    {LOGIC_TYP_MISCHER_JAL_AKT, TR("MK.JAL")},
    {LOGIC_TYP_DEMULTIPLEX, RAW("DEMUX")},
    {LOGIC_TYP_TELEGRAMM_UEBERWACHUNG, RAW("TGM-CHK")},
    {LOGIC_TYP_SO_WINT_UMSCH, TR("SO_WINT")},
    {LOGIC_TYP_CSV_LOG_EINFACH, TR("CSV_EINFACH")},
    {LOGIC_TYP_TGM_READ_1, RAW("TGM_READ")},
    {LOGIC_TYP_PV_MON, RAW("PV_MON")},
    {LOGIC_TYP_CMP_GRENZWERT_EIN, TR("GRENZ_E/A")},
    {LOGIC_TYP_CMP_GRENZWERT_AUS, TR("GRENZ_A/E")},
    {LOGIC_TYP_EWS_AW, TR("EWS_AW")},
    {LOGIC_TYP_EWS_MF, TR("EWS_MF")},
    {LOGIC_TYP_EWS_ZF, TR("EWS_ZF")},
    {LOGIC_TYP_TGM_MON, RAW("TGM_MON")},
    {LOGIC_TYP_MULTIF_TAST_2, TR("MF_TA_2")},
    {LOGIC_TYP_RAUMF, TR("RAUM")},
    {LOGIC_TYP_ASSIGN_1N_57, TR("ZUW.1=N/2")},
    {LOGIC_TYP_ASSIGN_1N_58, TR("ZUW.1=N/4")},
    {LOGIC_TYP_ALARM_ML, TR("ALARM_ML")},
    {LOGIC_TYP_ALARM_SB, TR("ALARM_SB")},
    {LOGIC_TYP_ALARM_STRG, TR("ALARM_STRG")},
    {LOGIC_TYP_BLINK_EINFACH, TR("TAKT")},
    {LOGIC_TYP_MISCHER_MAN, TR("MK.MAN")},
    {LOGIC_TYP_CSV_LOG_MEHRFACH, TR("CSV_MEHRFACH")},
    {LOGIC_TYP_DIG_ENTPRELLUNG, TR("ENTPR.")},
    {LOGIC_TYP_EWS_BM, TR("EWS_BM")},
    {LOGIC_TYP_RESET_IMPULS, TR("RST.PULS")},
    {LOGIC_TYP_DATUM, TR("ZEIT/DATUM")},
    {LOGIC_TYP_UHR, TR("SCHALTUHR")},
    {LOGIC_TYP_EWS_HAND_AUTO, TR("HAND/AUTO")},
    {LOGIC_TYP_TEMP_WATCH, RAW("TEMP-WATCH")},
    {LOGIC_TYP_ABS, RAW("ABS")},
    {LOGIC_TYP_COUNTER_STWM, TR("ZAEHL.STWM")},
    {LOGIC_TYP_TGM_READ_16, RAW("TGM_READ")},
    {LOGIC_TYP_SZENE, TR("SZENE")},
};

// Indexed by the record's TypLogic, as are the lists below; new variants belong at the end so that
// stored numbers keep their label.
constexpr Label kTimerLabels[] = {RAW("T_ON"), RAW("T_OFF"), TR("T_PULS"), TR("T_TREP")};
constexpr Label kMathLabels[] = {RAW("ADD"), RAW("SUB"), RAW("MUL"), RAW("DIV")};
// Covers variants 0 to 10; 11 or -1 shows kCounterUnknown.
constexpr Label kCounterLabels[] = {
    TR("ZAEHL_PULS_COUNT"), TR("ZAEHL_PULS_H"),   TR("ZAEHL_UPTIME"),    TR("ZAEHL_PULS_LENGTH"),
    TR("ZAEHL_SUM"),        TR("ZAEHL_AVR_TIME"), TR("ZAEHL_AVR_COUNT"), TR("ZAEHL_MAXIMUM"),
    TR("ZAEHL_MINIMUM"),    TR("ZAEHL_DIFF"),     TR("ZAEHL_LEIST_EL")};
constexpr Label kCounterUnknown = TR("ZAEHL_???");
// The blank after a one-character operator keeps all five texts six characters long; it is part of
// the translation key too.
constexpr Label kCompareLabels[] = {TR("E1==E2"), TR("E1>=E2"), TR("E1> E2"), TR("E1<=E2"),
                                    TR("E1< E2")};
// With this fallback the title shrinks to the ID part, such as "(ID:12)".
constexpr Label kNoLabel = RAW("");

// The text of a label in the panel's language, with the toolbox's names.
QString label_text(const Label& label) {
  if (!label.translated) return QString::fromLatin1(label.text);
  // The context has to be the one the toolbox's names are translated under; if no translation is
  // found, Qt returns the text itself.
  return QCoreApplication::translate("CQFrame_Logic_GUI", label.text);
}

// Entry i of a variant list, or the fallback for i outside it.
template <size_t N>
QString variant(const Label (&labels)[N], int i, const Label& fallback = kNoLabel) {
  // N comes from the array, so the range check follows a list that grows: with four math labels, 3
  // gives "DIV" and 4 the fallback.
  return label_text(i >= 0 && i < static_cast<int>(N) ? labels[i] : fallback);
}

}  // namespace

// Types with variants are answered in the switch; for the others typ_logic has no effect.
QString block_type_label(int typ, int typ_logic) {
  switch (typ) {
    case LOGIC_TYP_TIMER:
      return variant(kTimerLabels, typ_logic);
    case LOGIC_TYP_MATH:
      return variant(kMathLabels, typ_logic);
    case LOGIC_TYP_COUNTER:
      return variant(kCounterLabels, typ_logic, kCounterUnknown);
    case LOGIC_TYP_CMP_0:
      return variant(kCompareLabels, typ_logic);
    default:
      break;
  }
  // The first match wins, so the table needs no order, but a second entry for the same type would
  // never be reached.
  for (const TypeLabel& entry : kLabels) {
    if (entry.typ == typ) return label_text(entry.label);
  }
  return QStringLiteral("UNKNOWN");
}

QString block_title_text(const _logic_gui_control& rec) {
  return block_type_label(rec.Typ, rec.TypLogic) + QStringLiteral("(ID:%1)").arg(rec.ID);
}

QString block_state_text(const _logic_gui_control& rec) {
  // Anything other than 0 counts as 1, a lock value of 0.5 included. block_title_alarm() makes the
  // same tests, which keeps text and colour in step.
  return QString(rec.LockValue == 0.0 ? "SP:0 " : "SP:1 ") +
         QString(rec.Active != 0 ? "AKT:1 " : "AKT:0 ");
}

bool block_title_alarm(const _logic_gui_control& rec) {
  return rec.LockValue != 0.0 || rec.Active == 0;
}

namespace {

// The title's font and the room around each of its two texts.
QFont title_font() { return QFont("Courier", 8); }
// Added once per text; centring leaves about two pixels on each side.
constexpr int kTitlePadding = 4;

}  // namespace

// The block is only pointed to, not owned, and must be there whenever the bar is measured or
// painted, since its record is read then.
CQFrame_Logic_GUI_Control_Top::CQFrame_Logic_GUI_Control_Top(QWidget* parent,
                                                             CQFrame_Logic_GUI_Control* block)
    : QFrame(parent), m_block(block) {
  setAutoFillBackground(true);
  setMinimumHeight(BLOCK_TITLE_HEIGHT);
  setMaximumHeight(BLOCK_TITLE_HEIGHT);
}

int CQFrame_Logic_GUI_Control_Top::label_width() const {
  // Measures the record's present title rather than m_label, which lags behind until the next
  // paint.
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

// The texts are placed here directly because the new size hint may leave the bar's size unchanged,
// and then no resizeEvent() would do it.
void CQFrame_Logic_GUI_Control_Top::texts_changed() {
  updateGeometry();
  place_texts();
  update();
}

void CQFrame_Logic_GUI_Control_Top::place_texts() {
  // Halves while each text fits in its half; a longer label takes the
  // room the state text leaves.
  int c = width() / 2;
  // At width 200 with a state text of 80, a label of 90 keeps the half at 100, one of 110 moves
  // the border to 120, and one of 130 moves it to 130, cutting into the state's room.
  if (c < label_width()) c = std::max(label_width(), width() - state_width());
  // Corners given to QRect are inclusive: the label ends at c - 1 and the state starts at c, so
  // they never share a column. The bottom pixel row stays free.
  m_label_rect = QRect(QPoint(0, 0), QPoint(c - 1, height() - 2));
  // An odd width gives up its last column to keep the halves equal: at 201 they cover 0 to 99 and
  // 100 to 199.
  m_state_rect = QRect(QPoint(c, 0), QPoint(width() - 1 - width() % 2, height() - 2));
}

void CQFrame_Logic_GUI_Control_Top::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  place_texts();
}

void CQFrame_Logic_GUI_Control_Top::paintEvent(QPaintEvent*) {
  // A pixmap without area is null and cannot be painted on.
  if (width() <= 0 || height() <= 0) return;
  const _logic_gui_control& rec = m_block->m_control;
  QPixmap pixmap(size());
  pixmap.fill(block_title_alarm(rec) ? Qt::red : Qt::cyan);
  {
    // The inner scope ends this painter before the finished pixmap is copied to the widget.
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 1));
    p.setFont(title_font());
    const QString label = block_title_text(rec);
    // m_label starts empty, so the first paint always passes here. Placing the texts before
    // drawing lets this same paint use the new rectangles, and the comparison avoids asking for a
    // new layout on each paint.
    if (label != m_label) {
      // A new number or variant: the label may need other room.
      m_label = label;
      updateGeometry();
      place_texts();
    }
    p.drawText(m_label_rect, Qt::AlignCenter, m_label);
    // With a one-pixel pen, drawRect() reaches one pixel beyond the rectangle's width and height,
    // hence the smaller rectangle.
    p.drawRect(m_state_rect.adjusted(0, 0, -1, -1));
    p.drawText(m_state_rect, Qt::AlignCenter, block_state_text(rec));
  }
  QPainter(this).drawPixmap(0, 0, pixmap);
}
