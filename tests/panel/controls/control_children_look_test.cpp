// Every control type shows its record's look on the widgets it is made of:
// a record with off colours, a font size and a weight of its own, the
// control built as the page builds it (record set before it is first
// shown), and pixel probes on every child widget the record's sheets
// reach: the off background and the off text colour are drawn, and the
// record's weight is the child's (75 bold, 50 normal).
#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QImage>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <cstdlib>
#include <memory>
#include <string>

#include "controls_test_support.h"
#include "eib_control_table.h"
#include "visu/control_factory.h"
#include "visu/control_style.h"
#include "visu/new_control_defaults.h"
#include "shell/base/language.h"
#include "shell/base/translator.h"

namespace {

const uint32_t kBgOff = 0xC8E0A0;    // pale green
const uint32_t kFontOff = 0x7010A0;  // purple
const int kFontSize = 13;

// The types whose children keep the neutral sheet the control carries (the
// control puts the base's own sheet on itself again): the time switch and
// the time-switch remote. Only their time fields take the record's font
// (at a size of their own); the remote's title takes the record's colours
// (PanelTimerFernv tests it).
bool KeepsNeutralChildren(int typ) {
  return typ == CONTROL_TYP_TIMER || typ == CONTROL_TYP_TIMER_FERNV;
}

// A child the control colours itself on purpose (a calendar day of another
// month, a colour channel's label, the web page's address field): its own
// sheet names a background, or its parent's sheet has a rule for one of its
// properties (the calendar's days).
bool ColouredByTheControl(const QWidget* w) {
  const QString sheet = w->styleSheet();
  if (sheet.contains(QLatin1String("background")) &&
      !sheet.contains(QLatin1String("background: transparent"))) {
    return true;
  }
  const QWidget* parent = w->parentWidget();
  if (!parent) return false;
  for (const QByteArray& name : w->dynamicPropertyNames()) {
    if (parent->styleSheet().contains('[' + QString::fromLatin1(name) + '=')) return true;
  }
  return false;
}

// The text a child shows, empty for one without text.
QString TextOf(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w))
    return l->pixmap(Qt::ReturnByValue).isNull() ? l->text() : QString();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (auto* f = qobject_cast<const QAbstractSpinBox*>(w)) return f->text();
  return QString();
}

// The widget kinds the record's sheets have rules for.
bool SheetReaches(const QWidget* w) {
  return qobject_cast<const QLabel*>(w) || qobject_cast<const QPushButton*>(w) ||
         qobject_cast<const QCheckBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QLCDNumber*>(w) || qobject_cast<const QProgressBar*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w);
}

class ControlChildrenLook : public ControlTest {
 protected:
  static _eib_control LookRecord(const ControlTypeEntry& entry, int weight) {
    _eib_control record = Record(entry.typ, 10, 20, entry.width, entry.height);
    CopyText(record.Caption, sizeof(record.Caption), "Wg");
    CopyText(record.Font_Name, sizeof(record.Font_Name), "DejaVu Sans");
    record.Font_Size = kFontSize;
    record.Font_Weight = weight;
    record.Font_Color_Off = kFontOff;
    record.Bg_Color_Off = kBgOff;
    return record;
  }

  // The visible child widgets of the control the sheets reach, the inner
  // parts of compound widgets (the line edit in a spin box) left out.
  static std::vector<QWidget*> Children(CQFrame_Eib_Control* control) {
    std::vector<QWidget*> out;
    for (QWidget* w : control->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(control) || w->isWindow() || !SheetReaches(w)) continue;
      if (w->width() < 4 || w->height() < 4) continue;
      QWidget* parent = w->parentWidget();
      if (parent && parent != control && qobject_cast<QAbstractSpinBox*>(parent)) continue;
      out.push_back(w);
    }
    return out;
  }
};

TEST_F(ControlChildrenLook, EveryChildShowsTheRecordsColoursAndWeight) {
  size_t count = 0;
  const ControlTypeEntry* entries = control_type_entries(count);
  int probed = 0;
  for (size_t i = 0; i < count; ++i) {
    const ControlTypeEntry& entry = entries[i];
    for (int weight : {75, 50}) {
      auto page = std::make_unique<QWidget>();
      page->setGeometry(0, 0, 1000, 700);
      page->show();
      CQFrame_Eib_Control* control = CreateControlOfType(entry.typ, page.get());
      control->set_eib_control(LookRecord(entry, weight));
      control->show();
      QApplication::processEvents();
      for (QWidget* w : Children(control)) {
        const std::string what = std::string(entry.name) + " " + w->metaObject()->className() +
                                 " '" + TextOf(w).toStdString() + "' weight " +
                                 std::to_string(weight);
        const bool field = qobject_cast<QAbstractSpinBox*>(w) != nullptr;
        if (KeepsNeutralChildren(entry.typ)) {
          // The time fields: the record's weight.
          if (field) {
            EXPECT_EQ(QFontInfo(w->font()).weight(), weight) << what;
          }
          continue;
        }
        // What the page shows where the child lies.
        const QImage shot =
            page->grab(QRect(w->mapTo(page.get(), QPoint(0, 0)), w->size())).toImage();
        const bool own_colours = ColouredByTheControl(w);
        if (weight == 75 && !own_colours) {
          // The off background (the foot of the sheets' gradients) shows.
          EXPECT_GT(CountNear(shot, RecordColor(kBgOff), 12), 0) << what;
        }
        if (TextOf(w).trimmed().isEmpty()) continue;
        ++probed;
        if (!own_colours) {
          EXPECT_GT(CountNear(shot, RecordColor(kFontOff), 40), 0) << what;
        }
        const QFontInfo info(w->font());
        EXPECT_EQ(info.weight(), weight) << what;
        EXPECT_EQ(info.bold(), weight == 75) << what;
        EXPECT_EQ(w->font().pointSize(), kFontSize) << what;
      }
    }
  }
  EXPECT_GT(probed, 0);
}

}  // namespace

namespace {

// At its opening size every control shows each child widget whole: inside
// the control, with room for its text, no text over another one, and a
// number display high enough to read (20 pixels). So with the new
// control's own font and with the fonts pages commonly use up to 13 pt,
// normal and bold.
TEST_F(ControlChildrenLook, DefaultSizeShowsEveryChildWhole) {
  struct PageFont {
    int size;  // 0: the new control's own
    int weight;
  };
  const PageFont fonts[] = {{0, 50}, {12, 50}, {12, 75}, {13, 50}, {13, 75}};
  // German, and with the shipped English table at the new control's font.
  const QString tables = QStringLiteral(QUARZEL_SOURCE_DIR "/panel/resources/language/");
  CLanguage english;
  ASSERT_TRUE(english.Load(tables + "english.txt", tables + "reference.txt", true));
  CQTranslator translator;
  translator.m_language = &english;
  size_t count = 0;
  const ControlTypeEntry* entries = control_type_entries(count);
  for (const bool in_english : {false, true}) {
    if (in_english) QCoreApplication::installTranslator(&translator);
    for (size_t i = 0; i < count; ++i) {
      const ControlTypeEntry& entry = entries[i];
      for (const PageFont& font : fonts) {
        if (in_english && font.size != 0) continue;
        auto page = std::make_unique<QWidget>();
        page->setGeometry(0, 0, 1000, 700);
        page->show();
        _eib_control record;
        FillNewControlRecord(record, entry.typ, 1, 0, QTime(12, 0), 0xFFFFFF);
        record.x = 10;
        record.y = 20;
        if (font.size != 0) {
          CopyText(record.Font_Name, sizeof(record.Font_Name), "Sans Serif");
          record.Font_Size = font.size;
          record.Font_Weight = font.weight;
        }
        // Every element the control can show: the heating panels' Hand/Auto
        // buttons and setpoint rows are options that hide them.
        if (entry.typ == CONTROL_TYP_MISCHER_FERNV || entry.typ == CONTROL_TYP_RAUMR_FERNV) {
          for (int p = 1; p <= 4; ++p) record.Param_Float[p] = 0;
        }
        CQFrame_Eib_Control* control = CreateControlOfType(entry.typ, page.get());
        control->set_eib_control(record);
        control->show();
        QApplication::processEvents();
        std::vector<std::pair<QWidget*, QRect>> texts;
        for (QWidget* w : control->findChildren<QWidget*>()) {
          if (!w->isVisibleTo(control) || w->isWindow()) continue;
          const std::string what =
              std::string(in_english ? "English " : "") + entry.name + " " +
              w->metaObject()->className() + " '" + TextOf(w).toStdString() + "' " +
              std::to_string(w->width()) + "x" + std::to_string(w->height()) + " font " +
              std::to_string(record.Font_Size) + "/" + std::to_string(record.Font_Weight);
          const QRect in_control(w->mapTo(control, QPoint(0, 0)), w->size());
          EXPECT_TRUE(control->rect().contains(in_control)) << what;
          if (qobject_cast<QLCDNumber*>(w)) {
            EXPECT_GE(w->height(), 20) << what;
          }
          // A child's text fits in it.
          const QString text = TextOf(w);
          if (text.isEmpty()) continue;
          if (!qobject_cast<QAbstractSpinBox*>(w) && !qobject_cast<QLineEdit*>(w)) {
            const QSize need = QFontMetrics(w->font()).size(0, text);
            EXPECT_GE(w->height(), need.height()) << what;
            EXPECT_GE(w->width(), need.width()) << what;
          }
          // A number or time field shows its whole text in its edit field,
          // the widest it can show as well.
          if (auto* field = qobject_cast<QAbstractSpinBox*>(w)) {
            QString widest = text;
            if (auto* number = qobject_cast<QDoubleSpinBox*>(w)) {
              widest =
                  number->prefix() + number->textFromValue(number->maximum()) + number->suffix();
            }
            if (auto* edit = field->findChild<QLineEdit*>()) {
              const QMargins margins = edit->textMargins();
              EXPECT_GE(edit->contentsRect().width() - margins.left() - margins.right(),
                        QFontMetrics(edit->font()).horizontalAdvance(widest))
                  << what << " field " << edit->contentsRect().width();
            }
          }
          // A button's text, accents and umlaut dots included, lies inside
          // the room its style leaves within its frame, and so does its
          // icon beside the text (the style puts 4 pixels between them).
          if (auto* button = qobject_cast<QPushButton*>(w)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            const QRect contents =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QFontMetrics metrics(button->font());
            EXPECT_GE(contents.height(), metrics.height())
                << what << " contents " << contents.height();
            const int icon = button->icon().isNull()
                                 ? 0
                                 : button->icon().actualSize(button->iconSize()).width() + 4;
            EXPECT_GE(contents.width(), metrics.horizontalAdvance(text) + icon)
                << what << " contents " << contents.width() << " icon " << icon;
          }
          // No text lies over another.
          for (const auto& other : texts) {
            if (other.first->isAncestorOf(w) || w->isAncestorOf(other.first)) continue;
            EXPECT_FALSE(other.second.intersects(in_control))
                << what << " over " << TextOf(other.first).toStdString();
          }
          texts.emplace_back(w, in_control);
        }
      }
    }
    if (in_english) QCoreApplication::removeTranslator(&translator);
  }
}

}  // namespace
