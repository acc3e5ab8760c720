// The panel program: its application object and the entry that main runs.
#pragma once

#include <QApplication>

// The application object. It filters the events of every object and
// restarts the screensaver countdown on each mouse press, release, double
// click, move and key press or release; the events go on unchanged.
class QQZLApplication : public QApplication {
  Q_OBJECT
 public:
  QQZLApplication(int& argc, char** argv);

  bool eventFilter(QObject* watched, QEvent* event) override;
};

class CDlg_Quarzel_Main;

// Once the panel's language is installed: what the panel creates in the
// settings is named in that language (a new time channel's description).
void UseLanguageForNewRecords();

// On the first start (the file "firstinstall.tmp" in the base directory)
// asks for the language once and keeps the answer in the main settings.
void AskLanguageOnFirstStart();

// The panel's start after the main settings file was read: command line,
// start dialog, configuration, time programs, link, main window (shown;
// the link started unless in edit mode). Null when the start dialog was
// left; the caller owns the window.
CDlg_Quarzel_Main* OpenPanel(int argc, const char* const* argv);

// The whole panel program: settings, language, command line, start dialog,
// configuration, main window, link and event loop. Returns 0 after the
// event loop ended, -1 when the start dialog was cancelled.
int RunPanel(int argc, char** argv);
