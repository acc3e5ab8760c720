// The settings page "Online": the state of the link and the daemon's
// platform, version, time and configuration directory; the queued
// transfers of pictures, the whole configuration or the visualisation
// pages to the daemon; loading the daemon's pictures, configuration or log
// files; the daemon's file list with deletion; switching the daemon to the
// panel's configuration directory; the daemon machine's network settings,
// reboot and clock. The page edits no file of its own.
//
// GUI thread only.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include "sys_settings_base.h"
#include "sys_settings_transfer.h"

class QLabel;
class QPushButton;
class QTableWidget;

class CQFrame_Sys_Settings_Online : public CQFrame_Sys_Settings_Base {
  Q_OBJECT

 public:
  // The five network texts of the daemon's machine, in message order.
  enum NetText { NET_ADDRESS, NET_MASK, NET_BROADCAST, NET_GATEWAY, NET_DNS, NET_COUNT };
  static constexpr int kNetFieldSize = 32;
  static constexpr int kNetPayloadSize = 192;
  static constexpr int kVersionFieldSize = 32;
  // The file list takes no entry past this many rows.
  static constexpr int kMaxFileRows = 5000;
  static constexpr int kVersionPayloadSize = 128;
  static constexpr int kTimeSetPayloadSize = 100;

  explicit CQFrame_Sys_Settings_Online(QWidget* parent);

  void CreateWidgets(QWidget* parent) override;
  // Every 5 s and on showing: the link state in the status label; also
  // collects the finished background commands of slot_set_date.
  // "Server Status: " and OK or not connected, translated.
  static QString StatusText(bool connected);
  void OnTimer();
  // The daemon's host, version and time shown as not known.
  void ShowNotConnected();
  // The acknowledgement of a file always reaches the transfer queue; the
  // rest only while the page is created and shown.
  void OnLinkMsg(int id, uint32_t size, const char* data);
  // The argument of the date command for a date and time; empty when they
  // are no valid time of 1970 to 2099.
  static QString DateArgument(int day, int month, int year, int hour, int minute);

  QLabel* m_status = nullptr;
  QLabel* m_version = nullptr;
  QLabel* m_config_local = nullptr;
  QLabel* m_config_server = nullptr;
  QLabel* m_time = nullptr;
  QLabel* m_received = nullptr;
  QPushButton* m_config_select = nullptr;
  QPushButton* m_action[11] = {};
  QTableWidget* m_files = nullptr;
  QPushButton* m_save = nullptr;
  QString m_net[NET_COUNT];
  CSettings_Transfer m_transfer;

 public slots:
  void slot_set_remote_cfg();
  void slot_transver_config_qzl() { m_transfer.StartConfigQzl(); }
  void slot_transver_config_all() { m_transfer.StartConfigAll(); }
  void slot_transver_images_to_server() { m_transfer.StartImages(); }
  void slot_load_config();
  void slot_load_log();
  void slot_load_images();
  void slot_set_remote_ip();
  void slot_reboot();
  void slot_sync_date();
  void slot_set_date();
  void slot_filelist_refresh();
  void slot_filelist_delete();
  bool slot_save() override { return true; }
  void slot_load() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void LoadFromServer(int request);
  // Empties the file list and asks the daemon for it; false (said) when
  // the ask could not go out.
  bool RefreshFileList();
  // The files the daemon could not send (its message 64 names each) while
  // a load from the server runs; named on screen once the load is done.
  bool m_loading = false;
  QStringList m_not_loaded;
  // Loading the configuration: the daemon tries every file a configuration
  // may have; only those its listing names (received just before) are
  // missed when it cannot send them.
  bool m_only_listed = false;
  QSet<QString> m_listed;
  // The warning of the four host actions when the daemon is no Linux host.
  void PlatformCheck(const QString& text);
  void AddFileRow(const QString& entry);
  void SendTime(const QString& argument);
};
