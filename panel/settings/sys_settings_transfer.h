// The queued transfers of configuration files to the daemon: the pictures,
// the whole configuration or only the visualisation pages, one file at a
// time, each sent (TransferFile) after the daemon acknowledged the one
// before (message 61, or 79 for one it did not store), then MSG_SYNC.
// The queue is no widget: it goes on whichever page is shown, a file that
// cannot be sent is skipped, and a file whose acknowledgement does not come
// within kAckTimeoutMs is given up; the files not transferred are reported
// at the end.
//
// GUI thread only.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

class CSettings_Transfer : public QObject {
  Q_OBJECT

 public:
  static constexpr int kAckTimeoutMs = 30000;

  explicit CSettings_Transfer(QObject* parent = nullptr);

  // The files of the configuration directory to transfer: with pictures
  // first the ".png" files of "bg_dlg/", "controls/" and "preview/" (with
  // their folder), then every ".ini" and ".lua" file but the panel's own
  // quarzel_system.ini, quarzel_debit_values.ini and quarzel.log.ini; each
  // folder by name without regard to case.
  static QStringList BuildFileList(bool pictures);

  // The three transfers; each asks first (and refuses without a link) and
  // replaces whatever is still queued.
  void StartImages();
  void StartConfigAll();
  void StartConfigQzl();
  // The daemon's answer to a file: stored (61) or not (79, then it is
  // named among the files not transferred).
  void OnAck(bool stored = true);

  bool active() const { return m_transfer_active; }
  const QStringList& queue() const { return m_transfer_list; }

 private slots:
  void slot_timeout();

 private:
  // The connection test and the question; false when refused.
  bool Confirm();
  void Start(const QStringList& files, int value, int total);
  // Sends the next file that can be sent; finishes when none is left.
  void SendNext();
  void Finish();

  QStringList m_transfer_list;
  bool m_transfer_active = false;
  QString m_current;  // sent, acknowledgement awaited
  QStringList m_failed;
  // Names the transfer's name field cannot hold: not sent, named once at
  // the end instead of a notice per file.
  QStringList m_too_long;
  QTimer m_timer;
};
