// Questions, notices and the global progress dialog.
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>
#include <memory>

#include "panel/modal_driver.h"
#include "shell/base/dlg_progress.h"
#include "shell/base/msgbox.h"
#include "shell/base/msgbox_ok.h"
#include "shell_test_support.h"

namespace {

// Checks the global progress dialog, the questions and self-closing notices that interrupt it, and
// the placement of windows. The Progress helpers act on g_dlg_progress, so the first fixture
// builds a dialog and registers it there. Questions and notices are mostly answered by closures
// queued in m_prompt, which run while the box counts as open and can look at the state at that
// moment. Some tests call SetPrompt(nullptr) to run the real modal loop instead. InfoBoxTick
// stands for one second of a notice's countdown and is called by hand or from a test timer.
class PanelShellProgress : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    m_progress = std::make_unique<QDlg_Progress>(&m_main.widget);
    g_dlg_progress = m_progress.get();
  }
  // Undoes SetUp in reverse: the global is cleared before the dialog is destroyed, so the Progress
  // helpers cannot reach a dead object.
  void TearDown() override {
    g_dlg_progress = nullptr;
    m_progress.reset();
    ShellTest::TearDown();
  }
  std::unique_ptr<QDlg_Progress> m_progress;
};

TEST_F(PanelShellProgress, ShowThenElevenStepsDoublesTotal) {
  ProgressShow(0, 10, "Lade", "Datei");
  // Ten steps bring the value to 10, equal to the total; the eleventh makes it 11 and doubles the
  // total to 20.
  for (int i = 0; i < 10; ++i) ProgressStep();
  EXPECT_EQ(m_progress->total(), 10) << "the total changes only once the value passes it";
  ProgressStep();
  EXPECT_EQ(m_progress->total(), 20);
  EXPECT_EQ(m_progress->value(), 11);
  EXPECT_TRUE(ProgressIsVisible());
  EXPECT_EQ(m_progress->size(), QSize(320, 120));
  EXPECT_EQ(m_progress->text1(), "Lade");
  EXPECT_EQ(m_progress->text2(), "Datei");
  EXPECT_TRUE(m_progress->cancel_visible());
  EXPECT_EQ(m_progress->windowTitle(), "Bitte Warten...");
}

// The timer that keeps the dialog on top runs only while it is shown.
TEST_F(PanelShellProgress, TheRaiseTimerRunsOnlyWhileShown) {
  EXPECT_FALSE(m_progress->raise_timer_running());
  ProgressShow(0, 10, "Lade", "Datei");
  EXPECT_TRUE(m_progress->raise_timer_running());
  ProgressHide();
  EXPECT_FALSE(m_progress->raise_timer_running());
}

TEST_F(PanelShellProgress, AlwaysThreeHundredTwentyWideWhateverTheTexts) {
  // Two hundred characters in the first text and none in the second: neither may move the fixed
  // size.
  ProgressShow(5, 10, QString(200, 'x'), "");
  EXPECT_EQ(m_progress->size(), QSize(320, 120));
  EXPECT_EQ(m_progress->value(), 5);
}

TEST_F(PanelShellProgress, ValueOutsideTheTotalIsRefused) {
  ProgressShow(3, 10, "", "");
  // A refused value leaves the old one in place and is not clamped: 11 of 10 keeps 3, not 10. The
  // total itself is still a valid value.
  ProgressSetValue(11);
  EXPECT_EQ(m_progress->value(), 3);
  ProgressSetValue(-1);
  EXPECT_EQ(m_progress->value(), 3);
  ProgressSetValue(10);
  EXPECT_EQ(m_progress->value(), 10);
}

TEST_F(PanelShellProgress, CancelCountsOnlyForItsShowing) {
  ProgressShow(0, 10, "", "");
  EXPECT_FALSE(ProgressIsCancelled());
  // The click marks this showing as cancelled and hides the dialog. The mark is cleared both by
  // the next ProgressShow and by ProgressHide, as the two halves of the test show.
  QTest::mouseClick(m_progress->cancel_button(), Qt::LeftButton);
  EXPECT_TRUE(ProgressIsCancelled());
  EXPECT_FALSE(ProgressIsVisible());
  ProgressShow(0, 10, "", "");
  EXPECT_FALSE(ProgressIsCancelled());
  m_progress->cancel_button()->click();
  EXPECT_TRUE(ProgressIsCancelled());
  ProgressHide();
  EXPECT_FALSE(ProgressIsCancelled());
}

TEST_F(PanelShellProgress, CancelPressedWhileTheWorkRunsItsEventLoop) {
  // A caller counts items and lets events run between them, as the
  // loading of a configuration does; the user presses "Abbrechen".
  ProgressShow(0, 10, "Lade", "Seite");
  QTimer press;
  press.setSingleShot(true);
  QObject::connect(&press, &QTimer::timeout,
                   [this] { QTest::mouseClick(m_progress->cancel_button(), Qt::LeftButton); });
  // The timer can fire only when events are processed, so the click arrives inside the loop below.
  press.start(20);
  QElapsedTimer clock;
  clock.start();
  int items = 0;
  // The clock is a ceiling: if the click never took effect, the test would fail after 20 s and not
  // hang.
  while (!ProgressIsCancelled() && clock.elapsed() < 20000) {
    ProgressStep();
    ++items;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_TRUE(ProgressIsCancelled());
  EXPECT_FALSE(ProgressIsVisible());
  // The click lands in processEvents, after the step of that round, and the loop then ends. No
  // step meets a hidden dialog, so the value equals the items counted, however often the total of
  // 10 had to grow.
  EXPECT_EQ(m_progress->value(), items);
  ProgressShow(0, 10, "Lade", "Seite");
  EXPECT_FALSE(ProgressIsCancelled()) << "the next showing starts uncancelled";
}

TEST_F(PanelShellProgress, HelpersWithoutDialogDoNothing) {
  // m_progress still owns the dialog, so TearDown destroys it as usual.
  g_dlg_progress = nullptr;
  ProgressShow(0, 10, "a", "b");
  ProgressStep();
  EXPECT_FALSE(ProgressIsVisible());
  EXPECT_FALSE(ProgressIsCancelled());
}

TEST_F(PanelShellProgress, QuestionHidesProgressAndShowsItAgain) {
  ProgressShow(4, 10, "oben", "unten");
  bool visible_while_asked = true;
  QWidget* parent = nullptr;
  m_prompt.push_fn([&](QDialog* dlg) {
    visible_while_asked = ProgressIsVisible();
    parent = dlg->parentWidget();
    auto* box = qobject_cast<QMessageBox*>(dlg);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    // The first code the caller names is the default button.
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    // Pressing the real button lets the box set its own result, which the closure then returns as
    // the answer.
    box->button(QMessageBox::No)->click();
    return dlg->result();
  });
  // The closure above runs inside this call. The progress is down just for that time and comes
  // back with its text and its value of 4, and asking has hidden the screensaver once.
  EXPECT_EQ(AskYesNo("Wirklich?", QMessageBox::No, QMessageBox::Yes), QMessageBox::No);
  EXPECT_FALSE(visible_while_asked);
  EXPECT_EQ(parent, &m_main.widget);
  EXPECT_TRUE(ProgressIsVisible());
  EXPECT_EQ(m_progress->text1(), "oben");
  EXPECT_EQ(m_progress->value(), 4);
  EXPECT_EQ(m_main.screensaver_hidden, 1);
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].kind, PromptKind::Question);
  EXPECT_EQ(m_prompt.asked()[0].text, "Wirklich?");

  // With the progress already hidden, the next question must not bring it up when it closes.
  ProgressHide();
  m_prompt.push_fn([](QDialog* dlg) {
    auto* box = qobject_cast<QMessageBox*>(dlg);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes)) << "Yes unless named";
    box->button(QMessageBox::Yes)->click();
    return dlg->result();
  });
  EXPECT_EQ(AskYesNo("Noch einmal?"), QMessageBox::Yes);
  EXPECT_FALSE(ProgressIsVisible());
}

TEST_F(PanelShellProgress, NoticeHidesProgressAndRestartsScreensaverCountdown) {
  // Different numbers tell a restart from a restore: 42 stands before the notice, 0 holds while it
  // is open, and afterwards the countdown begins again at the 90 of ScreensaverSeconds, not at 42.
  g_config.ScreensaverSeconds = 90;
  g_screensaver_countdown = 42;
  ProgressShow(0, 10, "", "");
  int countdown_while_open = -1;
  bool progress_while_open = true;
  m_prompt.push_notice([&](QDialog*) {
    countdown_while_open = g_screensaver_countdown;
    progress_while_open = ProgressIsVisible();
    return 0;
  });
  ShowInfoBox("Hinweis", 60);
  EXPECT_EQ(countdown_while_open, 0);
  EXPECT_FALSE(progress_while_open);
  EXPECT_EQ(g_screensaver_countdown, 90);
  EXPECT_TRUE(ProgressIsVisible());
}

// A box runs its own event loop: work that ends its progress (or starts a
// new one) meanwhile decides what is shown once the box is gone, not the
// progress the box found when it opened.
TEST_F(PanelShellProgress, ProgressChangedWhileABoxIsOpenIsNotUndone) {
  struct Case {
    bool question;
    bool new_progress;  // else the work ends its progress
  };
  for (const Case& c :
       {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
    SCOPED_TRACE(std::string(c.question ? "question" : "notice") +
                 (c.new_progress ? ", new progress" : ", progress ended"));
    ProgressShow(0, 286, "Warte auf Daten...", "Dateitransver...");
    // Runs while the box is open. Questions and notices take their answers from separate queues,
    // hence push_fn for the one and push_notice for the other below.
    auto work = [&](QDialog*) {
      if (c.new_progress) {
        ProgressShow(15, 50, "Request Status Update...", QString());
      } else {
        ProgressHide();
      }
      return 0;
    };
    if (c.question) {
      m_prompt.push_fn(work);
      AskYesNo("Frage?");
    } else {
      m_prompt.push_notice(work);
      ShowInfoBox("Hinweis", 60);
    }
    EXPECT_EQ(ProgressIsVisible(), c.new_progress);
    if (c.new_progress) {
      // The text of the new progress, not the one that was hidden when the box opened.
      EXPECT_EQ(m_progress->text1(), "Request Status Update...");
    }
    ProgressHide();
  }
}

// Registers no progress dialog of its own; these tests look at the boxes alone.
class PanelShellInfoBox : public ShellTest {};

TEST_F(PanelShellInfoBox, ClosesItselfAfterItsSeconds) {
  // The real modal run, ended by the one-second tick (shortened here).
  SetPrompt(nullptr);
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    ++ticks;
    InfoBoxTick();
  });
  // A divisor of 1000 turns timer_ms(1000) into 1 ms, so the three seconds of the box pass in a
  // few milliseconds. m_prompt is still used for this conversion although it is no longer the
  // registered prompt.
  m_prompt.set_time_divisor(1000);
  tick.start(m_prompt.timer_ms(1000));
  QTimer guard;  // never hang: close whatever is modal after 5 s
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  guard.start(5000);
  ShowInfoBox("Fertig", 3);
  // The third tick takes the countdown to 0, which closes the box and clears g_msgbox; ShowInfoBox
  // returns before a fourth tick is counted.
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(g_msgbox, nullptr);
  EXPECT_EQ(g_msgbox_seconds, 0);
}

TEST_F(PanelShellInfoBox, RealQuestionReturnsThePressedButton) {
  SetPrompt(nullptr);
  QTimer answer;  // presses No once the box runs; retries until it is there
  // The cast gives null while nothing, or something other than a message box, is modal, so an
  // early tick does nothing.
  QObject::connect(&answer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      box->button(QMessageBox::No)->click();
  });
  answer.start(5);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  guard.start(5000);
  EXPECT_EQ(AskYesNo("Sicher?"), QMessageBox::No);
}

TEST_F(PanelShellInfoBox, OkAfterThreeSecondsReturnsAndBoxIsDeletedLater) {
  m_prompt.push_notice([](QDialog* dlg) {
    for (int i = 0; i < 3; ++i) InfoBoxTick();
    auto* box = qobject_cast<QMessageBox*>(dlg);
    box->button(QMessageBox::Ok)->click();
    return dlg->result();
  });
  ShowInfoBox("Text", 60);
  // OK hides the box but does not delete it: it stays in g_msgbox and its countdown goes on. Of
  // the 60 seconds, the 3 ticks inside the closure have used up 3, leaving 57.
  ASSERT_NE(g_msgbox, nullptr);
  QPointer<QMessageBox> box(g_msgbox);
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(box->text(), "Text");
  EXPECT_EQ(g_msgbox_seconds, 57);
  // 56 more ticks leave 1 second and the box alive; the next tick reaches 0 and deletes it, which
  // the QPointer shows by turning null.
  for (int i = 0; i < 56; ++i) InfoBoxTick();
  EXPECT_FALSE(box.isNull());
  InfoBoxTick();
  EXPECT_TRUE(box.isNull());
  EXPECT_EQ(g_msgbox, nullptr);
}

TEST_F(PanelShellInfoBox, ClosedByCountdownWhileOpen) {
  bool closed_inside = false;
  m_prompt.push_notice([&](QDialog*) {
    // The countdown runs out while ShowInfoBox still waits for its answer. The closure returns a
    // plain 0 and does not ask dlg for its result, as the box may be gone by then.
    for (int i = 0; i < 60; ++i) InfoBoxTick();
    closed_inside = g_msgbox == nullptr;
    return 0;
  });
  ShowInfoBox("Zeit", 60);
  EXPECT_TRUE(closed_inside);
}

// A notice asks nothing: the scripted answers are kept for the questions
// that follow it, and the notice is acknowledged with its OK.
TEST_F(PanelShellInfoBox, ScriptedNoticeTakesNoAnswerOfTheQuestions) {
  m_prompt.push(QMessageBox::No);
  m_prompt.push(QMessageBox::Yes);
  EXPECT_EQ(AskYesNo("Erste Frage?"), QMessageBox::No);
  ShowInfoBox("Gespeichert", 60);
  ASSERT_NE(g_msgbox, nullptr);
  EXPECT_EQ(g_msgbox->result(), QMessageBox::Ok);
  EXPECT_FALSE(g_msgbox->isVisible());
  // Two answers were queued and the first question took one, so 1 left means that the notice took
  // none.
  EXPECT_EQ(m_prompt.pending(), 1u);
  EXPECT_EQ(AskYesNo("Zweite Frage?"), QMessageBox::Yes);
  // asked() keeps questions and notices in one list in the order they came, so index 1 is the
  // notice between the two questions.
  ASSERT_EQ(m_prompt.asked().size(), 3u);
  EXPECT_EQ(m_prompt.asked()[1].kind, PromptKind::Notice);
  EXPECT_EQ(m_prompt.asked()[1].text, "Gespeichert");
  // A notice answer is taken by the next notice only.
  bool seen_open = false;
  m_prompt.push_notice([&](QDialog* dlg) {
    seen_open = dlg->isVisible();
    return 0;
  });
  m_prompt.push(QMessageBox::Yes);
  ShowInfoBox("Achtung", 60);
  EXPECT_TRUE(seen_open);
  EXPECT_EQ(AskYesNo("Dritte Frage?"), QMessageBox::Yes);
  EXPECT_EQ(m_prompt.pending(), 0u);
}

// A note longer than the window is wide wraps inside it at 1024 x 768: every
// line is whole ("...(keine Verbindung)", not "...(keine Verbindung").
TEST_F(PanelShellInfoBox, ALongNoteWrapsInsideTheWindow) {
  m_main.widget.resize(1024, 768);
  m_main.widget.show();
  const QString text = QString::fromUtf8(
      "Die Dateien quarzel_eib_units.ini, quarzel_eib_units_name.ini sind hier gespeichert, "
      "aber nicht auf dem Server (keine Verbindung).\nSie werden gesendet, sobald die "
      "Verbindung wieder steht, oder wenn Sie erneut speichern.");
  ShowNote(text, 10);
  auto* note = qobject_cast<QLabel*>(ShownNote());
  ASSERT_NE(note, nullptr);
  const QRect window(m_main.widget.mapToGlobal(QPoint(0, 0)), m_main.widget.size());
  EXPECT_TRUE(window.contains(QRect(note->pos(), note->size())))
      << note->width() << " x " << note->height();
  // The room for the text is the contents rectangle less the label's margin on all four sides.
  // Laying out the same text with word wrap in that room gives the size it needs; a greater height
  // would mean that a line is cut off.
  const QRect inside = note->contentsRect().adjusted(note->margin(), note->margin(),
                                                     -note->margin(), -note->margin());
  const QRect needed = note->fontMetrics().boundingRect(inside, Qt::TextWordWrap, text);
  EXPECT_LE(needed.width(), inside.width());
  EXPECT_LE(needed.height(), inside.height())
      << note->width() << " x " << note->height() << " needed " << needed.width() << " x "
      << needed.height() << " inside " << inside.width() << " font "
      << note->font().toString().toStdString();
  // TearDown deletes the box in g_msgbox but no note, so the note is deleted here.
  delete note;
}

TEST_F(PanelShellInfoBox, NextNoticeDeletesThePreviousBox) {
  ShowInfoBox("eins", 0);
  QPointer<QMessageBox> first(g_msgbox);
  ASSERT_FALSE(first.isNull());
  // A start value of 0 means no countdown, not one that has already run out: a hundred ticks leave
  // the box in place.
  for (int i = 0; i < 100; ++i) InfoBoxTick();
  EXPECT_FALSE(first.isNull()) << "0 seconds: only the user closes it";
  // g_msgbox holds one box at a time, so the next notice deletes the old one and puts its own
  // there.
  ShowInfoBox("zwei", 60);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(g_msgbox->text(), "zwei");
  EXPECT_EQ(g_msgbox->parentWidget(), &m_main.widget);
}

TEST_F(PanelShellInfoBox, OkDialogRealLoopClosesItselfOrThroughOk) {
  g_config.ScreensaverSeconds = 30;
  m_prompt.set_time_divisor(1000);  // one-second ticks of 1 ms
  // Both dialogs are built while m_prompt is still registered with its divisor; after
  // SetPrompt(nullptr) exec() runs the real loop.
  CDlg_Quarzel_Main_MsgBox_Ok timed(&m_main.widget);
  CDlg_Quarzel_Main_MsgBox_Ok manual(&m_main.widget);
  SetPrompt(nullptr);
  EXPECT_EQ(timed.m_seconds, 0);
  EXPECT_TRUE(timed.m_label->text().isEmpty());
  EXPECT_EQ(timed.m_label->font().family(), "Arial");
  EXPECT_EQ(timed.m_label->font().pointSize(), 10);
  EXPECT_EQ(timed.m_button_ok->text(), "OK");
  EXPECT_TRUE(timed.windowFlags() & Qt::WindowStaysOnTopHint);

  timed.m_label->setText("Fertig");
  timed.m_seconds = 3;
  // Has no steps, so it presses nothing; it is asked at the end whether it ran into its time
  // limit.
  ModalDriver guard({});
  EXPECT_EQ(timed.exec(), 1) << "closed by its own countdown";
  EXPECT_EQ(timed.m_seconds, 0);
  EXPECT_GE(m_main.screensaver_hidden, 1) << "an open box keeps the screensaver away";
  EXPECT_EQ(g_screensaver_countdown, 30);

  // Without seconds only the button ends it, however many ticks pass.
  const int before = m_main.screensaver_hidden;
  // The second function is the condition of the step: the click waits until the open box has
  // hidden the screensaver five more times, so the box has outlived several ticks before the
  // button ends it.
  ModalDriver driver({ModalDriver::On<CDlg_Quarzel_Main_MsgBox_Ok>(
      [](CDlg_Quarzel_Main_MsgBox_Ok* box) { QTest::mouseClick(box->m_button_ok, Qt::LeftButton); },
      [&](CDlg_Quarzel_Main_MsgBox_Ok*) { return m_main.screensaver_hidden >= before + 5; })});
  EXPECT_EQ(manual.exec(), 1);
  EXPECT_EQ(driver.steps_done(), 1u);
  EXPECT_FALSE(driver.timed_out());
  EXPECT_FALSE(guard.timed_out());
}

// Needs just the settings and the clean-up of the base fixture.
class PanelShellWindowPlacement : public ShellTest {};

TEST_F(PanelShellWindowPlacement, CenterOverWidget) {
  QWidget parent;
  QWidget reference(&parent);
  QWidget widget(&parent);
  reference.setGeometry(0, 10, 801, 600);
  widget.setGeometry(3, 3, 350, 200);
  // The odd pixel of the width 801 is dropped, which gives x = 400 - 175 = 225. For y the offset
  // 10 of the reference is added: 300 - 100 + 10 = 210.
  CenterOverWidget(&reference, &widget);
  EXPECT_EQ(widget.x(), 400 - 175);
  EXPECT_EQ(widget.y(), 300 - 100 + 10);
}

TEST_F(PanelShellWindowPlacement, ShowWindowNormalFullScreenOnlyOutsideEditMode) {
  g_config.ShowFullScreen = 1;
  g_config.m_system_config.ScreenWidth = 800;
  g_config.m_system_config.ScreenHeight = 480;
  QWidget window;
  window.setGeometry(50, 60, 300, 200);
  // Edit mode wins over ShowFullScreen, so the geometry stays as it was. Outside edit mode the
  // size comes from the configured 800 x 480, not from the real screen.
  g_config.EditMode = 1;
  ShowWindowNormal(&window);
  EXPECT_EQ(window.geometry(), QRect(50, 60, 300, 200));
  g_config.EditMode = 0;
  ShowWindowNormal(&window);
  EXPECT_EQ(window.geometry().size(), QSize(800, 480));
  EXPECT_TRUE(window.isVisible());
}

}  // namespace
