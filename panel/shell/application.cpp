/*
 * Starts the panel, runs its event loop and takes it down again. RunPanel builds the application
 * object, reads the main settings, settles the language and calls OpenPanel, which applies command
 * line and start dialog before it loads the configuration and opens window and link. These steps
 * share g_config, so their order decides which value wins: a later step overwrites what an earlier
 * one set. Stop signals travel through a pipe into the event loop, where the main window is told
 * to quit.
 */
#include "application.h"

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QScreen>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "atomic_file.h"
#include "command_line.h"
#include "descriptor.h"
#include "link_hooks.h"
#include "log.h"
#include "main_window.h"
#include "screensaver.h"
#include "shell/base/dlg_config_start.h"
#include "shell/base/dlg_progress.h"
#include "shell/base/language.h"
#include "shell/base/panel_globals.h"
#include "shell/base/panel_resources.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "shell/base/translator.h"

namespace {

// The stop signals reach the GUI thread through a pipe: the handler only
// writes the signal number, a socket notifier reads it in the event loop.
int s_signal_pipe[2] = {-1, -1};

// Runs in signal context, so it calls nothing but write, which is async-signal-safe; logging and
// closing wait for HandleSignal.
void on_signal(int n) {
  const unsigned char byte = static_cast<unsigned char>(n);
  if (s_signal_pipe[1] >= 0) {
    const ssize_t written = ::write(s_signal_pipe[1], &byte, 1);
    (void)written;
  }
}

// Runs in the GUI thread. SIGINT and SIGTTIN close the panel, while SIGCHLD and SIGIO are logged
// and go no further.
void HandleSignal(int n) {
  write_log("Signal: %d\n", n);
  if (n != SIGINT && n != SIGKILL && n != SIGTTIN) return;
  if (g_dlg_main == nullptr) {
    // Nothing to close yet: the signal takes its default effect.
    std::signal(n, SIG_DFL);
    std::raise(n);
    return;
  }
  g_client.close();
  g_dlg_main->Quit();
}

void InstallStopSignals(QObject* owner) {
  // The pipe has to exist before the handlers are installed. If it cannot be made, the signals
  // keep the behaviour they had.
  if (!OpenPipe(s_signal_pipe, O_NONBLOCK)) {
    write_log("signal pipe: cannot create\n");
    return;
  }
  auto* notifier = new QSocketNotifier(s_signal_pipe[0], QSocketNotifier::Read, owner);
  // The non-blocking read ends the loop once the pipe is empty, so signals that wait together are
  // handled in one activation.
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
    unsigned char byte = 0;
    while (::read(s_signal_pipe[0], &byte, 1) == 1) HandleSignal(byte);
  });
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // SIGKILL cannot be caught; it is listed for completeness only.
  for (int n : {SIGINT, SIGKILL, SIGTTIN, SIGCHLD, SIGIO}) sigaction(n, &action, nullptr);
}

// Qt honours setDesktopSettingsAware only before the application object is made, so RunPanel calls
// this first.
void SwitchOffEffects() {
  QApplication::setDesktopSettingsAware(false);
  for (Qt::UIEffect effect : {Qt::UI_AnimateMenu, Qt::UI_FadeMenu, Qt::UI_AnimateCombo,
                              Qt::UI_AnimateTooltip, Qt::UI_FadeTooltip, Qt::UI_AnimateToolBox}) {
    QApplication::setEffectEnabled(effect, false);
  }
}

// Callers append names directly, so the configured directory has to end with a slash.
QString BaseDir() { return QString::fromLocal8Bit(g_config.BaseDir); }

// The translator is installed before UseLanguageForNewRecords runs, because that function
// translates "Zeit" through it.
void LoadTranslation(QApplication& app) {
  const QString dir = BaseDir() + "language/";
  g_language.Load(dir + QString::fromLatin1(g_config.Language) + ".txt", dir + "reference.txt",
                  true);
  g_translator = new CQTranslator(&app);
  g_translator->m_language = &g_language;
  app.installTranslator(g_translator);
  UseLanguageForNewRecords();
}

void LoadBaseConfiguration(bool show_login) {
  QDlg_Progress wait;
  wait.set_text1(QObject::tr("Lade Basiskonfiguration"));
  wait.set_text2(QString());
  wait.show_cancel(true);
  wait.set_total(10);
  wait.set_progress(5);
  wait.show_centered(false);
  g_config.ReadAll();
  g_stored_settings.login_overridden = show_login;
  // The configured value is kept before the next line may replace it with 1; in the other order
  // the override itself would be kept.
  g_stored_settings.login = g_config.m_system_config.ShowLoginScreen;
  if (show_login) g_config.m_system_config.ShowLoginScreen = 1;
  wait.hide_progress();
}

}  // namespace

void UseLanguageForNewRecords() {
  g_config.SetTimerChannelCaption(
      QCoreApplication::translate("CQFrame_Timer", "Zeit").toLatin1().toStdString());
}

void AskLanguageOnFirstStart() {
  const QString marker = BaseDir() + "firstinstall.tmp";
  if (!QFile::exists(marker)) return;
  // Removed before the dialog opens, so the question does not come back if the program ends while
  // it is shown.
  QFile::remove(marker);
  CDlg_Config_Start_Sel_Language dlg;
  dlg.exec();
  const char* language = dlg.m_combo_language->currentIndex() == 0 ? "deutsch" : "english";
  CopyText(g_config.Language, sizeof(g_config.Language), language);
  // The question is asked once: its answer is kept at once, also when no
  // start dialog or a command-line option keeps the settings file from
  // being written later (only this key, before any option applies).
  if (!g_config.UpdateMainIni({"Language"})) {
    write_log("cannot write the language into %s\n", MAIN_SETTINGS_FILE);
  }
}

QQZLApplication::QQZLApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QQZLApplication::eventFilter(QObject* watched, QEvent* event) {
  const int type = event->type();
  // Mouse press to key release are the consecutive event types 2 to 7, so one range test covers
  // them.
  if (type >= QEvent::MouseButtonPress && type <= QEvent::KeyRelease) {
    g_screensaver_countdown = g_config.ScreensaverSeconds;
  }
  return QApplication::eventFilter(watched, event);
}

CDlg_Quarzel_Main* OpenPanel(int argc, const char* const* argv) {
  const PanelOptions options = ApplyCommandLine(argc, argv, g_config);
  g_test_mode = options.test_mode;
  g_cmdline_override = options.options_given;

  if (g_config.ShowStartDlg) {
    write_log("show start dialog\n");
    CDlg_Config_Start start;
    if (start.exec() == 0) return nullptr;
  }

  // Comes after the start dialog, which may have chosen another configuration directory.
  LoadBaseConfiguration(options.show_login);
  // With an option given nothing is written, so command-line values do not end up in the main
  // settings file.
  if (!options.options_given && g_config.ShowStartDlg) g_config.WriteMainIni();
  for (int n = 0; n < TIMER_COUNT; ++n) g_config.ReadTimer(n, g_timers[n]);

  g_server_is_local = IsLocalServerAddress(g_config.IpAdressServer);
  // Handlers and server are set up before start(), so the link has both from its first event on.
  InstallLinkHandlers(PanelLink());
  ConfigureLinkServer(PanelLink());
  auto* main_window = new CDlg_Quarzel_Main(nullptr);
  main_window->ShowMainWindow();
  if (!g_config.EditMode) PanelLink().start();
  return main_window;
}

int RunPanel(int argc, char** argv) {
  SwitchOffEffects();
  QQZLApplication app(argc, argv);
  InstallStopSignals(&app);
  app.installEventFilter(&app);
  QApplication::setStyle(QStringLiteral("Plastique"));
  InitPanelResources();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    write_log("Display: %dx%d pixel\n", screen->size().width(), screen->size().height());
  }

  g_config.ReadMainIni();
  // Files with passwords that others may read, made before these rules.
  TightenSecretFiles(g_config.BaseDir);
  AskLanguageOnFirstStart();
  LoadTranslation(app);

  QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, &QCoreApplication::quit);
  SetWriteLogHook(write_log_hook);
  CDlg_Quarzel_Main* main_window = OpenPanel(argc, argv);
  if (!main_window) {
    SetWriteLogHook(nullptr);
    return -1;
  }

  app.exec();
  SetWriteLogHook(nullptr);
  PanelLink().close();
  // The window goes before the application object it belongs to.
  delete main_window;
  return 0;
}
