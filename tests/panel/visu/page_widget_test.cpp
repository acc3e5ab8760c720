// Page widget: loading page files, the factory, quick start, fan-outs,
// canvas size, colours, background picture and the run-mode drag.
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <typeinfo>

#include "clock.h"
#include "eib_control_table.h"
#include "page_test_support.h"
#include "panel/test_translator.h"
#include "visu/control_factory.h"

using VisuPageWidget = PageTest;

TEST_F(VisuPageWidget, EmptyPageFileGivesDefaults) {
  CQFrame_Eib_Control_Container* page = MakePage(0);
  // Page numbers start at 0 but captions count from 1, so page 0 is called "Seite 1".
  EXPECT_EQ(page->m_caption, QStringLiteral("Seite 1"));
  EXPECT_EQ(page->m_bg_color, 0u);  // the fake style's black
  EXPECT_EQ(page->m_font_color, 0xFFFFFFu);
  EXPECT_FALSE(page->m_scale_bg_image);
  EXPECT_FALSE(page->m_keep_aspect_bg_image);
  EXPECT_TRUE(page->m_controls.empty());
  // The two flags are independent: the file has no controls, yet loading counts as finished, so
  // nothing remains to be built when the page is shown.
  EXPECT_FALSE(page->m_has_controls);
  EXPECT_TRUE(page->m_controls_loaded);
  EXPECT_TRUE(page->m_bg->m_pixmap.isNull());
  EXPECT_EQ(page->preview().size(), QSize(350, 350));
  EXPECT_FALSE(QFile::exists(page_path(0)));  // loading writes nothing
}

// A page without a caption of its own is named in the panel's language.
TEST_F(VisuPageWidget, DefaultCaptionIsInThePanelsLanguage) {
  const TestTranslator english([](const QString& text) {
    // The lookup matches the pattern with its placeholder. The number must therefore be filled in
    // after translation: page 4 gives 4 + 1 = 5 and "Page 5", whereas a finished "Seite 5" would
    // find no match.
    return text == QStringLiteral("Seite %1") ? QStringLiteral("Page %1") : QString();
  });
  EXPECT_EQ(MakePage(4)->m_caption, QStringLiteral("Page 5"));
}

TEST_F(VisuPageWidget, GlobalSectionIsRead) {
  WritePage(3, {},
            {{"Caption",
              "K\xFC"
              "che"},
             {"BgColor", "1193046"},
             {"FontColor", "255"},
             {"ScaleBgImage", "1"},
             {"CenterBgImage", "2"},
             {"KeepAspectBgImage", "0"}});
  CQFrame_Eib_Control_Container* page = MakePage(3);
  EXPECT_EQ(page->m_caption, QString::fromUtf8("Küche"));
  // The file holds decimal numbers; 1193046 is 0x123456.
  EXPECT_EQ(page->m_bg_color, 0x123456u);
  EXPECT_EQ(page->m_font_color, 255u);
  EXPECT_TRUE(page->m_scale_bg_image);
  // The file says 2 here, so the flag is not tied to the value 1.
  EXPECT_TRUE(page->m_center_bg_image);
  EXPECT_FALSE(page->m_keep_aspect_bg_image);
}

TEST_F(VisuPageWidget, LoadingStopsAtGapAndAfter512) {
  // Sections 0 and 2 used, 1 missing: one control.
  {
    // The file is written by hand because WritePage numbers its sections without gaps.
    CIniFile file(g_config.BaseDir, g_config.PathConfig, PageFileName(1));
    _eib_control a = Record(0), b = Record(1);
    WriteControl(a, file, 0);
    WriteControl(b, file, 2);
    ASSERT_EQ(file.Write(), 1);
    file.Open(g_config.BaseDir, g_config.PathConfig, PageFileName(1));
  }
  // Reading ends at the missing section 1, so the control in section 2 is not reached.
  EXPECT_EQ(MakePage(1)->m_controls.size(), 1u);

  // 600 records exceed the limit of 512 controls for a page; the last 88 are left out.
  std::vector<_eib_control> many(600, Record(0, 0, 0, 10, 10));
  WritePage(2, many);
  CQFrame_Eib_Control_Container* page = MakePage(2);
  EXPECT_EQ(page->m_controls.size(), 512u);
  EXPECT_EQ(page->m_controls.front()->m_eib_control.Page, 2);
  // Tab numbers are given out for editing only; -1 marks a control without one.
  EXPECT_EQ(page->m_controls.front()->m_number, -1);  // run mode
}

TEST_F(VisuPageWidget, TypeTableAndEditorOrder) {
  // Type 20 is a hole in the table and 34 lies past its end. Both give null, so callers must check
  // the entry before using it.
  EXPECT_EQ(control_type_entry(20), nullptr);
  EXPECT_EQ(control_type_entry(34), nullptr);
  EXPECT_STREQ(control_type_entry(26)->name_pattern, "CamPic_%1_%2_");
  EXPECT_EQ(control_type_entry(12)->width, 480);
  const std::vector<int> order = control_editor_order();
  const int count = static_cast<int>(order.size());
  ASSERT_EQ(count, 33);
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  // Compares the sorted order with 0 to 33 without 20. At i = 20 the counter t jumps from 20 to
  // 21, so the last step compares i = 32 with type 33. This proves that each type is offered
  // exactly once.
  for (int i = 0, t = 0; i < count; ++i, ++t) {
    if (t == 20) ++t;
    EXPECT_EQ(sorted[i], t);
  }
  // Spot checks that the editor's order is a chosen one and not the numeric one.
  EXPECT_EQ(order[1], 29);
  EXPECT_EQ(order[32], 18);
}

TEST_F(VisuPageWidget, QuickStartDefersControlsUntilShown) {
  WritePage(4, {Record(0), Record(1)}, {{"QuickStart", "1"}});
  CQFrame_Eib_Control_Container* page = MakePage(4);
  // The load notices that the file has controls without building them. This flag tells such a page
  // from an empty one while m_controls is empty in both.
  EXPECT_TRUE(page->m_has_controls);
  EXPECT_TRUE(page->m_controls.empty());
  EXPECT_FALSE(page->m_controls_loaded);
  EXPECT_TRUE(m_page_main.unit_value_pages.empty());

  page->show();
  EXPECT_EQ(page->m_controls.size(), 2u);
  EXPECT_TRUE(page->m_controls_loaded);
  // The values are requested once the controls exist. A request at load time would have found no
  // control to receive them.
  EXPECT_EQ(m_page_main.unit_value_pages, std::vector<int>{4});
  page->show();  // already visible: nothing
  EXPECT_EQ(m_page_main.unit_value_pages.size(), 1u);
}

TEST_F(VisuPageWidget, GlobalQuickStartAndForcedReload) {
  // The global switch defers the controls just as the page's own key does; this page file has no
  // QuickStart key.
  g_config.QuickStart = 1;
  WritePage(5, {Record(0)});
  CQFrame_Eib_Control_Container* page = MakePage(5);
  EXPECT_TRUE(page->m_controls.empty());
  EXPECT_TRUE(page->m_has_controls);
  // A forced load builds the controls at once, although the page is still hidden and quick start
  // is on.
  page->load_page(5, true);
  ASSERT_EQ(page->m_controls.size(), 1u);

  // A reload replaces every control.
  QPointer<CQFrame_Eib_Control> old = page->m_controls.front();
  page->load_page(5, true);
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(page->m_controls.size(), 1u);
}

// A font colour equal to the background is replaced; a different one stays, as with white on
// 0x101010. White and black turn into exactly 0 and 0xFFFFFF. The other equal pair gets the plain
// complement, ~0x123456 = 0xFFEDCBA9, whose top byte is set.
TEST_F(VisuPageWidget, TopBarColoursStayReadable) {
  struct Case {
    uint32_t bg, font, expected_font;
  } cases[] = {
      {0xFFFFFF, 0xFFFFFF, 0},
      {0, 0, 0xFFFFFF},
      {0x101010, 0xFFFFFF, 0xFFFFFF},
      {0x123456, 0x123456, ~0x123456u},
  };
  CQFrame_Eib_Control_Container* page = MakePage(0);
  for (const Case& c : cases) {
    page->m_bg_color = c.bg;
    page->m_font_color = c.font;
    page->apply_top_bar_colours();
    EXPECT_EQ(page->m_font_color, c.expected_font) << std::hex << c.bg;
    // The top byte is masked off on both sides, because rgb() carries the alpha value there and
    // the complement has its top bits set.
    EXPECT_EQ(m_page_main.top_font.rgb() & 0xFFFFFF, c.expected_font & 0xFFFFFF);
    EXPECT_EQ(m_page_main.top_bg.rgb() & 0xFFFFFF, c.bg);
  }
  // 0xEDCBA9 split into its bytes is 237, 203, 169.
  EXPECT_EQ(m_page_main.top_font, QColor(237, 203, 169)) << "last complement case";
}

TEST_F(VisuPageWidget, BackgroundPictureRectangle) {
  struct Case {
    QSize picture;
    bool scale, keep, center;
    QRect expected;
  } cases[] = {
      {{2000, 1000}, true, true, false, {0, 0, 1000, 500}},
      {{2000, 1000}, true, true, true, {0, 150, 1000, 500}},
      {{400, 300}, true, true, false, {0, 0, 400, 300}},
      {{400, 300}, true, false, false, {0, 0, 1000, 800}},
      {{400, 300}, false, true, false, {0, 0, 400, 300}},
      {{400, 300}, false, false, true, {300, 250, 400, 300}},
      {{500, 1600}, true, true, false, {0, 0, 250, 800}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CQFrame_Eib_Control_Container_Bg::picture_rect(QSize(1000, 800), c.picture, c.scale,
                                                             c.keep, c.center),
              c.expected)
        << c.picture.width() << "x" << c.picture.height();
  }
}

TEST_F(VisuPageWidget, BackgroundPaintsColourAndPictureOverTheCanvas) {
  ASSERT_TRUE(QDir().mkpath(config_dir() + "bg_dlg"));
  QImage picture(20, 10, QImage::Format_RGB32);
  picture.fill(Qt::red);
  // The picture has to be on disk before the page is built, because it is read during the load.
  // Its name carries the page number.
  ASSERT_TRUE(picture.save(config_dir() + "bg_dlg/bg_dlg_0.png", "PNG"));
  // The control ends at x = 1200 and y = 50, so it widens the canvas past the 1024 page but leaves
  // the height at 600.
  WritePage(0, {Record(0, 900, 10, 300, 40)}, {{"BgColor", "255"}});
  CQFrame_Eib_Control_Container* page = MakePage(0, true);
  EXPECT_FALSE(page->m_bg->m_pixmap.isNull());
  EXPECT_EQ(page->m_bg->width(), 1200);  // control at 900 + 300 on a 1024 page
  EXPECT_EQ(page->m_bg->height(), 600);
  // Grabs the whole canvas, including the part scrolled out of view. The three points lie inside
  // the 20 x 10 picture, beside it, and in the strip beyond x = 1024 that exists only because of
  // the control.
  const QImage shot = page->m_bg->grab().toImage();
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(50, 50), QColor(0, 0, 255));
  EXPECT_EQ(shot.pixelColor(1100, 500), QColor(0, 0, 255));

  // A page whose picture cannot be read shows only its colour.
  ASSERT_TRUE(QFile::remove(config_dir() + "bg_dlg/bg_dlg_0.png"));
  // Loading again after the file is gone must drop the old picture and not keep showing it.
  page->load_bg_image(0);
  EXPECT_TRUE(page->m_bg->m_pixmap.isNull());
}

// A page without a stored preview (or with one that does not decode)
// shows its colour, and pages of one colour hold one picture between them;
// a stored preview is read when the page loads.
TEST_F(VisuPageWidget, PreviewIsTheStoredPictureOrTheSharedPageColour) {
  ASSERT_TRUE(QDir().mkpath(config_dir() + "preview"));
  // 40 x 30 differs from the 350 x 350 of the plain colour picture, so the size alone tells which
  // one a page holds.
  QImage stored(40, 30, QImage::Format_RGB32);
  stored.fill(Qt::red);
  ASSERT_TRUE(stored.save(CQFrame_Eib_Control_Container::preview_path(3), "PNG"));
  QFile broken(CQFrame_Eib_Control_Container::preview_path(4));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // The file begins with a valid PNG signature, so it is the decoding that fails and not the
  // recognition of the format.
  broken.write("\x89PNG\r\n\x1a\n broken");
  broken.close();
  for (int n : {0, 1, 3}) WritePage(n, {}, {{"BgColor", "255"}});
  // 65280 is 0x00FF00, green, and 255 is blue.
  WritePage(2, {}, {{"BgColor", "65280"}});
  WritePage(4, {}, {{"BgColor", "65280"}});
  CQFrame_Eib_Control_Container* blue_a = MakePage(0);
  CQFrame_Eib_Control_Container* blue_b = MakePage(1);
  CQFrame_Eib_Control_Container* green = MakePage(2);
  CQFrame_Eib_Control_Container* with_file = MakePage(3);
  CQFrame_Eib_Control_Container* with_broken_file = MakePage(4);

  for (CQFrame_Eib_Control_Container* page : {blue_a, blue_b, green, with_broken_file}) {
    EXPECT_EQ(page->preview().size(), QSize(350, 350));
  }
  EXPECT_EQ(blue_a->preview().toImage().pixelColor(175, 175), QColor(0, 0, 255));
  EXPECT_EQ(green->preview().toImage().pixelColor(0, 349), QColor(0, 255, 0));
  EXPECT_EQ(with_broken_file->preview().toImage().pixelColor(0, 0), QColor(0, 255, 0));
  // Pixmaps have equal cache keys when they share the same data, so this tells one shared picture
  // from two that merely look alike.
  EXPECT_EQ(blue_a->preview().cacheKey(), blue_b->preview().cacheKey()) << "one picture";
  EXPECT_NE(blue_a->preview().cacheKey(), green->preview().cacheKey());
  // A preview that fails to decode ends at the same shared picture as a missing one, not at a copy
  // of its own.
  EXPECT_EQ(green->preview().cacheKey(), with_broken_file->preview().cacheKey());

  ASSERT_TRUE(QFile::remove(CQFrame_Eib_Control_Container::preview_path(3)));
  // The widget keeps its picture in memory; deleting the file shows only in a widget loaded
  // afterwards.
  EXPECT_EQ(with_file->preview().size(), QSize(40, 30)) << "read when the page loaded";
  EXPECT_EQ(with_file->preview().toImage().pixelColor(5, 5), QColor(Qt::red));
  EXPECT_EQ(MakePage(3)->preview().size(), QSize(350, 350)) << "gone at the next load";
}

TEST_F(VisuPageWidget, PageFilesNameOnlyTheirOwnFolders) {
  // File names use the page number as it is, counted from 0, unlike the caption.
  EXPECT_EQ(CQFrame_Eib_Control_Container::bg_image_path(7), config_dir() + "bg_dlg/bg_dlg_7.png");
  EXPECT_EQ(CQFrame_Eib_Control_Container::preview_path(7), config_dir() + "preview/preview_7.png");
  EXPECT_EQ(CQFrame_Eib_Control_Container::page_file_name(3), QStringLiteral("quarzel_dlg_3.ini"));
}

TEST_F(VisuPageWidget, FanOutsReachEveryControlOfHiddenPages) {
  _eib_control a = Record(0);
  SetUnit(a, 0, "temp", 5, 1, 2, 3);
  CopyText(a.Caption_Mask, sizeof(a.Caption_Mask), "%.1f");
  _eib_control b = a;
  WritePage(0, {a, b});
  CQFrame_Eib_Control_Container* page = MakePage(0);
  ASSERT_EQ(page->m_controls.size(), 2u);
  // Records resolve their data points from the (empty) table; bind them here.
  for (CQFrame_Eib_Control* c : page->m_controls) c->set_eib_control(a);
  ASSERT_FALSE(page->isVisible());

  // The mask "%.1f" turns 21.5 into "21.5". Both controls are bound to 1/2/3, and caption_off()
  // gives the current text even though the page is hidden.
  page->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 5, 21.5));
  for (CQFrame_Eib_Control* c : page->m_controls) {
    EXPECT_EQ(c->caption_off(), QStringLiteral("21.5"));
  }
  // Only the second control gets a grace: 3 becomes 2 after one tick and 0 after two more. The
  // fourth tick must leave it at 0 and not count below.
  page->m_controls[1]->set_password_grace(3);
  page->on_timer();
  EXPECT_EQ(page->m_controls[1]->m_password_grace, 2);
  // The tick counts the grace down to its end, and then the page's tick
  // reaches only the controls with a tick of their own.
  EXPECT_EQ(CQFrame_Eib_Control::controls_in_password_grace(), 1);
  page->on_timer();
  page->on_timer();
  EXPECT_EQ(page->m_controls[1]->m_password_grace, 0);
  EXPECT_EQ(CQFrame_Eib_Control::controls_in_password_grace(), 0);
  page->on_timer();
  EXPECT_EQ(page->m_controls[1]->m_password_grace, 0);
  // A control that goes within its grace leaves the count.
  {
    // This control belongs to no page and is destroyed at the end of the block with its grace
    // still running. The count covers all controls, so a destroyed one must take itself out or the
    // count would not return to 0.
    CQFrame_Eib_Control going(nullptr);
    going.set_password_grace(PASSWORD_GRACE_TICKS);
    EXPECT_EQ(CQFrame_Eib_Control::controls_in_password_grace(), 1);
  }
  EXPECT_EQ(CQFrame_Eib_Control::controls_in_password_grace(), 0);
  page->set_controls_enabled(false);
  for (CQFrame_Eib_Control* c : page->m_controls) EXPECT_FALSE(c->isEnabled());
  EXPECT_EQ(page->remote_click(page->m_controls[0]->m_id), 0);  // hidden page
}

namespace {

// Counts how often its caption is built.
class CaptionCountControl : public CQFrame_Eib_Control {
 public:
  using CQFrame_Eib_Control::CQFrame_Eib_Control;
  void update_caption() override {
    // Counts each call and then lets the base class build the caption, so the text stays real.
    ++builds;
    CQFrame_Eib_Control::update_caption();
  }
  int builds = 0;
};

// Separate from LogControlFactory because that one hands a log to each control, which this
// control's constructor does not take. Like it, this factory must be alive before the page loads.
class CaptionCountFactory : public CControl_Factory {
 public:
  CaptionCountFactory() { SetControlFactory(this); }
  ~CaptionCountFactory() override { SetControlFactory(nullptr); }
  CQFrame_Eib_Control* create(int, QWidget* parent) override {
    return new CaptionCountControl(parent);
  }
  bool has_class(int) override { return false; }
};

}  // namespace

// Values for a control of a hidden page do not rebuild its caption; it is
// current when the page shows, and rebuilt per value while it shows.
TEST_F(VisuPageWidget, HiddenPagesBuildCaptionsWhenShown) {
  CaptionCountFactory factory;
  _eib_control a = Record(0);
  SetUnit(a, 0, "temp", 5, 1, 2, 3);
  CopyText(a.Caption, sizeof(a.Caption), "T ");
  CopyText(a.Caption_Mask, sizeof(a.Caption_Mask), "%.1f");
  WritePage(0, {a});
  CQFrame_Eib_Control_Container* page = MakePage(0);
  // The cast holds because the installed factory makes nothing but this type.
  auto* control = static_cast<CaptionCountControl*>(page->m_controls.at(0));
  control->set_eib_control(a);
  ASSERT_FALSE(control->isVisible());
  // Loading and binding may already have built captions, so later checks count from here.
  const int built = control->builds;

  // Three values while hidden cost no build. Showing the page costs one, with the last value,
  // 21.5; after that each telegram costs one more.
  for (double v : {20.5, 21.0, 21.5}) page->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 5, v));
  EXPECT_EQ(control->builds, built);
  page->show();
  EXPECT_EQ(control->builds, built + 1);
  EXPECT_EQ(control->m_caption_off, QStringLiteral("T 21.5"));

  page->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 5, 22.0));
  EXPECT_EQ(control->builds, built + 2);
  EXPECT_EQ(control->m_caption_off, QStringLiteral("T 22.0"));
}

namespace {

// A control with a tick of its own that has work for as many ticks as its
// record's Param_Float[0] says and logs each tick it gets.
class TickLogControl : public CQFrame_Eib_Control {
 public:
  TickLogControl(QWidget* parent, std::vector<std::string>* log)
      : CQFrame_Eib_Control(parent), m_log(log) {
    // Marks the control as having a tick of its own. Without it the page's tick would reach the
    // control only during a password grace.
    m_own_tick = true;
  }
  void set_eib_control(const _eib_control& control) override {
    CQFrame_Eib_Control::set_eib_control(control);
    // Each new record sets the remaining work anew, at loading as well as later, which is how a
    // test gives a resting control something to do.
    work = static_cast<int>(control.Param_Float[0]);
  }
  void on_timer() override {
    CQFrame_Eib_Control::on_timer();
    m_log->push_back(m_eib_control.Name);
    // The tick can arrive with no work left, on the first tick or during a password grace, so the
    // count must not go below 0.
    if (work > 0) --work;
    if (TickLogControl* other = wakes) {
      // The link is cleared before the other control is woken, so it works for one tick only. The
      // other one gets its work first, because a control without work would rest again.
      wakes = nullptr;
      other->work = 1;
      other->wake_tick();
    }
  }
  // Tells the page whether the control still wants ticks. Once this is false the control is passed
  // by until wake_tick() or a password grace.
  bool tick_needed() const override { return work > 0; }
  int work = 0;
  // Given one tick of work by this control's next tick.
  TickLogControl* wakes = nullptr;
  std::vector<std::string>* m_log;
};

}  // namespace

// A control whose tick has nothing left to do rests: the page's tick
// passes it by until the control wakes its tick (here by a new record),
// and then reaches it in page order again. A password grace reaches every
// control, resting or not.
TEST_F(VisuPageWidget, ATickWithNothingToDoRestsUntilWoken) {
  LogControlFactory<TickLogControl> factory;
  using Names = std::vector<std::string>;
  _eib_control a = Named(0, "a", 0, 0), b = Named(0, "b", 0, 60), c = Named(0, "c", 0, 120);
  // With 2, 0 and 1000 ticks of work, a is reached by ticks one and two, b only by the first,
  // which goes to everyone, and c by all of them.
  a.Param_Float[0] = 2;
  b.Param_Float[0] = 0;
  c.Param_Float[0] = 1000;
  WritePage(0, {a, b, c});
  CQFrame_Eib_Control_Container* page = MakePage(0);
  ASSERT_EQ(page->m_controls.size(), 3u);
  // Throws away whatever was logged up to here, so the lists below begin with the first tick.
  factory.take();

  page->on_timer();
  EXPECT_EQ(factory.take(), (Names{"a", "b", "c"})) << "the first tick reaches every one";
  page->on_timer();
  EXPECT_EQ(factory.take(), (Names{"a", "c"}));
  page->on_timer();
  EXPECT_EQ(factory.take(), (Names{"c"}));
  page->on_timer();
  EXPECT_EQ(factory.take(), (Names{"c"}));

  b.Param_Float[0] = 1;
  // The new record alone has to wake the control; the test does not call wake_tick() itself. Its
  // single tick of work is used up at once, so b rests again afterwards.
  page->m_controls[1]->set_eib_control(b);
  page->on_timer();
  EXPECT_EQ(factory.take(), (Names{"b", "c"})) << "woken, in page order";
  page->on_timer();
  EXPECT_EQ(factory.take(), (Names{"c"}));

  // A grace on one control makes the tick reach all three. It ends with that same tick, and the
  // next one goes to c alone.
  page->m_controls[0]->set_password_grace(1);
  page->on_timer();
  EXPECT_EQ(factory.take(), (Names{"a", "b", "c"}));
  EXPECT_EQ(CQFrame_Eib_Control::controls_in_password_grace(), 0);
  page->on_timer();
  EXPECT_EQ(factory.take(), (Names{"c"}));
}

// A control woken by another one's tick gets the same tick when it comes
// later in the page, the next one when it came before; while nothing wakes,
// resting controls stay passed by.
TEST_F(VisuPageWidget, AControlWokenDuringATickIsReachedInPageOrder) {
  using Names = std::vector<std::string>;
  struct Case {
    int waker;
    int woken;
    Names same_tick;
    Names next_tick;
  };
  // In the first case a ticks before c's turn, so c still gets this tick. In the second c ticks
  // when a's turn has passed, so a waits for the next one. The third has neighbours, where the
  // woken control is the very next to be looked at.
  const Case cases[] = {
      {0, 2, {"a", "c"}, {}},
      {2, 0, {"c"}, {"a"}},
      {1, 2, {"b", "c"}, {}},
  };
  LogControlFactory<TickLogControl> factory;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.waker << " wakes " << k.woken);
    _eib_control a = Named(0, "a", 0, 0), b = Named(0, "b", 0, 60), c = Named(0, "c", 0, 120);
    WritePage(0, {a, b, c});
    // Each case adds a new widget for page 0. The earlier ones stay alive but get no ticks,
    // because on_timer() is called on this one only.
    CQFrame_Eib_Control_Container* page = MakePage(0);
    ASSERT_EQ(page->m_controls.size(), 3u);
    auto control = [&](int n) { return static_cast<TickLogControl*>(page->m_controls.at(n)); };
    // The first tick goes to everyone, work or not; only after it are the controls at rest.
    page->on_timer();
    EXPECT_EQ(factory.take(), (Names{"a", "b", "c"}));
    page->on_timer();
    EXPECT_EQ(factory.take(), Names{}) << "all rest";

    // The waking control needs a tick of work and a wake-up of its own, since otherwise the page
    // would pass it by and its link would not be followed.
    control(k.waker)->work = 1;
    control(k.waker)->wakes = control(k.woken);
    control(k.waker)->wake_tick();
    page->on_timer();
    EXPECT_EQ(factory.take(), k.same_tick);
    page->on_timer();
    EXPECT_EQ(factory.take(), k.next_tick);
    page->on_timer();
    EXPECT_EQ(factory.take(), Names{});
  }
}

TEST_F(VisuPageWidget, TelegramsReachOnlyTheControlsBoundToTheirAddress) {
  TelegramLogFactory factory;
  using Names = std::vector<std::string>;
  // The records reach 1/2/3 in different ways: as a unit's own address, as an extra listening
  // address, as the lock address and in two units at once. The hide control is bound to 1/2/5, and
  // the last case is a control without an address.
  _eib_control write = Named(0, "write", 0, 0);
  SetUnit(write, 0, "licht", 1, 1, 2, 3);
  _eib_control listen = Named(0, "listen", 0, 0);
  SetUnit(listen, 2, "dimmer", 5, 1, 2, 4);
  // The extra address sits in slot 3 with the earlier slots left unset, so a search must not stop
  // at the first empty slot.
  listen.EibUnit[2].Addr_Listen[3][0] = 1;
  listen.EibUnit[2].Addr_Listen[3][1] = 2;
  listen.EibUnit[2].Addr_Listen[3][2] = 3;
  _eib_control lock = Named(0, "lock", 0, 0);
  const uint8_t a123[3] = {1, 2, 3};
  std::copy(a123, a123 + 3, lock.Addr_Sperre);
  _eib_control hide = Named(0, "hide", 0, 0);
  hide.Addr_Hide[0] = 1;
  hide.Addr_Hide[1] = 2;
  hide.Addr_Hide[2] = 5;
  _eib_control none = Named(0, "none", 0, 0);
  _eib_control twice = Named(0, "twice", 0, 0);  // one address in two slots
  SetUnit(twice, 1, "licht", 1, 1, 2, 3);
  SetUnit(twice, 4, "licht", 1, 1, 2, 3);
  const std::vector<_eib_control> records = {write, listen, lock, hide, none, twice};
  WritePage(0, records);
  CQFrame_Eib_Control_Container* page = MakePage(0);
  ASSERT_EQ(page->m_controls.size(), records.size());
  // Bind the data points (the table is empty) as the editor would.
  for (size_t i = 0; i < records.size(); ++i) page->m_controls[i]->set_eib_control(records[i]);

  // Each telegram reaches the bound controls in list order, each once.
  page->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 0));
  EXPECT_EQ(factory.take(), (Names{"write", "listen", "lock", "twice"}));
  // A response counts like a write. It carries the unit's own address, 1/2/4, so only "listen"
  // gets it.
  page->on_eib_telegram(Telegram(CMD_RESPONSE, 1, 2, 4, 5, 50));
  EXPECT_EQ(factory.take(), (Names{"listen"}));
  page->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 5, 1, 0));
  EXPECT_EQ(factory.take(), (Names{"hide"}));
  // The page itself is hidden, so isVisible() would be false in any case. isVisibleTo() asks
  // whether the control would show along with its page.
  EXPECT_FALSE(page->m_controls[3]->isVisibleTo(page));
  for (const _eib_telegram& t :
       {Telegram(CMD_WRITE, 9, 9, 9, 1, 1), Telegram(CMD_WRITE, 0, 0, 0, 1, 1)}) {
    // Nobody is bound to 9/9/9 yet, and 0/0/0 must not match a control merely because some of its
    // addresses were never given.
    page->on_eib_telegram(t);
    EXPECT_EQ(factory.take(), Names{});
  }
  // What the controls did with them is unchanged.
  EXPECT_FALSE(page->m_controls[2]->isEnabled());  // locked by 1/2/3 = 0
  EXPECT_EQ(page->m_controls[1]->m_eib_control.EibUnit[2].get_value(), 50);

  // A control given new addresses is found under them, no longer under the old.
  _eib_control moved = records[0];
  SetUnit(moved, 0, "licht", 1, 9, 9, 9);
  // Setting a record has to refresh the page's assignment of addresses to controls. A stale one
  // would miss 9/9/9 and still hand 1/2/3 to "write".
  page->m_controls[0]->set_eib_control(moved);
  page->on_eib_telegram(Telegram(CMD_WRITE, 9, 9, 9, 1, 1));
  EXPECT_EQ(factory.take(), (Names{"write"}));
  page->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 1, 1));
  EXPECT_EQ(factory.take(), (Names{"listen", "lock", "twice"}));
}

TEST_F(VisuPageWidget, RunModeDragScrollsThePage) {
  // The control ends at (1600, 1100), well past the 1024 x 600 page, so there is room to scroll
  // both ways.
  WritePage(0, {Record(0, 1500, 1000, 100, 100)});
  CQFrame_Eib_Control_Container* page = MakePage(0, true);
  QScrollBar* h = page->m_scroll_view->horizontalScrollBar();
  QScrollBar* v = page->m_scroll_view->verticalScrollBar();
  // With a shorter range the bar would stop early and the 60 expected below could not be reached.
  ASSERT_GT(h->maximum(), 100);
  SendMouse(page, QEvent::MouseButtonPress, {200, 200}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(page, QEvent::MouseMove, {150, 160}, Qt::NoButton, Qt::LeftButton);
  SendMouse(page, QEvent::MouseMove, {140, 150}, Qt::NoButton, Qt::LeftButton);
  // The scroll follows the whole way from the press: 200 - 140 = 60 across and 200 - 150 = 50
  // down. The two moves add up, 50 + 10 and 40 + 10.
  EXPECT_EQ(h->value(), 60);
  EXPECT_EQ(v->value(), 50);
  SendMouse(page, QEvent::MouseButtonRelease, {140, 150}, Qt::LeftButton, Qt::NoButton);
  // The release puts the stored position back to (0, 0), which stands for "no drag".
  EXPECT_EQ(page->m_press_pos, QPoint(0, 0));

  // A press exactly at (0, 0) starts no drag; full screen never scrolls.
  SendMouse(page, QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton, Qt::LeftButton);
  // A running drag would add 30 here and move the bar from 60 to 90.
  SendMouse(page, QEvent::MouseMove, {-30, -30}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(h->value(), 60);
  g_config.ShowFullScreen = 1;
  SendMouse(page, QEvent::MouseButtonPress, {200, 200}, Qt::LeftButton, Qt::LeftButton);
  // Outside full screen this move would scroll by a further 100. The switch needs no reset here,
  // because SetUp clears it for the next test.
  SendMouse(page, QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(h->value(), 60);
}

TEST_F(VisuPageWidget, UserPagesNeverReachTheSpecialScreens) {
  g_config.MaxDlg = 256;
  // Of 256 pages 245 belong to the user, numbers 0 to 244; the 11 from 245 to 255 are set aside.
  EXPECT_EQ(VisuUserPageCount(), 245);
  CQFrame_Eib_Control_Container* special = MakePage(250);
  // A widget can be built for page 250, but the lookup by number does not return it. Callers of
  // FindPageWidget must therefore expect null.
  EXPECT_EQ(FindPageWidget(250), nullptr);
  EXPECT_NE(special, nullptr);
  // 244 is the highest user page, so this checks the last number the lookup still accepts.
  CQFrame_Eib_Control_Container* user = MakePage(244);
  EXPECT_EQ(FindPageWidget(244), user);
}
