// Page editor pictures: the names of imported control pictures, the picture
// lists, import and removal of control pictures, and import and removal of
// page backgrounds with the options dialog.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QRadioButton>
#include <QScrollArea>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "editor/dlg_config_control_import_options.h"
#include "editor_test_support.h"
#include "link_path.h"
#include "msg_ids.h"
#include "panel/modal_driver.h"
#include "panel/recording_link_port.h"
#include "visu/visu_resources.h"

class EditorImages : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    SetLinkPort(&m_link);
  }
  void TearDown() override {
    SetLinkPort(nullptr);
    EditorTest::TearDown();
  }
  // A picture of the given size and format written to path.
  static bool WriteImage(const QString& path, QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    return image.save(path, format);
  }
  // The next file dialog chooses path.
  void ChooseFile(const QString& path) {
    m_prompt.push_fn([path](QDialog* dlg) {
      static_cast<QFileDialog*>(dlg)->selectFile(path);
      return 1;
    });
  }
  QString Controls() const { return config_dir() + "controls/"; }
  // The files sent to the daemon, by their names on the link.
  RecordingLinkPort m_link;
  QStringList ListTexts() const {
    QStringList out;
    for (int i = 0; i < m_dlg->m_combo_image_on->count(); ++i) {
      out << m_dlg->m_combo_image_on->itemText(i);
    }
    return out;
  }
};

TEST_F(EditorImages, ImportedNamesAreLowerCaseWithPngExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Bilder\\Lampe.BMP", "lampe.png"},
      {"/home/x/Foto.JPG", "foto.png"},
      {"bild.jpeg", "bild.png"},
      {"/a/b/Icon.PNG", "icon.png"},
      {"ohne_endung", "ohne_endung.png"},
      {"a.bmp.gif", "a.bmp.png"},
      {"/a/.bmp", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CDlg_Config_Control::imported_image_name(c.first), QString(c.second)) << c.first;
  }
}

TEST_F(EditorImages, ListsOfferNoPictureTheBuiltInsThenTheConfigurationsOwn) {
  ASSERT_EQ(BuiltinControlPictureNames().size(), 71);
  for (const QString& name : BuiltinControlPictureNames()) {
    EXPECT_FALSE(BuiltinControlPicture(name).isNull()) << name.toStdString();
  }
  EXPECT_TRUE(BuiltinControlPicture("heizung_auf.PNG").isNull()) << "exact names only";
  EXPECT_EQ(BuiltinControlPicture("Fenster_1_zu_75x75.png").size(), QSize(75, 75));

  ASSERT_TRUE(QDir().mkpath(Controls() + "sub.png"));
  ASSERT_TRUE(WriteImage(Controls() + "Zeta.png", QSize(4, 4), "PNG"));
  ASSERT_TRUE(WriteImage(Controls() + "alpha.png", QSize(4, 4), "PNG"));
  ASSERT_TRUE(WriteImage(Controls() + "bild.jpeg", QSize(4, 4), "PNG"));
  ASSERT_TRUE(WriteImage(Controls() + "sonne.png", QSize(4, 4), "PNG"));
  QFile broken(Controls() + "kaputt.png");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("no picture");
  broken.close();
  m_dlg->fill_image_lists();

  QStringList expected{"Keine Grafik"};
  expected << BuiltinControlPictureNames() << "alpha.png"
           << "sonne.png"
           << "Zeta.png";
  EXPECT_EQ(ListTexts(), expected);
  for (QComboBox* combo : {m_dlg->m_combo_image_on, m_dlg->m_combo_image_off}) {
    EXPECT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->maxVisibleItems(), 10);
    EXPECT_FALSE(combo->itemData(0).isValid());
    const int heater =
        combo->findText("Heizung_auf.PNG", Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_GT(heater, 0);
    EXPECT_EQ(combo->itemData(heater).toString(), QString("Heizung_auf.PNG"));
    EXPECT_FALSE(combo->itemIcon(heater).isNull());
  }

  // The open list shows every name whole, however narrow the property
  // column holding the box.
  m_dlg->show();
  m_dlg->m_tab->setCurrentIndex(1);  // "Format"
  for (QTreeWidget* tree : m_dlg->findChildren<QTreeWidget*>()) tree->expandAll();
  QApplication::processEvents();
  for (QComboBox* combo : {m_dlg->m_combo_image_on, m_dlg->m_combo_image_off}) {
    ASSERT_TRUE(combo->isVisible());
    combo->setFixedWidth(80);  // a narrow property column
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(view->isVisible());
    view->window()->grab().save(m_dir.path() + "/picture_list.png");
    const int room = view->viewport()->width() - view->iconSize().width() - 8;
    for (int i = 0; i < combo->count(); ++i) {
      EXPECT_LE(view->fontMetrics().horizontalAdvance(combo->itemText(i)), room)
          << combo->itemText(i).toStdString() << " in a box " << combo->width() << " wide";
    }
    combo->hidePopup();
  }

  // A control naming a picture that is not offered keeps the name.
  _eib_control c = Named(1, "A", 10, 10);
  CopyText(c.Image1, sizeof(c.Image1), "weg.png");
  CQFrame_Eib_Control_Container* page = ShownPage({c});
  Select(page->m_controls[0]);
  m_dlg->update_control();
  EXPECT_STREQ(page->m_controls[0]->m_eib_control.Image1, "weg.png");
}

// A chosen picture's name shows from its start in the narrow box, whole
// as the box's tooltip: for a control's own picture and for one picked by
// key.
TEST_F(EditorImages, ChosenPictureNameShowsFromItsStart) {
  const QString name = BuiltinControlPictureNames().last();
  _eib_control c = Named(1, "A", 10, 10);
  CopyText(c.Image2, sizeof(c.Image2), name.toLatin1().constData());
  CQFrame_Eib_Control_Container* page = ShownPage({c});
  Select(page->m_controls[0]);
  QComboBox* combo = m_dlg->m_combo_image_on;
  ASSERT_NE(combo->lineEdit(), nullptr);
  EXPECT_EQ(combo->currentText(), name);
  EXPECT_EQ(combo->lineEdit()->cursorPosition(), 0);
  EXPECT_EQ(combo->toolTip(), name);

  combo->setCurrentIndex(1);
  combo->lineEdit()->setCursorPosition(combo->currentText().size());
  QTest::keyClick(combo->lineEdit(), Qt::Key_Down);
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_EQ(combo->lineEdit()->cursorPosition(), 0);
  EXPECT_EQ(combo->toolTip(), combo->itemText(2));
}

TEST_F(EditorImages, ControlPictureImportStoresPngOnceAndReportsRepeats) {
  _eib_control c = Named(1, "A", 10, 10);
  CopyText(c.Image2, sizeof(c.Image2), "Lampe_1ein.png");
  CQFrame_Eib_Control_Container* page = ShownPage({c});
  Select(page->m_controls[0]);
  const QString source = base_path("Lampe.BMP");
  ASSERT_TRUE(WriteImage(source, QSize(7, 5), "BMP"));
  ChooseFile(source);
  m_dlg->slot_import_image_config();
  // The rebuilt lists still show the current control's picture.
  EXPECT_EQ(m_dlg->m_combo_image_on->currentText(), QString("Lampe_1ein.png"));
  m_dlg->update_control();
  EXPECT_STREQ(page->m_controls[0]->m_eib_control.Image2, "Lampe_1ein.png");

  QImageReader reader(Controls() + "lampe.png");
  EXPECT_EQ(reader.format(), QByteArray("png"));
  EXPECT_EQ(reader.size(), QSize(7, 5));
  EXPECT_TRUE(ListTexts().contains("lampe.png"));
  EXPECT_EQ(m_dlg->m_last_image_file, source);
  EXPECT_TRUE(Notices().empty());
  // A picture of the configuration goes to the daemon as every saved file.
  EXPECT_EQ(m_link.files, std::vector<std::string>{"controls/lampe.png"});

  ChooseFile(source);
  m_dlg->slot_import_image_config();
  EXPECT_EQ(Notices(), (std::vector<QString>{"Datei bereits vorhanden:\nlampe.png"}));
  EXPECT_EQ(m_link.files.size(), 1u) << "nothing written, nothing sent";

  // An unreadable source is reported with its path; cancelling does nothing.
  m_prompt.clear();
  const QString text = base_path("text.png");
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("x");
  file.close();
  ChooseFile(text);
  m_dlg->slot_import_image_config();
  EXPECT_EQ(Notices(), (std::vector<QString>{"Fehler beim Laden der Datei:\n" + text}));
  m_prompt.push(0);
  m_dlg->slot_import_image_config();
  EXPECT_EQ(Notices().size(), 1u);
}

TEST_F(EditorImages, RemovalDeletesOnlyFilesOfTheControlsFolder) {
  ASSERT_TRUE(QDir().mkpath(Controls()));
  ASSERT_TRUE(WriteImage(Controls() + "weg.png", QSize(4, 4), "PNG"));
  ASSERT_TRUE(WriteImage(base_path("draussen.png"), QSize(4, 4), "PNG"));
  m_dlg->fill_image_lists();
  ASSERT_TRUE(ListTexts().contains("weg.png"));

  // "No" keeps the file.
  ChooseFile(Controls() + "weg.png");
  m_prompt.push(QMessageBox::No);
  m_dlg->slot_remove_image_config();
  EXPECT_TRUE(QFile::exists(Controls() + "weg.png"));

  ChooseFile(Controls() + "weg.png");
  m_prompt.push(QMessageBox::Yes);
  m_dlg->slot_remove_image_config();
  EXPECT_FALSE(QFile::exists(Controls() + "weg.png"));
  EXPECT_FALSE(ListTexts().contains("weg.png"));
  // The daemon removes its copy too, once.
  EXPECT_EQ(m_link.messages,
            (std::vector<std::pair<int, std::string>>{
                {MSG_FILE_REMOVE, MakeFileHeader(g_config.PathConfig, "controls/weg.png")}}));
  ASSERT_FALSE(m_prompt.asked().empty());
  EXPECT_EQ(m_prompt.asked()[1].text, "Grafik wirklich löschen?\n" + Controls() + "weg.png");

  // Outside the folder, through a path that leads out of it, or a link:
  // refused without a question.
  ASSERT_TRUE(QFile::link(base_path("draussen.png"), Controls() + "link.png"));
  for (const QString& path :
       {base_path("draussen.png"), Controls() + "../../draussen.png", Controls() + "link.png"}) {
    m_prompt.clear();
    m_dlg->slot_remove_image(path);
    EXPECT_EQ(Notices(), (std::vector<QString>{"Fehler beim Löschen der Datei:\n" + path}));
    EXPECT_EQ(m_prompt.asked().size(), 1u);
  }
  EXPECT_TRUE(QFile::exists(base_path("draussen.png")));
}

TEST_F(EditorImages, BackgroundImportScalesToTheScrollAreaAndReloadsThePage) {
  ASSERT_TRUE(QDir().mkpath(config_dir() + "bg_dlg"));
  CQFrame_Eib_Control_Container* page = ShownPage({});
  page->m_scroll_view->resize(804, 604);
  const QString source = base_path("Hintergrund.bmp");
  ASSERT_TRUE(WriteImage(source, QSize(100, 50), "BMP"));

  // Options closed without "Ok": nothing written.
  ChooseFile(source);
  m_prompt.push(0);
  m_dlg->slot_select_bg_image();
  EXPECT_FALSE(QFile::exists(config_dir() + "bg_dlg/bg_dlg_0.png"));
  EXPECT_EQ(m_dlg->m_last_image_file, source);
  EXPECT_TRUE(m_link.files.empty());

  ChooseFile(source);
  m_prompt.push(1);  // defaults: no conversion, scaled
  m_dlg->slot_select_bg_image();
  QImage stored(config_dir() + "bg_dlg/bg_dlg_0.png");
  EXPECT_EQ(stored.size(), QSize(800, 400));
  EXPECT_EQ(page->m_bg->m_pixmap.size(), QSize(800, 400));

  // Not scaled, reduced to black and white, replacing the file.
  ChooseFile(source);
  m_prompt.push_fn([](QDialog* dlg) {
    auto* options = static_cast<CDlg_Config_Control_Import_Options*>(dlg);
    options->m_check_scale->setChecked(false);
    options->m_radio_mono->setChecked(true);
    return 1;
  });
  m_dlg->slot_select_bg_image();
  stored = QImage(config_dir() + "bg_dlg/bg_dlg_0.png");
  EXPECT_EQ(stored.size(), QSize(100, 50));
  EXPECT_EQ(stored.depth(), 1);
  // Each picture written goes to the daemon as every saved file.
  EXPECT_EQ(m_link.files, std::vector<std::string>(2, "bg_dlg/bg_dlg_0.png"));

  // Removal asks, deletes and leaves the page without a picture.
  m_prompt.push(QMessageBox::Yes);
  m_dlg->slot_remove_bg_image();
  EXPECT_FALSE(QFile::exists(config_dir() + "bg_dlg/bg_dlg_0.png"));
  EXPECT_TRUE(page->m_bg->m_pixmap.isNull());
  EXPECT_EQ(m_link.messages,
            (std::vector<std::pair<int, std::string>>{
                {MSG_FILE_REMOVE, MakeFileHeader(g_config.PathConfig, "bg_dlg/bg_dlg_0.png")}}));
  EXPECT_TRUE(Notices().empty());
}

// A configuration as shipped has no background folder: the import makes
// it. One that cannot be made (a file in its place) is said.
TEST_F(EditorImages, BackgroundImportMakesItsMissingFolder) {
  CQFrame_Eib_Control_Container* page = ShownPage({}, 3);
  ASSERT_FALSE(QFileInfo::exists(config_dir() + "bg_dlg"));
  const QString source = base_path("b.png");
  ASSERT_TRUE(WriteImage(source, QSize(10, 10), "PNG"));
  ChooseFile(source);
  m_prompt.push(1);
  m_dlg->slot_select_bg_image();
  EXPECT_TRUE(Notices().empty());
  EXPECT_FALSE(QImage(config_dir() + "bg_dlg/bg_dlg_3.png").isNull());
  EXPECT_FALSE(page->m_bg->m_pixmap.isNull()) << "the page shows it";

  ASSERT_TRUE(QDir(config_dir() + "bg_dlg").removeRecursively());
  ASSERT_TRUE(QFile(config_dir() + "bg_dlg").open(QIODevice::WriteOnly));
  ChooseFile(source);
  m_prompt.push(1);
  m_dlg->slot_select_bg_image();
  EXPECT_EQ(Notices(), (std::vector<QString>{"Fehler beim Speichern der Datei:\n" + config_dir() +
                                             "bg_dlg/bg_dlg_3.png"}));
}

TEST_F(EditorImages, OptionsDialogRunsItsOwnLoop) {
  SetPrompt(nullptr);
  ModalDriver driver({ModalDriver::On<CDlg_Config_Control_Import_Options>(
      [](CDlg_Config_Control_Import_Options* dlg) {
        dlg->m_radio_256->setChecked(true);
        QTest::mouseClick(dlg->m_button_ok, Qt::LeftButton);
      })});
  CDlg_Config_Control_Import_Options options;
  EXPECT_TRUE(options.m_radio_none->isChecked());
  EXPECT_TRUE(options.m_check_scale->isChecked());
  EXPECT_EQ(Prompt()->run(PromptKind::Dialog, &options, QString()), 1);
  EXPECT_FALSE(driver.timed_out());
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  EXPECT_EQ(options.convert(image).depth(), 8);
}
