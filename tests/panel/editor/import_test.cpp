// Page import and page order: the lists of the dialog, importing the
// controls of a page of another configuration, moving pages with their
// background pictures, and the editor's modal run of the dialog.
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>

#include "editor/dlg_config_import_controls.h"
#include "editor_test_support.h"
#include "panel/modal_driver.h"
#include "panel/recording_link_port.h"
#include "visu/picture_frame.h"

class EditorImport : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    g_config.MaxDlg = 8;
    for (int n = 0; n < 8; ++n) {
      WritePage(n, {Named(0, qPrintable(QString("P%1").arg(n)), 10, 10)},
                {{"Caption", qPrintable(QString("Seite%1").arg(n))}});
      MakePage(n);
    }
  }

  // A page file of configuration folder dir (below the base directory).
  void WriteOtherPage(const char* dir, int page, const std::vector<_eib_control>& controls,
                      const char* caption) {
    ASSERT_TRUE(QDir().mkpath(base_path(dir)));
    CIniFile file(g_config.BaseDir, dir, PageFileName(page));
    file.Clear();
    if (caption) file.PutString("Global", "Caption", caption);
    int n = 0;
    for (_eib_control c : controls) WriteControl(c, file, n++);
    ASSERT_EQ(file.Write(), 1);
  }

  static bool WriteImage(const QString& path, int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image.save(path, "PNG");
  }

  static QStringList Rows(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }

  static void Highlight(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list->setCurrentItem(found.first());
  }
};

TEST_F(EditorImport, ListsConfigurationsTheirPagesAndControls) {
  ASSERT_TRUE(QDir().mkpath(base_path("config")));
  ASSERT_TRUE(QDir().mkpath(base_path("Config_x")));
  QFile plain(base_path("config_file"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  WriteOtherPage("config_other/", 0, {}, "Null");
  std::vector<_eib_control> controls;
  for (int i = 0; i < 8; ++i)
    controls.push_back(Named(1, qPrintable(QString("C%1").arg(i)), 10, 10));
  controls[6].UseIt = 0;
  WriteOtherPage("config_other/", 1, controls, "Eins");
  WriteOtherPage("config_other/", 2, {}, "Zwei");
  WriteOtherPage("config_other/", 4, {}, "Vier");
  ASSERT_TRUE(QDir().mkpath(base_path("config_other/bg_dlg")));
  ASSERT_TRUE(WriteImage(base_path("config_other/bg_dlg/bg_dlg_1.png"), 9));

  CDlg_Config_Import_Controls dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle(), QString("Organisation Seiten, Import"));
  EXPECT_EQ(dialog.m_listbox_dlg->count(), 8);
  EXPECT_EQ(dialog.m_listbox_dlg->item(3)->text(), QString("3-Seite3"));
  EXPECT_EQ(Rows(dialog.m_listbox_config), (QStringList{"config_default/", "config_other/"}));
  EXPECT_EQ(dialog.m_listbox_config->currentRow(), -1);

  Highlight(dialog.m_listbox_config, "config_other/");
  EXPECT_EQ(Rows(dialog.m_listbox_config_page), (QStringList{"0-Null", "1-Eins", "2-Zwei"}));
  dialog.m_listbox_config_page->setCurrentRow(1);
  EXPECT_EQ(Rows(dialog.m_listbox_config_control),
            (QStringList{"0-C0", "1-C1", "2-C2", "3-C3", "4-C4", "5-C5"}));
  EXPECT_EQ(dialog.m_picture_preview->m_pixmap.size(), QSize(9, 9));

  // Another configuration empties the lists below it and the preview.
  Highlight(dialog.m_listbox_config, "config_default/");
  EXPECT_EQ(dialog.m_listbox_config_page->count(), 8);
  EXPECT_TRUE(dialog.m_listbox_config_control->count() == 0);
  EXPECT_TRUE(dialog.m_picture_preview->m_pixmap.isNull());
}

TEST_F(EditorImport, ImportAddsTheListedControlsToTheHighlightedPage) {
  WriteOtherPage("config_other/", 0,
                 {Named(1, "Licht", 10, 20, 80, 40), Named(3, "Dimmer", 100, 20)}, "Null");
  CDlg_Config_Import_Controls dialog(nullptr);
  // Nothing to import from without a highlighted source.
  dialog.m_listbox_dlg->setCurrentRow(2);
  dialog.slot_button_import_page();
  CQFrame_Eib_Control_Container* target = FindPageWidget(2);
  ASSERT_EQ(target->m_controls.size(), 1u);

  Highlight(dialog.m_listbox_config, "config_other/");
  dialog.m_listbox_config_page->setCurrentRow(0);
  QTest::mouseClick(dialog.m_button_import_page, Qt::LeftButton);
  QTest::mouseClick(dialog.m_button_import_page, Qt::LeftButton);
  ASSERT_EQ(target->m_controls.size(), 5u);
  EXPECT_EQ(NameOf(target->m_controls[1]), QString("Licht"));
  EXPECT_EQ(NameOf(target->m_controls[3]), QString("Licht"));
  const _eib_control& dimmer = target->m_controls[4]->m_eib_control;
  EXPECT_EQ(dimmer.Typ, 3);
  EXPECT_EQ(dimmer.Page, 2);
  EXPECT_EQ(dimmer.x, 100);
  EXPECT_TRUE(FindPageWidget(0)->m_controls.size() == 1u);
  // The row switched the main window to page 2.
  EXPECT_EQ(m_main.pages, (std::vector<int>{2}));
}

TEST_F(EditorImport, DownOnPageFiveExchangesPagesAndBackgrounds) {
  ASSERT_TRUE(QDir().mkpath(config_dir() + "bg_dlg"));
  ASSERT_TRUE(WriteImage(config_dir() + "bg_dlg/bg_dlg_5.png", 5));
  ASSERT_TRUE(WriteImage(config_dir() + "bg_dlg/bg_dlg_6.png", 6));
  // A stale temporary name of an earlier run does not stop the exchange.
  ASSERT_TRUE(WriteImage(config_dir() + "bg_dlg/bg_dlg_5.png.tmp", 3));
  CQFrame_Eib_Control_Container* five = FindPageWidget(5);
  CQFrame_Eib_Control_Container* six = FindPageWidget(6);

  CDlg_Config_Import_Controls dialog(nullptr);
  dialog.m_listbox_dlg->setCurrentRow(5);
  QTest::mouseClick(dialog.m_button_dlg_down, Qt::LeftButton);

  EXPECT_EQ(m_editor_main.swaps, (std::vector<std::pair<int, int>>{{5, 6}}));
  EXPECT_EQ(five->m_page_number, 6);
  EXPECT_EQ(six->m_page_number, 5);
  EXPECT_EQ(FindPageWidget(6), five);
  EXPECT_EQ(QImage(config_dir() + "bg_dlg/bg_dlg_6.png").size(), QSize(5, 5));
  EXPECT_EQ(QImage(config_dir() + "bg_dlg/bg_dlg_5.png").size(), QSize(6, 6));
  EXPECT_EQ(QImage(config_dir() + "bg_dlg/bg_dlg_5.png.tmp").size(), QSize(3, 3));
  EXPECT_EQ(five->m_bg->m_pixmap.size(), QSize(5, 5));
  EXPECT_EQ(six->m_bg->m_pixmap.size(), QSize(6, 6));
  EXPECT_EQ(dialog.m_listbox_dlg->currentRow(), 6);
  EXPECT_EQ(dialog.m_listbox_dlg->item(6)->text(), QString("6-Seite5"));
  EXPECT_EQ(dialog.m_listbox_dlg->item(5)->text(), QString("5-Seite6"));
  // The page files follow the pictures at once.
  CIniFile file(g_config.BaseDir, g_config.PathConfig, PageFileName(6));
  EXPECT_EQ(file.GetString("Global", "Caption", ""), "Seite5");
  // Pages 5 and then 6 shown; the rebuilt list switched no page.
  EXPECT_EQ(m_main.pages, (std::vector<int>{5, 5, 6}));

  // Up moves it back; only one picture: it follows its page.
  ASSERT_TRUE(QFile::remove(config_dir() + "bg_dlg/bg_dlg_5.png"));
  QTest::mouseClick(dialog.m_button_dlg_up, Qt::LeftButton);
  EXPECT_EQ(five->m_page_number, 5);
  EXPECT_EQ(QImage(config_dir() + "bg_dlg/bg_dlg_5.png").size(), QSize(5, 5));
  EXPECT_FALSE(QFile::exists(config_dir() + "bg_dlg/bg_dlg_6.png"));
  EXPECT_TRUE(six->m_bg->m_pixmap.isNull());
}

// An empty page shows the caption its number gives ("Seite 7" for page 6);
// moved, it takes the caption of its new number, in memory and in its file.
// A caption given to a page without controls stays with the page.
TEST_F(EditorImport, AnEmptyPageTakesTheCaptionOfItsNewNumber) {
  ASSERT_TRUE(QFile::remove(page_path(6)));
  FindPageWidget(6)->load_page(6, true);
  WritePage(2, {}, {{"Caption", "Leer"}});
  FindPageWidget(2)->load_page(2, true);
  CQFrame_Eib_Control_Container* empty = FindPageWidget(6);
  ASSERT_EQ(empty->m_caption, QString("Seite 7"));
  ASSERT_TRUE(empty->m_controls.empty());
  CQFrame_Eib_Control_Container* named = FindPageWidget(2);

  CDlg_Config_Import_Controls dialog(nullptr);
  struct Move {
    int row;
    QPushButton* button;
    CQFrame_Eib_Control_Container* page;  // the page without controls
    int now;                              // its number after the move
    const char* caption;
  };
  for (const Move& move : {Move{5, dialog.m_button_dlg_down, empty, 5, "Seite 6"},
                           Move{5, dialog.m_button_dlg_up, empty, 4, "Seite 5"},
                           Move{2, dialog.m_button_dlg_down, named, 3, "Leer"}}) {
    SCOPED_TRACE(move.caption);
    dialog.m_listbox_dlg->setCurrentRow(move.row);
    QTest::mouseClick(move.button, Qt::LeftButton);
    ASSERT_EQ(move.page->m_page_number, move.now);
    EXPECT_EQ(move.page->m_caption, QString(move.caption));
    EXPECT_EQ(dialog.m_listbox_dlg->item(move.now)->text(),
              QString("%1-%2").arg(move.now).arg(move.caption));
    CIniFile file(g_config.BaseDir, g_config.PathConfig, PageFileName(move.now));
    EXPECT_EQ(file.GetString("Global", "Caption", ""), move.caption);
  }
  // The pages with controls keep their captions.
  EXPECT_EQ(FindPageWidget(6)->m_caption, QString("Seite5"));
  EXPECT_EQ(FindPageWidget(5)->m_caption, QString("Seite4"));
  EXPECT_EQ(FindPageWidget(2)->m_caption, QString("Seite3"));
}

// A move writes both page files: one another panel saved since it was read
// here is asked about first, naming the page, as a plain save asks. The
// default (No, or a closed box) keeps both: nothing moves, the file stays
// as the other panel saved it and nothing goes to the daemon. Yes moves.
TEST_F(EditorImport, AMoveOverAPageAnotherPanelSavedAsksAndKeepsBothByDefault) {
  RecordingLinkPort link;
  SetLinkPort(&link);
  WritePage(6, {Named(0, "Fremd", 10, 10)}, {{"Caption", "Fremd"}});
  const QString asked = QString::fromUtf8(
      "Seite 'Seite6' (quarzel_dlg_6.ini) wurde von einem anderen Bedienteil gespeichert, seit "
      "sie hier gelesen wurde.\nIhre Seite über die des anderen Bedienteils speichern?\n(Nein: "
      "beide bleiben, Ihre Änderungen hier noch nicht gespeichert, die Datei unverändert)");
  const auto caption_of = [](int page) {
    CIniFile file(g_config.BaseDir, g_config.PathConfig, PageFileName(page));
    return file.GetString("Global", "Caption", "");
  };
  const auto questions = [this] {
    std::vector<QString> out;
    for (const PromptRecord& r : m_prompt.asked()) {
      if (r.kind == PromptKind::Question) out.push_back(r.text);
    }
    return out;
  };
  CQFrame_Eib_Control_Container* five = FindPageWidget(5);
  CDlg_Config_Import_Controls dialog(nullptr);

  for (const int answer : {0, int(QMessageBox::No)}) {
    SCOPED_TRACE(answer);
    m_prompt.clear();
    if (answer != 0) m_prompt.push(answer);  // 0: the box closed
    dialog.m_listbox_dlg->setCurrentRow(5);
    QTest::mouseClick(dialog.m_button_dlg_down, Qt::LeftButton);
    ASSERT_EQ(questions().size(), 1u);
    EXPECT_EQ(questions()[0], asked);
    EXPECT_TRUE(m_editor_main.swaps.empty());
    EXPECT_EQ(five->m_page_number, 5);
    EXPECT_EQ(caption_of(6), "Fremd") << "the other panel's page stays";
    EXPECT_EQ(caption_of(5), "Seite5");
    EXPECT_TRUE(link.files.empty()) << "nothing for the daemon";
  }

  m_prompt.clear();
  m_prompt.push(QMessageBox::Yes);
  dialog.m_listbox_dlg->setCurrentRow(5);
  QTest::mouseClick(dialog.m_button_dlg_down, Qt::LeftButton);
  EXPECT_EQ(questions().size(), 1u);
  EXPECT_EQ(five->m_page_number, 6);
  EXPECT_EQ(caption_of(6), "Seite5");
  EXPECT_EQ(caption_of(5), "Seite6");
  EXPECT_NE(std::find(link.files.begin(), link.files.end(), "quarzel_dlg_5.ini"), link.files.end());
  EXPECT_NE(std::find(link.files.begin(), link.files.end(), "quarzel_dlg_6.ini"), link.files.end());
  SetLinkPort(nullptr);
}

TEST_F(EditorImport, NoMoveBeyondTheEnds) {
  CDlg_Config_Import_Controls dialog(nullptr);
  dialog.slot_button_dlg_up();
  dialog.slot_button_dlg_down();
  dialog.m_listbox_dlg->setCurrentRow(0);
  dialog.slot_button_dlg_up();
  dialog.m_listbox_dlg->setCurrentRow(7);
  dialog.slot_button_dlg_down();
  EXPECT_TRUE(m_editor_main.swaps.empty());
  for (int n = 0; n < 8; ++n) EXPECT_EQ(FindPageWidget(n)->m_page_number, n);
}

TEST_F(EditorImport, SwapFilesMovesASingleFileAndKeepsBothOnFailure) {
  const QString a = base_path("a.png");
  const QString b = base_path("b.png");
  ASSERT_TRUE(WriteImage(a, 4));
  EXPECT_TRUE(CDlg_Config_Import_Controls::swap_files(a, b));
  EXPECT_FALSE(QFile::exists(a));
  EXPECT_EQ(QImage(b).size(), QSize(4, 4));
  EXPECT_TRUE(CDlg_Config_Import_Controls::swap_files(base_path("x.png"), base_path("y.png")));

  // The second name cannot take the first file (its folder is gone): the
  // first file is back under its own name.
  ASSERT_TRUE(WriteImage(a, 4));
  EXPECT_FALSE(CDlg_Config_Import_Controls::swap_files(a, base_path("missing/dir.png")));
  EXPECT_EQ(QImage(a).size(), QSize(4, 4));
  EXPECT_EQ(QDir(m_dir.path()).entryList({"*.tmp*"}, QDir::Files).size(), 0);
}

TEST_F(EditorImport, EditorRunsTheDialogAndReturnsToItsPage) {
  FindPageWidget(3)->show();
  ASSERT_EQ(m_dlg->m_page, 3);
  Select(FindPageWidget(3)->m_controls[0]);
  SetPrompt(nullptr);
  ModalDriver driver(
      {ModalDriver::On<CDlg_Config_Import_Controls>([](CDlg_Config_Import_Controls* dlg) {
        EXPECT_EQ(dlg->m_listbox_dlg->currentRow(), 3);
        QTest::mouseClick(dlg->m_button_dlg_down, Qt::LeftButton);
        QTest::mouseClick(dlg->m_button_close, Qt::LeftButton);
      })});
  m_dlg->slot_show_import();
  EXPECT_FALSE(driver.timed_out());
  EXPECT_EQ(driver.steps_done(), 1u);
  EXPECT_EQ(m_editor_main.swaps, (std::vector<std::pair<int, int>>{{3, 4}}));
  EXPECT_EQ(m_dlg->m_page, 3);
  EXPECT_FALSE(m_dlg->m_busy);
  EXPECT_EQ(m_dlg->current_control(), nullptr);
  EXPECT_EQ(m_main.pages.back(), 3);
}
