// The panel's side of the message link: its one client (known to this top
// layer only; pages and controls write through CControl_Main_Services), the
// password the client's thread sends on every connection and the way every
// received message reaches the GUI thread.
//
// The panel's client runs in owner-reads mode: its thread only connects;
// the main window watches the link's wake-up descriptor with a socket
// notifier and the GUI thread reads the messages from the socket itself,
// one after the other. No other thread wakes up for a message, none waits
// in Qt's event queue, and a daemon that sends faster than the panel
// handles is held back by the socket instead of filling the panel's
// memory.
//
// A client with its own reader thread (and a test that plays one) hands
// the messages that arrived together over instead: under LinkPostLock
// while g_dlg_main is set, into the link's own mailbox (gui_mailbox.h),
// whose wake counter the main window watches too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "network_client.h"

// The panel's one link client to the daemon.
extern CNetwork_Client g_client;
// The link client the panel uses: g_client unless a test set another one.
CNetwork_Client& PanelLink();
// Sets the link client in use (nullptr restores g_client). Not owned. A
// password typed for the one before is forgotten.
void SetPanelLink(CNetwork_Client* client);

// Bytes received and sent on the link (counted by the link's threads).
inline uint32_t LinkRxBytes() { return CNetwork_Client::m_nrx_bytes.load(); }
inline uint32_t LinkTxBytes() { return CNetwork_Client::m_ntx_bytes.load(); }

// A stream of messages reaches the GUI thread at most this often, in
// batches (well below what a screen shows): one repaint per batch.
constexpr int kLinkBatchIntervalMs = 5;

// Installs network_client_connected, _received_batch and _disconnected and
// the pause between batches, and sets owner-reads mode.
void InstallLinkHandlers(CNetwork_Client& client);
// Server address IpAdressServer and port ServerPort of the configuration.
void ConfigureLinkServer(CNetwork_Client& client);
// "127.0.0.1" or "localhost" exactly.
bool IsLocalServerAddress(const char* address);

// The password the panel logs on with: PasswordServer of the
// configuration's network settings; when that is empty (the key missing or
// stored empty), the password given in the start dialog (PasswordServer of
// the main settings), so the start dialog's password is never ignored.
const char* LinkLogonPassword();
// Copies LinkLogonPassword for the password message the reader thread
// sends on every connection (GUI thread; after loading). A changed one
// replaces a typed one.
void UpdateLinkPassword();

// The server password the installer is asked for when the daemon refused
// the panel's (GUI thread). While the question is open a new connection
// sends no password: the one the panel has was refused, and each refusal
// lengthens the daemon's logon delay. The typed password is sent at once
// when the link is up, else as soon as it is, and on every connection after
// (kept in memory only, never saved) until the installer cancels or the
// settings' password changes.
class CLinkPasswordQuestion {
 public:
  CLinkPasswordQuestion();
  ~CLinkPasswordQuestion();
  CLinkPasswordQuestion(const CLinkPasswordQuestion&) = delete;
  CLinkPasswordQuestion& operator=(const CLinkPasswordQuestion&) = delete;
  // The installer's answer (Latin-1; at most 63 characters are sent).
  void answered(const char* text, size_t size);
  // The installer cancelled: the settings' password is the one sent again.
  void cancelled();
};

// GUI thread: the daemon accepted the panel's logon (the link's pause after
// a connection starts again from its shortest).
void LinkLogonAccepted();

// Held by the reader thread while it queues a received message for
// g_dlg_main, and by the GUI thread while it sets or clears g_dlg_main.
std::mutex& LinkPostLock();

// One received message on its way to the GUI thread.
using LinkMessage = NetworkClientMessage;
// The counter that is readable while received messages wait (created on
// first use, lives as long as the program).
int LinkWakeFd();
// Readable while the socket of the link in use holds bytes (its
// read_wake_fd); -1 when the link has its own reader thread.
int LinkReadWakeFd();
// GUI thread, on a wake-up of LinkWakeFd: takes one from the counter and
// the oldest waiting message. False when none waits.
bool TakeLinkMessage(LinkMessage& msg);
// GUI thread, on a wake-up of LinkReadWakeFd: the next message of the
// link's socket. False when no whole one waits.
bool TakeLinkReadMessage(LinkMessage& msg);
// GUI thread: a following message was read ahead with the last one taken
// (LinkReadWakeFd does not wake for it).
bool LinkReadAhead();
// Drops every waiting message (the main window goes; the caller holds
// LinkPostLock).
void DropLinkMessagesLocked();

// Hooks by name (the reader thread calls them through the handlers).
void network_client_connected(int sock);
void network_client_received(int id, uint32_t size, const char* data);
void network_client_received_batch(std::vector<LinkMessage>& batch);
void network_client_disconnected();
