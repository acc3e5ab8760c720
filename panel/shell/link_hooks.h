// The panel's side of the message link's reader thread: the password on
// every connection and the hand-over of every received message to the GUI
// thread as a posted CDlg_Quarzel_Main::Event_Svr_Read.
#pragma once

#include <cstdint>
#include <mutex>

class CNetwork_Client;

// Installs network_client_connected, _received and _disconnected.
void InstallLinkHandlers(CNetwork_Client& client);
// Server address IpAdressServer and port ServerPort of the configuration.
void ConfigureLinkServer(CNetwork_Client& client);
// "127.0.0.1" or "localhost" exactly.
bool IsLocalServerAddress(const char* address);

// Copies PasswordServer of the network settings for the password message
// the reader thread sends on every connection (GUI thread; after loading).
void UpdateLinkPassword();

// Held by the reader thread while it posts to g_dlg_main and by the GUI
// thread while it sets or clears g_dlg_main.
std::mutex& LinkPostLock();

// Hooks by name (the reader thread calls them through the handlers).
void network_client_connected(int sock);
void network_client_received(int id, uint32_t size, const char* data);
void network_client_disconnected();
