// The page editor in the main window: built in edit mode before the pages,
// "Test", autosave and the quit question; and the road of an edit from the
// editor through the page file and the real quarzel_daemon into a second
// panel, and a renamed page named at once here and there.
#include <sys/stat.h>

#include <QBuffer>
#include <QDateTime>
#include <QDialog>
#include <QImage>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTableWidget>
#include <QScreen>
#include <QTest>
#include <cstring>
#include <functional>

#include "datapoints/dlg_config_eib_unit.h"
#include "datapoints/dlg_select_eib_unit_table.h"
#include "editor/dlg_config_control.h"
#include "editor/dlg_config_import_controls.h"
#include "link_path.h"
#include "main_test_support.h"
#include "panel/arriving_file_question.h"
#include "panel/modal_driver.h"
#include "msg_ids.h"
#include "shell/base/msgbox.h"
#include "shell/base/panel_globals.h"
#include "shell/send_path.h"
#include "shell/top_bar.h"
#include "test_support/ports.h"
#include "test_support/units.h"
#include "visu/qframe_eib_control.h"
#include "visu/qframe_eib_control_container.h"

namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A page file with one Button control "Licht_EG" captioned "Alt".
QByteArray ButtonPage() {
  return "[Global]\nCaption=Wohnen\n\n[Control_0]\nUseIt=1\nTyp=1\nName=Licht_EG\n"
         "Caption=Alt\nx=10\ny=10\nw=175\nh=37\n\n";
}

}  // namespace

class PanelPageEditor : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    WriteFile("config_test/quarzel_dlg_0.ini", ButtonPage());
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    g_config.EditMode = 0;
    g_config.AutosaveSec = 0;
  }

  // Edit mode with page 0 shown; returns the editor.
  CDlg_Config_Control* ShowEditing() {
    LoadConfig();
    g_config.EditMode = 1;
    Show();
    return g_dlg_config_control;
  }

  // Clicks the first control of page 0 and types caption into "Aus".
  void EditCaption(CDlg_Config_Control* editor, const QString& caption) {
    CQFrame_Eib_Control* control = m_window->page(0)->m_controls.at(0);
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    ASSERT_EQ(editor->current_control(), control);
    editor->m_edit_caption_off->clear();
    QTest::keyClicks(editor->m_edit_caption_off, caption);
  }

  // Edit mode with an autosave every two seconds (two OnSecondTick calls)
  // and caption typed into page 0's first control; returns the editor.
  CDlg_Config_Control* EditWithAutosave(const QString& caption) {
    LoadConfig();
    g_config.AutosaveSec = 2;
    CDlg_Config_Control* editor = ShowEditing();
    g_config.AutosaveSec = 2;
    m_window->m_autosave_countdown = 2;
    EditCaption(editor, caption);
    return editor;
  }

  // Another panel's save of page 0 arrives with caption for "Alt"; returns
  // the page as it saved it, written here as it arrived.
  QByteArray OtherPanelSavesPage0(const QByteArray& caption = "Fremd") {
    QByteArray other = ButtonPage();
    other.replace("Caption=Alt", "Caption=" + caption);
    std::string payload(128, '\0');
    payload.replace(0, 12, "config_test/");
    payload.replace(64, 17, "quarzel_dlg_0.ini");
    payload += other.toStdString();
    m_window->OnLinkMsg(MSG_FILE, static_cast<uint32_t>(payload.size()), payload.data());
    return other;
  }
};

// The question of the installer's save over another panel's save of the page.
const char kOverOtherPanel[] =
    "Seite 'Wohnen' (quarzel_dlg_0.ini) wurde von einem anderen Bedienteil gespeichert, seit "
    "sie hier gelesen wurde.\nIhre Seite über die des anderen Bedienteils speichern?\n(Nein: "
    "beide bleiben, Ihre Änderungen hier noch nicht gespeichert, die Datei unverändert)";

TEST_F(PanelPageEditor, EditModeBuildsTheEditorBeforeThePages) {
  LoadConfig();
  LogCapture log;
  CDlg_Config_Control* editor = ShowEditing();
  EXPECT_TRUE(log.contains("edit mode is on\n"));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(PageEditor(), editor);
  EXPECT_EQ(editor->parent(), m_window.get());
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->windowTitle(), QString("Konfig Seite \"Wohnen\", Nummer 0 "));
  // As high as the screen, beside the page where the screen has room.
  EXPECT_EQ(editor->frameGeometry().height(), editor->screen()->availableGeometry().height());

  // The page widgets talk to this editor: a click makes a control current.
  EditCaption(editor, "Neu");
  EXPECT_STREQ(m_window->page(0)->m_controls[0]->m_eib_control.Caption, "Neu");

  m_window.reset();
  EXPECT_EQ(g_dlg_config_control, nullptr);
  EXPECT_EQ(PageEditor(), nullptr);
  g_config.EditMode = 0;
  Show();
  EXPECT_EQ(g_dlg_config_control, nullptr);
}

TEST_F(PanelPageEditor, TestSavesTheEditedPagesAndTheMainSettings) {
  CDlg_Config_Control* editor = ShowEditing();
  ASSERT_NE(editor, nullptr);
  EditCaption(editor, "Neu");
  ASSERT_TRUE(QFile::remove(m_dir.path() + "/quarzel.ini"));
  editor->m_button_test->click();
  EXPECT_TRUE(ReadAll(ConfigPath("quarzel_dlg_0.ini")).contains("Caption=Neu"));
  // Pages this panel never held and the installer did not draw get no file.
  for (int n = 1; n < g_config.MaxDlg; ++n) {
    EXPECT_FALSE(QFile::exists(ConfigPath(QString("quarzel_dlg_%1.ini").arg(n)))) << n;
  }
  EXPECT_TRUE(ReadAll(m_dir.path() + "/quarzel.ini").contains("PathConfig=config_test/"));
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(m_window->isVisible());
  EXPECT_FALSE(editor->m_busy);
  // A save leaves no current control.
  EXPECT_EQ(editor->current_control(), nullptr);
}

TEST_F(PanelPageEditor, AutosaveWaitsWhileAModalDialogIsOpen) {
  CDlg_Config_Control* editor = EditWithAutosave("Neu");
  {
    QDialog modal(m_window.get());
    modal.setModal(true);
    modal.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    for (int i = 0; i < 4; ++i) m_window->OnSecondTick();
    EXPECT_FALSE(ReadAll(ConfigPath("quarzel_dlg_0.ini")).contains("Caption=Neu"));
    EXPECT_EQ(editor->current_control(), m_window->page(0)->m_controls[0]);
  }
  m_window->OnSecondTick();
  EXPECT_TRUE(ReadAll(ConfigPath("quarzel_dlg_0.ini")).contains("Caption=Neu"));
}

// The autosave is the installer's own setting, but it never writes a page
// over a file another panel saved since the editor read it, and it asks
// nothing: such a page waits (a log line at every autosave, one note) for the
// installer's own "Speichern", which writes it as a click always did. After
// that save the page's file is his again and the autosave takes it.
TEST_F(PanelPageEditor, AutosaveLeavesAPageAnotherPanelSavedToTheInstallersSave) {
  CDlg_Config_Control* editor = EditWithAutosave("Neu");

  // The other panel's save of page 0 arrives; the editor keeps the edit.
  const QByteArray other = OtherPanelSavesPage0();
  ASSERT_EQ(ReadAll(ConfigPath("quarzel_dlg_0.ini")), other);
  ASSERT_TRUE(editor->has_unsaved_changes());

  LogCapture log;
  m_window->OnSecondTick();
  m_window->OnSecondTick();
  EXPECT_EQ(ReadAll(ConfigPath("quarzel_dlg_0.ini")), other) << "the other panel's save stays";
  EXPECT_FALSE(log.contains("transver: quarzel_dlg_0.ini\n")) << "nothing for the daemon";
  EXPECT_TRUE(
      log.contains("autosave: quarzel_dlg_0.ini changed by another panel, its edits wait "
                   "for the installer's save\n"));
  EXPECT_TRUE(Asked(PromptKind::Question).empty()) << "no question from the timer";
  ASSERT_TRUE(WaitFor([] { return ShownNote() != nullptr; }));
  QWidget* note = ShownNote();
  ASSERT_NE(qobject_cast<QLabel*>(note), nullptr);
  EXPECT_TRUE(qobject_cast<QLabel*>(note)->text().contains(
      QString::fromUtf8("Seite 'Wohnen' wurde von einem anderen Panel gespeichert")))
      << qobject_cast<QLabel*>(note)->text().toStdString();

  // The next autosave is held again, without a second note.
  LogCapture::clear();
  m_window->OnSecondTick();
  m_window->OnSecondTick();
  EXPECT_EQ(ReadAll(ConfigPath("quarzel_dlg_0.ini")), other);
  EXPECT_TRUE(log.contains("autosave: quarzel_dlg_0.ini changed by another panel"));
  EXPECT_EQ(ShownNote(), note);
  EXPECT_TRUE(editor->has_unsaved_changes());

  // The installer's own save writes his page once he says so.
  LogCapture::clear();
  m_prompt.push(QMessageBox::Yes);
  editor->m_button_save->click();
  EXPECT_TRUE(ReadAll(ConfigPath("quarzel_dlg_0.ini")).contains("Caption=Neu"));
  EXPECT_TRUE(log.contains("transver: quarzel_dlg_0.ini\n"));

  // The file is his now: the next edit is autosaved.
  LogCapture::clear();
  m_prompt.clear();
  EditCaption(editor, "Neuer");
  m_window->OnSecondTick();
  m_window->OnSecondTick();
  EXPECT_TRUE(ReadAll(ConfigPath("quarzel_dlg_0.ini")).contains("Caption=Neuer"));
  EXPECT_FALSE(log.contains("autosave: "));
  EXPECT_TRUE(Asked(PromptKind::Question).empty());
}

// Every save the installer starts ("Speichern", "Test", the quit question's
// Yes) of a page another panel saved since the editor read it asks him,
// naming the page. The default (No, or a closed box) keeps both: his edit on
// screen unsaved, the file and the daemon as the other panel left them. Yes
// writes his page. A page whose file is as read saves unasked.
class PanelPageEditorSaveOver : public PanelPageEditor,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(PanelPageEditorSaveOver, AsksAndKeepsBothByDefault) {
  const std::string how = GetParam();
  const bool quit = how == "quit";
  CDlg_Config_Control* editor = nullptr;
  const std::function<void()> save = [&] {
    if (how == "Speichern") editor->m_button_save->click();
    if (how == "Test") editor->m_button_test->click();
    if (quit) m_window->Quit();
  };
  editor = ShowEditing();
  EditCaption(editor, "Neu");
  const QByteArray other = OtherPanelSavesPage0();
  ASSERT_EQ(ReadAll(ConfigPath("quarzel_dlg_0.ini")).toStdString(), other.toStdString());
  m_prompt.clear();

  // No answer queued for the page: the box is closed, as by Escape.
  if (quit) m_prompt.push(QMessageBox::Yes);
  LogCapture log;
  save();
  ASSERT_FALSE(Asked(PromptKind::Question).empty());
  EXPECT_EQ(Asked(PromptKind::Question).back(), QString::fromUtf8(kOverOtherPanel));
  EXPECT_EQ(ReadAll(ConfigPath("quarzel_dlg_0.ini")), other) << "the other panel's page stays";
  EXPECT_FALSE(log.contains("transver: quarzel_dlg_0.ini\n")) << "nothing for the daemon";
  EXPECT_TRUE(log.contains("kept both copies of quarzel_dlg_0.ini"));
  EXPECT_TRUE(editor->has_unsaved_changes());
  EXPECT_STREQ(m_window->page(0)->m_controls.at(0)->m_eib_control.Caption, "Neu");
  if (quit) {
    EXPECT_TRUE(g_main_ready) << "the edit is only here: the panel stays open";
  }

  // No, asked again: still both.
  if (quit) m_prompt.push(QMessageBox::Yes);
  m_prompt.push(QMessageBox::No);
  save();
  EXPECT_EQ(ReadAll(ConfigPath("quarzel_dlg_0.ini")), other);
  EXPECT_TRUE(editor->has_unsaved_changes());

  // Yes writes his page, to the daemon too.
  LogCapture::clear();
  if (quit) m_prompt.push(QMessageBox::Yes);
  m_prompt.push(QMessageBox::Yes);
  save();
  EXPECT_TRUE(ReadAll(ConfigPath("quarzel_dlg_0.ini")).contains("Caption=Neu"));
  EXPECT_TRUE(log.contains("transver: quarzel_dlg_0.ini\n"));
  EXPECT_EQ(m_prompt.pending(), 0u);
  if (quit) {
    EXPECT_FALSE(g_main_ready);
    return;
  }

  // The file is his again: the next save asks nothing.
  m_prompt.clear();
  EditCaption(editor, "Neuer");
  save();
  EXPECT_TRUE(ReadAll(ConfigPath("quarzel_dlg_0.ini")).contains("Caption=Neuer"));
  EXPECT_TRUE(Asked(PromptKind::Question).empty());
}

INSTANTIATE_TEST_SUITE_P(Callers, PanelPageEditorSaveOver,
                         ::testing::Values("Speichern", "Test", "quit"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// The question in its real modal loop: Return (meant, say, for the caption
// field) keeps both copies.
TEST_F(PanelPageEditor, ReturnOnTheSaveOverAnotherPanelsPageKeepsBoth) {
  CDlg_Config_Control* editor = ShowEditing();
  EditCaption(editor, "Neu");
  const QByteArray other = OtherPanelSavesPage0();
  CPrompt_Default loop;
  SetPrompt(&loop);
  QString asked;
  ModalDriver driver({ModalDriver::On<QMessageBox>([&asked](QMessageBox* box) {
    asked = box->text();
    box->activateWindow();
    QApplication::processEvents();
    QTest::keyClick(box, Qt::Key_Return);
  })});
  editor->m_button_save->click();
  SetPrompt(&m_prompt);
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(driver.timed_out());
  EXPECT_EQ(asked, QString::fromUtf8(kOverOtherPanel));
  EXPECT_EQ(ReadAll(ConfigPath("quarzel_dlg_0.ini")), other);
  EXPECT_TRUE(editor->has_unsaved_changes());
  EXPECT_STREQ(m_window->page(0)->m_controls.at(0)->m_eib_control.Caption, "Neu");
}

TEST_F(PanelPageEditor, QuitSavesOnYesOnly) {
  CDlg_Config_Control* editor = ShowEditing();
  EditCaption(editor, "Nein");
  m_prompt.push(QMessageBox::No);
  m_window->Quit();
  EXPECT_FALSE(ReadAll(ConfigPath("quarzel_dlg_0.ini")).contains("Caption=Nein"));

  m_window.reset();
  editor = ShowEditing();
  EditCaption(editor, "Ja");
  m_prompt.push(QMessageBox::Yes);
  m_window->Quit();
  EXPECT_TRUE(ReadAll(ConfigPath("quarzel_dlg_0.ini")).contains("Caption=Ja"));
}

TEST_F(PanelPageEditor, QuitStaysOpenWhenTheSaveFails) {
  CDlg_Config_Control* editor = ShowEditing();
  EditCaption(editor, "Neu");
  // A folder where the page file is: the save cannot write it.
  ASSERT_TRUE(QFile::remove(ConfigPath("quarzel_dlg_0.ini")));
  ASSERT_TRUE(QDir().mkpath(ConfigPath("quarzel_dlg_0.ini")));
  // The file is not as read: the save asks whether to write over it.
  m_prompt.push(QMessageBox::Yes);
  m_prompt.push(QMessageBox::Yes);
  m_window->Quit();
  EXPECT_TRUE(g_main_ready) << "the edit is still only in the panel: it stays open";
  EXPECT_TRUE(editor->has_unsaved_changes());

  // Once the file can be written, leaving saves and ends.
  ASSERT_TRUE(QDir().rmdir(ConfigPath("quarzel_dlg_0.ini")));
  m_prompt.push(QMessageBox::Yes);
  m_prompt.push(QMessageBox::Yes);
  m_window->Quit();
  EXPECT_FALSE(g_main_ready);
  EXPECT_TRUE(ReadAll(ConfigPath("quarzel_dlg_0.ini")).contains("Caption=Neu"));
}

// "Speichern" writes only the pages edited since they were loaded or saved,
// and no page the panel never held; leaving right after it asks nothing.
TEST_F(PanelPageEditor, SaveWritesOnlyEditedPagesAndLeavingAfterItAsksNothing) {
  const QByteArray other = "[Global]\nCaption=Keller\n\n";
  WriteFile("config_test/quarzel_dlg_1.ini", other);
  WriteFile("config_test/quarzel_dlg_2.ini", other);
  CDlg_Config_Control* editor = ShowEditing();
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->has_unsaved_changes()) << "only looked at";
  LogCapture log;
  editor->slot_button_save();
  EXPECT_EQ(ReadAll(ConfigPath("quarzel_dlg_0.ini")), ButtonPage()) << "unchanged: not written";
  EXPECT_EQ(ReadAll(ConfigPath("quarzel_dlg_1.ini")), other);
  EXPECT_FALSE(log.contains("transver: ")) << "nothing to send";
  auto inode = [this](int page) {
    struct stat st {};
    const QByteArray path = QFile::encodeName(ConfigPath(QString("quarzel_dlg_%1.ini").arg(page)));
    return stat(path.constData(), &st) == 0 ? st.st_ino : 0;
  };
  std::vector<ino_t> before;
  for (int n = 0; n < g_config.MaxDlg; ++n) {
    before.push_back(inode(n));
    EXPECT_EQ(before.back() != 0u, n <= 2) << "page " << n << " has a file only where it had one";
  }
  const QString preview_1 = CQFrame_Eib_Control_Container::preview_path(1);
  const QString preview_2 = CQFrame_Eib_Control_Container::preview_path(2);
  ASSERT_TRUE(QFile::remove(preview_1));
  {
    QFile marked(preview_2);
    ASSERT_TRUE(marked.open(QIODevice::WriteOnly));
    marked.write("marked");
  }

  EditCaption(editor, "Neu");
  EXPECT_TRUE(editor->has_unsaved_changes());
  editor->slot_button_save();
  EXPECT_FALSE(editor->has_unsaved_changes());
  EXPECT_TRUE(ReadAll(ConfigPath("quarzel_dlg_0.ini")).contains("Caption=Neu"));
  EXPECT_NE(inode(0), before[0]) << "the edited page is written";
  for (int n = 1; n < g_config.MaxDlg; ++n) EXPECT_EQ(inode(n), before[n]) << "page " << n;
  EXPECT_EQ(ReadAll(ConfigPath("quarzel_dlg_1.ini")), other);
  EXPECT_TRUE(QFile::exists(preview_1)) << "a missing preview is made";
  EXPECT_EQ(ReadAll(preview_2), QByteArray("marked")) << "an unchanged page keeps its preview";

  m_prompt.clear();
  m_window->Quit();
  EXPECT_TRUE(Asked(PromptKind::Question).empty());
  EXPECT_FALSE(g_main_ready);
}

// A page saved in edit mode, which runs without the link, goes the way of
// every saved file: the daemon would get it as message 60, and the
// installer is told, by a note that takes no click, that it is saved here
// but not on the server.
TEST_F(PanelPageEditor, ASavedPageTakesTheTransferPathAndSaysItIsNotOnTheServer) {
  CDlg_Config_Control* editor = ShowEditing();
  ASSERT_NE(editor, nullptr);
  LogCapture log;
  EditCaption(editor, "Neu");
  editor->m_button_save->click();
  EXPECT_TRUE(log.contains("transver: quarzel_dlg_0.ini\n"));
  EXPECT_TRUE(log.contains("transver failed: quarzel_dlg_0.ini\n"));
  ASSERT_TRUE(WaitFor([] { return ShownNote() != nullptr; }));
  const auto* note = qobject_cast<QLabel*>(ShownNote());
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->text().contains("quarzel_dlg_0.ini")) << note->text().toStdString();
  EXPECT_TRUE(note->text().contains(
      QString::fromUtf8("hier gespeichert, aber nicht auf dem Server (keine Verbindung).\n")))
      << note->text().toStdString();
  EXPECT_TRUE(m_prompt.asked().empty()) << "no box";

  // The next edit saves only its page, and nothing more is said.
  LogCapture::clear();
  EditCaption(editor, "Neuer");
  editor->m_button_save->click();
  EXPECT_TRUE(log.contains("transver: quarzel_dlg_0.ini\n"));
  EXPECT_FALSE(log.contains("transver: quarzel_dlg_1.ini\n")) << "only the page written";
  WaitFor([] { return false; }, 50);
  EXPECT_EQ(ShownNote(), note);
  EXPECT_TRUE(m_prompt.asked().empty());
}

TEST_F(PanelPageEditor, DataPointTableAndBookAreTheDataPointBooksOwn) {
  CDlg_Config_Control* editor = ShowEditing();
  ASSERT_NE(editor, nullptr);
  auto* table = qobject_cast<CDlg_Select_Eib_Unit_Table*>(editor->m_table_eib_unit);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->m_select_mode);
  g_config.EibUnits().Replace({test_support::Unit("Licht_Wohnen", 1, 2, 3, 1)});
  table->slot_load();
  ASSERT_EQ(table->m_table->rowCount(), 1);

  // A double click on the row (as the table's handler gets it) puts the data point into the current
  // control.
  CQFrame_Eib_Control* control = m_window->page(0)->m_controls.at(0);
  QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
  editor->m_tab->setCurrentIndex(2);
  table->m_table->setCurrentCell(0, CDlg_Select_Eib_Unit_Table::COL_NAME);
  table->slot_tab_cellDoubleClicked(0, CDlg_Select_Eib_Unit_Table::COL_NAME);
  EXPECT_STREQ(control->m_eib_control.Eib_Unit_Name[0], "Licht_Wohnen");
  EXPECT_EQ(control->m_eib_control.EibUnit[0].Addr_Write[1], 2);

  // "Adressen bearbeiten..." opens the data-point editor "EIB Config".
  bool editing = false;
  m_prompt.push_fn([&editing](QDialog* dlg) {
    auto* book = qobject_cast<CDlg_Config_Eib_Unit*>(dlg);
    editing = book && !book->m_eib_unit_table->m_select_mode;
    return 0;
  });
  editor->m_button_eib_config->click();
  EXPECT_TRUE(editing);
  EXPECT_EQ(m_prompt.pending(), 0u);
  // Left without "Speichern": the control keeps its data point.
  EXPECT_EQ(control->m_eib_control.EibUnit[0].Addr_Write[1], 2);

  // A new write address saved there reaches the control at once.
  m_prompt.push_fn([](QDialog* dlg) {
    auto* book = qobject_cast<CDlg_Config_Eib_Unit*>(dlg);
    if (!book) return 0;
    book->m_eib_unit_table->m_table->item(0, CDlg_Select_Eib_Unit_Table::COL_WRITE)
        ->setText("4/5/6");
    book->slot_button_save();
    return book->result();
  });
  editor->m_button_eib_config_top->click();
  EXPECT_EQ(control->m_eib_control.EibUnit[0].Addr_Write[0], 4);
  EXPECT_EQ(control->m_eib_control.EibUnit[0].Addr_Write[2], 6);
  EXPECT_TRUE(control->toolTip().contains("Adresse: 4/5/6")) << control->toolTip().toStdString();
}

// The book opened from the page editor ("Adressen bearbeiten..."): its
// "Speichern" over a data-point file another panel saved since it was read,
// with the same data point changed there, asks, naming the file and the
// data point. The default keeps both: the file stays as the other panel
// saved it, nothing goes to the daemon, the edit stays in the open book
// unsaved.
TEST_F(PanelPageEditor, TheBookFromThePageEditorAsksBeforeItSavesOverAnotherPanelsBook) {
  CDlg_Config_Control* editor = ShowEditing();
  ASSERT_NE(editor, nullptr);
  g_config.EibUnits().Replace({test_support::Unit("Licht_Wohnen", 1, 2, 3, 1)});
  const char* units = CDlg_Select_Eib_Unit_Table::UNITS_FILE;
  const QByteArray other = "[Licht_Wohnen]\nAddr_Write=1:2:8\n\n[Fremd]\nAddr_Write=3:3:3\n\n";
  QString kept;
  bool open = false;
  LogCapture log;
  m_prompt.push_fn([&](QDialog* dlg) {
    auto* book = qobject_cast<CDlg_Config_Eib_Unit*>(dlg);
    if (!book) return 0;
    QTableWidget* table = book->m_eib_unit_table->m_table;
    table->item(0, CDlg_Select_Eib_Unit_Table::COL_WRITE)->setText("4/5/6");
    // Another panel's save reaches this panel; its question keeps the edit.
    std::string payload(128, '\0');
    payload.replace(0, 12, "config_test/");
    payload.replace(64, std::strlen(units), units);
    payload += other.toStdString();
    m_prompt.push(QMessageBox::No);
    m_window->OnLinkMsg(MSG_FILE, static_cast<uint32_t>(payload.size()), payload.data());
    LogCapture::clear();
    // No answer: the box is closed, as by Escape.
    QTest::mouseClick(book->m_button_save, Qt::LeftButton);
    kept = book->m_eib_unit_table->m_table->cell_text(0, CDlg_Select_Eib_Unit_Table::COL_WRITE);
    open = book->isVisible();
    return book->result();
  });
  editor->m_button_eib_config->click();
  ASSERT_FALSE(Asked(PromptKind::Question).empty());
  const QString asked = Asked(PromptKind::Question).back();
  EXPECT_TRUE(asked.contains(units) && asked.contains("[Licht_Wohnen]")) << asked.toStdString();
  EXPECT_EQ(ReadAll(ConfigPath(units)), other) << "the other panel's book stays";
  EXPECT_FALSE(log.contains(std::string("transver: ") + units)) << "nothing for the daemon";
  EXPECT_EQ(kept, QStringLiteral("  4/  5/  6")) << "the edit stays";
  EXPECT_TRUE(open) << "the book stays open with the edit";
}

namespace {

// Two background pictures of the same size and time, one red, one blue:
// only their content tells them apart.
void WriteTwinPictures(const QString& red_path, const QString& blue_path) {
  QByteArray red;
  QByteArray blue;
  for (auto [color, bytes] : {std::pair{Qt::red, &red}, std::pair{Qt::blue, &blue}}) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(color);
    QBuffer buffer(bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
  }
  // Bytes after the picture's end are not read.
  const int size = std::max(red.size(), blue.size());
  red.append(size - red.size(), '\0');
  blue.append(size - blue.size(), '\0');
  const QDateTime time = QDateTime::currentDateTime().addSecs(-60);
  for (auto [path, bytes] : {std::pair{red_path, &red}, std::pair{blue_path, &blue}}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*bytes);
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
  }
}

// The colour a page's canvas shows at its top left corner.
QColor CanvasColour(CQFrame_Eib_Control_Container* page) {
  return page->m_bg->grab().toImage().pixelColor(5, 5);
}

}  // namespace

TEST_F(PanelPageEditor, PageMoveExchangesTheMainWindowsPagesWithTheirPictures) {
  WriteTwinPictures(ConfigPath("bg_dlg/bg_dlg_0.png"), ConfigPath("bg_dlg/bg_dlg_1.png"));
  CDlg_Config_Control* editor = ShowEditing();
  ASSERT_NE(editor, nullptr);
  CQFrame_Eib_Control_Container* first = m_window->page(0);
  CQFrame_Eib_Control_Container* second = m_window->page(1);
  ASSERT_EQ(CanvasColour(first), QColor(Qt::red));
  ASSERT_EQ(CanvasColour(second), QColor(Qt::blue));
  bool moved = false;
  m_prompt.push_fn([&moved](QDialog* dlg) {
    auto* order = qobject_cast<CDlg_Config_Import_Controls*>(dlg);
    if (!order || order->m_listbox_dlg->currentRow() != 0) return 0;
    order->m_button_dlg_down->click();
    moved = true;
    return 0;
  });
  editor->m_button_import->click();
  ASSERT_TRUE(moved);
  EXPECT_EQ(m_window->page(1), first);
  EXPECT_EQ(m_window->page(0), second);
  EXPECT_EQ(first->m_page_number, 1);
  EXPECT_EQ(second->m_page_number, 0);
  EXPECT_TRUE(ReadAll(ConfigPath("quarzel_dlg_1.ini")).contains("Caption=Wohnen"));
  EXPECT_FALSE(ReadAll(ConfigPath("quarzel_dlg_0.ini")).contains("Caption=Wohnen"));
  // Back on the remembered page number, with the editor shown again.
  EXPECT_EQ(editor->m_page, 0);
  EXPECT_FALSE(editor->m_busy);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(second->isVisible());
  // Each page shows its own picture at once, now under its new number.
  EXPECT_EQ(CanvasColour(first), QColor(Qt::red));
  EXPECT_EQ(CanvasColour(second), QColor(Qt::blue));
}

// --- end to end -------------------------------------------------------------------------------

namespace {

// The real daemon in a working folder of its own, on a loopback port,
// running the configuration folder running (the panel's config_test/ by
// default).
class RealDaemon {
 public:
  explicit RealDaemon(const QString& dir, const QString& running = "config_test")
      : m_port(test_support::FreeTcpPort()) {
    QDir().mkpath(dir + "/config_test");
    QDir().mkpath(dir + "/" + running);
    QFile ini(dir + "/quarzel.ini");
    ini.open(QIODevice::WriteOnly);
    ini.write(QString("[Global]\nPathConfig=%3/\n[Network]\nServerPort=%1\n"
                      "PasswordServer=e2e\nBroadcastIpAdress=127.255.255.255\n"
                      "PortBroadcast=%2\nBroadcastSend=0\n")
                  .arg(m_port)
                  .arg(test_support::FreeUdpPort())
                  .arg(running)
                  .toLatin1());
    ini.close();
    m_dir = dir;
    m_process.setWorkingDirectory(dir);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QString(QUARZEL_BINARY_DIR) + "/daemon/quarzel_daemon", QStringList{});
  }
  ~RealDaemon() {
    m_process.kill();
    m_process.waitForFinished(10000);
  }
  bool ready() {
    return WaitFor([this] {
      m_output += m_process.readAll();
      return m_output.contains("CNetwork_Svr listening on port");
    });
  }
  int port() const { return m_port; }
  QString config_path(const QString& name, const QString& config = "config_test") const {
    return m_dir + "/" + config + "/" + name;
  }
  QByteArray output() {
    m_output += m_process.readAll();
    return m_output;
  }

 private:
  int m_port;
  QString m_dir;
  QProcess m_process;
  QByteArray m_output;
};

}  // namespace

class PanelPageEditorDaemon : public PanelPageEditor {
 protected:
  void SetUp() override {
    PanelPageEditor::SetUp();
    if (!QFile::exists(QString(QUARZEL_BINARY_DIR) + "/daemon/quarzel_daemon")) {
      GTEST_SKIP() << "quarzel_daemon not built";
    }
    ASSERT_TRUE(m_daemon_dir.isValid() && m_second_dir.isValid());
    m_daemon = std::make_unique<RealDaemon>(m_daemon_dir.path());
    ASSERT_TRUE(m_daemon->ready()) << m_daemon->output().toStdString();
  }
  void TearDown() override {
    m_daemon.reset();
    PanelPageEditor::TearDown();
  }

  // The installer's panel in edit mode against the daemon's port.
  CDlg_Config_Control* ShowEditingFor(const RealDaemon& daemon) {
    WriteFile("quarzel.ini", QString("[Global]\nPathConfig=config_test/\nMaxDlg=8\nShowStartDlg=0\n"
                                     "ScreensaverSeconds=0\n\n[Network]\nIpAdressServer=127.0.0.1\n"
                                     "ServerPort=%1\nPasswordServer=e2e\n")
                                 .arg(daemon.port())
                                 .toLatin1());
    return ShowEditing();
  }

  // Sends a page file of this panel to the daemon as the configuration
  // transfer sends it.
  void PutOnDaemon(RealDaemon& daemon, const QString& name) {
    const QByteArray page = ReadAll(ConfigPath(name));
    m_client->set_server("127.0.0.1", daemon.port());
    m_client->start();
    ASSERT_TRUE(WaitFor([this] { return m_client->is_connected(); }));
    QByteArray put(FILE_HEADER_SIZE, '\0');
    qstrncpy(put.data(), "config_test/", FILE_FIELD_SIZE);
    qstrncpy(put.data() + FILE_FIELD_SIZE, name.toLatin1().constData(), FILE_FIELD_SIZE);
    put += page;
    // The link sends its password from its own thread once connected, so a
    // put sent right after the connection may reach the daemon before the
    // logon and be refused as too big: it is sent again until it arrives.
    QElapsedTimer since_put;
    ASSERT_TRUE(WaitFor([&] {
      if (ReadAll(daemon.config_path(name)) == page) return true;
      if (!since_put.isValid() || since_put.elapsed() > 300) {
        m_client->send_msg(MSG_FILE_PUT, static_cast<uint32_t>(put.size()), put.constData());
        since_put.start();
      }
      return false;
    })) << daemon.output().toStdString();
  }

  // Ends this panel and starts a second one with an empty configuration in
  // folder `dir`, which loads its pages from the daemon when it connects.
  // It shows page `page` before it connects.
  void ShowSecondPanel(RealDaemon& daemon, const QString& dir, int page) {
    m_window.reset();
    // The second panel gets a link of its own.
    NewLink();

    ASSERT_TRUE(QDir::setCurrent(dir));
    ASSERT_TRUE(QDir(dir).mkpath("config_test"));
    QFile ini(dir + "/quarzel.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QString("[Global]\nPathConfig=config_test/\nMaxDlg=8\nShowStartDlg=0\n"
                      "ScreensaverSeconds=0\nAutoLoadConfig=1\nLoadQzlCfgOnConnect=1\n\n"
                      "[Network]\nIpAdressServer=127.0.0.1\nServerPort=%1\nPasswordServer=e2e\n")
                  .arg(daemon.port())
                  .toLatin1());
    ini.close();
    LoadConfig();
    ASSERT_EQ(g_config.EditMode, 0);
    Show();
    m_window->SetPage(page);
    UpdateLinkPassword();
    m_client->set_server("127.0.0.1", daemon.port());
    m_client->start();
  }

  // Runs the real panel program, as scripts/run starts it, in this panel's
  // folder until arrived() holds and it has nothing left to send.
  void RunPanelUntil(RealDaemon& daemon, const std::function<bool()>& arrived) {
    QProcess panel;
    panel.setWorkingDirectory(m_dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    panel.setProcessEnvironment(env);
    panel.setProcessChannelMode(QProcess::MergedChannels);
    panel.start(QString(QUARZEL_BINARY_DIR) + "/panel/quarzel4",
                {"--nostartdlg", "--config", "config_test/", "--serverip", "127.0.0.1"});
    ASSERT_TRUE(panel.waitForStarted(10000));
    QByteArray output;
    const bool done = WaitFor(
        [&] {
          output += panel.readAll();
          return arrived();
        },
        4 * test_support::kWaitMs);
    EXPECT_TRUE(done) << output.toStdString() << daemon.output().toStdString();
    EXPECT_TRUE(WaitFor([&] { return !QFile::exists(m_dir.path() + "/" + UNSENT_FILES_LIST); }))
        << "nothing left to send";
    panel.terminate();
    if (!panel.waitForFinished(10000)) panel.kill();
  }

  // Moves page 0 down with "Ab" in the page order dialog.
  void MovePageZeroDown(CDlg_Config_Control* editor) {
    m_prompt.push_fn([](QDialog* dlg) {
      auto* order = qobject_cast<CDlg_Config_Import_Controls*>(dlg);
      if (order && order->m_listbox_dlg->currentRow() == 0) order->m_button_dlg_down->click();
      return 0;
    });
    editor->m_button_import->click();
  }

  QTemporaryDir m_daemon_dir;
  // The second panel's working folder.
  QTemporaryDir m_second_dir;
  std::unique_ptr<RealDaemon> m_daemon;
};

TEST_F(PanelPageEditorDaemon, AnEditReachesASecondPanelThroughTheDaemon) {
  RealDaemon& daemon = *m_daemon;

  // The installer's panel: edits caption and data point of the button in
  // the editor and saves.
  CDlg_Config_Control* editor = ShowEditingFor(daemon);
  g_config.EibUnits().Replace({test_support::Unit("Licht_Wohnen", 1, 2, 3, 1)});
  EditCaption(editor, "Neu");
  editor->slot_tab_eib_unit_selected(QString("Licht_Wohnen"));
  editor->m_button_save->click();
  const QByteArray page = ReadAll(ConfigPath("quarzel_dlg_0.ini"));
  ASSERT_TRUE(page.contains("Caption=Neu")) << page.toStdString();
  ASSERT_TRUE(page.contains("Eib_Unit_Name=Licht_Wohnen"));
  ASSERT_NO_FATAL_FAILURE(PutOnDaemon(daemon, "quarzel_dlg_0.ini"));

  // A second panel with an empty configuration loads its pages from the
  // daemon when it connects.
  ASSERT_NO_FATAL_FAILURE(ShowSecondPanel(daemon, m_second_dir.path(), 0));
  ASSERT_TRUE(WaitFor(
      [this] {
        const auto& controls = m_window->page(0)->m_controls;
        return !controls.empty() && QByteArray(controls[0]->m_eib_control.Caption) == "Neu";
      },
      4 * test_support::kWaitMs))
      << daemon.output().toStdString();
  const _eib_control& seen = m_window->page(0)->m_controls[0]->m_eib_control;
  EXPECT_STREQ(seen.Eib_Unit_Name[0], "Licht_Wohnen");
  EXPECT_STREQ(seen.Name, "Licht_EG");
  EXPECT_EQ(seen.Typ, 1);
  EXPECT_EQ(g_dlg_config_control, nullptr);
}

TEST_F(PanelPageEditorDaemon, ARenamedPageShowsItsNewNameAtOnceHereAndOnASecondPanel) {
  RealDaemon& daemon = *m_daemon;
  const QString kitchen = QString::fromUtf8(
      "K\xc3\xbc"
      "che");

  // Page 3 (number 2) has no page file yet: it is called "Seite 3".
  CDlg_Config_Control* editor = ShowEditingFor(daemon);
  m_window->SetPage(2);
  QPushButton* caption = m_window->top_bar()->m_button_page;
  ASSERT_EQ(caption->text(), QString("Seite 3"));
  ASSERT_EQ(editor->windowTitle(), QString("Konfig Seite \"Seite 3\", Nummer 2 "));

  // Renamed in the editor and saved: the top bar and the editor's title
  // name it at once, without a page switch.
  // (Typed text: the test's key clicks know no umlauts.)
  editor->m_edit_dialog_caption->setText(kitchen);
  editor->m_button_save->click();
  ASSERT_TRUE(ReadAll(ConfigPath("quarzel_dlg_2.ini"))
                  .contains("Caption=K\xfc"
                            "che\n"));
  EXPECT_TRUE(m_window->page(2)->isVisible());
  EXPECT_EQ(caption->text(), kitchen);
  EXPECT_EQ(editor->windowTitle(), QString("Konfig Seite \"%1\", Nummer 2 ").arg(kitchen));
  // A caption of two lines is shown on one.
  editor->m_edit_dialog_caption->setText(kitchen + "\\nEG");
  EXPECT_EQ(caption->text(), kitchen + " EG");
  editor->m_edit_dialog_caption->setText(kitchen);
  ASSERT_NO_FATAL_FAILURE(PutOnDaemon(daemon, "quarzel_dlg_2.ini"));

  // The second panel shows page 3 under its old name until the page file
  // comes from the daemon, then under the new one, on the same page.
  ASSERT_NO_FATAL_FAILURE(ShowSecondPanel(daemon, m_second_dir.path(), 2));
  caption = m_window->top_bar()->m_button_page;
  ASSERT_TRUE(WaitFor([&] { return caption->text() == kitchen; }, 4 * test_support::kWaitMs))
      << caption->text().toStdString() << daemon.output().toStdString();
  EXPECT_EQ(m_window->page(2)->m_caption, kitchen);
  EXPECT_TRUE(m_window->page(2)->isVisible());
}

// A page (with its preview) and a new data point saved in edit mode, where
// the panel has no link: the panel ends, and when it runs again (the real
// program, as scripts/run starts it, in its own folder) all reach the
// daemon at its logon.
TEST_F(PanelPageEditorDaemon, APageAndADataPointSavedWithoutTheLinkReachTheDaemonAtTheNextRun) {
  if (!QFile::exists(QString(QUARZEL_BINARY_DIR) + "/panel/quarzel4")) {
    GTEST_SKIP() << "quarzel4 not built";
  }
  RealDaemon& daemon = *m_daemon;
  CDlg_Config_Control* editor = ShowEditingFor(daemon);
  EditCaption(editor, "Neu");
  editor->m_button_save->click();
  auto* table = qobject_cast<CDlg_Select_Eib_Unit_Table*>(editor->m_table_eib_unit);
  ASSERT_NE(table, nullptr);
  g_config.EibUnits().Replace({test_support::Unit("Licht_Wohnen", 1, 2, 3, 1)});
  table->slot_load();
  table->m_button_save->click();
  const QByteArray page = ReadAll(ConfigPath("quarzel_dlg_0.ini"));
  const QByteArray units = ReadAll(ConfigPath("quarzel_eib_units.ini"));
  ASSERT_TRUE(page.contains("Caption=Neu")) << page.toStdString();
  ASSERT_TRUE(units.contains("Licht_Wohnen")) << units.toStdString();
  const QByteArray preview = ReadAll(ConfigPath("preview/preview_0.png"));
  ASSERT_FALSE(preview.isEmpty());
  m_window.reset();
  g_config.EditMode = 0;

  RunPanelUntil(daemon, [&] {
    return ReadAll(daemon.config_path("quarzel_dlg_0.ini")) == page &&
           ReadAll(daemon.config_path("preview/preview_0.png")) == preview &&
           ReadAll(daemon.config_path("quarzel_eib_units.ini")) == units;
  });
}

// A page's background removed in edit mode, where the panel has no link:
// the panel ends, and when it runs again the daemon's copy, the one this
// panel had, goes at its logon.
TEST_F(PanelPageEditorDaemon, ABackgroundRemovedWithoutTheLinkGoesFromTheDaemonAtTheNextRun) {
  if (!QFile::exists(QString(QUARZEL_BINARY_DIR) + "/panel/quarzel4")) {
    GTEST_SKIP() << "quarzel4 not built";
  }
  RealDaemon& daemon = *m_daemon;
  WriteTwinPictures(ConfigPath("bg_dlg/bg_dlg_0.png"), ConfigPath("bg_dlg/bg_dlg_1.png"));
  const QString on_daemon = daemon.config_path("bg_dlg/bg_dlg_0.png");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(on_daemon).path()));
  ASSERT_TRUE(QFile::copy(ConfigPath("bg_dlg/bg_dlg_0.png"), on_daemon));
  CDlg_Config_Control* editor = ShowEditingFor(daemon);
  m_prompt.push(QMessageBox::Yes);
  editor->m_button_remove_bg_image->click();
  ASSERT_FALSE(QFile::exists(ConfigPath("bg_dlg/bg_dlg_0.png")));
  EXPECT_TRUE(QFile::exists(on_daemon)) << "no link";
  m_window.reset();
  g_config.EditMode = 0;

  RunPanelUntil(daemon, [&] { return !QFile::exists(on_daemon); });
}

// The same removal while the daemon runs another configuration and holds
// the panel's too: the background goes from the panel's configuration on
// the daemon, and the running configuration's background of the same page
// stays.
TEST_F(PanelPageEditorDaemon, ARemovalKeptWithoutTheLinkLandsInTheConfigurationItWasMadeIn) {
  if (!QFile::exists(QString(QUARZEL_BINARY_DIR) + "/panel/quarzel4")) {
    GTEST_SKIP() << "quarzel4 not built";
  }
  m_daemon.reset();
  m_daemon = std::make_unique<RealDaemon>(m_daemon_dir.path(), "config_default");
  RealDaemon& daemon = *m_daemon;
  WriteTwinPictures(ConfigPath("bg_dlg/bg_dlg_0.png"), ConfigPath("bg_dlg/bg_dlg_1.png"));
  const QString mine = daemon.config_path("bg_dlg/bg_dlg_0.png");
  const QString running = daemon.config_path("bg_dlg/bg_dlg_0.png", "config_default");
  for (const QString& copy : {mine, running}) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
    ASSERT_TRUE(QFile::copy(ConfigPath("bg_dlg/bg_dlg_0.png"), copy));
  }
  // Both are configurations of the daemon: each holds a page.
  for (const char* config : {"config_test", "config_default"}) {
    QFile page(daemon.config_path("quarzel_dlg_0.ini", config));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(ReadAll(ConfigPath("quarzel_dlg_0.ini")));
  }
  ASSERT_TRUE(daemon.ready()) << daemon.output().toStdString();
  CDlg_Config_Control* editor = ShowEditingFor(daemon);
  m_prompt.push(QMessageBox::Yes);
  editor->m_button_remove_bg_image->click();
  ASSERT_FALSE(QFile::exists(ConfigPath("bg_dlg/bg_dlg_0.png")));
  m_window.reset();
  g_config.EditMode = 0;

  RunPanelUntil(daemon, [&] { return !QFile::exists(mine); });
  EXPECT_TRUE(QFile::exists(running)) << daemon.output().toStdString();
}

// A page moved with "Ab" while the link stands: both page files, both
// background pictures and both previews reach the daemon at once in their
// new places, and the editor's save after it leaves them so.
TEST_F(PanelPageEditorDaemon, AMovedPageReachesTheDaemonInItsNewPlace) {
  RealDaemon& daemon = *m_daemon;
  WriteFile("config_test/quarzel_dlg_1.ini", "[Global]\nCaption=Keller\n\n");
  WriteTwinPictures(ConfigPath("bg_dlg/bg_dlg_0.png"), ConfigPath("bg_dlg/bg_dlg_1.png"));
  const QByteArray red = ReadAll(ConfigPath("bg_dlg/bg_dlg_0.png"));
  const QByteArray blue = ReadAll(ConfigPath("bg_dlg/bg_dlg_1.png"));
  CDlg_Config_Control* editor = ShowEditingFor(daemon);
  for (const char* name :
       {"quarzel_dlg_0.ini", "quarzel_dlg_1.ini", "bg_dlg/bg_dlg_0.png", "bg_dlg/bg_dlg_1.png"}) {
    ASSERT_NO_FATAL_FAILURE(PutOnDaemon(daemon, name));
  }

  MovePageZeroDown(editor);
  editor->m_button_save->click();
  EXPECT_TRUE(WaitFor([&] {
    return ReadAll(daemon.config_path("quarzel_dlg_0.ini")).contains("Caption=Keller") &&
           ReadAll(daemon.config_path("quarzel_dlg_1.ini")).contains("Caption=Wohnen") &&
           ReadAll(daemon.config_path("bg_dlg/bg_dlg_0.png")) == blue &&
           ReadAll(daemon.config_path("bg_dlg/bg_dlg_1.png")) == red;
  })) << daemon.output().toStdString();
  for (int n : {0, 1}) {
    const QString name = QString("preview/preview_%1.png").arg(n);
    const QByteArray preview = ReadAll(ConfigPath(name));
    ASSERT_FALSE(preview.isEmpty()) << n;
    EXPECT_TRUE(WaitFor([&] { return ReadAll(daemon.config_path(name)) == preview; })) << n;
  }
  EXPECT_TRUE(m_window->m_unsent_files.names().isEmpty());
}

// A page moved with "Ab" where only it has a background: the daemon has
// the picture at the page's new number and none at its old one.
TEST_F(PanelPageEditorDaemon, AMovedPageTakesItsOnlyBackgroundAlongOnTheDaemon) {
  RealDaemon& daemon = *m_daemon;
  WriteFile("config_test/quarzel_dlg_1.ini", "[Global]\nCaption=Keller\n\n");
  WriteTwinPictures(ConfigPath("bg_dlg/bg_dlg_0.png"), ConfigPath("bg_dlg/bg_dlg_1.png"));
  ASSERT_TRUE(QFile::remove(ConfigPath("bg_dlg/bg_dlg_1.png")));
  const QByteArray red = ReadAll(ConfigPath("bg_dlg/bg_dlg_0.png"));
  CDlg_Config_Control* editor = ShowEditingFor(daemon);
  for (const char* name : {"quarzel_dlg_0.ini", "quarzel_dlg_1.ini", "bg_dlg/bg_dlg_0.png"}) {
    ASSERT_NO_FATAL_FAILURE(PutOnDaemon(daemon, name));
  }

  MovePageZeroDown(editor);
  EXPECT_TRUE(WaitFor([&] {
    return ReadAll(daemon.config_path("bg_dlg/bg_dlg_1.png")) == red &&
           !QFile::exists(daemon.config_path("bg_dlg/bg_dlg_0.png"));
  })) << daemon.output().toStdString();
  EXPECT_FALSE(QFile::exists(ConfigPath("bg_dlg/bg_dlg_0.png")));
  EXPECT_TRUE(m_window->m_unsent_files.names().isEmpty());
}

// One save in a folder that holds only pages 0 and 1 writes and sends the
// edited page only: no empty page stands in for those the panel never
// held, and the daemon's page 3, which another panel drew, stays.
TEST_F(PanelPageEditorDaemon, ASaveWritesNoPageThePanelNeverHeld) {
  RealDaemon& daemon = *m_daemon;
  WriteFile("config_test/quarzel_dlg_1.ini", "[Global]\nCaption=Keller\n\n");
  const QByteArray drawn = "[Global]\nCaption=Kueche\n\n";
  {
    QFile file(daemon.config_path("quarzel_dlg_2.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(drawn);
  }
  CDlg_Config_Control* editor = ShowEditingFor(daemon);
  ASSERT_NO_FATAL_FAILURE(PutOnDaemon(daemon, "quarzel_dlg_1.ini"));
  LogCapture log;
  EditCaption(editor, "Neu");
  editor->m_button_save->click();
  EXPECT_TRUE(WaitFor([&] {
    return ReadAll(daemon.config_path("quarzel_dlg_0.ini")).contains("Caption=Neu");
  })) << daemon.output().toStdString();
  for (int n = 2; n < g_config.MaxDlg; ++n) {
    const QString name = QString("quarzel_dlg_%1.ini").arg(n);
    EXPECT_FALSE(QFile::exists(ConfigPath(name))) << n;
    EXPECT_FALSE(log.contains(("transver: " + name + "\n").toStdString())) << n;
  }
  EXPECT_EQ(ReadAll(daemon.config_path("quarzel_dlg_2.ini")), drawn);
  // The saved page's new preview goes with it; previews made here only
  // because this panel had none stay here.
  const QByteArray preview = ReadAll(ConfigPath("preview/preview_0.png"));
  ASSERT_FALSE(preview.isEmpty());
  EXPECT_TRUE(
      WaitFor([&] { return ReadAll(daemon.config_path("preview/preview_0.png")) == preview; }));
  EXPECT_TRUE(QFile::exists(ConfigPath("preview/preview_1.png")));
  EXPECT_FALSE(QFile::exists(daemon.config_path("preview/preview_1.png")));
  EXPECT_TRUE(m_window->m_unsent_files.names().isEmpty());
}
