/*
 * Turns a control record's colours and font into style sheet text. Inputs converts the record into
 * colour texts and a font fragment, Rule puts them into the templates, and the Build functions
 * join the filled rules and pass them through SharedText. The font functions give the same family,
 * size and weight as QFont objects, so a change to the font text must be made there too.
 */
#include "control_style.h"

#include <QSet>
#include <QToolTip>
#include <algorithm>

#include "control_info.h"
#include "eib_control_table.h"

namespace {

// %1 and %2 are the top and bottom colour, %3 the text colour and %4 the font fragment. The
// pressed gradient runs the other way: %5 is the darkened background and %6 the darkened
// highlight.
const char kSliderLabelOn[] =
    "QSlider, QLabel  { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 "
    "%1, stop: 1 %2); border-radius: 3px; border-style: ridge; color: %3; padding: 0px; margin: "
    "0px; %4 } QPushButton:pressed { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: "
    "1, stop: 0 %5, stop: 1 %6); } ";
const char kSliderLabelOff[] =
    "QSlider, QLabel { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 "
    "%1, stop: 1 %2); border-radius: 3px; border-style: ridge; color: %3; padding: 0px; margin: "
    "0px; %4 } QPushButton:pressed { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: "
    "1, stop: 0 %5, stop: 1 %6); } ";
const char kCheckBox[] =
    "QCheckBox { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %1, "
    "stop: 1 %2); color: %3; border: 0px solid black;  %4 } ";
const char kFrame[] =
    "QFrame{ background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %1, stop: 1 "
    "%2); border-radius: 0px; } ";
const char kSpinBox[] =
    "QAbstractSpinBox, QSpinBox{ border: 1px solid %1;  border-radius: 3px; background-color: "
    "qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %2, stop: 1 %3); color: %4; %5 } ";
const char kProgressBar[] =
    "QProgressBar{ background-color: %1; border-radius: 3px; padding: 0px; text-align: center "
    "center; color: %2; %3 } QProgressBar::chunk {background-color: %4; border-radius: 3px; "
    "color: %5; }";
const char kPushButton[] =
    "QPushButton { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %1, "
    "stop: 1 %2); border-radius: 3px; border-style: ridge; color: %3; border: 1px solid %4;  "
    "padding: 0px 4px; %5 } QPushButton:pressed { background-color: qlineargradient(x1: 0, y1: 0, "
    "x2: 0, y2: 1, stop: 0 %6, stop: 1 %7); } ";
const char kLineEdit[] =
    "QLineEdit{ border: 1px solid black;  border-radius: 3px; background-color: %1; color: %2; "
    "%3 } ";
const char kLcdNumber[] =
    "QLCDNumber{ border: 0px solid black;  border-radius: 0px; background-color: %1; color: %2; "
    "%3 } ";

// The colours and the font fragment of one build.
struct StyleInputs {
  QString bg_on, bg_off, font_on, font_off, high_on, high_off;
  QString bg_on_pressed, bg_off_pressed, high_on_pressed, high_off_pressed;
  QString font;
};

// For the background 0x00969696 the highlight is rgb(240, 240, 240), 1.6 times 150; the pressed
// background is rgb(100, 100, 100), 150 divided by 1.5; the pressed highlight is rgb(160, 160,
// 160).
StyleInputs Inputs(const _eib_control& c) {
  StyleInputs in;
  const QColor high_on = StyleHighlight(c.Bg_Color_On);
  const QColor high_off = StyleHighlight(c.Bg_Color_Off);
  in.bg_on = StyleColorText(RecordColor(c.Bg_Color_On));
  in.bg_off = StyleColorText(RecordColor(c.Bg_Color_Off));
  in.font_on = StyleColorText(RecordColor(c.Font_Color_On));
  in.font_off = StyleColorText(RecordColor(c.Font_Color_Off));
  in.high_on = StyleColorText(high_on);
  in.high_off = StyleColorText(high_off);
  in.bg_on_pressed = StyleColorText(RecordColor(c.Bg_Color_On).darker(150));
  in.bg_off_pressed = StyleColorText(RecordColor(c.Bg_Color_Off).darker(150));
  in.high_on_pressed = StyleColorText(high_on.darker(150));
  in.high_off_pressed = StyleColorText(high_off.darker(150));
  in.font =
      StyleFontText(Latin1Field(c.Font_Name, sizeof(c.Font_Name)), c.Font_Size, c.Font_Weight);
  return in;
}

// Each template is filled in one pass, so text that looks like a place
// marker inside an argument (a font name with "%2") stays as it is.
// One stored copy of each distinct sheet text (GUI thread only): the
// controls with the same colours and font share their sheets' storage. A
// page holds a few distinct sheets and thousands of controls.
QString SharedText(const QString& text) {
  // The returned string shares its characters with the stored one, as QString copies do until one
  // is changed. Entries are never removed, so the set grows with the number of distinct sheets.
  static QSet<QString> known;
  const auto it = known.constFind(text);
  if (it != known.constEnd()) return *it;
  known.insert(text);
  return text;
}

// The arguments replace the markers by number, the first %1, the second %2, so their count and
// order must match the template.
template <class... Args>
QString Rule(const char* tmpl, const Args&... args) {
  return QString::fromLatin1(tmpl).arg(args...);
}

}  // namespace

QColor RecordColor(uint32_t rgb) {
  // 0x00FF8000 gives red 255, green 128 and blue 0.
  return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QString StyleColorText(const QColor& color) {
  return QStringLiteral("rgb(%1, %2, %3)")
      .arg(QString::number(color.red()), QString::number(color.green()),
           QString::number(color.blue()));
}

QString StyleSheetWeightText(int weight) {
  // Clamped first, so 120 becomes 99 and is written as 792; 60 is written as 480, which reads back
  // as 60.
  const int w = std::clamp(weight, 0, 99);
  if (w == QFont::Normal) return QStringLiteral("normal");
  if (w == QFont::Bold) return QStringLiteral("bold");
  // The toolkit reads a number in a sheet as a CSS weight and divides it
  // by 8 (at most 99): eight times the weight reads back as the weight.
  return QString::number(w * 8);
}

QString StyleFontText(const QString& family, int size, int weight) {
  return QStringLiteral("font-family: \"%1\"; font-size: %2pt; font-weight: %3; ")
      .arg(family, QString::number(size), StyleSheetWeightText(weight));
}

QColor StyleHighlight(uint32_t background) {
  const QColor color = RecordColor(background);
  // White cannot get lighter, so it is darkened to keep a visible gradient; the mask leaves out
  // the top byte, as RecordColor does. Black stays black, because lighter multiplies the
  // brightness.
  if ((background & 0xFFFFFF) == 0xFFFFFF) return color.darker(110);
  return color.lighter(160);
}

bool ControlKeepsEmptySheets(int typ) { return control_typ_has(typ, control_flag::EMPTY_SHEETS); }

QFont StyleSheetFont(const QString& family, int size, int weight) {
  QFont font;
  font.setFamily(family);
  font.setFamilies({family});
  font.setPointSizeF(size);
  // The same limits as in StyleSheetWeightText, so font and sheet agree for a weight outside 0 to
  // 99.
  font.setWeight(std::clamp(weight, 0, 99));
  return font;
}

QFont RecordSheetFont(const _eib_control& c) {
  return StyleSheetFont(Latin1Field(c.Font_Name, sizeof(c.Font_Name)), c.Font_Size, c.Font_Weight);
}

QFont NeutralSheetFont() { return StyleSheetFont(QStringLiteral("Arial"), 8, 0); }

bool ControlNeutralSheetCanWait(int typ) { return control_typ_has(typ, control_flag::SHEET_WAITS); }

_control_style_sheets BuildControlStyleSheets(const _eib_control& c) {
  const StyleInputs in = Inputs(c);
  // These rules go into both sheets unchanged: they use the off colours, except for the spin box
  // border and the filled part of the progress bar, which take on colours.
  const QString common = Rule(kCheckBox, in.high_off, in.bg_off, in.font_off, in.font) +
                         Rule(kFrame, in.high_off, in.bg_off) +
                         Rule(kSpinBox, in.font_on, in.bg_off, in.bg_off, in.font_off, in.font) +
                         Rule(kProgressBar, in.bg_off, in.font_off, in.font, in.bg_on, in.font_on);
  const QString tail = Rule(kLineEdit, in.bg_off, in.font_off, in.font) +
                       Rule(kLcdNumber, in.bg_off, in.font_off, in.font);

  _control_style_sheets sheets;
  // Only the slider and label rules and the push button rules differ between the two sheets. Keep
  // the order of the rules: of two equally specific ones the later wins.
  sheets.on = Rule(kSliderLabelOn, in.high_on, in.bg_on, in.font_on, in.font, in.bg_on_pressed,
                   in.high_on_pressed) +
              common +
              Rule(kPushButton, in.high_on, in.bg_on, in.font_on, in.font_on, in.font,
                   in.bg_on_pressed, in.high_on_pressed) +
              tail;
  sheets.off = Rule(kSliderLabelOff, in.high_off, in.bg_off, in.font_off, in.font,
                    in.bg_off_pressed, in.high_off_pressed) +
               common +
               Rule(kPushButton, in.high_off, in.bg_off, in.font_off, in.font_off, in.font,
                    in.bg_off_pressed, in.high_off_pressed) +
               tail;
  sheets.on = SharedText(sheets.on);
  sheets.off = SharedText(sheets.off);
  return sheets;
}

QString BuildMarkedPushButtonRules(const _eib_control& c, const char* property) {
  const StyleInputs in = Inputs(c);
  QString rules = Rule(kPushButton, in.high_on, in.bg_on, in.font_on, in.font_on, in.font,
                       in.bg_on_pressed, in.high_on_pressed);
  // The template names QPushButton twice, so both the plain and the pressed rule get the
  // condition; for a property lit the second becomes QPushButton[lit="1"]:pressed.
  rules.replace(QLatin1String("QPushButton"),
                QStringLiteral("QPushButton[%1=\"1\"]").arg(QLatin1String(property)));
  return SharedText(rules);
}

QString BuildNumberFieldStyleSheet(const _eib_control& c) {
  const StyleInputs in = Inputs(c);
  // These two calls repeat the arguments used in BuildControlStyleSheets; changing them in one
  // place only would make number fields differ from the off sheet.
  return SharedText(Rule(kSpinBox, in.font_on, in.bg_off, in.bg_off, in.font_off, in.font) +
                    Rule(kLineEdit, in.bg_off, in.font_off, in.font));
}

QString ReadableToolTipRule() {
  // Read on each call, so the rule follows a changed tooltip palette; %1 below serves as both text
  // and border colour.
  const QPalette palette = QToolTip::palette();
  const QString text = StyleColorText(palette.color(QPalette::ToolTipText));
  return QStringLiteral("QToolTip { color: %1; background: %2; border: 1px solid %1; } ")
      .arg(text, StyleColorText(palette.color(QPalette::ToolTipBase)));
}

QString NeutralStyleSheet() {
  // Built once and then shared. The font values must stay equal to those in NeutralSheetFont,
  // which describes this sheet's font.
  static const QString sheet =
      QStringLiteral("background: rgb(%1, %2, %3); ").arg(255).arg(255).arg(255) +
      QStringLiteral("color: rgb(%1, %2, %3); ").arg(0).arg(0).arg(0) +
      StyleFontText(QStringLiteral("Arial"), 8, 0);
  return sheet;
}
