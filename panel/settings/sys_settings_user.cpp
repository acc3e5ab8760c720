#include "sys_settings_user.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include "controls/control_common.h"
#include "settings_main_services.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "settings_files.h"

const char* const kSysSettingsUserFile = SettingsFileName(SETTINGS_FILE_USERS);

namespace {

constexpr int kRightsPerLine = 8;
// How long a refused save is shown.
constexpr int kNoticeSeconds = 60;

QLabel* HeaderLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFrameStyle(QFrame::Panel | QFrame::Raised);
  label->setFixedHeight(label->sizeHint().height());
  return label;
}

}  // namespace

CQFrame_Sys_Settings_User::CQFrame_Sys_Settings_User(QWidget* parent)
    : CQFrame_Sys_Settings_Base(parent, kSysSettingsUserFile) {}

void CQFrame_Sys_Settings_User::CreateWidgets(QWidget*) {
  if (IsCreated()) return;
  // Eight users with their rights are taller than the page at the panel's
  // font: they scroll, the button stays in place.
  auto* outer = new QGridLayout(this);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* rows = new QWidget(scroll);
  auto* grid = new QGridLayout(rows);
  grid->addWidget(HeaderLabel(tr("Benutzername"), rows), 0, 0);
  grid->addWidget(HeaderLabel(tr("Passwort"), rows), 0, 1);
  grid->addWidget(HeaderLabel(tr("Anzeige / Bedienung (A = Anzeige, B = Bedienung)"), rows), 0, 2,
                  1, 4);
  for (int user = 0; user < USER_COUNT; ++user) {
    m_name[user] = new QLineEdit(rows);
    m_name[user]->setMaxLength(USER_TEXT_SIZE - 1);
    grid->addWidget(m_name[user], user + 1, 0);
    m_password[user] = new QLineEdit(rows);
    m_password[user]->setMaxLength(USER_TEXT_SIZE - 1);
    m_password[user]->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_password[user], user + 1, 1);
    auto* box = new QFrame(rows);
    box->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* rights = new QGridLayout(box);
    for (int page = 0; page < USER_PAGE_COUNT; ++page) {
      m_show[user][page] = new QCheckBox(QStringLiteral("A.%1").arg(page + 1), box);
      m_operate[user][page] = new QCheckBox(QStringLiteral("B.%1").arg(page + 1), box);
      // Sixteen boxes in one line do not fit beside the name and the
      // password at the panel's font: eight pages to a line, the show line
      // of a page above its operate line.
      const int line = 2 * (page / kRightsPerLine);
      rights->addWidget(m_show[user][page], line, page % kRightsPerLine);
      rights->addWidget(m_operate[user][page], line + 1, page % kRightsPerLine);
    }
    grid->addWidget(box, user + 1, 2, 1, 4);
  }
  grid->setRowStretch(USER_COUNT + 1, 10);
  scroll->setWidget(rows);
  outer->addWidget(scroll, 0, 0, 1, 6);
  m_save = new QPushButton(tr("Speichern"), this);
  outer->addWidget(m_save, 1, 5);
  connect(m_save, &QAbstractButton::clicked, this, &CQFrame_Sys_Settings_Base::SaveEdits);
  SetCreated();
}

void CQFrame_Sys_Settings_User::slot_load() {
  if (!IsCreated()) return;
  g_config.ReadUsers();
  const _users_config& users = g_config.m_users_config;
  for (int user = 0; user < USER_COUNT; ++user) {
    m_name[user]->setText(QString::fromLatin1(users.UserName[user]));
    m_name[user]->setEnabled(user != 0);
    m_password[user]->setText(QString::fromLatin1(users.Password[user]));
    for (int page = 0; page < USER_PAGE_COUNT; ++page) {
      const bool fixed = user == 0 || page == 0;
      m_show[user][page]->setChecked(fixed || users.ShowDlg[user][page] != 0);
      m_operate[user][page]->setChecked(fixed || users.OperateDlg[user][page] != 0);
      m_show[user][page]->setEnabled(!fixed);
      m_operate[user][page]->setEnabled(!fixed);
    }
  }
}

bool CQFrame_Sys_Settings_User::NamesAccepted() {
  // Names are stored in lower case and the logon takes the first user of a
  // name: two names alike but for the case would leave the second unable
  // to log on, and a password without a name belongs to nobody who can.
  for (int user = 0; user < USER_COUNT; ++user) {
    const QString name = m_name[user]->text().toLower();
    if (name.isEmpty()) {
      if (m_password[user]->text().isEmpty()) continue;
      m_name[user]->setFocus();
      ShowInfoBox(tr("Passwort ohne Benutzername in Zeile %1").arg(user + 1), kNoticeSeconds);
      return false;
    }
    for (int before = 0; before < user; ++before) {
      if (m_name[before]->text().toLower() != name) continue;
      m_name[user]->setFocus();
      ShowInfoBox(tr("Benutzername doppelt in Zeile %1 und %2: %3 und %4")
                      .arg(before + 1)
                      .arg(user + 1)
                      .arg(m_name[before]->text(), m_name[user]->text()),
                  kNoticeSeconds);
      return false;
    }
  }
  return true;
}

bool CQFrame_Sys_Settings_User::slot_save() {
  if (!IsCreated() || !NamesAccepted()) return false;
  _users_config& users = g_config.m_users_config;
  for (int user = 0; user < USER_COUNT; ++user) {
    // The page shows the names as they are stored.
    m_name[user]->setText(m_name[user]->text().toLower());
    PutLatin1Field(users.UserName[user], USER_TEXT_SIZE, m_name[user]->text(), USER_TEXT_SIZE - 1);
    m_password[user]->setText(m_password[user]->text().toLower());
    PutLatin1Field(users.Password[user], USER_TEXT_SIZE, m_password[user]->text(),
                   USER_TEXT_SIZE - 1);
    for (int page = 0; page < USER_PAGE_COUNT; ++page) {
      users.ShowDlg[user][page] = m_show[user][page]->isChecked() ? 1 : 0;
      users.OperateDlg[user][page] = m_operate[user][page]->isChecked() ? 1 : 0;
    }
  }
  return SettingsTransferWritten(g_config.WriteUsers(), kSysSettingsUserFile) != 0;
}
