// The data-logger page and the daemon: the requests of F3 ("Update Online",
// the records of a time range over the link) and F4 ("Update", the daemon
// writes quarzel.log), and the daemon's answers.
#include <QDateTime>
#include <QDateTimeEdit>
#include <QMenu>
#include <QPushButton>
#include <cstring>

#include "link_path.h"
#include "log.h"
#include "log_input.h"
#include "log_options.h"
#include "log_page.h"
#include "msg_ids.h"
#include "shell/base/link_text.h"
#include "shell/base/msgbox.h"
#include "shell/base/panel_globals.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"
#include "settings_files.h"

namespace {

constexpr const char* kLogFile = "quarzel.log";
constexpr const char* kLoggingFile = SettingsFileName(SETTINGS_FILE_LOGGING);
// From this daemon version on the records come in blocks (message 38).
constexpr double kBlockVersion = 4.12;
// The counter must pass this value first, so single records refresh the progress display at every
// 502nd message.
constexpr int kReceiveStep = 500;
constexpr uint32_t kNoTime = 0xFFFFFFFFu;
constexpr int kFilesTotal = 64;

// The range payload's seconds: a date-time in the unsigned 32-bit range,
// else 4294967295; the upper half stays 0.
void PutRangeTime(uint8_t* p, const QDateTime& time) {
  const qint64 secs = time.toSecsSinceEpoch();
  const uint32_t low = secs < 0 || secs > 0xFFFFFFFFLL ? kNoTime : static_cast<uint32_t>(secs);
  // The low byte goes first: 1 January 1980 UTC, 315532800 seconds or 0x12CEA600, becomes 00 A6 CE
  // 12 and four zero bytes. A date in the year 3000 no longer fits and is sent as four FF bytes
  // and four zero bytes.
  for (int i = 0; i < 8; ++i) p[i] = i < 4 ? static_cast<uint8_t>(low >> (8 * i)) : 0;
}

uint32_t GetLE32(const uint8_t* p) {
  // Each byte is widened before the shift, since a plain byte would be promoted to signed int and
  // a high top byte would not fit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The daemon's version text as a decimal number; 0 when it is none.
double ServerVersion() {
  bool ok = false;
  // The version is compared as one decimal number, so "4.2" ranks above "4.12". A text such as
  // "4.12.1" is no number, gives 0 and so selects the request for single records.
  const double version = g_server_version.trimmed().toDouble(&ok);
  return ok ? version : 0;
}

// The file name of a file message (62) or of its refusal (64).
QString FileName(const char* data) {
  // The name is the second fixed-size field and may fill it without a terminator, hence strnlen.
  // The caller must have checked that the message holds both fields.
  const char* field = data + FILE_FIELD_SIZE;
  return QString::fromLatin1(field, static_cast<int>(strnlen(field, FILE_FIELD_SIZE)));
}

void ShowWaiting() {
  ProgressShow(0, kFilesTotal, CQFrame_Log::tr("Dateitransver..."),
               CQFrame_Log::tr("Warte auf Daten..."));
}

struct RangeItem {
  int id;
  const char* text;
};
// The texts are only marked for translation here; AddRangeItems looks them up with tr() when a
// menu is built. An entry without text becomes a separator, and its id is not used.
const RangeItem kRangeItems[] = {
    {LOG_RANGE_ALL, QT_TRANSLATE_NOOP("CQFrame_Log", "Alles")},
    {LOG_RANGE_INPUT, QT_TRANSLATE_NOOP("CQFrame_Log", "Datum Zeit aus Eingabe")},
    {0, nullptr},
    {1000, QT_TRANSLATE_NOOP("CQFrame_Log", "Heute")},
    {1001, QT_TRANSLATE_NOOP("CQFrame_Log", "Letzte 2 Tage")},
    {1002, QT_TRANSLATE_NOOP("CQFrame_Log", "Letzte 3 Tage")},
    {1003, QT_TRANSLATE_NOOP("CQFrame_Log", "Letzte 4 Tage")},
    {1004, QT_TRANSLATE_NOOP("CQFrame_Log", "Letzte 5 Tage")},
    {1005, QT_TRANSLATE_NOOP("CQFrame_Log", "Letzte 6 Tage")},
    {1006, QT_TRANSLATE_NOOP("CQFrame_Log", "Letzte Woche")},
    {1007, QT_TRANSLATE_NOOP("CQFrame_Log", "Letzte 2 Wochen")},
    {1008, QT_TRANSLATE_NOOP("CQFrame_Log", "Letzte 3 Wochen")},
    {1009, QT_TRANSLATE_NOOP("CQFrame_Log", "Letzte 4 Wochen")},
};

}  // namespace

void CQFrame_Log::AddRangeItems(QMenu* menu) {
  for (const RangeItem& item : kRangeItems) {
    if (item.text == nullptr) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(tr(item.text));
    action->setData(item.id);
  }
}

void CQFrame_Log::FillUpdateMenu(QMenu* menu) {
  AddRangeItems(menu);
  if (g_server_is_local) return;
  menu->addSeparator();
  menu->addAction(tr("Alle Log Dateien vom Server laden"))->setData(LOG_RANGE_SERVER_FILES);
}

// Sends the request and returns without waiting; the answers arrive later in OnLinkMsg. The date
// dialog runs before the waiting display, so cancelling it leaves nothing on the screen.
void CQFrame_Log::UpdateOnline(int id) {
  if (id < LOG_RANGE_TODAY) return;
  if (id == LOG_RANGE_INPUT && Prompt()->run(PromptKind::Dialog, m_options->m_dlg_date,
                                             tr("Anzeige von:")) != QDialog::Accepted) {
    return;
  }
  ShowWaiting();
  if (id == LOG_RANGE_SERVER_FILES) {
    m_files_requested = true;
    m_files_missing.clear();
    LinkSend(MSG_LOG_FILES_GET);
    return;
  }
  // Must come before the fields are read: it fills the dialog's from and to fields for the chosen
  // id, and both the chart range and the payload are taken from them.
  SetTimeRange(id);
  const QDateTime from = m_options->m_dlg_date->m_from->dateTime();
  const QDateTime to = m_options->m_dlg_date->m_to->dateTime();
  m_scope->m_time_from = from.toSecsSinceEpoch();
  m_scope->m_time_to = to.toSecsSinceEpoch();
  uint8_t payload[16];
  PutRangeTime(payload, from);
  PutRangeTime(payload + 8, to);
  LinkSend(ServerVersion() >= kBlockVersion ? MSG_LOG_TRANSVER_BLOCKS : MSG_LOG_TRANSVER,
           sizeof(payload), payload);
}

// If no daemon message has arrived yet, the file on disk is shown at once. The request is sent in
// either case, and a later MSG_LOG_FILE_READY reads the file again from the start.
void CQFrame_Log::UpdateLocal() {
  ProgressShow(50, 100, tr("Lesen gestartet"), tr("Warte auf Server..."));
  SetRangeAll();
  if (!m_server_seen) {
    ProgressSetText2(tr("Server nicht gestartet, lese lokale Datei"));
    ClearCurves();
    m_records.clear();
    ReadLogFile(ConfigPath(kLogFile), m_records);
    // Hidden first because UpdateCurves opens a progress display of its own.
    ProgressHide();
    UpdateCurves(m_records);
  }
  LinkSend(MSG_LOG_FILE_REQUEST);
}

void CQFrame_Log::ReceiveProgress() {
  const int count = static_cast<int>(m_records.size());
  ProgressSetText2(tr("Empfange Datensatz: %1").arg(count));
  ProgressSetValue(count);
  // Cancelling only tells the daemon. The records received so far stay in m_records, and
  // MSG_LOG_TRANSVER_STOP still builds curves from them.
  if (ProgressIsCancelled()) {
    ProgressHide();
    LinkSend(MSG_LOG_TRANSVER_CANCEL);
  }
}

void CQFrame_Log::OnLinkMsg(int id, uint32_t size, const char* data) {
  // Set by every message, even while the page is hidden, because UpdateLocal uses it to decide
  // whether to read the local file straight away.
  m_server_seen = true;
  const bool visible = isVisible();
  switch (id) {
    case MSG_LOG_FILE_READY:
      if (!visible) return;
      ClearCurves();
      m_records.clear();
      ReadLogFile(ConfigPath(kLogFile), m_records);
      ProgressHide();
      UpdateCurves(m_records);
      return;
    // A record transfer runs as start, then single records or blocks, then stop. Records are only
    // collected on the way, and the curves are built once at the stop. All these steps are skipped
    // while the page is hidden.
    case MSG_LOG_TRANSVER_START: {
      if (!visible) return;
      ClearCurves();
      m_receive_count = 0;
      uint32_t count = 0;
      // The count only sets the end of the progress bar. With any other payload size it stays 0
      // and the transfer goes on.
      if (size == 4) count = GetLE32(reinterpret_cast<const uint8_t*>(data));
      ProgressShow(0, static_cast<int>(count), tr("Datenübertragung gestartet"),
                   tr("Warte auf Datentransver..."));
      m_records.clear();
      return;
    }
    case MSG_LOG_TRANSVER_RECORD:
      if (!visible) return;
      if (size == LOG_RECORD_SIZE)
        m_records.push_back(LogRecordFromBytes(reinterpret_cast<const uint8_t*>(data)));
      if (m_receive_count <= kReceiveStep) {
        ++m_receive_count;
      } else {
        ReceiveProgress();
        m_receive_count = 0;
      }
      return;
    case MSG_LOG_TRANSVER_BLOCK: {
      if (!visible) return;
      // Bytes left over after the last whole record are ignored, and a block without a whole
      // record does not touch the progress display.
      const size_t n = size / LOG_RECORD_SIZE;
      if (n == 0) return;
      const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
      for (size_t i = 0; i < n; ++i)
        m_records.push_back(LogRecordFromBytes(p + i * LOG_RECORD_SIZE));
      ReceiveProgress();
      return;
    }
    case MSG_LOG_TRANSVER_STOP:
      if (!visible) return;
      ProgressHide();
      UpdateCurves(m_records);
      write_log("count: %d\n", static_cast<int>(m_records.size()));
      return;
    case MSG_FILE: {
      // FileName reads both header fields, so a shorter message must be dropped before the call.
      if (size < FILE_HEADER_SIZE) return;
      const QString name = FileName(data);
      if (name == QLatin1String(kLoggingFile)) {
        // Only the file's name is looked at here; units and tab texts are taken from g_config. The
        // units are resolved first, then the tabs are renamed and the current one is shown again.
        FindChannelUnits();
        RenameTabs();
        slot_tab_widget_currentChanged(m_current_tab);
      }
      if (ProgressIsVisible()) ProgressSetText2(name);
      return;
    }
    case MSG_FILE_NOT_AVAILABLE:
      // Refusals outside a transfer of all log files are not collected.
      if (m_files_requested) {
        // An empty log file is no loss; every other one is listed with why.
        QString line;
        if (FileUnavailableLine(data, size, false, line)) m_files_missing << line;
      }
      return;
    case MSG_LOG_FILES_DONE:
      ProgressHide();
      m_fkey[3]->setText(tr("Update"));
      m_fkey[2]->setText(tr("Update Online"));
      if (m_files_requested && !m_files_missing.isEmpty()) {
        // The curves of these files' time would be missing without a word.
        ShowInfoBox(tr("Diese Log Dateien konnten nicht vom Server geladen werden:\n%1")
                        .arg(m_files_missing.join(QLatin1Char('\n'))),
                    60);
      }
      // Reset after the box so that refusals arriving later are not added to a finished transfer.
      m_files_requested = false;
      m_files_missing.clear();
      return;
    default:
      return;
  }
}
