#include "link_hooks.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "gui_mailbox.h"
#include "main_window.h"
#include "log.h"
#include "msg_ids.h"
#include "panel_messages.h"
#include "shell/base/link_text.h"
#include "shell/base/panel_globals.h"
#include "shell/base/shell_globals.h"

CNetwork_Client g_client;

namespace {
CNetwork_Client* s_link = nullptr;
}  // namespace

CNetwork_Client& PanelLink() { return s_link ? *s_link : g_client; }
namespace {
void ForgetTypedPassword();
}  // namespace

void SetPanelLink(CNetwork_Client* client) {
  s_link = client;
  // A password typed for the link before is not the new one's.
  ForgetTypedPassword();
}

std::mutex& LinkPostLock() {
  static std::mutex lock;
  return lock;
}

bool IsLocalServerAddress(const char* address) {
  return std::strcmp(address, "127.0.0.1") == 0 || std::strcmp(address, "localhost") == 0;
}

void ConfigureLinkServer(CNetwork_Client& client) {
  int port = g_config.m_network_config.ServerPort;
  if (port <= 0) port = g_config.ServerPort;
  client.set_server(g_config.IpAdressServer, port);
}

namespace {
// What the client's thread sends at logon (under LinkPostLock): the
// settings' password, or the one the installer typed.
char s_password[PASSWORD_PAYLOAD_SIZE] = {};
char s_typed[PASSWORD_PAYLOAD_SIZE] = {};
bool s_has_typed = false;
// The installer is being asked for the password.
bool s_asking = false;

void ForgetTypedLocked() {
  std::memset(s_typed, 0, sizeof(s_typed));
  s_has_typed = false;
}

void ForgetTypedPassword() {
  std::lock_guard<std::mutex> lock(LinkPostLock());
  ForgetTypedLocked();
}
}  // namespace

const char* LinkLogonPassword() {
  const char* configured = g_config.m_network_config.PasswordServer;
  return configured[0] != 0 ? configured : g_config.PasswordServer;
}

void UpdateLinkPassword() {
  std::lock_guard<std::mutex> lock(LinkPostLock());
  char password[PASSWORD_PAYLOAD_SIZE] = {};
  CopyText(password, sizeof(password), LinkLogonPassword());
  if (std::memcmp(password, s_password, sizeof(password)) != 0) ForgetTypedLocked();
  std::memcpy(s_password, password, sizeof(password));
}

CLinkPasswordQuestion::CLinkPasswordQuestion() {
  std::lock_guard<std::mutex> lock(LinkPostLock());
  s_asking = true;
}

CLinkPasswordQuestion::~CLinkPasswordQuestion() {
  std::lock_guard<std::mutex> lock(LinkPostLock());
  s_asking = false;
}

void CLinkPasswordQuestion::answered(const char* text, size_t size) {
  char password[PASSWORD_PAYLOAD_SIZE] = {};
  std::memcpy(password, text, std::min(size, sizeof(password) - 1));
  {
    std::lock_guard<std::mutex> lock(LinkPostLock());
    std::memcpy(s_typed, password, sizeof(password));
    s_has_typed = true;
    s_asking = false;
  }
  // Sent on the connection that is up; without one, the next connection is
  // not kept waiting for the pause that follows refused logons.
  if (PanelLink().send_msg(MSG_PASSWORD, sizeof(password), password) != 1)
    PanelLink().connect_now();
}

void CLinkPasswordQuestion::cancelled() { ForgetTypedPassword(); }

void LinkLogonAccepted() { PanelLink().logon_succeeded(); }

void network_client_connected(int) {
  char password[PASSWORD_PAYLOAD_SIZE] = {};
  {
    std::lock_guard<std::mutex> lock(LinkPostLock());
    if (g_dlg_main == nullptr || s_asking) return;
    std::memcpy(password, s_has_typed ? s_typed : s_password, sizeof(password));
  }
  PanelLink().send_msg(MSG_PASSWORD, sizeof(password), password);
}

namespace {
// Received messages that wait for the GUI thread (lives as long as the
// program: the reader thread may outlive every window).
CGui_Mailbox<LinkMessage>& LinkMailbox() {
  static auto* box = new CGui_Mailbox<LinkMessage>;
  return *box;
}
}  // namespace

namespace {

// Log texts of the daemon that wait for the GUI thread: a daemon that logs
// faster than the panel shows costs the panel at most this many (the
// oldest go), each no longer than the debug window shows of it.
constexpr size_t kMaxWaitingLogTexts = 1000;
std::atomic<size_t> s_log_texts_waiting{0};
std::atomic<int> s_log_texts_dropped{0};

bool IsLogText(const LinkMessage& msg) { return msg.id == MSG_SERVER_LOG; }

// Reader thread, before the batch is posted: cuts each log text to what is
// shown of it. The number of log texts.
size_t CutLogTexts(std::vector<LinkMessage>& batch) {
  size_t texts = 0;
  for (LinkMessage& msg : batch) {
    if (!IsLogText(msg)) continue;
    ++texts;
    if (msg.payload.size() > LINK_LINE_MAX) {
      msg.payload.resize(LINK_LINE_MAX);
      msg.payload.shrink_to_fit();
    }
  }
  return texts;
}

// Reader thread, after texts log texts were posted: the oldest beyond the
// bound go.
void BoundLogTexts(size_t texts) {
  if (texts == 0) return;
  if (s_log_texts_waiting.fetch_add(texts) + texts <= kMaxWaitingLogTexts) return;
  const size_t dropped = LinkMailbox().drop_oldest(IsLogText, kMaxWaitingLogTexts);
  s_log_texts_waiting.fetch_sub(dropped);
  s_log_texts_dropped.fetch_add(static_cast<int>(dropped));
}

}  // namespace

int LinkWakeFd() { return LinkMailbox().wake_fd(); }

int LinkReadWakeFd() { return PanelLink().read_wake_fd(); }

bool TakeLinkReadMessage(LinkMessage& msg) {
  CNetwork_Client& link = PanelLink();
  return link.read_wake_fd() >= 0 && link.take_message(msg);
}

bool LinkReadAhead() { return PanelLink().has_read_ahead(); }

bool TakeLinkMessage(LinkMessage& msg) {
  if (!LinkMailbox().take(msg)) return false;
  if (IsLogText(msg)) {
    s_log_texts_waiting.fetch_sub(1);
    const int dropped = s_log_texts_dropped.exchange(0);
    if (dropped > 0) {
      write_log("server log: %d texts the panel could not show in time were dropped\n", dropped);
    }
  }
  return true;
}

void DropLinkMessagesLocked() {
  LinkMailbox().drop();
  s_log_texts_waiting.store(0);
}

void network_client_received(int id, uint32_t size, const char* data) {
  std::vector<LinkMessage> batch(1);
  batch[0].id = id;
  if (size > 0 && data != nullptr) batch[0].payload.assign(data, data + size);
  network_client_received_batch(batch);
}

void network_client_received_batch(std::vector<LinkMessage>& batch) {
  std::lock_guard<std::mutex> lock(LinkPostLock());
  if (g_dlg_main == nullptr) return;
  const size_t texts = CutLogTexts(batch);
  if (LinkMailbox().post_all(batch)) BoundLogTexts(texts);
}

void network_client_disconnected() {}

void InstallLinkHandlers(CNetwork_Client& client) {
  NetworkClientHandlers handlers;
  handlers.network_client_connected = [](int sock) { network_client_connected(sock); };
  handlers.network_client_received_batch = [](std::vector<LinkMessage>& batch) {
    network_client_received_batch(batch);
  };
  handlers.network_client_disconnected = [] { network_client_disconnected(); };
  client.set_handlers(handlers);
  client.set_batch_interval_ms(kLinkBatchIntervalMs);
  client.set_owner_reads();
}
