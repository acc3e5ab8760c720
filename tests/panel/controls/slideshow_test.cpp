// The picture show: the picture chosen by value x Factor + Offset, the
// files named after the control (an empty name is "slideshow", a name is
// never a path), reloading only on a new number, the drawn rectangle with
// and without Scale, and the picture dialog's import and delete.
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include "controls/control_slideshow.h"
#include "controls_test_support.h"
#include "link_path.h"
#include "msg_ids.h"
#include "test_support/log_capture.h"

using test_support::LogCapture;

namespace {

// Works on real picture files in a temporary folder: a test writes them, builds the control, then
// steers it with telegrams and looks at the picture number, the loaded pixmaps and the log.
// Picture 0 is read while the control is built, so files and log capture have to be in place
// before Show. Sizes and colours differ between files to tell which one was loaded.
class PanelControlSlideShow : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // The folder has to exist before Picture is called, since QImage::save does not create
    // directories.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("config_default/bg_dlg"));
  }
  QString Folder() const { return base_path("config_default/bg_dlg/"); }
  // A w x h picture file in the image folder.
  void Picture(const QString& name, int w, int h, Qt::GlobalColor color = Qt::red) {
    // A format without alpha, so the fill colour comes back unchanged when a pixel of the drawn
    // control is compared.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(Folder() + name));
  }
  CQFrame_Eib_Control_SlideShow* Show(const char* name = "", int w = 200, int h = 200,
                                      int scale = 1) {
    // The name goes into the record as plain bytes, so a test can pass 8-bit characters just as a
    // stored record holds them.
    _eib_control c = Record(5, 0, 0, w, h);
    CopyText(c.Name, sizeof(c.Name), name);
    c.Scale = scale;
    SetUnit(c, 0, "bild", 9, 1, 2, 3);
    return Make<CQFrame_Eib_Control_SlideShow>(c);
  }
  static void Value(CQFrame_Eib_Control_SlideShow* show, double value) {
    show->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, value));
  }
};

TEST_F(PanelControlSlideShow, FactoryBuildsItForType5) {
  std::unique_ptr<CQFrame_Eib_Control> control(PanelControlClasses().create(5, &m_canvas));
  EXPECT_NE(dynamic_cast<CQFrame_Eib_Control_SlideShow*>(control.get()), nullptr);
}

TEST_F(PanelControlSlideShow, EmptyNameIsSlideshowAndTheValueChoosesThePicture) {
  // The width carries the number: picture 63 is 10 + 63 = 73 wide, which the last check uses to
  // prove that the right file was read.
  for (int n : {0, 5, 63}) Picture(QString("slideshow_%1.png").arg(n), 10 + n, 10);
  auto* show = Show();
  EXPECT_STREQ(show->m_eib_control.Name, "slideshow");
  EXPECT_EQ(show->picture_file(12), Folder() + "slideshow_12.png");
  ASSERT_TRUE(show->m_pictures[0]);
  EXPECT_EQ(show->m_pictures[0]->width(), 10);
  struct Case {
    double value;
    int shown;
  };
  // The steps build on each other. Fractions are cut towards zero, so 63.9 is 63 and -0.5 is 0.
  // Numbers outside 0 to 63 are ignored rather than limited: -1 and 1e300 both leave the 5 from
  // the step before, where limiting would give 0 and 63.
  for (const Case& k : {Case{63.9, 63}, Case{64, 63}, Case{5, 5}, Case{-0.5, 0}, Case{5, 5},
                        Case{-1, 5}, Case{1e300, 5}}) {
    Value(show, k.value);
    EXPECT_EQ(show->m_picture_nr, k.shown) << k.value;
  }
  EXPECT_EQ(show->m_pictures[63]->width(), 73);
}

TEST_F(PanelControlSlideShow, ANameIsNeverAPath) {
  auto* show = Show("../../etc/x");
  // Each slash and the leading dot become underscores, the other dots stay. Without a separator
  // the result can only be a file inside the folder. The record keeps the name as entered, only
  // the file name is changed.
  EXPECT_EQ(show->picture_file(3), Folder() + "_._.._etc_x_3.png");
  EXPECT_STREQ(show->m_eib_control.Name, "../../etc/x");
}

// A file name keeps the control's name; only what would leave the folder or
// hide the file is replaced.
TEST_F(PanelControlSlideShow, FileNamesKeepBlanksAndUmlauts) {
  struct Case {
    QString name;
    QString file;
  };
  // Only the first dot of a name is replaced, since it would hide the file or name a directory;
  // ".." therefore gives "_.". The zero character is put in as a QChar because it would end a
  // plain string literal.
  const Case cases[] = {
      {QString::fromUtf8("Küche Bild"), QString::fromUtf8("Küche Bild")},
      {QStringLiteral("Bild"), QStringLiteral("Bild")},
      {QStringLiteral("a.b-c_d (2) #1 50% +x"), QStringLiteral("a.b-c_d (2) #1 50% +x")},
      {QStringLiteral("a/b"), QStringLiteral("a_b")},
      {QStringLiteral("a\\b"), QStringLiteral("a_b")},
      {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("a_b")},
      {QStringLiteral("."), QStringLiteral("_")},
      {QStringLiteral(".."), QStringLiteral("_.")},
      {QStringLiteral(".bild"), QStringLiteral("_bild")},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeFileComponent(c.name), c.file) << c.name.toStdString();
}

// "Bild" and "Küche Bild" each show their own picture, and the dialog's
// label, its delete question and the file on disk name the same file.
TEST_F(PanelControlSlideShow, PictureOfANameWithBlankAndUmlautIsShown) {
  const QString kitchen_file = QString::fromUtf8("Küche Bild_0.png");
  Picture("Bild_0.png", 20, 20, Qt::red);
  Picture(kitchen_file, 20, 20, Qt::blue);
  LogCapture log;
  auto* plain = Show("Bild");
  // 0xFC is the Latin-1 code of the umlaut. The literal is split because the following c is a hex
  // digit too and would be read as part of the escape.
  auto* kitchen = Show(
      "K\xfc"
      "che Bild");  // the record's 8-bit name
  EXPECT_EQ(kitchen->picture_file(0), Folder() + kitchen_file);
  ASSERT_TRUE(kitchen->m_pictures[0]);
  ASSERT_FALSE(kitchen->m_pictures[0]->isNull()) << log.text();
  EXPECT_FALSE(log.contains("error loading")) << log.text();
  // Pixel 100, 100 is the middle of the 200 x 200 control. A 20 x 20 picture is centred there
  // without being enlarged, so this pixel shows its colour.
  EXPECT_EQ(plain->grab().toImage().pixel(100, 100), QColor(Qt::red).rgb());
  EXPECT_EQ(kitchen->grab().toImage().pixel(100, 100), QColor(Qt::blue).rgb());

  CQFrame_Eib_Control_SlideShow_Config dlg(kitchen);
  EXPECT_EQ(dlg.m_label_file->text(), kitchen_file);
  // Queued first, because the question opens inside the delete slot and takes its answer from the
  // queue.
  m_prompt.push(QMessageBox::Yes);
  dlg.slot_button_delete_clicked();
  EXPECT_EQ(Asked(PromptKind::Question).back(),
            QString::fromUtf8("Grafik wirklich löschen?\n") + Folder() + kitchen_file);
  EXPECT_FALSE(QFile::exists(Folder() + kitchen_file));
  EXPECT_TRUE(QFile::exists(Folder() + "Bild_0.png"));
}

// A missing picture is logged once per number, not at every change of a
// value going to and fro, and again after its file was there once.
TEST_F(PanelControlSlideShow, TheSameNumberIsNotReadAgainAnotherIsEveryTime) {
  // Has to exist before the control, which already tries to read picture 0 and logs the failure
  // while being built.
  LogCapture log;
  auto* show = Show("leer");
  EXPECT_EQ(log.count("slideshow, error loading: " + Folder().toStdString() + "leer_0.png"), 1);
  Value(show, 0);
  EXPECT_EQ(log.count("error loading"), 1) << "same number: no new read";
  // Each of these changes tries to read a missing file again, yet only the first failure for
  // picture 2 adds a line to the log, and picture 0 keeps its single one.
  Value(show, 2);
  Value(show, 0);
  Value(show, 2);
  EXPECT_EQ(log.count("leer_2.png"), 1);
  EXPECT_EQ(log.count("leer_0.png"), 1);
  // The file appears while picture 2 is selected. Going to 0 is a change of number and so reads
  // it; the successful read also lets a later failure be logged again.
  Picture("leer_0.png", 30, 30);
  Value(show, 0);
  EXPECT_EQ(show->m_pictures[0]->width(), 30) << "a new number reads the file afresh";
  ASSERT_TRUE(QFile::remove(Folder() + "leer_0.png"));
  // The detour over 2 is needed: picture 0 is still selected, and the same number would not touch
  // the deleted file.
  Value(show, 2);
  Value(show, 0);
  EXPECT_EQ(log.count("leer_0.png"), 2) << "gone again after it was read";
  EXPECT_TRUE(show->m_pictures[0]->isNull());
}

TEST_F(PanelControlSlideShow, PicturesShrinkToFitWithScaleAndAreNeverEnlarged) {
  Picture("wide_0.png", 400, 100);
  Picture("small_0.png", 100, 50);
  // 400 x 100 is halved to fit the width of 200, giving 200 x 50, and centred at (200 - 50) / 2 =
  // 75. Without Scale it keeps its size and starts at (200 - 400) / 2 = -100, so both sides are
  // cut off.
  EXPECT_EQ(Show("wide")->picture_rect(), QRect(0, 75, 200, 50));
  EXPECT_EQ(Show("wide", 200, 200, 0)->picture_rect(), QRect(-100, 50, 400, 100));
  EXPECT_EQ(Show("small")->picture_rect(), QRect(50, 75, 100, 50));
  Picture("tall_0.png", 100, 400);
  // Here the height is the limit: 400 shrinks to 200, the width from 100 to 50, and the picture
  // starts at (300 - 50) / 2 = 125.
  EXPECT_EQ(Show("tall", 300, 200)->picture_rect(), QRect(125, 0, 50, 200));
}

TEST_F(PanelControlSlideShow, DialogShowsPictureZeroAndImportsAJpegAsPng) {
  Picture("haus_0.png", 20, 20);
  Picture("haus_3.png", 30, 30);
  auto* show = Show("haus");
  // Leaves the control on another picture, so that the change to 0 when the dialog opens can be
  // seen.
  Value(show, 3);
  ASSERT_EQ(show->m_picture_nr, 3);
  QImage jpeg(40, 30, QImage::Format_RGB32);
  jpeg.fill(Qt::blue);
  const QString source = base_path("foto.jpg");
  ASSERT_TRUE(jpeg.save(source, "JPG"));
  // Runs while show_options is waiting for its dialog, which makes the live dialog and the control
  // behind it visible at the same time.
  m_prompt.push_fn([&](QDialog* d) {
    auto* dlg = static_cast<CQFrame_Eib_Control_SlideShow_Config*>(d);
    EXPECT_EQ(show->m_picture_nr, 0) << "opening shows picture 0";
    EXPECT_EQ(dlg->m_label_file->text(), "haus_0.png");
    dlg->m_button_plus->click();
    for (int i = 0; i < 4; ++i) dlg->m_button_plus->click();
    EXPECT_EQ(dlg->m_spin_box->value(), 5);
    EXPECT_EQ(dlg->m_label_file->text(), "haus_5.png");
    // The file chooser opens inside the click on import, so its answer is queued from within the
    // running dialog.
    m_prompt.push_fn([&](QDialog* files) {
      qobject_cast<QFileDialog*>(files)->selectFile(source);
      return 1;
    });
    dlg->m_button_import->click();
    EXPECT_EQ(dlg->m_last_file, source);
    // The picture dialog ends with 0, not accepted, and the imported file is there all the same:
    // an import takes effect at once and is not undone by leaving the dialog.
    return 0;
  });
  show->show_options();
  QImage stored;
  ASSERT_TRUE(stored.load(Folder() + "haus_5.png", "PNG"));
  EXPECT_EQ(stored.size(), QSize(40, 30));
  // A picture of the configuration goes to the daemon as every saved file.
  EXPECT_EQ(m_page_main.files, std::vector<std::string>{"bg_dlg/haus_5.png"});
  // The control stays on the number last chosen in the dialog instead of going back to the 3 it
  // showed before.
  EXPECT_EQ(show->m_picture_nr, 5);
  ASSERT_TRUE(show->m_pictures[5]);
  EXPECT_EQ(show->m_pictures[5]->size(), QSize(40, 30));
}

TEST_F(PanelControlSlideShow, ImportAndDeleteFailuresSayWhatFailed) {
  auto* show = Show("garten");
  const QString broken = base_path("kaputt.png");
  // Opening for writing creates an empty file, and the temporary object closes it at the end of
  // the statement. The chooser can select it, but it holds no image.
  QFile(broken).open(QIODevice::WriteOnly);
  CQFrame_Eib_Control_SlideShow_Config dlg(show);
  m_prompt.push_fn([&](QDialog* files) {
    qobject_cast<QFileDialog*>(files)->selectFile(broken);
    return 1;
  });
  dlg.slot_button_import_clicked();
  EXPECT_EQ(Asked(PromptKind::Notice).back(), "Fehler beim Laden der Datei:\n" + broken);

  QDir(Folder()).removeRecursively();
  QImage good(5, 5, QImage::Format_RGB32);
  good.fill(Qt::green);
  ASSERT_TRUE(good.save(base_path("gut.png")));
  m_prompt.push_fn([&](QDialog* files) {
    qobject_cast<QFileDialog*>(files)->selectFile(base_path("gut.png"));
    return 1;
  });
  // Counted beforehand because the notice of the broken file is still in the list; only an
  // unchanged number shows that this import reported nothing.
  const size_t notices = Asked(PromptKind::Notice).size();
  dlg.slot_button_import_clicked();
  EXPECT_EQ(Asked(PromptKind::Notice).size(), notices) << "a missing folder is made";
  EXPECT_EQ(QDir(Folder()).entryList(QDir::Files).size(), 1);

  // A folder that cannot be made: said.
  ASSERT_TRUE(QDir(Folder()).removeRecursively());
  // An ordinary file now occupies the folder's name, so the directory cannot be created and the
  // save has to fail.
  ASSERT_TRUE(QFile(base_path("config_default/bg_dlg")).open(QIODevice::WriteOnly));
  m_prompt.push_fn([&](QDialog* files) {
    qobject_cast<QFileDialog*>(files)->selectFile(base_path("gut.png"));
    return 1;
  });
  dlg.slot_button_import_clicked();
  EXPECT_EQ(Asked(PromptKind::Notice).back(), "Fehler beim Speichern der Datei:\ngarten");

  m_prompt.push(QMessageBox::Yes);
  // The number in the spin box decides which file is deleted. There is no picture 7, so the
  // removal fails after the question was answered with yes, and the notice names the full path.
  dlg.m_spin_box->setValue(7);
  dlg.slot_button_delete_clicked();
  const QString missing = Folder() + "garten_7.png";
  EXPECT_EQ(Asked(PromptKind::Question).back(),
            QString::fromUtf8("Grafik wirklich löschen?\n") + missing);
  EXPECT_EQ(Asked(PromptKind::Notice).back(),
            QString::fromUtf8("Fehler beim Löschen der Datei:\n") + missing);
  EXPECT_TRUE(show->m_pictures[7]->isNull());
}

TEST_F(PanelControlSlideShow, DeleteRemovesTheFileUnlessTheAnswerIsNo) {
  Picture("teich_2.png", 10, 10);
  auto* show = Show("teich");
  CQFrame_Eib_Control_SlideShow_Config dlg(show);
  // Changing the number in the dialog also makes the control show it, so picture 2 is loaded
  // before the delete and its emptiness afterwards means something.
  dlg.m_spin_box->setValue(2);
  ASSERT_FALSE(show->m_pictures[2]->isNull());
  // A refusal must leave both sides alone: the file stays and no message goes out.
  m_prompt.push(QMessageBox::No);
  dlg.slot_button_delete_clicked();
  EXPECT_TRUE(QFile::exists(Folder() + "teich_2.png"));
  EXPECT_TRUE(m_page_main.messages.empty());
  m_prompt.push(QMessageBox::Yes);
  dlg.slot_button_delete_clicked();
  EXPECT_FALSE(QFile::exists(Folder() + "teich_2.png"));
  EXPECT_TRUE(show->m_pictures[2]->isNull());
  // The daemon removes its copy too.
  using Message = std::pair<int, std::string>;
  // Comparing the whole list also proves that one message went out and no second. Its path is
  // relative to the configuration folder, not the full path on this machine.
  EXPECT_EQ(m_page_main.messages,
            std::vector<Message>{Message(
                MSG_FILE_REMOVE, MakeFileHeader(g_config.PathConfig, "bg_dlg/teich_2.png"))});
}

// An English panel shows the picture dialog and its file chooser in English;
// only the file name stays as it is.
TEST_F(PanelControlSlideShow, PictureDialogSpeaksThePanelsLanguage) {
  // Installed before the dialog is built, because the texts are translated while its widgets are
  // created. Each translated text gets a mark, so those left without one were not translated.
  TestTranslator english(MarkedText);
  CQFrame_Eib_Control_SlideShow_Config dlg(Show("x"));
  EXPECT_EQ(UnmarkedTexts(&dlg), QStringList{"x_0.png"});
  QString caption;
  m_prompt.push_fn([&caption](QDialog* files) {
    caption = files->windowTitle();
    // Closing the chooser with 0 selects nothing, so the click only serves to read the title and
    // imports no file.
    return 0;
  });
  dlg.m_button_import->click();
  EXPECT_EQ(caption, "EN:Dateiname");
}

}  // namespace
