// The settings page "Mail": quarzel_mail.ini, the relay settings with which
// the daemon sends alarm mails and up to 32 mails, each bound to a data
// point and a trigger kind, written and sent to the daemon. The page never
// sends a mail. The relay password is edited in a password field and its
// default is shown nowhere.
//
// GUI thread only.
#pragma once

#include "sys_settings_base.h"

class CDlg_Select_Eib_Unit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;

extern const char* const kSysSettingsMailFile;

class CQFrame_Sys_Settings_Mail : public CQFrame_Sys_Settings_Base {
  Q_OBJECT

 public:
  static constexpr int kRelayCount = 8;
  static constexpr int kAdvancedCount = 4;
  // Context-menu entries (action data): the chooser, the clear entry and
  // the four trigger kinds (data 2 + Typ).
  static constexpr int MENU_SELECT = 1;
  static constexpr int MENU_TRIGGER_FIRST = 2;
  static constexpr int MENU_CLEAR = 10;
  // Table columns.
  static constexpr int COL_UNIT = 0;
  static constexpr int COL_TRIGGER = 1;
  static constexpr int COL_FROM = 2;
  static constexpr int COL_TO = 3;
  static constexpr int COL_SUBJECT = 4;
  static constexpr int COL_BODY = 5;
  static constexpr int kColumnCount = 6;

  explicit CQFrame_Sys_Settings_Mail(QWidget* parent);

  void CreateWidgets(QWidget* parent) override;
  void SetColumnReadOnly(int column, bool on);
  void RunMenuAction(int data);
  // Why the page cannot be saved as it stands (a line break in a field, a
  // mail address of implausible form); empty when it can.
  QString CheckFields() const;

  // Relay line edits in the order of the form (mailhub, AuthUser, AuthPass,
  // UseSTARTTLS, root, hostname, rewriteDomain, FromLineOverride) and their
  // labels.
  QLineEdit* m_relay[kRelayCount] = {};
  QLabel* m_relay_label[kRelayCount] = {};
  QTableWidget* m_table = nullptr;
  QPushButton* m_more = nullptr;
  QPushButton* m_save = nullptr;
  QMenu* m_menu = nullptr;
  CDlg_Select_Eib_Unit* m_select = nullptr;
  bool m_advanced_shown = false;

 public slots:
  bool slot_save() override;
  void slot_load() override;
  void slot_more();
  void slot_tab_customContextMenuRequested(const QPoint& pos);
  void slot_mbus_eib_unit_selected(const QString name);

 protected:
  // The relay fields and the rules into the store without writing the
  // file (the first step of a save).
  void StoreShownEntry();
};
