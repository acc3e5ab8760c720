// The image chooser: only "OK" gives 1, Enter and Escape give 0 even on a
// focused button; the file choice keeps the last chosen path; and one run
// of its real modal loop with the real file dialog.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "panel/modal_driver.h"
#include "panel/test_translator.h"
#include "shell/base/prompt.h"
#include "shell/dlg_select_image.h"
#include "visu/picture_frame.h"

namespace {

class PanelSelectImage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    SetPrompt(&m_prompt);
  }
  void TearDown() override { SetPrompt(nullptr); }

  // A 40 x 20 picture file in the test's folder.
  QString Picture(const QString& name) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = m_dir.path() + "/" + name;
    EXPECT_TRUE(image.save(path));
    return path;
  }
  // The scripted file dialog chooses path (or is cancelled for an empty one).
  void ChooseFile(const QString& path) {
    m_prompt.push_fn([path](QDialog* d) {
      auto* files = qobject_cast<QFileDialog*>(d);
      EXPECT_NE(files, nullptr);
      if (!files || path.isEmpty()) return 0;
      files->selectFile(path);
      return 1;
    });
  }

  QTemporaryDir m_dir;
  CPrompt_Scripted m_prompt;
};

TEST_F(PanelSelectImage, OnlyOkGivesOneEnterAndEscapeOnAFocusedButtonGiveZero) {
  CDlg_Select_Image dlg;
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Bild auswählen"));
  EXPECT_FALSE(dlg.m_button_ok->autoDefault());
  EXPECT_FALSE(dlg.m_button_sel->autoDefault());
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    m_prompt.push_fn([&dlg, key](QDialog*) {
      dlg.m_button_ok->setFocus();
      QTest::keyClick(dlg.m_button_ok, key);
      EXPECT_FALSE(dlg.isVisible()) << "the key ends the dialog";
      return dlg.result();
    });
    EXPECT_EQ(dlg.show_dialog(), 0) << key;
  }
  m_prompt.push_fn([&dlg](QDialog*) {
    dlg.m_button_ok->click();
    return dlg.result();
  });
  EXPECT_EQ(dlg.show_dialog(), 1);
}

TEST_F(PanelSelectImage, SecondChoiceWinsACancelledChoiceKeepsTheFirst) {
  const QString first = Picture("first.png");
  const QString second = Picture("second.bmp");
  CDlg_Select_Image dlg;
  QStringList filters;
  m_prompt.push_fn([&](QDialog* d) {
    filters = qobject_cast<QFileDialog*>(d)->nameFilters();
    qobject_cast<QFileDialog*>(d)->selectFile(first);
    return 1;
  });
  dlg.slot_button_sel();
  EXPECT_EQ(filters, QStringList{"Images (*.png *.jpg *.bmp)"});
  EXPECT_EQ(m_prompt.asked().back().kind, PromptKind::File);
  EXPECT_EQ(m_prompt.asked().back().text, "Dateiname");
  EXPECT_EQ(dlg.m_file_name, first);
  EXPECT_FALSE(dlg.m_picture->m_pixmap.isNull());
  ChooseFile(second);
  dlg.slot_button_sel();
  EXPECT_EQ(dlg.m_file_name, second);
  ChooseFile(QString());
  dlg.slot_button_sel();
  EXPECT_EQ(dlg.m_file_name, second);
}

// An English panel titles the file chooser in English.
TEST_F(PanelSelectImage, FileChooserIsTitledInThePanelsLanguage) {
  TestTranslator english([](const QString& source) { return "EN:" + source; });
  CDlg_Select_Image dlg;
  dlg.show();
  QString caption;
  m_prompt.push_fn([&caption](QDialog* files) {
    caption = files->windowTitle();
    return 0;
  });
  QTest::mouseClick(dlg.m_button_sel, Qt::LeftButton);
  EXPECT_EQ(caption, "EN:Dateiname");
  EXPECT_EQ(m_prompt.asked().back().kind, PromptKind::File);
}

TEST_F(PanelSelectImage, PreviewIsScaledIntoTheFrameKeepingTheAspect) {
  CDlg_Select_Image dlg;
  dlg.m_file_name = Picture("wide.png");
  dlg.resize(400, 400);
  m_prompt.push_fn([&dlg](QDialog*) {
    EXPECT_TRUE(dlg.m_picture->m_scale);
    const QSize frame = dlg.m_picture->size();
    const QSize shown = dlg.m_picture->m_pixmap.size();
    EXPECT_TRUE(shown.width() == frame.width() || shown.height() == frame.height());
    EXPECT_EQ(shown.width(), shown.height() * 2);
    return 0;
  });
  EXPECT_EQ(dlg.show_dialog(), 0);
}

// The real modal loops: "..." opens the toolkit's file dialog, a file is
// chosen there, Enter then ends the chooser with 0 and keeps the path; a
// second run ends with 1 through "OK".
TEST_F(PanelSelectImage, RealLoopChoosesAFileAndEnterEndsWithZero) {
  const QString path = Picture("real.jpg");
  SetPrompt(nullptr);
  CDlg_Select_Image dlg;
  {
    ModalDriver driver({
        ModalDriver::On<CDlg_Select_Image>([](CDlg_Select_Image* d) { d->m_button_sel->click(); }),
        ModalDriver::On<QFileDialog>([&](QFileDialog* d) {
          // Typed into its file name field (which has the focus, so
          // selectFile would leave it alone).
          d->findChild<QLineEdit*>("fileNameEdit")->setText(path);
          QMetaObject::invokeMethod(d, "accept");
        }),
        ModalDriver::On<CDlg_Select_Image>(
            [](CDlg_Select_Image* d) {
              d->m_button_ok->setFocus();
              QTest::keyClick(d->m_button_ok, Qt::Key_Return);
            },
            [&](CDlg_Select_Image* d) { return d->m_file_name == path; }),
    });
    EXPECT_EQ(dlg.show_dialog(), 0);
    EXPECT_TRUE(driver.finished());
    EXPECT_FALSE(driver.timed_out()) << driver.steps_done();
  }
  EXPECT_EQ(dlg.m_file_name, path);
  ModalDriver driver({ModalDriver::On<CDlg_Select_Image>(
      [](CDlg_Select_Image* d) { ModalDriver::Click(d, "OK"); })});
  EXPECT_EQ(dlg.show_dialog(), 1);
  EXPECT_FALSE(driver.timed_out());
  EXPECT_EQ(dlg.m_file_name, path);
}

}  // namespace
