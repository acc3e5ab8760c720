/*
 * Lets the operator choose a named user, checks the password and makes that user current. A double
 * click, Return in the list and the select button all end in slot_ok, which finds the user number,
 * asks for a password if one is set and hands over to LogonAs. LogonAs closes the dialog with 1
 * and slot_exit closes it with 0, and exec_dialog turns this into its result. Names and passwords
 * are read from g_config when needed, not copied into the dialog.
 */
#include "dlg_user_logon.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ini_file.h"
#include "keyboard.h"
#include "main_services.h"
#include "msgbox.h"
#include "panel_resources.h"
#include "prompt.h"
#include "shell_globals.h"
#include "settings_files.h"

const char* const kFallbackPasswordKey = "FallbackPassword";
const char* const kFallbackPasswordDefault = "6094";

namespace {

const char* const kUsersFile = SettingsFileName(SETTINGS_FILE_USERS);

// user has to be within 0 to USER_COUNT - 1; the index is not checked here.
QString UserName(int user) { return QString::fromLatin1(g_config.m_users_config.UserName[user]); }

QString UserPassword(int user) {
  return QString::fromLatin1(g_config.m_users_config.Password[user]);
}

// Colours the roles the widget itself names, since a window, a list and a button need not paint
// with the same ones. The other palette entries stay as they were.
void ApplyStyle(QWidget* widget, const QColor& bg, const QColor& fg) {
  QPalette palette = widget->palette();
  palette.setColor(widget->backgroundRole(), bg);
  palette.setColor(widget->foregroundRole(), fg);
  widget->setPalette(palette);
}

}  // namespace

QString RootFallbackPassword() {
  CIniFile ini(g_config.BaseDir, g_config.PathConfig, kUsersFile);
  return QString::fromLatin1(
      ini.GetString("User_0", kFallbackPasswordKey, kFallbackPasswordDefault).c_str());
}

CDlg_Config_User_Logon::CDlg_Config_User_Logon(QWidget* parent, const char* name,
                                               Qt::WindowFlags flags)
    : QDialog(parent, flags) {
  if (name) setObjectName(QString::fromLatin1(name));
  setModal(true);
  setWindowTitle(tr("Anmelden"));
  setWindowIcon(MainIcon());
  setMinimumSize(200, 200);

  m_listbox = new QListWidget(this);
  m_listbox->setFont(QFont(QStringLiteral("SansSerif"), 15));
  m_listbox->installEventFilter(this);
  m_button_ok = new QPushButton(tr("Auswahl"), this);
  m_button_ok->setDefault(true);
  m_button_exit = new QPushButton(tr("Abbrechen"), this);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->addWidget(m_listbox, 0, 0, 6, 4);
  grid->addWidget(m_button_ok, 6, 0, 1, 4);
  grid->addWidget(m_button_exit, 7, 0, 1, 4);

  // Every named user gets a row; the current user's row is preselected
  // (row 0 when the current user has no name).
  int preselected = 0;
  // Rows are not user numbers, because unnamed users are skipped: with users 0, 2 and 5 named,
  // user 5 sits in row 2. count() is read before the item is added, so it is the row the item is
  // about to get.
  for (int user = 0; user < USER_COUNT; ++user) {
    if (UserName(user).isEmpty()) continue;
    if (user == g_config.User) preselected = m_listbox->count();
    m_listbox->addItem(UserName(user));
  }
  if (m_listbox->count() > 0) m_listbox->setCurrentRow(preselected);

  connect(m_listbox, &QListWidget::itemDoubleClicked, this,
          &CDlg_Config_User_Logon::slot_listbox_doubleClicked);
  connect(m_button_ok, &QPushButton::clicked, this, &CDlg_Config_User_Logon::slot_ok);
  connect(m_button_exit, &QPushButton::clicked, this, &CDlg_Config_User_Logon::slot_exit);
  m_button_ok->setFocus();
}

int CDlg_Config_User_Logon::exec_dialog() {
  if (CMainWindow_Services* services = MainServices()) {
    const QColor bg = services->global_bg_color();
    const QColor fg = services->global_font_color();
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_listbox),
                       static_cast<QWidget*>(m_button_ok), static_cast<QWidget*>(m_button_exit)}) {
      ApplyStyle(w, bg, fg);
    }
  }
  // Hiding the dialog for the keyboard ends its modal loop, yet after a
  // cancelled keyboard or a wrong password the dialog is shown again and
  // stays open for another try: run the loop again while it is shown.
  int result = 0;
  // The cancel button hides the dialog with result 0, which ends the loop. A logon gives 1 and
  // ends it too. Only result 0 with the dialog still on screen means another try.
  do {
    result = Prompt()->run(PromptKind::Dialog, this, windowTitle());
  } while (result == 0 && isVisible());
  return result == 1 ? 1 : 0;
}

bool CDlg_Config_User_Logon::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_listbox && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      slot_listbox_returnPressed(m_listbox->currentItem());
      // Swallows the key; passed on, it could reach the dialog's default button and run slot_ok a
      // second time.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CDlg_Config_User_Logon::slot_listbox_doubleClicked(QListWidgetItem*) { slot_ok(); }

void CDlg_Config_User_Logon::slot_listbox_returnPressed(QListWidgetItem*) { slot_ok(); }

void CDlg_Config_User_Logon::slot_ok() {
  QListWidgetItem* item = m_listbox->currentItem();
  // Without a current row, as in an empty list, nothing happens and the dialog stays open.
  if (!item) return;
  const QString name = item->text();
  int user = -1;
  // Looks the user up by name because the row does not tell the number. If two users share a name,
  // the lower number is taken.
  for (int n = 0; n < USER_COUNT && user < 0; ++n) {
    if (!UserName(n).isEmpty() && UserName(n) == name) user = n;
  }
  if (user < 0) return;

  const QString password = UserPassword(user);
  // A user without a password is logged on at once, without the keyboard.
  if (password.isEmpty()) {
    LogonAs(user);
    return;
  }

  // Every way out below has to enable the dialog again, or it would come back without taking
  // input.
  setEnabled(false);
  hide();
  CDlg_Keyboard keyboard(this, true, QString());
  keyboard.m_edit->setEchoMode(QLineEdit::Password);
  if (keyboard.exec() != 1) {
    setEnabled(true);
    show();
    return;
  }
  show();
  // Both sides are lowered before comparing, so upper and lower case count as the same.
  const QString typed = keyboard.m_text.toLower();
  bool ok = typed == password.toLower();
  if (!ok && user == 0) {
    const QString fallback = RootFallbackPassword();
    // The empty check matters: with the fallback switched off, an empty input would otherwise
    // equal the empty fallback.
    ok = !fallback.isEmpty() && typed == fallback.toLower();
  }
  if (!ok) {
    ShowInfoBox(tr("Falsches Passwort"), 60);
    setEnabled(true);
    return;
  }
  setEnabled(true);
  LogonAs(user);
}

void CDlg_Config_User_Logon::slot_exit() { done(0); }

// The user is set first, so that the ini write and the top bar refresh that follow already work
// with the new one. done(1) comes last and gives exec_dialog its success result.
void CDlg_Config_User_Logon::LogonAs(int user) {
  g_config.User = user;
  if (!g_cmdline_override) g_config.WriteMainIni();
  if (CMainWindow_Services* services = MainServices()) {
    services->update_top_bar_buttons();
    services->set_page(0);
  }
  done(1);
}
