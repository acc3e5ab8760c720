// The image sequence control: view presets by number and by the data
// point, the options dialog, the picture import into the image folder and
// the configuration button of edit mode only.
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QPushButton>

#include "controls/control_3d.h"
#include "controls_test_support.h"
#include "shell/base/keyboard.h"

namespace {

// Builds the image sequence control from a record and checks its three rotation angles, its
// buttons and the record after each action. Presets are reached by a telegram or by
// slot_button_rot(), while the dialogs behind the buttons are answered from the prompt queue. Edit
// mode has to be set before a control is built, since that decides whether its configuration
// button exists.
class PanelControl3D : public ControlTest {
 protected:
  // A nonzero previews value turns preview pictures on, and unit 0 listens to the data point the
  // telegrams below are sent to.
  _eib_control ViewRecord(double previews) {
    _eib_control c = Record(0, 0, 0, 300, 200);
    c.Param_Float[0] = previews;
    SetUnit(c, 0, "ansicht", 9, 1, 2, 3);
    return c;
  }
  static std::vector<double> Rot(const CQFrame_Eib_Control_3D* view) {
    return {view->m_rot[0], view->m_rot[1], view->m_rot[2]};
  }
};

TEST_F(PanelControl3D, TheDataPointSelectsAPresetOnlyWithPreviewPictures) {
  auto* view = Make<CQFrame_Eib_Control_3D>(ViewRecord(1));
  EXPECT_EQ(Rot(view), (std::vector<double>{3, 3, 0}));
  EXPECT_FALSE(view->m_button_image->isVisible());
  // The fraction is cut off: 4.7 selects preset 4. Rounded to 5 it would give 273, 0, 3, as seen
  // below.
  view->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 4.7));
  EXPECT_EQ(Rot(view), (std::vector<double>{93, 0, -3}));
  // Presets outside 0 to 5 leave the view as it was.
  for (double ignored : {-1.0, 6.0}) {
    view->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, ignored));
    EXPECT_EQ(Rot(view), (std::vector<double>{93, 0, -3})) << ignored;
  }
  auto* plain = Make<CQFrame_Eib_Control_3D>(ViewRecord(0));
  // A valid preset, ignored because previews are off; the same number works through the slot.
  plain->on_eib_telegram(Telegram(CMD_WRITE, 1, 2, 3, 9, 5));
  EXPECT_EQ(Rot(plain), (std::vector<double>{3, 3, 0}));
  plain->slot_button_rot(5);
  EXPECT_EQ(Rot(plain), (std::vector<double>{273, 0, 3}));
  EXPECT_TRUE(plain->m_button_image->isVisible());
  EXPECT_EQ(plain->m_button_config, nullptr) << "no configuration button outside edit mode";
  // Outside edit mode the slot opens no dialog, even when called directly.
  plain->slot_button_option();
  EXPECT_TRUE(m_prompt.asked().empty());
}

TEST_F(PanelControl3D, OptionsStoreOneForATickedBoxAndHideTheImageButton) {
  g_config.EditMode = 1;
  FakeEditor editor;
  SetPageEditor(&editor);
  // 0.5 already counts as ticked, and OK stores it as exactly 1.
  auto* view = Make<CQFrame_Eib_Control_3D>(ViewRecord(0.5));
  ASSERT_NE(view->m_button_config, nullptr);
  m_prompt.push_fn([](QDialog* d) {
    auto* dlg = static_cast<CQFrame_Eib_Control_3D_Options*>(d);
    EXPECT_TRUE(dlg->m_check_preview->isChecked());
    dlg->m_spin_first->setValue(7);
    dlg->m_button_ok->click();
    return 1;
  });
  view->m_button_config->click();
  EXPECT_EQ(view->m_eib_control.Param_Float[0], 1.0);
  EXPECT_EQ(view->m_eib_control.Param_Float[1], 7);
  EXPECT_FALSE(view->m_button_image->isVisible());
  EXPECT_EQ(editor.widget_updates, 1);
  // The editor is a local object, so the global pointer is cleared before it goes.
  SetPageEditor(nullptr);
}

// The configuration has no image folder yet, as shipped: it is made.
TEST_F(PanelControl3D, ImportWritesAPngNamedView3dIntoTheImageFolder) {
  QImage jpeg(60, 40, QImage::Format_RGB32);
  jpeg.fill(Qt::cyan);
  const QString source = base_path("haus.jpg");
  ASSERT_TRUE(jpeg.save(source, "JPG"));
  auto* view = Make<CQFrame_Eib_Control_3D>(ViewRecord(0));
  // Answers the file chooser that the click below opens.
  m_prompt.push_fn([&](QDialog* d) {
    qobject_cast<QFileDialog*>(d)->selectFile(source);
    return 1;
  });
  view->m_button_image->click();
  // The record came without a name, so the import gives it one, which also begins the file name.
  EXPECT_STREQ(view->m_eib_control.Name, "view3d");
  QImage stored;
  ASSERT_TRUE(stored.load(base_path("config_default/bg_dlg/view3d_0.png"), "PNG"));
  // The picture is stored in its own size, not scaled to the control.
  EXPECT_EQ(stored.size(), QSize(60, 40));
}

// An English panel titles the file chooser in English.
TEST_F(PanelControl3D, ImportAsksForItsFileInThePanelsLanguage) {
  // Marks translated texts with "EN:", so a caption that bypasses translation would show.
  TestTranslator english(MarkedText);
  auto* view = Make<CQFrame_Eib_Control_3D>(ViewRecord(0));
  QString caption;
  m_prompt.push_fn([&caption](QDialog* files) {
    caption = files->windowTitle();
    // Cancels the chooser, so nothing is imported.
    return 0;
  });
  view->m_button_image->click();
  EXPECT_EQ(caption, "EN:Dateiname");
}

}  // namespace
