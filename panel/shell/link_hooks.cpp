#include "link_hooks.h"

#include <cstring>

#include "gui_mailbox.h"
#include "main_window.h"
#include "panel_messages.h"
#include "shell/base/panel_globals.h"
#include "shell/base/shell_globals.h"

CNetwork_Client g_client;

namespace {
CNetwork_Client* s_link = nullptr;
// A stream of messages reaches the GUI thread at most this often, in
// batches (well below what a screen shows).
constexpr int kLinkBatchIntervalMs = 5;
}  // namespace

CNetwork_Client& PanelLink() { return s_link ? *s_link : g_client; }
void SetPanelLink(CNetwork_Client* client) { s_link = client; }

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
// Copy of the network password for the reader thread (under LinkPostLock).
char s_password[PASSWORD_PAYLOAD_SIZE] = {};
}  // namespace

void UpdateLinkPassword() {
  std::lock_guard<std::mutex> lock(LinkPostLock());
  std::memset(s_password, 0, sizeof(s_password));
  CopyText(s_password, sizeof(s_password), g_config.m_network_config.PasswordServer);
}

void network_client_connected(int) {
  char password[PASSWORD_PAYLOAD_SIZE] = {};
  {
    std::lock_guard<std::mutex> lock(LinkPostLock());
    if (g_dlg_main == nullptr) return;
    std::memcpy(password, s_password, sizeof(password));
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

int LinkWakeFd() { return LinkMailbox().wake_fd(); }

bool TakeLinkMessage(LinkMessage& msg) { return LinkMailbox().take(msg); }

void DropLinkMessagesLocked() { LinkMailbox().drop(); }

void network_client_received(int id, uint32_t size, const char* data) {
  std::lock_guard<std::mutex> lock(LinkPostLock());
  if (g_dlg_main == nullptr) return;
  LinkMessage msg;
  msg.id = id;
  if (size > 0 && data != nullptr) msg.payload.assign(data, data + size);
  LinkMailbox().post(std::move(msg));
}

void network_client_received_batch(std::vector<LinkMessage>& batch) {
  std::lock_guard<std::mutex> lock(LinkPostLock());
  if (g_dlg_main == nullptr) return;
  LinkMailbox().post_all(batch);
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
}
