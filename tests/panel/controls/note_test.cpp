// The note control: typed text, drawing, growth of the surface, saving,
// the list of saved notes, opening and deleting, and "Neu".
#include <QAction>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "controls/control_menu_dialog.h"
#include "controls/control_note.h"
#include "controls_test_support.h"
#include "panel/test_translator.h"

namespace {

constexpr uint32_t INK = 0x0000FF;    // Font_Color_Off, as a record colour
constexpr uint32_t PAPER = 0xFFFFFF;  // Bg_Color_Off

class PanelControlNote : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    QDir(m_dir.path()).mkpath("notes");
    const QByteArray dir = QFile::encodeName(base_path("notes/"));
    std::memset(g_config.PathConfig, 0, sizeof(g_config.PathConfig));
    std::strncpy(g_config.PathConfig, dir.constData(), sizeof(g_config.PathConfig) - 1);
    m_use_keyboard = g_config.m_system_config.UseKeyboard;
  }
  void TearDown() override {
    g_config.m_system_config.UseKeyboard = m_use_keyboard;
    ControlTest::TearDown();
  }
  CQFrame_Eib_Control_NOTE* Note(int w = 400, int h = 300) {
    _eib_control c = Record(12, 0, 0, w, h);
    c.Font_Color_Off = INK;
    c.Bg_Color_Off = PAPER;
    return Make<CQFrame_Eib_Control_NOTE>(c);
  }
  static QImage Drawing(CQFrame_Eib_Control_NOTE* n) { return n->m_canvas->m_buffer.toImage(); }
  static int Count(const QImage& image, QRgb color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        count += (image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF);
    return count;
  }
  static void Stroke(CQFrame_Eib_Control_NOTE* n, QPoint from, QPoint to) {
    QWidget* canvas = n->m_canvas;
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
  }
  void Touch(const char* name) {
    QFile(base_path(QString("notes/") + name)).open(QIODevice::WriteOnly);
  }
  // Answers the next pop-up list: records its entries, chooses number.
  void ChooseFromList(QStringList* listed, int number) {
    m_prompt.push_fn([listed, number](QDialog* dlg) {
      auto* menu = static_cast<CControl_Menu_Dialog*>(dlg);
      for (QAction* a : menu->menu()->actions()) listed->append(a->text());
      return number >= 0 ? int(menu->choose(number)) : 0;
    });
  }

  int m_use_keyboard = 0;
};

TEST_F(PanelControlNote, TypedTextStartsANewLineForEveryEntry) {
  auto* n = Note();
  m_prompt.push_text("abc");
  n->m_button_keybd->click();
  EXPECT_EQ(n->m_canvas->m_text, "\nabc");
  m_prompt.push_text("");
  n->m_button_keybd->click();
  EXPECT_EQ(n->m_canvas->m_text, "\nabc\n");
  m_prompt.push(0);  // cancelled
  n->m_button_keybd->click();
  EXPECT_EQ(n->m_canvas->m_text, "\nabc\n");
}

TEST_F(PanelControlNote, TapDrawsNothingMoveDrawsInFontColour) {
  auto* n = Note();
  QTest::mousePress(n->m_canvas, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  QTest::mouseRelease(n->m_canvas, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_EQ(Count(Drawing(n), INK), 0);
  Stroke(n, QPoint(10, 10), QPoint(60, 10));
  const QImage image = Drawing(n);
  EXPECT_EQ(image.pixel(35, 10) & 0xFFFFFF, INK);
  EXPECT_EQ(image.pixel(35, 11) & 0xFFFFFF, PAPER);  // width 1
  EXPECT_GE(Count(image, INK), 50);
}

TEST_F(PanelControlNote, SurfaceGrowsKeepingTheDrawingAndNeverShrinks) {
  auto* n = Note(300, 200);
  Stroke(n, QPoint(5, 5), QPoint(40, 5));
  const QSize first = n->m_canvas->m_buffer.size();
  n->set_control_geometry(0, 0, 150, 100);
  n->set_control_geometry(0, 0, 500, 400);
  QApplication::processEvents();
  const QImage image = Drawing(n);
  EXPECT_GT(image.width(), first.width());
  EXPECT_GT(image.height(), first.height());
  EXPECT_EQ(image.pixel(20, 5) & 0xFFFFFF, INK);
  EXPECT_EQ(image.pixel(image.width() - 2, image.height() - 2) & 0xFFFFFF, PAPER);
}

// Saving over a note of the same name asks first; Return (the default
// button) answers No and keeps the note, Yes replaces it.
TEST_F(PanelControlNote, SaveWritesTheNoteWithItsTextAndAsksBeforeReplacing) {
  auto* n = Note();
  m_prompt.push_text("Hallo Welt");
  n->m_button_keybd->click();
  m_prompt.push_text("Einkauf");
  n->m_button_save->click();
  const QString file = base_path("notes/note_Einkauf.png");
  QImage saved(file);
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), n->m_canvas->m_buffer.size());
  const int area = saved.width() * saved.height();
  EXPECT_LT(Count(saved, PAPER), area);       // the text is in the picture
  EXPECT_EQ(Count(Drawing(n), PAPER), area);  // but not in the drawing

  n->m_button_clr->click();
  EXPECT_TRUE(n->m_canvas->m_text.isEmpty());
  m_prompt.push_text("Einkauf");
  m_prompt.push_fn([](QDialog* dlg) {
    QTest::keyClick(dlg, Qt::Key_Return);
    return dlg->result();
  });
  n->m_button_save->click();
  ASSERT_EQ(m_prompt.asked().back().kind, PromptKind::Question);
  EXPECT_EQ(m_prompt.asked().back().text, "Die Notiz Einkauf gibt es schon. Ersetzen?");
  EXPECT_LT(Count(QImage(file), PAPER), area) << "kept";
  m_prompt.push_text("Einkauf");
  m_prompt.push(QMessageBox::Yes);
  n->m_button_save->click();
  EXPECT_EQ(Count(QImage(file), PAPER), area);

  // Empty names and names with a path part save nothing.
  for (const char* name : {"", "../x", "a\\b"}) {
    m_prompt.push_text(name);
    n->m_button_save->click();
  }
  EXPECT_EQ(QDir(base_path("notes")).entryList(QDir::Files), QStringList{"note_Einkauf.png"});
  EXPECT_FALSE(QFile::exists(base_path("note_x.png")));
}

// A refused name, a note the disk does not take and a note that cannot be
// removed are said, not passed over as if done.
TEST_F(PanelControlNote, FailedSavesAndDeletesAreReported) {
  auto* n = Note();
  auto notices = [this] {
    QStringList texts;
    for (const PromptRecord& r : m_prompt.asked()) {
      if (r.kind == PromptKind::Notice) texts.append(r.text);
    }
    return texts;
  };
  m_prompt.push_text("");
  n->m_button_save->click();
  EXPECT_TRUE(notices().isEmpty()) << "an empty name is a cancel";
  m_prompt.push_text("../x");
  n->m_button_save->click();
  ASSERT_EQ(notices().size(), 1);
  EXPECT_EQ(notices()[0], "Ungültiger Name: ../x");

  // A folder in the way of the note file.
  ASSERT_TRUE(QDir(base_path("notes")).mkpath("note_Liste.png/inhalt"));
  m_prompt.push_text("Liste");
  m_prompt.push(QMessageBox::Yes);  // replace what is there
  n->m_button_save->click();
  ASSERT_EQ(notices().size(), 2);
  EXPECT_TRUE(notices()[1].startsWith("Fehler beim Speichern der Datei:\n"))
      << notices()[1].toStdString();
  EXPECT_TRUE(notices()[1].endsWith("note_Liste.png"));

  QStringList listed;
  ChooseFromList(&listed, 0);
  n->m_button_delete->click();
  ASSERT_EQ(notices().size(), 3);
  EXPECT_TRUE(notices()[2].startsWith("Fehler beim Löschen der Datei:\n"))
      << notices()[2].toStdString();
}

TEST_F(PanelControlNote, ListOffersOnlyNoteFilesAndNoneShowsTheInfoBox) {
  auto* n = Note();
  n->m_button_open->click();
  n->m_button_delete->click();
  ASSERT_EQ(m_prompt.asked().size(), 2u);
  for (const PromptRecord& r : m_prompt.asked()) {
    EXPECT_EQ(r.kind, PromptKind::Notice);
    EXPECT_EQ(r.text, "Keine gespeicherten Nachrichten");
  }
  EXPECT_EQ(g_msgbox_seconds, 60);

  for (const char* name : {"note_b.png", "NOTE_A.PNG", "mynote_c.png", "note_d.jpg"}) Touch(name);
  QStringList listed;
  ChooseFromList(&listed, -1);
  n->m_button_open->click();
  EXPECT_EQ(listed, (QStringList{"NOTE_A.PNG", "note_b.png"}));
}

// An opened note is shown as it was saved: the text typed before is
// cleared, not drawn over it.
TEST_F(PanelControlNote, OpenClearsTheTypedTextDeleteLeavesTheDrawing) {
  auto* n = Note();
  Stroke(n, QPoint(10, 30), QPoint(80, 30));
  m_prompt.push_text("Liste");
  n->m_button_save->click();
  n->m_button_clr->click();
  m_prompt.push_text("Milch");
  n->m_button_keybd->click();

  QStringList listed;
  ChooseFromList(&listed, 0);
  n->m_button_open->click();
  EXPECT_EQ(n->m_canvas->m_text, "");
  EXPECT_EQ(Drawing(n).pixel(40, 30) & 0xFFFFFF, INK);
  // Saved again, the note holds what it held: no typed text came into it.
  const QImage before(base_path("notes/note_Liste.png"));
  m_prompt.push_text("Liste");
  m_prompt.push(QMessageBox::Yes);
  n->m_button_save->click();
  EXPECT_EQ(QImage(base_path("notes/note_Liste.png")), before);

  n->m_button_clr->click();
  Stroke(n, QPoint(10, 50), QPoint(80, 50));
  ChooseFromList(&listed, 0);
  n->m_button_delete->click();
  EXPECT_FALSE(QFile::exists(base_path("notes/note_Liste.png")));
  EXPECT_EQ(Drawing(n).pixel(40, 50) & 0xFFFFFF, INK);
}

// On a page not shown yet the note builds its widgets when the page is
// first shown, with the record's caption and colours as on a shown note.
TEST_F(PanelControlNote, ANoteOnAHiddenPageBuildsItsWidgetsWhenFirstShown) {
  _eib_control c = Record(12, 0, 0, 400, 300);
  c.Font_Color_Off = INK;
  c.Bg_Color_Off = PAPER;
  CopyText(c.Caption, sizeof(c.Caption), "Einkauf");
  ExpectHiddenControlShowsWhatItMissed(c, [](CQFrame_Eib_Control*) {});
}

TEST_F(PanelControlNote, CaptionAndKeyboardFocusFollowTheSettings) {
  g_config.m_system_config.UseKeyboard = 0;
  _eib_control c = Record(12, 0, 0, 400, 300);
  CopyText(c.Caption, sizeof(c.Caption), "Notiz f\xFCr heute");
  auto* n = Make<CQFrame_Eib_Control_NOTE>(c);
  EXPECT_EQ(n->m_label_caption->text(), QString::fromUtf8("Notiz für heute"));
  for (QPushButton* b :
       {n->m_button_keybd, n->m_button_open, n->m_button_save, n->m_button_delete, n->m_button_clr})
    EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(n->remote_click(n->m_id), 0);
}

TEST_F(PanelControlNote, NoNotesIsSaidInThePanelsLanguage) {
  TestTranslator english([](const QString& source) {
    return source == "Keine gespeicherten Nachrichten" ? QString("No saved notes") : QString();
  });
  Note()->m_button_open->click();
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].text, "No saved notes");
}

}  // namespace
