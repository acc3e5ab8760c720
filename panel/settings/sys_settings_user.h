// The settings page "Benutzer": quarzel_users.ini, eight users with name,
// password and the rights to see ("A") and operate ("B") each of the first
// 16 user pages, written and sent to the daemon. User 0 is "root" with
// every right; only its password can be changed. Names and passwords are
// stored in lower case; passwords are edited in password fields.
//
// GUI thread only.
#pragma once

#include "settings_general.h"
#include "sys_settings_base.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

extern const char* const kSysSettingsUserFile;

class CQFrame_Sys_Settings_User : public CQFrame_Sys_Settings_Base {
  Q_OBJECT

 public:
  explicit CQFrame_Sys_Settings_User(QWidget* parent);

  void CreateWidgets(QWidget* parent) override;

  QLineEdit* m_name[USER_COUNT] = {};
  QLineEdit* m_password[USER_COUNT] = {};
  QCheckBox* m_show[USER_COUNT][USER_PAGE_COUNT] = {};
  QCheckBox* m_operate[USER_COUNT][USER_PAGE_COUNT] = {};
  QPushButton* m_save = nullptr;

 public slots:
  bool slot_save() override;
  void slot_load() override;

 protected:
  // The page reads its file itself on every load.
  void ReadStored() override {}

 private:
  // Refuses, with the rows named, two names alike but for the case and a
  // password without a name.
  bool NamesAccepted();
};
