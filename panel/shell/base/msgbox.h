// Questions, self-closing notices, the global progress dialog's helpers and
// two window-placing helpers. GUI thread only; every box is modal over the
// main window and first takes the screensaver out of the way.
#pragma once

#include <QMessageBox>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

// Yes/No question; button0, the first of the two codes a caller passes
// (Yes and No, in either order), is the default button, which Return
// answers: Yes unless the caller names No first. For a question that
// confirms the installer's own click; one the panel asks by itself is
// AskUnasked. Returns QMessageBox::Yes (0x4000) or QMessageBox::No
// (0x10000).
int AskYesNo(const QString& text, QMessageBox::StandardButton button0 = QMessageBox::Yes,
             QMessageBox::StandardButton button1 = QMessageBox::No);

// A question the panel asks by itself: on connecting, for a daemon message,
// a timer or a received file, not as the answer to the installer's own click
// at that moment. He may be typing meanwhile, so No is the default button:
// the caller words the question so that No loses nothing (no file deleted,
// overwritten or taken, no restart). Returns as AskYesNo.
int AskUnasked(const QString& text);
// The same question asked over a sheet of items (the blocks of a logic
// sheet): a framed window of its own with a title line, on over's window
// where it covers none of keep_clear (global rectangles: the items the
// question is about), below and right of them when no such place is free.
// Returns as AskYesNo; the question's dialog is named "framed_question".
int AskUnaskedClearOf(const QString& title, const QString& text, QWidget* over,
                      const std::vector<QRect>& keep_clear);

// Notice with an OK button; returns when the user closed it or when
// InfoBoxTick counted seconds down to 0 (seconds <= 0: only the user).
// Every notice passes the prompt's guard (CPromptTurn): one asked for while
// a notice is open returns at once and is shown after it, in the order
// asked, never a box inside the open one's loop and never in the open box's
// place (the open box's own text again only restarts its seconds). One asked for while an item
// view holds an open cell editor (from inside its commit, perhaps) is shown
// once control is back in the event loop.
void ShowInfoBox(const QString& text, int seconds);

// A note that asks nothing and takes no click: shown over the windows at
// the foot of the main window, without the focus, and every click and key
// goes to what lies under it. It goes after seconds (through the prompt's
// timer_ms) or when the next note takes its place. For what the installer
// should know but need not answer, where a box would take the click meant
// for the page.
void ShowNote(const QString& text, int seconds);
// The note shown now, or nullptr.
QWidget* ShownNote();

// The notice's part of the main window's one-second timer: counts
// g_msgbox_seconds down and closes and deletes g_msgbox at 0.
void InfoBoxTick();

// The busy display: on shows the global progress dialog at step 5 of 10
// with text as its upper line (unless it is already visible), off hides
// it. caller is not used.
void ShowBusy(bool on, QWidget* caller, const QString& text);

// Global progress dialog (g_dlg_progress); each does nothing without it.
void ProgressShow(int value, int total, const QString& text1, const QString& text2);
void ProgressHide();
bool ProgressIsCancelled();
void ProgressStep();
void ProgressSetValue(int value);
void ProgressSetText1(const QString& text);
void ProgressSetText2(const QString& text);
void ProgressSetTexts(const QString& text1, const QString& text2);
bool ProgressIsVisible();

// Moves widget so that its centre lies on the centre of reference.
void CenterOverWidget(QWidget* reference, QWidget* widget);
// Shows window in normal state; with ShowFullScreen on and EditMode off it
// also covers (0, 0, ScreenWidth, ScreenHeight).
void ShowWindowNormal(QWidget* window);
