/*
 * Keeps the one registered port and delivers received messages to subscribers through a list
 * shared by the port and its subscriptions. The port owns that list and subscriptions refer to it
 * weakly, so either side may go first. The free functions forward to the registered port and,
 * without one, report 0 or return an empty subscription. File functions first reduce a whole path
 * to the name inside the configuration folder.
 */
#include "link_port.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <algorithm>
#include <string>
#include <utility>

#include "editor_file.h"
#include "link_path.h"
#include "log.h"
#include "msgbox.h"
#include "msg_ids.h"
#include "shell_globals.h"

// One subscription makes an entry for each of its ids; these entries share one token and one
// handler, so ending the subscription removes them together.
struct CLinkSubscribers {
  struct Entry {
    uint64_t token;
    int id;
    // Shared: a handler that ends its own subscription runs to its end.
    std::shared_ptr<LinkHandler> handler;
  };
  std::vector<Entry> entries;
  // Starts at 1 because 0 is the token of a subscription that holds nothing.
  uint64_t next_token = 1;

  bool holds(uint64_t token) const {
    return std::any_of(entries.begin(), entries.end(),
                       [token](const Entry& e) { return e.token == token; });
  }
};

namespace {
CLinkPort* s_port = nullptr;
}  // namespace

// The source is left with no list and token 0, so its destructor removes nothing.
CLinkSubscription::CLinkSubscription(CLinkSubscription&& other) noexcept
    : m_list(std::move(other.m_list)), m_token(std::exchange(other.m_token, 0)) {}

CLinkSubscription& CLinkSubscription::operator=(CLinkSubscription&& other) noexcept {
  if (this != &other) {
    // The subscription held so far must end before its token is overwritten, or its entries would
    // stay in the list with nobody able to remove them. The check above keeps a self-assignment
    // from ending itself.
    reset();
    m_list = std::move(other.m_list);
    m_token = std::exchange(other.m_token, 0);
  }
  return *this;
}

void CLinkSubscription::reset() {
  // When the port is gone the lock fails and only the members are cleared.
  if (const std::shared_ptr<CLinkSubscribers> list = m_list.lock()) {
    auto& entries = list->entries;
    const uint64_t token = m_token;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [token](const auto& e) { return e.token == token; }),
                  entries.end());
  }
  m_list.reset();
  m_token = 0;
}

CLinkPort::CLinkPort() : m_list(std::make_shared<CLinkSubscribers>()) {}

CLinkPort::~CLinkPort() = default;

CLinkSubscription CLinkPort::subscribe(const std::vector<int>& ids, LinkHandler handler) {
  const uint64_t token = m_list->next_token++;
  const auto shared = std::make_shared<LinkHandler>(std::move(handler));
  for (int id : ids) m_list->entries.push_back({token, id, shared});
  return CLinkSubscription(m_list, token);
}

void CLinkPort::dispatch(int id, uint32_t size, const char* data) {
  // The list and the handlers that hear this message are held here: a
  // handler may change the list, or end the port's owner.
  const std::shared_ptr<CLinkSubscribers> list = m_list;
  // Matching entries are copied first, since a handler may change the list during the loop. If A,
  // B and C match and A ends B, B is still in the copy but its token is no longer held, so it is
  // skipped; an entry A adds is not in the copy.
  std::vector<CLinkSubscribers::Entry> hearing;
  for (const auto& e : list->entries) {
    if (e.id == id || e.id == kEveryMessage) hearing.push_back(e);
  }
  for (const auto& e : hearing) {
    if (list->holds(e.token)) (*e.handler)(id, size, data);
  }
}

CLinkPort* LinkPort() { return s_port; }

void SetLinkPort(CLinkPort* port) { s_port = port; }

int LinkSend(int id, uint32_t size, const void* payload) {
  return s_port ? s_port->send(id, size, payload) : 0;
}

namespace {
// How long the notice of something that could not go out stays.
constexpr int kNotSentSeconds = 60;
}  // namespace

bool LinkSendCommand(int id, const QString& what, uint32_t size, const void* payload) {
  if (LinkSend(id, size, payload) != 0) return true;
  write_log("command %d (%s) not sent: no link to the server\n", id,
            what.toLocal8Bit().constData());
  SayNotSent(what);
  return false;
}

void SayNotSent(const QString& what) {
  ShowInfoBox(
      QCoreApplication::translate("CLinkPort", "Keine Verbindung zum Server: %1 nicht gesendet")
          .arg(what),
      kNotSentSeconds);
}

int LinkSendFile(const char* name) {
  // An editor saving the file merges it over another panel's save first.
  if (!MergeSavedFile(name)) return 0;
  return s_port ? s_port->send_file(name) : 0;
}

namespace {
// The name on the link of a file given by its whole path in the open
// configuration folder; empty for a path elsewhere.
QByteArray ConfigFileName(const QString& path) {
  // The folder text must end with its separator, as LinkAnnounceFile also joins a name directly to
  // it. With the folder /cfg/, the path /cfg/icons/a.png gives icons/a.png; the folder itself
  // gives an empty name, which callers treat as nothing to send.
  const QString dir = QFile::decodeName(g_config.GetConfigDir().c_str());
  if (!path.startsWith(dir)) return QByteArray();
  return QFile::encodeName(path.mid(dir.size()));
}
}  // namespace

int LinkSendConfigFile(const QString& path) {
  const QByteArray name = ConfigFileName(path);
  return name.isEmpty() ? 0 : LinkSendFile(name.constData());
}

int LinkRemoveConfigFile(const QString& path) {
  const QByteArray name = ConfigFileName(path);
  return name.isEmpty() || !s_port ? 0 : s_port->remove_file(name.constData());
}

void LinkAnnounceFile(const char* name) {
  if (!s_port) return;
  std::string payload = MakeFileHeader(g_config.PathConfig, name);
  if (payload.empty()) return;
  QFile file(QFile::decodeName((g_config.GetConfigDir() + name).c_str()));
  // The contents follow the header directly; a file that cannot be opened is announced with the
  // header alone.
  if (file.open(QIODevice::ReadOnly)) payload += file.readAll().toStdString();
  s_port->dispatch(MSG_FILE, static_cast<uint32_t>(payload.size()), payload.data());
}

QByteArray FileRemovePayload(const char* dir, const char* name) {
  return QByteArray::fromStdString(MakeFileHeader(dir, name));
}

int CLinkPort::remove_file(const char* name) {
  const QByteArray payload = FileRemovePayload(g_config.PathConfig, name);
  // An empty payload, from a name that does not fit, is not sent; the && also reduces the result
  // to 0 or 1.
  return !payload.isEmpty() &&
         send(MSG_FILE_REMOVE, static_cast<uint32_t>(payload.size()), payload.constData());
}

CLinkSubscription LinkSubscribe(const std::vector<int>& ids, LinkHandler handler) {
  return s_port ? s_port->subscribe(ids, std::move(handler)) : CLinkSubscription();
}

std::vector<int> CLinkPort::subscribed_ids() const {
  std::vector<int> ids;
  for (const CLinkSubscribers::Entry& e : m_list->entries) ids.push_back(e.id);
  std::sort(ids.begin(), ids.end());
  // unique drops only neighbouring duplicates, so the sort has to come first.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}
