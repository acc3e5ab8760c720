// The shipped configuration folder config_default/ in the panel: the main
// window loads its pages without an error line, every control gets the
// class of its own type and its data points, the page buttons lead from
// one page to the other and a button writes its shipped data point.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QtTest/QTest>
#include <cstdlib>
#include <cstring>

#include "eib_telegram.h"
#include "eis_codec.h"
#include "ini_file.h"
#include "main_test_support.h"
#include "msg_header.h"
#include "test_support/control_records.h"
#include "visu/control_factory.h"
#include "visu/qframe_eib_control.h"
#include "visu/qframe_eib_control_container.h"

namespace {

// Runs the panel on a private copy of the shipped pages, so a test can load, click and redraw them
// without touching the source tree. The fixture's SetUp builds that copy and a start file pointing
// at it before either test calls LoadConfig and then Show. The first test compares the loaded
// controls with the ini files, then clicks through the pages and reads the resulting telegram from
// a fake daemon. The second feeds a telegram straight into one control and judges the picture it
// draws.
const QString kShipped = QStringLiteral(QUARZEL_SOURCE_DIR "/config_default/");

class PanelShippedConfig : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // PathConfig names the folder filled below, relative to the test's own directory, so both must
    // keep the same name.
    WriteFile("quarzel.ini",
              "[Global]\nPathConfig=config_default/\nMaxDlg=8\nShowStartDlg=0\n"
              "ScreensaverSeconds=0\n\n[Network]\nIpAdressServer=127.0.0.1\n");
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_default"));
    // Only plain files are taken, not subfolders. QFile::copy does not overwrite, so a file
    // already present under that name fails the setup.
    for (const QString& name : QDir(kShipped).entryList(QDir::Files)) {
      ASSERT_TRUE(QFile::copy(kShipped + name, m_dir.path() + "/config_default/" + name));
    }
  }

  // Finds a control by its exact, case-sensitive name; the first match wins. Without a match the
  // result is null, so callers assert on it before using its rectangle.
  static CQFrame_Eib_Control* Named(CQFrame_Eib_Control_Container* page, const char* name) {
    for (CQFrame_Eib_Control* c : page->m_controls) {
      if (std::strcmp(c->m_eib_control.Name, name) == 0) return c;
    }
    return nullptr;
  }
};

TEST_F(PanelShippedConfig, PagesLoadWithoutAnErrorLineAndTheirButtonsWork) {
  // Must exist before LoadConfig, since the lines written while loading are the ones searched
  // below.
  LogCapture log;
  LoadConfig();
  CDlg_Quarzel_Main* window = Show();
  ASSERT_GE(window->pages().size(), 2u);

  const char* const captions[] = {"Wohnzimmer", "Info"};
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    CQFrame_Eib_Control_Container* page = window->pages()[n];
    EXPECT_EQ(page->m_caption, captions[n]);
    ASSERT_TRUE(page->m_controls_loaded);
    CIniFile file(g_config.BaseDir, g_config.PathConfig, PageFileName(n));
    int sections = 0;
    while (file.GetInt("Control_" + std::to_string(sections), "UseIt", 0) != 0) ++sections;
    EXPECT_EQ(static_cast<int>(page->m_controls.size()), sections);
    for (CQFrame_Eib_Control* c : page->m_controls) {
      const _eib_control& r = c->m_eib_control;
      EXPECT_TRUE(ControlTypeHasClass(r.Typ)) << r.Name << ": type " << int(r.Typ);
      for (int slot = 0; slot < CONTROL_UNITS; ++slot) {
        // An empty name marks a slot without a data point; a named one must have been resolved to
        // a write address.
        if (r.Eib_Unit_Name[slot][0] == '\0') continue;
        EXPECT_TRUE(r.EibUnit[slot].has_write_addr()) << r.Name << ": " << r.Eib_Unit_Name[slot];
      }
    }
  }
  for (const std::string& line : log.lines()) {
    for (const char* word : {"error", "ERROR", "cannot", "refused", "unknown", "failed"}) {
      EXPECT_EQ(line.find(word), std::string::npos) << line;
    }
  }

  // "Info >" leads to the second page, "< Zurück" back to the first.
  CQFrame_Eib_Control_Container* first = window->pages()[0];
  CQFrame_Eib_Control_Container* second = window->pages()[1];
  EXPECT_TRUE(first->isVisible());
  CQFrame_Eib_Control* next = Named(first, "Weiter");
  ASSERT_NE(next, nullptr);
  QTest::mouseClick(next, Qt::LeftButton, Qt::NoModifier, next->rect().center());
  EXPECT_TRUE(WaitFor([&] { return second->isVisible() && !first->isVisible(); }));
  CQFrame_Eib_Control* back = Named(second, "Zurueck");
  ASSERT_NE(back, nullptr);
  QTest::mouseClick(back, Qt::LeftButton, Qt::NoModifier, back->rect().center());
  EXPECT_TRUE(WaitFor([&] { return first->isVisible() && !second->isVisible(); }));

  // The light button writes 1 to its data point.
  FakeDaemon daemon;
  Connect(daemon);
  // Emptied after connecting and before the click, so that the message awaited below is the
  // click's own.
  daemon.clear();
  CQFrame_Eib_Control* light = Named(first, "Licht");
  ASSERT_NE(light, nullptr);
  QTest::mouseClick(light, Qt::LeftButton, Qt::NoModifier, light->rect().center());
  std::string payload;
  ASSERT_TRUE(daemon.wait_msg(MSG_NETVAR, &payload, 10000));
  // The size must match before the copy, or memcpy could read past the end of a short payload.
  ASSERT_EQ(payload.size(), sizeof(_eib_telegram));
  _eib_telegram t;
  std::memcpy(&t, payload.data(), sizeof(t));
  EXPECT_EQ(t.dest[0], 20);
  EXPECT_EQ(t.dest[1], 1);
  EXPECT_EQ(t.dest[2], 3);
  EXPECT_EQ(DecodeEisValue(t.eis, t.data), 1.0);
}

// The shipped operating-mode group ("Komfort/Nacht/Frost", values 1 to 3)
// on its data point's value 0 shows no button selected: no button is drawn
// in the group's on colour.
TEST_F(PanelShippedConfig, TheModeGroupAtAValueNoButtonHasShowsNoneSelected) {
  LoadConfig();
  CDlg_Quarzel_Main* window = Show();
  ASSERT_GE(window->pages().size(), 1u);
  CQFrame_Eib_Control_Container* page = window->pages()[0];
  CQFrame_Eib_Control* group = nullptr;
  for (CQFrame_Eib_Control* c : page->m_controls) {
    // The loop does not stop at a match, so the last group on the page is taken; the "Komfort"
    // check below confirms which one it is.
    if (c->m_eib_control.Typ == CONTROL_TYP_SCENEGROUP) group = c;
  }
  ASSERT_NE(group, nullptr);
  const _eib_control& r = group->m_eib_control;
  ASSERT_STREQ(r.Param_Str[0], "Komfort");
  const _eib_unit& unit = r.EibUnit[0];
  ASSERT_TRUE(unit.has_write_addr());
  // Built from the group's own write address and value type, so it still fits if the shipped
  // address changes.
  const _eib_telegram t = test_support::GroupTelegram(
      CMD_WRITE, unit.Addr_Write[0], unit.Addr_Write[1], unit.Addr_Write[2], unit.Eis_Typ, 0.0);
  group->on_eib_telegram(t);
  QApplication::processEvents();
  const QImage shot = group->grab().toImage();
  // The colour is packed as 0xRRGGBB: 0x00FF80 gives red 0, green 255, blue 128.
  const QColor on((r.Bg_Color_On >> 16) & 0xFF, (r.Bg_Color_On >> 8) & 0xFF, r.Bg_Color_On & 0xFF);
  int on_pixels = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      const QColor p = shot.pixelColor(x, y);
      // Adds 1 when all three channels lie within 12 of the on colour. For an on colour of (0,
      // 200, 0), the pixel (10, 190, 5) counts, while (0, 180, 0) is 20 off in green and does not.
      on_pixels += std::abs(p.red() - on.red()) <= 12 && std::abs(p.green() - on.green()) <= 12 &&
                   std::abs(p.blue() - on.blue()) <= 12;
    }
  }
  EXPECT_EQ(on_pixels, 0);
}

}  // namespace
