#include "send_path.h"

#include <QFile>
#include <QTimer>
#include <cstring>
#include <string>

#include "eib_unit.h"
#include "link_hooks.h"
#include "link_path.h"
#include "log.h"
#include "msg_header.h"
#include "msg_ids.h"
#include "main_window.h"
#include "top_bar.h"
#include "shell/base/msgbox.h"
#include "shell/base/panel_globals.h"
#include "controls/control_common.h"
#include "shell/base/shell_globals.h"
#include "visu/qframe_eib_control_container.h"

namespace {
// The most file names one notice of unsent files names.
constexpr int kNoticeNamesShown = 8;
}  // namespace

FileTransfer TransferConfigFile(const char* name) {
  const std::string path = std::string(g_config.BaseDir) + g_config.PathConfig + name;
  const QString shown = QString::fromLocal8Bit(path.c_str());
  // Both names must end inside their 64-byte fields: a longer name is
  // refused, not cut (a cut name would land as another file).
  if (std::strlen(name) >= FILE_FIELD_SIZE || std::strlen(g_config.PathConfig) >= FILE_FIELD_SIZE) {
    ShowInfoBox(QObject::tr("Dateiname zu lang") + ":\n" + shown, 60);
    return FileTransfer::Unreadable;
  }
  QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
  if (!file.open(QIODevice::ReadOnly)) {
    ShowInfoBox(QObject::tr("Fehler beim Öffnen der Datei") + ":\n" + shown, 60);
    return FileTransfer::Unreadable;
  }
  const qint64 size = file.size();
  if (size > static_cast<qint64>(MSG_MAX_PAYLOAD - FILE_HEADER_SIZE)) {
    ShowInfoBox(QObject::tr("Datei zu groß für die Übertragung") + ":\n" + shown, 60);
    return FileTransfer::Unreadable;
  }
  const QByteArray content = file.read(size);
  if (content.size() != size) {
    ShowInfoBox(QObject::tr("Fehler beim Laden der Datei") + ":\n" + shown, 60);
    return FileTransfer::Unreadable;
  }
  QByteArray payload(FILE_HEADER_SIZE, '\0');
  CopyText(payload.data(), FILE_FIELD_SIZE, g_config.PathConfig);
  CopyText(payload.data() + FILE_FIELD_SIZE, FILE_FIELD_SIZE, name);
  payload += content;
  write_log("transver: %s\n", name);
  if (PanelLink().send_msg(MSG_FILE_PUT, static_cast<uint32_t>(payload.size()),
                           payload.constData()) != 1) {
    // Not connected or the send broke off: the daemon has not got it.
    write_log("transver failed: %s\n", name);
    return FileTransfer::NotDelivered;
  }
  return FileTransfer::Sent;
}

int TransferFile(const char* name) { return TransferConfigFile(name) == FileTransfer::Sent; }

FileTransfer CUnsentFiles::send(const char* name) {
  const FileTransfer result = TransferConfigFile(name);
  const QString kept = QString::fromLocal8Bit(name);
  if (result == FileTransfer::Sent) m_names.removeAll(kept);
  if (result == FileTransfer::NotDelivered) keep(kept);
  return result;
}

void CUnsentFiles::keep(const QString& name) {
  if (!m_names.contains(name)) m_names << name;
  if (m_notice_names.contains(name)) return;
  // The first file of this save action: the notice follows once the action
  // is over and names every file it kept.
  if (m_notice_names.isEmpty()) QTimer::singleShot(0, m_context, [this] { show_notice(); });
  m_notice_names << name;
}

void CUnsentFiles::show_notice() {
  const QStringList names = m_notice_names;
  m_notice_names.clear();
  if (names.isEmpty()) return;
  const QString text =
      names.size() == 1
          ? QObject::tr(
                "Die Datei %1 ist hier gespeichert, aber nicht auf dem Server (keine "
                "Verbindung).\nSie wird gesendet, sobald die Verbindung wieder steht, "
                "oder wenn Sie erneut speichern.")
          : QObject::tr(
                "Die Dateien %1 sind hier gespeichert, aber nicht auf dem Server (keine "
                "Verbindung).\nSie werden gesendet, sobald die Verbindung wieder steht, "
                "oder wenn Sie erneut speichern.");
  // A whole configuration that could not go (the online page's transfer)
  // is named by its first files.
  QStringList shown = names.mid(0, kNoticeNamesShown);
  if (names.size() > kNoticeNamesShown) shown << "...";
  ShowInfoBox(text.arg(shown.join(", ")), 60);
}

void CUnsentFiles::send_again() {
  if (m_names.isEmpty()) return;
  write_log("sending %d files saved while the link was down\n", m_names.size());
  const QStringList names = m_names;
  for (const QString& name : names) {
    const QByteArray local = name.toLocal8Bit();
    const FileTransfer result = TransferConfigFile(local.constData());
    if (result != FileTransfer::NotDelivered) m_names.removeAll(name);
  }
}

int CDlg_Quarzel_Main::send_file(const char* name) {
  return m_unsent_files.send(name) == FileTransfer::Sent;
}

size_t StoreTelegramValues(CEibUnitTable& table, const _eib_telegram& telegram) {
  if (telegram.cmd == CMD_READ) return 0;
  // The table's address index finds the entries whose write address or a
  // set listen address is the destination, in table order.
  return table.UpdateAt(telegram.dest, [&telegram](_eib_unit& unit) {
    memcpy(unit.Value, telegram.data, EIS_DATA_SIZE);
    return true;
  });
}

int CDlg_Quarzel_Main::send(int id, uint32_t size, const void* payload) {
  return PanelLink().send_msg(id, size, payload);
}

bool CDlg_Quarzel_Main::link_connected() { return PanelLink().is_connected(); }

void CDlg_Quarzel_Main::relink() {
  ConfigureLinkServer(PanelLink());
  PanelLink().disconnect();
  // Another server: no pause after refusals of the old one.
  PanelLink().connect_now();
  // An offline title names the server: it names the new one at once.
  m_menu_top->update_title();
}

void CDlg_Quarzel_Main::SendUnitValues(int page_number) {
  if (!g_main_ready || g_config.EditMode) return;
  const std::vector<_eib_unit> units = g_config.EibUnits().Snapshot();
  for (const _eib_unit& unit : units) {
    const _eib_telegram telegram = UnitValueTelegram(unit);
    DumpEibMsg("<-INTERN", telegram, nullptr);
    if (page_number >= 0) {
      if (CQFrame_Eib_Control_Container* p = page(page_number)) p->on_eib_telegram(telegram);
    } else {
      for (CQFrame_Eib_Control_Container* p : m_pages) p->on_eib_telegram(telegram);
    }
  }
}
