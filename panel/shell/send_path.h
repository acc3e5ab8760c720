// The panel's telegram and file paths: every value the panel writes leaves
// through SendEibWrite (controls/control_common.h) as message 1; every
// telegram the daemon sends updates the panel's copy of the data-point
// table before the pages see it; every configuration file the panel saves
// goes to the daemon as message 60, or waits for the link to come back.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "eib_telegram.h"

class CEibUnitTable;

// Stores the 14 data bytes of a received telegram in every data point whose
// write address, or else one of whose set listen addresses, equals its group
// address. Read requests change nothing. Returns the number of data points
// changed.
size_t StoreTelegramValues(CEibUnitTable& table, const _eib_telegram& telegram);

// What became of a file handed to the daemon.
enum class FileTransfer {
  // Handed whole to the link.
  Sent,
  // Not read (a name that does not fit its field, a file that cannot be
  // opened or read whole, or that does not fit one message): the installer
  // was told, nothing was sent.
  Unreadable,
  // Read, but the link is down or the send broke off: the daemon has not
  // got it (logged "transver failed: <name>").
  NotDelivered,
};

// Reads the file name of the configuration directory whole and sends it to
// the daemon as message 60 (directory and name in two 64-byte fields, then
// the content); logs "transver: <name>". Unreadable after a notice of 60 s,
// with nothing sent.
FileTransfer TransferConfigFile(const char* name);
// 1 when TransferConfigFile sent the file, else 0.
int TransferFile(const char* name);

// Files saved here that the daemon has not got. Each name is kept once;
// what goes when the link is back is what the file holds then. The
// installer is told once per save action: the files kept until the event
// loop runs again (a page that writes several files) share one notice,
// which names them, says that they are not on the server and when they go.
//
// GUI thread only.
class CUnsentFiles {
 public:
  // context: the object whose event loop shows the notice (and whose end
  // drops a notice not yet shown).
  explicit CUnsentFiles(QObject* context) : m_context(context) {}

  // Sends name: Sent drops it from the kept files, NotDelivered keeps it
  // and has the installer told. The result as TransferConfigFile.
  FileTransfer send(const char* name);
  // The link is back: every kept file is sent again, in the order kept;
  // one that still does not go stays (nothing more is said), one that can
  // no longer be read is dropped after its notice.
  void send_again();
  const QStringList& names() const { return m_names; }

 private:
  void keep(const QString& name);
  void show_notice();

  QObject* m_context;
  QStringList m_names;
  // Kept since the last notice, for the next one.
  QStringList m_notice_names;
};
