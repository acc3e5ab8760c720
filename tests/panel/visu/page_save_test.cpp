// Page save: section order by tab number, whole-file rewrite, [Global]
// round trip, write failures, quick-start pages and the preview picture.
#include <QImage>

#include "page_test_support.h"

// Tests drive a page widget in edit mode through a save and then judge the page file on disk,
// either as control names in section order, as single keys or as raw bytes. Most tests write a
// page file, build and load a widget from it, change its fields or controls directly and save.
// Edit mode has to be switched on in SetUp because the widgets must be built after it. SavedNames
// reads with its own CIniFile, so it reports what was written and not what the widget still holds.
class VisuPageSave : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    EnableEditMode();
  }

  // Names of the sections [Control_0], [Control_1] ... of a page file.
  std::vector<std::string> SavedNames(int page) {
    CIniFile file(g_config.BaseDir, g_config.PathConfig, PageFileName(page));
    std::vector<_eib_control> records;
    ReadPageControls(file, page, records, nullptr);
    std::vector<std::string> names;
    for (const _eib_control& r : records) names.push_back(r.Name);
    return names;
  }
};

TEST_F(VisuPageSave, SectionsFollowTheTabNumbers) {
  WritePage(0, {Named(0, "five", 0, 0), Named(0, "two", 0, 0), Named(0, "nine", 0, 0),
                Named(0, "two_b", 0, 0), Named(0, "last", 0, 0)});
  CQFrame_Eib_Control_Container* page = MakePage(0, true);
  // The numbers go to the controls in load order, so "two" and "two_b" share 2. Sorting gives 2,
  // 2, 5, 9, 32000, and the tie keeps the order the controls had on the page.
  const int numbers[] = {5, 2, 9, 2, 32000};
  for (size_t i = 0; i < page->m_controls.size(); ++i) page->m_controls[i]->m_number = numbers[i];
  ASSERT_TRUE(page->save_page());
  EXPECT_EQ(SavedNames(0), (std::vector<std::string>{"two", "two_b", "five", "nine", "last"}));
}

TEST_F(VisuPageSave, TheWholeFileIsRewritten) {
  std::vector<_eib_control> ten;
  for (int i = 0; i < 10; ++i) {
    ten.push_back(Named(0, QByteArray::number(i).constData(), 10 * i, 0));
  }
  WritePage(1, ten, {{"Obsolete", "1"}});
  CQFrame_Eib_Control_Container* page = MakePage(1, true);
  // Removing indices 1, 3, 5 and 7 leaves gaps in the old numbering. The six survivors must be
  // saved as Control_0 to Control_5, since reading stops at the first missing section.
  m_editor.selection = {page->m_controls[1], page->m_controls[3], page->m_controls[5],
                        page->m_controls[7]};
  page->slot_button_remove_widget();
  ASSERT_TRUE(page->save_page());
  EXPECT_EQ(SavedNames(1), (std::vector<std::string>{"0", "2", "4", "6", "8", "9"}));
  CIniFile file(g_config.BaseDir, g_config.PathConfig, PageFileName(1));
  EXPECT_EQ(file.GetSectionCount(), 7);  // Global and six controls
  // "gone" is the fallback for a missing key, so getting it back proves the old key was not
  // carried over.
  EXPECT_EQ(file.GetString("Global", "Obsolete", "gone"), "gone");
}

TEST_F(VisuPageSave, GlobalSectionRoundTrip) {
  CQFrame_Eib_Control_Container* page = MakePage(2, true);
  page->m_caption = QString::fromUtf8("Küche");
  // In the file the colours are decimal: 0x123456 is 1193046 and 0xEDCBA9 is 15584169.
  page->m_bg_color = 0x123456;
  page->m_font_color = 0xEDCBA9;
  page->set_center_bg_image(true);
  page->set_quick_start(true);
  page->set_keep_aspect_bg_image(false);
  ASSERT_TRUE(page->save_page());

  QFile raw(page_path(2));
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  const QByteArray bytes = raw.readAll();
  // The umlaut is the single Latin-1 byte FC, not UTF-8. The literal is split after it because the
  // "c" of "che" would otherwise count as another hex digit.
  EXPECT_TRUE(
      bytes.startsWith("[Global]\nCaption=K\xFC"
                       "che\nBgColor=1193046\nFontColor=15584169\n"
                       "ScaleBgImage=0\nCenterBgImage=1\nKeepAspectBgImage=0\nQuickStart=1\n"))
      << bytes.constData();

  page->load_page(2, true);
  EXPECT_EQ(page->m_caption, QString::fromUtf8("Küche"));
  EXPECT_EQ(page->m_bg_color, 0x123456u);
  EXPECT_TRUE(page->m_center_bg_image);
  EXPECT_TRUE(page->m_quick_start);
}

TEST_F(VisuPageSave, UnwritableFileIsReported) {
  ASSERT_TRUE(QDir().mkpath(page_path(3)));  // a folder where the file belongs
  CQFrame_Eib_Control_Container* page = MakePage(3, true);
  EXPECT_FALSE(page->save_page());
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].text, QStringLiteral("Fehler beim Speichern der Einstellungen!"));
}

TEST_F(VisuPageSave, SaveAllSkipsQuickStartPagesNeverShown) {
  WritePage(0, {Named(0, "a", 0, 0)});
  WritePage(1, {Named(0, "kept", 0, 0)}, {{"QuickStart", "1"}});
  CQFrame_Eib_Control_Container* p0 = MakePage(0, true);
  // Page 1 is loaded but not shown, so its control list is still empty. Saving it would replace
  // the "kept" section with nothing.
  MakePage(1);
  p0->m_controls[0]->m_eib_control.x = 77;
  p0->slot_save();  // the editor's save button
  EXPECT_EQ(SavedNames(1), std::vector<std::string>{"kept"});
  EXPECT_FALSE(QFile::exists(CQFrame_Eib_Control_Container::preview_path(1)));
  EXPECT_TRUE(QFile::exists(CQFrame_Eib_Control_Container::preview_path(0)));
  CIniFile file(g_config.BaseDir, g_config.PathConfig, PageFileName(0));
  EXPECT_EQ(file.GetInt("Control_0", "x", 0), 77);
}

TEST_F(VisuPageSave, PreviewIsScaledWithABlackBorder) {
  WritePage(4, {}, {{"BgColor", "16777215"}});
  CQFrame_Eib_Control_Container* page = MakePage(4, true);
  page->save_preview();
  // A 1024 x 600 page brought to width 350 is 350 * 600 / 1024 = 205 rows high.
  EXPECT_EQ(page->preview().size(), QSize(350, 205));
  QImage stored(CQFrame_Eib_Control_Container::preview_path(4), "PNG");
  ASSERT_EQ(stored.size(), QSize(350, 205));
  EXPECT_EQ(stored.pixelColor(0, 100), QColor(Qt::black));
  EXPECT_EQ(stored.pixelColor(349, 100), QColor(Qt::black));
  EXPECT_EQ(stored.pixelColor(175, 204), QColor(Qt::black));
  EXPECT_EQ(stored.pixelColor(175, 100), QColor(Qt::white));

  // The next load shows the stored preview.
  page->load_page(4, true);
  EXPECT_EQ(page->preview().size(), QSize(350, 205));
}
