// The sun block's sunrise/sunset preview on the panel's clock, and the
// heating-scheme block: its catalogue, pins, parameter dialog and picture
// chooser.
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "clock.h"
#include "logic/block_schema.h"
#include "logic/block_sun.h"
#include "panel/logic/logic_test_support.h"
#include "panel/shipped_language.h"

namespace logic_widget_test {
namespace {

TEST(SunPreview, CutsHoursAndMinutesTowardZero) {
  struct Case {
    const char* tag;
    double hours;
    const char* text;
  };
  const Case cases[] = {
      {"U", 17.999, "U: 17h 59m"},
      {"A", 6.2583, "A: 6h 15m"},
      {"A", -0.5, "A: 0h -30m"},
      {"A", -0.001, "A: 0h 0m"},
      {"U", std::numeric_limits<double>::quiet_NaN(), "U: 0h 0m"},
  };
  for (const Case& c : cases) EXPECT_EQ(sun_preview_text(c.tag, c.hours), c.text) << c.hours;
}

class SunBlock : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    SetClock(&m_clock);
  }
  void TearDown() override {
    SetClock(nullptr);
    BlockTest::TearDown();
  }
  // A new block's settings: Graz-like place, UTC+2, no offsets.
  static _logic_gui_control NewSun() {
    _logic_gui_control rec = Record(LOGIC_TYP_SUN);
    rec.Param[0] = 15.4;
    rec.Param[1] = 47.0;
    rec.Param[4] = 2.0;
    rec.Param[5] = 1.0;
    return rec;
  }
  // Minutes after midnight that a preview label shows.
  static int Minutes(QLabel* label) {
    const auto m = QRegularExpression("^[AU]: (\\d+)h (-?\\d+)m$").match(label->text());
    EXPECT_TRUE(m.hasMatch()) << label->text().toStdString();
    return m.captured(1).toInt() * 60 + m.captured(2).toInt();
  }

  CManualClock m_clock;
};

TEST_F(SunBlock, PreviewFollowsTheClockTheOffsetsAndEveryDialog) {
  m_clock.set_local(2024, 6, 21, 12, 0);
  auto* sun = static_cast<CQFrame_Logic_GUI_Control_SUN*>(Make(NewSun()));
  const int rise = Minutes(sun->m_label_sunrise), set = Minutes(sun->m_label_sunset);
  EXPECT_NEAR(rise, 5 * 60 + 5, 20);  // about 05:05 local time at midsummer
  EXPECT_NEAR(set, 20 * 60 + 55, 20);

  Run(
      sun,
      [](QDialog* d) {
        Number(d, "Offs. Aufgang in Min")->setValue(30.0);
        Number(d, "Offs. Untergang in Min")->setValue(-20.0);
        Number(d, "Längengrad")->setValue(15.43);
      },
      true);
  EXPECT_EQ(Minutes(sun->m_label_sunrise), rise + 30);
  EXPECT_EQ(Minutes(sun->m_label_sunset), set - 20);
  EXPECT_DOUBLE_EQ(sun->m_control.Param[0], 15.4);

  // "Abbrechen" keeps the settings but still looks at today's date.
  m_clock.set_local(2024, 12, 21, 12, 0);
  Run(
      sun, [](QDialog* d) { Number(d, "Zeitzone")->setValue(5.0); }, false);
  EXPECT_EQ(sun->m_control.Param[4], 2.0);
  EXPECT_NEAR(Minutes(sun->m_label_sunrise), 8 * 60 + 40 + 30, 25);  // about 08:40 at UTC+2
}

TEST_F(SunBlock, PolarNightShowsNoTimes) {
  m_clock.set_local(2024, 12, 21, 12, 0);
  _logic_gui_control rec = NewSun();
  rec.Param[1] = 80.0;
  rec.Param[2] = 30.0;
  auto* sun = static_cast<CQFrame_Logic_GUI_Control_SUN*>(Make(rec));
  EXPECT_EQ(sun->m_label_sunrise->text(), "A: 0h 0m");
  EXPECT_EQ(sun->m_label_sunset->text(), "U: 0h 0m");
}

QStringList Bare(const char* prefix, int count) {
  QStringList texts;
  for (int n = 1; n <= count; ++n) texts << QStringLiteral("%1%2:").arg(prefix).arg(n);
  return texts;
}

QPixmap Preview(CQFrame_Logic_GUI_Control_SCHEMA_Image* chooser) {
  return chooser->m_label_image->pixmap(Qt::ReturnByValue);
}

class SchemaBlock : public BlockTest {
 protected:
  CQFrame_Logic_GUI_Control_SCHEMA* MakeSchema(int number) {
    _logic_gui_control rec = Record(LOGIC_TYP_SCHEMA);
    rec.TypLogic = number;
    return static_cast<CQFrame_Logic_GUI_Control_SCHEMA*>(Make(rec));
  }
  static QStringList Params(const CQFrame_Logic_GUI_Control_SCHEMA& w) {
    QStringList texts;
    for (const QString& t : w.m_text_param) texts << t;
    return texts;
  }
};

TEST_F(SchemaBlock, CatalogueGivesTitlesAndTextsByNumber) {
  CQFrame_Logic_GUI_Control_SCHEMA fresh(m_canvas.get());
  fresh.load_schema_texts(7);
  EXPECT_EQ(fresh.m_schema_names.size(), SCHEMA_COUNT);

  // Reserved numbers run nothing: bare prefixes, as for 0 and unknown ones.
  for (int bare : {0, 25, -1, 6, 7, 10}) {
    fresh.load_schema_texts(bare);
    EXPECT_EQ(Params(fresh), Bare("P", 16)) << bare;
    EXPECT_EQ(fresh.m_text_out[7], "A8:");
  }
  fresh.load_schema_texts(12);
  fresh.load_schema_texts(12);
  EXPECT_EQ(fresh.m_schema_names.size(), SCHEMA_COUNT);
  EXPECT_EQ(fresh.m_schema_names[12],
            "Schema 12: Solaranlage mit Puffer und Boilerladung Umschaltpumpen");
  EXPECT_EQ(Params(fresh).mid(0, 5), (Bare("P", 4) << "P5:Kollektor Maximaltemperatur"));
  fresh.load_schema_texts(7);
  fresh.load_schema_texts(1);
  EXPECT_EQ(fresh.m_text_in[0], "T1:Fühler Kessel");
  EXPECT_EQ(fresh.m_text_param[5],
            "P6:Faktor Analogausgang 0-255\n(=Kessel Maximaltemperatur bei 10V)");
  EXPECT_EQ(fresh.m_text_param[3], "P4:Boiler Einschalttemperatur");
  fresh.load_schema_texts(5);
  EXPECT_EQ(fresh.m_text_param[3], "P4:Boiler Schalthysterese");
  EXPECT_EQ(fresh.m_text_in[7], "T8:Sperre Heizbetrieb");
}

TEST_F(SchemaBlock, ChooserPreviewsAndOkTakesTheScheme) {
  auto* block = MakeSchema(0);
  for (int k = 0; k < 16; ++k) block->m_control.Param[k] = k + 0.5;
  EXPECT_EQ(PinTexts(block->inputs()), Bare("T", 8));
  EXPECT_EQ(PinTexts(block->outputs()), Bare("A", 8));
  EXPECT_EQ(block->m_button_image->text(), "Schema 0 ...");

  block->m_button_image->click();
  auto* chooser = block->m_dlg_image;
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(chooser->isVisible());
  EXPECT_FALSE(chooser->isModal());
  EXPECT_EQ(chooser->m_combo->currentText(), "Deaktivieren");
  EXPECT_TRUE(Preview(chooser).isNull());

  // Picking previews only.
  chooser->m_combo->setCurrentIndex(2);
  emit chooser->m_combo->activated(2);
  EXPECT_FALSE(Preview(chooser).isNull());
  EXPECT_EQ(block->m_control.TypLogic, 0);

  // "Abbrechen" hides it; the next click shows the block's own scheme.
  ClickButton(chooser, "Abbrechen");
  EXPECT_FALSE(chooser->isVisible());
  block->m_button_image->click();
  EXPECT_EQ(block->m_dlg_image, chooser);
  EXPECT_EQ(chooser->m_combo->currentIndex(), 0);
  EXPECT_TRUE(Preview(chooser).isNull());

  chooser->m_combo->setCurrentIndex(chooser->m_combo->findText("Schema 2: Boilerladung"));
  ClickButton(chooser, "Ok");
  EXPECT_EQ(block->m_control.TypLogic, 2);
  EXPECT_FALSE(chooser->isVisible());
  EXPECT_EQ(block->m_button_image->text(), "Schema 2 ...");
  EXPECT_EQ(
      PinTexts(block->inputs()),
      (QStringList{"T1:Fühler Boiler Oben", "T2:Fühler Boiler Unten", "T3:Sperre",
                   "T4:Soll Boiler Ein", "T5:Soll Boiler Aus", "T6:Fühler Vorlauf", "T7:", "T8:"}));
  EXPECT_EQ(PinTexts(block->outputs()),
            (QStringList{"A1:Anforderung Heizung", "A2:Solltemperatur", "A3:Anforderung Pumpe",
                         "A4:Restlaufzeit", "A5:", "A6:", "A7:", "A8:"}));
  for (int k = 0; k < 16; ++k) EXPECT_EQ(block->m_control.Param[k], k + 0.5);

  // A reserved scheme runs nothing: its pins lose the texts of the scheme
  // before, and show the same after the sheet is loaded again.
  block->m_button_image->click();
  chooser->m_combo->setCurrentIndex(7);
  ClickButton(chooser, "Ok");
  EXPECT_EQ(block->m_control.TypLogic, 7);
  EXPECT_EQ(PinTexts(block->inputs()), Bare("T", 8));
  EXPECT_EQ(PinTexts(block->outputs()), Bare("A", 8));
  auto* reloaded = Make(block->m_control);
  EXPECT_EQ(PinTexts(reloaded->inputs()), Bare("T", 8));

  // Each block has its own chooser.
  auto* other = MakeSchema(12);
  other->m_button_image->click();
  EXPECT_NE(other->m_dlg_image, chooser);
  EXPECT_EQ(other->m_dlg_image->m_combo->currentIndex(), 12);
}

// The chooser's titles and the block's button speak the panel's language:
// on the English panel each title is the English table's text of the one
// the German panel shows; every scheme's title is named alike, "Schema n: "
// or "Scheme n: " as the button names it, and reads whole in the chooser;
// the title picked with the keyboard is what the chooser draws, and Enter
// names the scheme on the button.
TEST_F(SchemaBlock, ChooserAndButtonNameTheSchemesInThePanelsLanguage) {
  struct Case {
    const char* table;
    const char* word;
    QString title_12;
    QString button_12;
  };
  const Case cases[] = {
      {"deutsch.txt", "Schema", "Schema 12: Solaranlage mit Puffer und Boilerladung Umschaltpumpen",
       "Schema 12 ..."},
      {"english.txt", "Scheme",
       "Scheme 12: Solar system with buffer and tank charging, diverter pumps", "Scheme 12 ..."},
  };
  QStringList german_titles;
  for (const Case& c : cases) {
    ShippedLanguage language(c.table);
    ASSERT_TRUE(language.loaded()) << c.table;
    auto* block = MakeSchema(11);
    QTest::mouseClick(block->m_button_image, Qt::LeftButton);
    auto* chooser = block->m_dlg_image;
    ASSERT_NE(chooser, nullptr);
    QComboBox* combo = chooser->m_combo;
    QStringList titles;
    for (int i = 0; i < combo->count(); ++i) titles << combo->itemText(i);
    ASSERT_EQ(titles.size(), SCHEMA_COUNT) << c.table;
    if (german_titles.isEmpty()) german_titles = titles;
    for (int i = 0; i < SCHEMA_COUNT; ++i) {
      QString expected;
      EXPECT_TRUE(language.language().Find(german_titles[i], expected))
          << c.table << " " << german_titles[i].toStdString();
      EXPECT_EQ(titles[i], expected) << c.table;
    }
    QStyleOptionComboBox box;
    box.initFrom(combo);
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &box,
                                                       QStyle::SC_ComboBoxEditField, combo);
    for (int i = 1; i < SCHEMA_COUNT; ++i) {
      const QString title = titles[i];
      EXPECT_TRUE(title.startsWith(QStringLiteral("%1 %2: ").arg(c.word).arg(i)))
          << c.table << " " << title.toStdString();
      EXPECT_GE(field.width(), combo->fontMetrics().horizontalAdvance(title))
          << c.table << " " << title.toStdString();
    }

    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentText(), c.title_12) << c.table;
    // Drawn as a box of the same size, font and style showing that title.
    QComboBox drawn;
    drawn.setFont(combo->font());
    drawn.addItem(c.title_12);
    drawn.resize(combo->size());
    chooser->grab().save(QStringLiteral("chooser_%1.png").arg(c.table));
    const auto picture = [](QWidget* w) {
      return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_EQ(picture(combo), picture(&drawn)) << c.table;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    const QRect text_area = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
    EXPECT_GE(text_area.width(), combo->fontMetrics().horizontalAdvance(c.title_12)) << c.table;

    QTest::keyClick(chooser, Qt::Key_Return);
    EXPECT_EQ(block->m_control.TypLogic, 12) << c.table;
    EXPECT_EQ(block->m_button_image->text(), c.button_12) << c.table;
    delete block;
  }
}

// The legionella scheme's pins spell the heat-up as its picture does, on
// the German panel and on the English one.
TEST_F(SchemaBlock, LegionellaPinsSpellItAsThePicture) {
  struct Case {
    const char* table;
    QString picture_word;
    QStringList pins;
  };
  const Case cases[] = {
      {"deutsch.txt",
       "Legionellen",
       {"T5:Soll Legionellen Aufheizung", "T6:Start Legionellen Aufheizung",
        "A7:Legionellen Aufheizung(info)"}},
      {"english.txt",
       "Legionella",
       {"T5:Setpoint legionella heat-up", "T6:Start legionella heat-up",
        "A7:Legionella heat-up (info)"}},
  };
  for (const Case& c : cases) {
    ShippedLanguage language(c.table);
    ASSERT_TRUE(language.loaded()) << c.table;
    // The word as the picture draws it beside A7.
    const QString drawn = QCoreApplication::translate(BLOCK_TEXT_CONTEXT, "A7 Legionellen");
    EXPECT_EQ(drawn, "A7 " + c.picture_word) << c.table;
    auto* block = MakeSchema(5);
    const QStringList pins = {block->inputs()->pin_text(4), block->inputs()->pin_text(5),
                              block->outputs()->pin_text(6)};
    EXPECT_EQ(pins, c.pins) << c.table;
    for (const QString& pin : pins) {
      EXPECT_TRUE(pin.contains(c.picture_word, Qt::CaseInsensitive))
          << c.table << " " << pin.toStdString();
    }
    delete block;
  }
}

TEST_F(SchemaBlock, DialogShowsTheSchemeAndItsParameterTexts) {
  auto* block = MakeSchema(12);
  Run(
      block,
      [](QDialog* d) {
        QComboBox* scheme = List(d, "Typ");
        EXPECT_FALSE(scheme->isEnabled());
        EXPECT_EQ(scheme->count(), SCHEMA_COUNT);
        EXPECT_EQ(scheme->currentIndex(), 12);
        EXPECT_EQ(d->findChildren<CQDoubleSpinBox*>().size(), 16);
        Number(d, "P1:")->setValue(3.0);
        Number(d, "P5:Kollektor Maximaltemperatur")->setValue(95.0);
        Number(d, "P16:")->setValue(-2.0);
      },
      true);
  EXPECT_EQ(block->m_control.TypLogic, 12);
  EXPECT_EQ(block->m_control.Param[0], 3.0);
  EXPECT_EQ(block->m_control.Param[4], 95.0);
  EXPECT_EQ(block->m_control.Param[15], -2.0);

  auto* screed = MakeSchema(4);
  Run(
      screed,
      [](QDialog* d) {
        EXPECT_EQ(List(d, "Typ")->currentText(), "Schema 4: Estrich Ausheizprogramm");
        Number(d, "P1:Zeitfaktor")->setValue(2.0);
        Number(d, "P2:")->setValue(2.0);
      },
      false);
  EXPECT_EQ(screed->m_control.Param[0], 0.0);
}

TEST(SchemaPictures, DrawnForEverySchemeBlankForReservesNoneElse) {
  for (int n : {0, 19, -3}) EXPECT_TRUE(schema_picture(n).isNull()) << n;
  for (int n = 1; n < SCHEMA_COUNT; ++n) {
    const QImage image = schema_picture(n).toImage();
    ASSERT_EQ(image.size(), QSize(SCHEMA_PICTURE_W, SCHEMA_PICTURE_H)) << n;
    bool blank = true;
    for (int y = 0; y < image.height() && blank; y += 2) {
      for (int x = 0; x < image.width() && blank; x += 2) blank = image.pixel(x, y) == 0xffffffffu;
    }
    EXPECT_EQ(blank, n >= 6 && n <= 10) << n;
  }
}

// The words of the drawings speak the panel's language: the German table
// draws each picture as it is, the English one finds every word it is asked
// for and draws each scheme that has words differently.
TEST(SchemaPictures, TheirWordsSpeakThePanelsLanguage) {
  std::vector<QImage> source;
  for (int n = 0; n < SCHEMA_COUNT; ++n) source.push_back(schema_picture(n).toImage());
  for (const char* table : {"deutsch.txt", "english.txt"}) {
    ShippedLanguage language(table);
    ASSERT_TRUE(language.loaded()) << table;
    const bool german = table == std::string("deutsch.txt");
    for (int n = 1; n < SCHEMA_COUNT; ++n) {
      const QImage drawn = schema_picture(n).toImage();
      drawn.save(QStringLiteral("schema_%1_%2.png").arg(n).arg(table));
      const bool reserved = n >= 6 && n <= 10;
      EXPECT_EQ(drawn == source[static_cast<size_t>(n)], german || reserved) << table << " " << n;
    }
    EXPECT_EQ(language.language().MissingTexts(), QStringList()) << table;
  }
}

// The pieces of a drawing's lines, neighbours on a side or a corner
// joined; what an outline closes in (the burner in the boiler, the coil in
// the heat exchanger) belongs to it. The bounding box of each piece.
std::vector<QRect> InkPieces(const QImage& image) {
  const int w = image.width(), h = image.height();
  const auto at = [w](int x, int y) { return static_cast<size_t>(y * w + x); };
  std::vector<char> ink(static_cast<size_t>(w * h), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) ink[at(x, y)] = qGray(image.pixel(x, y)) < 192;
  }
  // Flood from the picture's edge over blank pixels; a blank pixel not
  // reached lies inside an outline.
  const auto flood = [&](std::vector<char>& seen, int x0, int y0, bool over_ink) {
    std::vector<QPoint> open{{x0, y0}};
    seen[at(x0, y0)] = 1;
    QRect box(x0, y0, 1, 1);
    while (!open.empty()) {
      const QPoint p = open.back();
      open.pop_back();
      box |= QRect(p, QSize(1, 1));
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int x = p.x() + dx, y = p.y() + dy;
          if (x < 0 || y < 0 || x >= w || y >= h || seen[at(x, y)]) continue;
          if ((ink[at(x, y)] != 0) != over_ink) continue;
          // Blank pixels spread only by sides, so a diagonal line closes.
          if (!over_ink && dx != 0 && dy != 0) continue;
          seen[at(x, y)] = 1;
          open.push_back({x, y});
        }
      }
    }
    return box;
  };
  std::vector<char> outside(static_cast<size_t>(w * h), 0);
  for (int x = 0; x < w; ++x) {
    for (int y : {0, h - 1}) {
      if (!ink[at(x, y)] && !outside[at(x, y)]) flood(outside, x, y, false);
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x : {0, w - 1}) {
      if (!ink[at(x, y)] && !outside[at(x, y)]) flood(outside, x, y, false);
    }
  }
  for (size_t i = 0; i < ink.size(); ++i) ink[i] = ink[i] || !outside[i];
  std::vector<char> seen(static_cast<size_t>(w * h), 0);
  std::vector<QRect> pieces;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (ink[at(x, y)] && !seen[at(x, y)]) pieces.push_back(flood(seen, x, y, true));
    }
  }
  return pieces;
}

// In both languages no line of a scheme's drawing runs through a word or
// within two pixels of one (a sensor's tag stands beside its pipe, not on
// it), and the plant is joined: no pipe ends in mid-air where it should
// meet a part or another pipe, its pipes, curves and parts make one piece,
// and a tank or pool fed by a pipe has its return pipe too.
TEST(SchemaPictures, LinesStayClearOfTheWordsAndJoinThePlant) {
  constexpr int kClear = 2;
  // The tanks, buffers and pools of the solar schemes, as drawn.
  struct Vessel {
    int scheme;
    const char* name;
    QRect outline;
  };
  const Vessel kVessels[] = {{11, "tank", {230, 40, 70, 120}},
                             {11, "buffer", {230, 190, 70, 120}},
                             {18, "tank", {230, 40, 70, 120}},
                             {18, "buffer", {230, 190, 70, 120}},
                             {18, "pool", {340, 260, 55, 50}}};
  for (const char* table : {"deutsch.txt", "english.txt"}) {
    ShippedLanguage language(table);
    ASSERT_TRUE(language.loaded()) << table;
    for (int n = 1; n < SCHEMA_COUNT; ++n) {
      if (n >= 6 && n <= 10) continue;  // reserved: white
      const QImage lines = schema_picture(n, SchemaPictureLayer::Lines)
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
      const QImage words = schema_picture(n, SchemaPictureLayer::Words)
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
      QRect crossed;
      for (int y = 0; y < words.height(); ++y) {
        for (int x = 0; x < words.width(); ++x) {
          if (words.pixel(x, y) == 0xffffffffu) continue;
          for (int dy = -kClear; dy <= kClear; ++dy) {
            for (int dx = -kClear; dx <= kClear; ++dx) {
              const QPoint near(x + dx, y + dy);
              if (lines.rect().contains(near) && lines.pixel(near) != 0xffffffffu)
                crossed |= QRect(QPoint(x, y), QSize(1, 1));
            }
          }
        }
      }
      EXPECT_TRUE(crossed.isNull())
          << table << " scheme " << n << ": words at " << crossed.x() << "," << crossed.y() << " "
          << crossed.width() << "x" << crossed.height() << " touch a line";
      // Around each joined pipe end the lines cross a small ring more than
      // once: the pipe and what it meets.
      for (const QPoint& end : schema_pipe_ends(n)) {
        constexpr int kSteps = 96;
        constexpr double kRing = 5.0;
        const auto ink_at = [&](int k) {
          const double a = 2.0 * M_PI * k / kSteps;
          const int x = end.x() + static_cast<int>(std::lround(kRing * std::cos(a)));
          const int y = end.y() + static_cast<int>(std::lround(kRing * std::sin(a)));
          return lines.rect().contains(x, y) && qGray(lines.pixel(x, y)) < 192;
        };
        // Runs of ink along the ring, counted where one starts.
        int runs = 0;
        for (int k = 0; k < kSteps; ++k) runs += ink_at(k) && !ink_at((k + kSteps - 1) % kSteps);
        EXPECT_GE(runs, 2) << table << " scheme " << n << ": the pipe ending at " << end.x() << ","
                           << end.y() << " meets nothing";
      }
      // A tank or pool with a feed has its return: the lines cross a ring
      // just outside its outline at least twice.
      for (const Vessel& vessel : kVessels) {
        if (vessel.scheme != n) continue;
        const QRect ring = vessel.outline.adjusted(-4, -4, 4, 4);
        std::vector<QPoint> around;
        for (int x = ring.left(); x < ring.right(); ++x) around.push_back({x, ring.top()});
        for (int y = ring.top(); y < ring.bottom(); ++y) around.push_back({ring.right(), y});
        for (int x = ring.right(); x > ring.left(); --x) around.push_back({x, ring.bottom()});
        for (int y = ring.bottom(); y > ring.top(); --y) around.push_back({ring.left(), y});
        const auto ink_at = [&](size_t k) {
          const QPoint& p = around[k % around.size()];
          return lines.rect().contains(p) && qGray(lines.pixel(p)) < 192;
        };
        int pipes = 0;
        for (size_t k = 0; k < around.size(); ++k)
          pipes += ink_at(k) && !ink_at(k + around.size() - 1);
        EXPECT_GE(pipes, 2) << table << " scheme " << n << ": the " << vessel.name
                            << " has no return";
      }
      const std::vector<QRect> pieces = InkPieces(lines);
      EXPECT_EQ(pieces.size(), 1u) << table << " scheme " << n;
      for (size_t i = 1; i < pieces.size(); ++i) {
        ADD_FAILURE() << table << " scheme " << n << ": a piece at " << pieces[i].x() << ","
                      << pieces[i].y() << " " << pieces[i].width() << "x" << pieces[i].height()
                      << " is not joined to the piece at " << pieces[0].x() << "," << pieces[0].y();
      }
    }
  }
}

}  // namespace
}  // namespace logic_widget_test
