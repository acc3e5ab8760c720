// File, directory and configuration transfer between panels and the daemon
// (message ids 60 to 78, 700 and 701): panels store single files in the
// daemon's configuration directory, fetch and list them, delete them,
// switch the daemon to another configuration directory and set its network
// settings. Everything here runs on the daemon's main thread.
//
// Paths are always the base directory followed by a directory text ending
// in "/" and a file name. Names that come over the link are checked first
// (IsTransferDirectory, IsTransferFileName): they stay inside one
// configuration directory below the base directory. Files are read from,
// written to and selected in configurations only (IsConfiguration); message
// 60 may make a new folder, which is then a configuration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "atomic_file.h"
#include "link_path.h"
#include "msg_ids.h"
#include "ipv4_text.h"

class CConfig;
class CNetwork_Svr;

// Network settings record of messages 67 and 68: six 32-byte text fields
// (address, mask, broadcast address, gateway, name server, unused).
constexpr uint32_t NETWORK_FIELD_SIZE = 32;
constexpr uint32_t NETWORK_RECORD_SIZE = 6 * NETWORK_FIELD_SIZE;

// Sends base_dir + directory + name as message 62 (file header, then the
// content): to_others false: to conn only (0: all logged-on panels);
// to_others true: to every logged-on panel except conn. A file that is
// missing, unreadable, empty, too big for one message, or whose directory
// or name does not fit its 64-byte field is logged and answered with 64 to
// conn, whose payload is the file header alone (directory and name, each
// cut to its field): the panel learns which file it does not get. Returns
// 1 when 62 was sent, 0 when 64 was.
int SendFile(CNetwork_Svr& server, const std::string& base_dir, const char* directory,
             const char* name, int conn, bool to_others);

// What the transfer messages need of the daemon's main loop.
struct FileServiceHooks {
  // Message 60: the watcher countdown (4) and the sync countdown (30).
  std::function<void(int seconds)> set_watch_countdown;
  std::function<void(int seconds)> set_sync_countdown;
  // Message 65: reload everything and restart every part (InitAll).
  std::function<void()> init_all;
  // Message 65, before the configuration folder changes: every part that
  // keeps state saves it into the folder of the configuration it leaves.
  std::function<void()> leave_config;
};

class CFileServices {
 public:
  CFileServices(CConfig& config, CNetwork_Svr& server, FileServiceHooks hooks);
  CFileServices(const CFileServices&) = delete;
  CFileServices& operator=(const CFileServices&) = delete;

  // Acts on messages 60, 62, 65, 66, 68, 70, 71, 72, 74, 75, 76 and 77 of
  // connection conn and returns true; false for every other id (the caller
  // then treats it as it does any id it does not know). data stays the
  // caller's. The demo-server refusal and the logon test are the caller's.
  bool Msg(int id, uint32_t size, const char* data, int conn);

  // SendFile below the base directory of the configuration.
  int SendFile(const char* directory, const char* name, int conn, bool to_others);

  // True for a folder dir ("name/") below the base that is a configuration:
  // the current one, one message 60 made since the start, or one that holds
  // a settings file or a page of the daemon.
  bool IsConfiguration(const std::string& dir) const;
  // At the start: removes the temporary files that writes cut off by a kill
  // left in the base directory, the configurations and their picture
  // folders, and tightens the files there that hold secrets
  // (TightenSecretFiles).
  void TidyAtStart() const;

 private:
  void FilePut(uint32_t size, const char* data, int conn);
  // The server port the network file of the open configuration dir + name
  // (content of size bytes) names when it is not the one the server was
  // given or listens on; -1 for another file or the same port.
  int NewServerPort(const std::string& dir, const std::string& name, const char* content,
                    uint32_t size) const;
  void FileGet(uint32_t size, const char* data, int conn);
  void ConfigSelect(uint32_t size, const char* data, int conn);
  void NetworkConfigGet(int conn);
  void NetworkConfigSet(uint32_t size, const char* data, int conn);
  void ConfigFilesGet(int conn);
  void ImagesGet(int conn);
  void FileListGet(int conn);
  void FileRemove(uint32_t size, const char* data);
  void LogFilesGet(int conn);

  // Whether the file dir + name of a transfer is served: dir is a
  // configuration (or, with new_folder, a folder that is not there yet)
  // and no folder on the way is a link. A refusal is logged with what.
  bool Confined(const std::string& dir, const std::string& name, bool new_folder,
                const char* what) const;
  std::string BaseDir() const;
  std::string ConfigDir() const;

  CConfig& m_config;
  CNetwork_Svr& m_server;
  FileServiceHooks m_hooks;
  std::set<std::string> m_made;  // folders made by message 60
};
