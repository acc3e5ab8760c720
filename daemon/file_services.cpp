// File, directory and configuration transfer messages.
#include "file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "config.h"
#include "config_watch.h"
#include "descriptor.h"
#include "ini_file.h"
#include "log.h"
#include "msg_header.h"
#include "network_svr.h"
#include "settings_gate.h"
#include "status_services.h"
#include "settings_files.h"

namespace {

constexpr const char* kNetworkFile = SettingsFileName(SETTINGS_FILE_NETWORK);
constexpr const char* kFileRefused = "file refused";
constexpr const char* kRemoveRefused = "remove refused";

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name the panel reads or writes but that is no settings file.
bool IsLogName(const char* name) { return strstr(name, ".log") != nullptr; }

// Copies text into a zero-filled field of size bytes, cut to size-1.
void PutField(char* field, size_t size, const char* text) {
  memset(field, 0, size);
  memcpy(field, text, strnlen(text, size - 1));
}

// TransferPathHasLink; a path with a link on its way is logged with what
// (e.g. "file refused") and the name.
bool RefuseLinkOnWay(const std::string& base, const std::string& dir, const std::string& name,
                     const char* what) {
  if (!TransferPathHasLink(base, dir, name)) return false;
  write_log("CNetwork_Svr::Msg - %s, a folder on its way is a link: %s%s\n", what, dir.c_str(),
            name.c_str());
  return true;
}

// ParseFileHeader; a refused header is logged with what (e.g. "file
// refused").
bool AcceptFileHeader(const char* data, uint32_t size, std::string& dir, std::string& name,
                      const char* what) {
  if (ParseFileHeader(data, size, dir, name)) return true;
  write_log("CNetwork_Svr::Msg - %s, name outside the configuration: %s%s\n", what,
            PrintableName(data, FILE_FIELD_SIZE).c_str(),
            PrintableName(data + FILE_FIELD_SIZE, FILE_FIELD_SIZE).c_str());
  return false;
}

// Message id (64 or 79) for a file: the file header of message 62
// without content, naming the directory and the file (each cut to its
// field), and why, so the panel can tell which file it does not get (64)
// or which it sent was not stored (79), and whether that is a fault.
void SendFileRefusal(CNetwork_Svr& server, int id, const char* directory, const char* name,
                     int conn, uint32_t reason) {
  char payload[FILE_UNAVAILABLE_SIZE];
  PutField(payload, FILE_FIELD_SIZE, directory);
  PutField(payload + FILE_FIELD_SIZE, FILE_FIELD_SIZE, name);
  _msg_header::put32(reinterpret_cast<uint8_t*>(payload + FILE_HEADER_SIZE), reason);
  server.send_msg(id, sizeof(payload), payload, conn);
}

void SendNotAvailable(CNetwork_Svr& server, const char* directory, const char* name, int conn,
                      FileUnavailable reason) {
  SendFileRefusal(server, MSG_FILE_NOT_AVAILABLE, directory, name, conn, reason);
}

// The directory and the name a file header names, each cut to its field,
// for an answer that names a refused header as it came.
std::string HeaderField(const char* data, int field) {
  const char* at = data + field * FILE_FIELD_SIZE;
  return std::string(at, strnlen(at, FILE_FIELD_SIZE));
}

}  // namespace

// ---------------------------------------------------------------------------
// SendFile

int SendFile(CNetwork_Svr& server, const std::string& base_dir, const char* directory,
             const char* name, int conn, bool to_others) {
  if (strlen(directory) >= FILE_FIELD_SIZE || strlen(name) >= FILE_FIELD_SIZE) {
    write_log("SendFile - name does not fit the file header: %s%s\n", directory, name);
    SendNotAvailable(server, directory, name, conn, FILE_UNAVAILABLE_REFUSED);
    return 0;
  }
  // Not through a link: neither a folder on the way nor the file itself
  // (a FIFO does not block the open either).
  const int fd = OpenFileBelow(base_dir, std::string(directory) + name, O_RDONLY | O_NONBLOCK);
  FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (f == nullptr && fd >= 0) ::close(fd);
  struct stat st;
  if (f != nullptr && (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))) {
    fclose(f);
    f = nullptr;
  }
  if (f == nullptr) {
    write_log("error open file: %s\n", name);
    SendNotAvailable(server, directory, name, conn, FILE_UNAVAILABLE_MISSING);
    return 0;
  }
  const long long size = static_cast<long long>(st.st_size);
  write_log("send file: %s, size %lld\n", name, size);
  if (size == 0) {
    fclose(f);
    SendNotAvailable(server, directory, name, conn, FILE_UNAVAILABLE_EMPTY);
    return 0;
  }
  if (size > static_cast<long long>(MSG_MAX_PAYLOAD - FILE_HEADER_SIZE)) {
    fclose(f);
    write_log("SendFile - %s too big for one message\n", name);
    SendNotAvailable(server, directory, name, conn, FILE_UNAVAILABLE_TOO_BIG);
    return 0;
  }

  std::vector<char> payload(FILE_HEADER_SIZE + static_cast<size_t>(size));
  PutField(payload.data(), FILE_FIELD_SIZE, directory);
  PutField(payload.data() + FILE_FIELD_SIZE, FILE_FIELD_SIZE, name);
  const size_t got = fread(payload.data() + FILE_HEADER_SIZE, 1, static_cast<size_t>(size), f);
  fclose(f);
  if (got != static_cast<size_t>(size)) {
    write_log("error read file: %s\n", name);
    SendNotAvailable(server, directory, name, conn, FILE_UNAVAILABLE_READ_ERROR);
    return 0;
  }
  const uint32_t total = static_cast<uint32_t>(payload.size());
  if (to_others) {
    server.send_msg_except(MSG_FILE, total, payload.data(), conn);
  } else if (server.send_msg(MSG_FILE, total, payload.data(), conn) == 0) {
    SendNotAvailable(server, directory, name, conn, FILE_UNAVAILABLE_SEND_ERROR);
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// CFileServices

CFileServices::CFileServices(CConfig& config, CNetwork_Svr& server, FileServiceHooks hooks)
    : m_config(config), m_server(server), m_hooks(std::move(hooks)) {}

std::string CFileServices::BaseDir() const { return m_config.BaseDir; }

std::string CFileServices::ConfigDir() const { return m_config.GetConfigDir(); }

int CFileServices::SendFile(const char* directory, const char* name, int conn, bool to_others) {
  return ::SendFile(m_server, BaseDir(), directory, name, conn, to_others);
}

bool CFileServices::IsConfiguration(const std::string& dir) const {
  if (dir == m_config.PathConfig || m_made.count(dir) != 0) return true;
  return HoldsConfiguration(BaseDir() + dir);
}

bool CFileServices::Confined(const std::string& dir, const std::string& name, bool new_folder,
                             const char* what) const {
  if (!new_folder && !IsConfiguration(dir)) {
    write_log("CNetwork_Svr::Msg - %s, %s is not a configuration: %s\n", what, dir.c_str(),
              name.c_str());
    return false;
  }
  return !RefuseLinkOnWay(BaseDir(), dir, name, what);
}

void CFileServices::TidyAtStart() const {
  const std::string base = BaseDir();
  RemoveAtomicLeftovers(base);
  std::vector<std::string> folders;
  ListDirectory(base, folders);
  for (const std::string& f : folders) {
    const std::string folder = base + f + "/";
    if (!IsDirectory(folder)) continue;
    RemoveAtomicLeftovers(folder);
    for (const char* const* sub = g_transfer_subdirs; *sub != nullptr; ++sub)
      RemoveAtomicLeftovers(folder + *sub);
  }
  TightenSecretFiles(base);
}

bool CFileServices::Msg(int id, uint32_t size, const char* data, int conn) {
  switch (id) {
    case MSG_FILE_PUT:
      FilePut(size, data, conn);
      return true;
    case MSG_FILE:
      FileGet(size, data, conn);
      return true;
    case MSG_CONFIG_SELECT:
      ConfigSelect(size, data, conn);
      return true;
    case MSG_NETWORK_CONFIG_GET:
      NetworkConfigGet(conn);
      return true;
    case MSG_NETWORK_CONFIG_SET:
      NetworkConfigSet(size, data, conn);
      return true;
    case MSG_CONFIG_FILES_GET:
      ConfigFilesGet(conn);
      return true;
    case MSG_IMAGES_GET:
      ImagesGet(conn);
      return true;
    case MSG_FILE_LIST_GET:
      FileListGet(conn);
      return true;
    case MSG_FILE_REMOVE:
      FileRemove(size, data);
      return true;
    case MSG_LOG_FILES_GET:
      LogFilesGet(conn);
      return true;
    case MSG_CONFIG_FILES_DONE:
    case MSG_FILE_LIST_ENTRY:
      return true;  // answers of this side; nothing to do
    default:
      return false;
  }
}

void CFileServices::FilePut(uint32_t size, const char* data, int conn) {
  if (size < FILE_HEADER_SIZE || data == nullptr) return;
  // The panel waits for an answer whatever happens: 61 for a stored file
  // only, else 79 naming the file and why.
  const auto not_stored = [&](uint32_t reason) {
    SendFileRefusal(m_server, MSG_FILE_NOT_STORED, HeaderField(data, 0).c_str(),
                    HeaderField(data, 1).c_str(), conn, reason);
  };
  std::string dir;
  std::string name;
  if (!AcceptFileHeader(data, size, dir, name, kFileRefused)) {
    not_stored(FILE_NOT_STORED_REFUSED);
    return;
  }
  const bool new_folder = !IsDirectory(BaseDir() + dir);
  if (!Confined(dir, name, new_folder, kFileRefused)) {
    not_stored(FILE_NOT_STORED_REFUSED);
    return;
  }
  if (new_folder) m_made.insert(dir);
  // A new server port is bound before the file is stored: a port another
  // program holds leaves the daemon on its port with its file, and the
  // panel gets that file back with the reason.
  const int port = NewServerPort(dir, name, data + FILE_HEADER_SIZE, size - FILE_HEADER_SIZE);
  const int port_fd = port < 0 ? -1 : m_server.open_port(port);
  if (port >= 0 && port_fd < 0) {
    write_log("%s not stored: the server cannot listen on port %d, it stays on port %d\n",
              name.c_str(), port, m_server.listen_port());
    not_stored(FILE_NOT_STORED_PORT_IN_USE);
    // A panel reads a file without the port as its own default: the file
    // the panel gets names the port the daemon runs with.
    CIniFile own;
    own.Read(BaseDir() + dir, name);
    CIniSection* network = own.FindSection("Network");
    if ((network == nullptr || network->GetValue("ServerPort", "").empty()) &&
        m_config.WriteNetwork())
      m_config.FileChanged(kNetworkFile, true);
    SendFile(dir.c_str(), name.c_str(), conn, false);
    return;
  }
  write_log("got remote file: %s\n", name.c_str());
  if (m_hooks.set_watch_countdown) m_hooks.set_watch_countdown(4);

  CreateDirectories(BaseDir() + dir + name, true);
  // Written into the folder opened without following a link, so that a
  // link put in the way since the look above is not followed.
  std::string last;
  const int dir_fd = OpenFolderOfBelow(BaseDir(), dir + name, last);
  const WriteResult rc = dir_fd < 0 ? WriteResult::OpenFailed
                                    : WriteFileAtomicIn(dir_fd, last, data + FILE_HEADER_SIZE,
                                                        size - FILE_HEADER_SIZE);
  if (dir_fd >= 0) ::close(dir_fd);
  if (port_fd >= 0) {
    if (rc == WriteResult::Ok) {
      m_server.listen_on(port_fd, port);
    } else {
      ::close(port_fd);
    }
  }
  if (rc == WriteResult::Ok) {
    SendFile(dir.c_str(), name.c_str(), conn, true);
    m_server.send_cmd(MSG_FILE_PUT_ACK, conn);
  } else if (rc == WriteResult::OpenFailed) {
    write_log("error open file: %s\n", name.c_str());
    not_stored(FILE_NOT_STORED_OPEN_FAILED);
  } else {
    write_log("error write file: %s (%s)\n", name.c_str(), strerror(errno));
    not_stored(FILE_NOT_STORED_WRITE_FAILED);
  }
  if (m_hooks.set_sync_countdown) m_hooks.set_sync_countdown(30);
}

int CFileServices::NewServerPort(const std::string& dir, const std::string& name,
                                 const char* content, uint32_t size) const {
  if (dir != m_config.PathConfig || name != kNetworkFile) return -1;
  CIniFile ini;
  ini.ReadText(std::string(content, size));
  // A file without the key takes the port of the main settings, as the
  // configuration reads it.
  const int port = ini.GetInt("Network", "ServerPort", m_config.ServerPort);
  return port == m_server.port() || port == m_server.listen_port() ? -1 : port;
}

void CFileServices::FileGet(uint32_t size, const char* data, int conn) {
  if (size < FILE_HEADER_SIZE || data == nullptr) return;
  std::string dir;
  std::string name;
  if (!AcceptFileHeader(data, size, dir, name, kFileRefused)) {
    // Named as asked, each field cut to its size.
    SendNotAvailable(m_server, HeaderField(data, 0).c_str(), HeaderField(data, 1).c_str(), conn,
                     FILE_UNAVAILABLE_REFUSED);
    return;
  }
  if (!Confined(dir, name, false, kFileRefused)) {
    SendNotAvailable(m_server, dir.c_str(), name.c_str(), conn, FILE_UNAVAILABLE_REFUSED);
    return;
  }
  SendFile(dir.c_str(), name.c_str(), conn, false);
}

void CFileServices::ConfigSelect(uint32_t size, const char* data, int conn) {
  if (size == 0 || data == nullptr) return;
  // The panel that asked is told why, to show it.
  const auto refuse = [&](ConfigSelectRefusal reason) {
    uint8_t payload[CONFIG_SELECT_REASON_SIZE];
    _msg_header::put32(payload, static_cast<uint32_t>(reason));
    m_server.send_msg(MSG_CONFIG_SELECT_ERROR, sizeof(payload), payload, conn);
  };
  const std::string name(data, strnlen(data, size));
  if (name.size() <= 1) {
    refuse(CONFIG_SELECT_REFUSED_NAME);
    return;
  }
  if (!IsTransferDirectory(name)) {
    write_log("CNetwork_Svr::Msg - configuration refused, not a directory below the base: %s\n",
              PrintableName(name.c_str(), name.size()).c_str());
    refuse(CONFIG_SELECT_REFUSED_PLACE);
    return;
  }
  if (!FileExists(BaseDir() + name)) {
    refuse(CONFIG_SELECT_REFUSED_MISSING);
    return;
  }
  // Logs, counters and state files would be written through it.
  if (RefuseLinkOnWay(BaseDir(), name, "", "configuration refused")) {
    refuse(CONFIG_SELECT_REFUSED_LINK);
    return;
  }
  if (!IsConfiguration(name)) {
    write_log("CNetwork_Svr::Msg - configuration refused, %s is not a configuration\n",
              name.c_str());
    refuse(CONFIG_SELECT_REFUSED_NO_CONFIG);
    return;
  }
  if (name != m_config.PathConfig) {
    if (name.size() >= sizeof(m_config.PathConfig)) {
      refuse(CONFIG_SELECT_REFUSED_NAME);
      return;
    }
    // The script and logger threads read the configuration directory: one
    // that does not leave in time leaves everything as it is.
    CSettingsReload reload;
    if (!reload) {
      write_log("CNetwork_Svr::Msg - configuration %s refused, a thread still reads the settings\n",
                name.c_str());
      refuse(CONFIG_SELECT_REFUSED_BUSY);
      return;
    }
    // Counters, saved values, logs and the other kept state of the
    // configuration left behind go into its own folder, before anything
    // reads or writes the new one.
    if (m_hooks.leave_config) m_hooks.leave_config();
    m_config.SetPathConfig(name.c_str());
    write_log("config changed, reloading...\n");
    if (!m_config.WriteMainIni()) write_log("CNetwork_Svr::Msg - cannot write quarzel.ini\n");
  }
  m_server.send_cmd(MSG_CONFIG_SELECT_OK, conn);
  if (m_hooks.init_all) m_hooks.init_all();
  const char* path = m_config.PathConfig;
  m_server.send_msg(MSG_CONFIG_NAME,
                    static_cast<uint32_t>(strnlen(path, sizeof(m_config.PathConfig) - 1) + 1), path,
                    conn);
}

namespace {

// The texts of the network settings record, in field order (field 5 is
// unused).
struct NetworkFields {
  char* at[5];
  explicit NetworkFields(_network_config& n)
      : at{n.LocalIpAdress, n.LocalIpAdress_Mask, n.BroadcastIpAdress, n.Gateway, n.DNS1} {}
};

// text without the blanks and tabs at both ends.
std::string WithoutEndBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

const char* const kNetworkFieldNames[5] = {"LocalIpAdress", "LocalIpAdress_Mask",
                                           "BroadcastIpAdress", "Gateway", "DNS1"};

}  // namespace

void CFileServices::NetworkConfigGet(int conn) {
  char record[NETWORK_RECORD_SIZE] = {};
  const NetworkFields fields(m_config.m_network_config);
  for (int i = 0; i < 5; ++i) {
    PutField(record + i * NETWORK_FIELD_SIZE, NETWORK_FIELD_SIZE, fields.at[i]);
  }
  m_server.send_msg(MSG_NETWORK_CONFIG, sizeof(record), record, conn);
}

void CFileServices::NetworkConfigSet(uint32_t size, const char* data, int conn) {
  if (size != NETWORK_RECORD_SIZE || data == nullptr) return;
  write_log("CNetwork_Svr::Msg::Set_Network_Config\n");
  std::string value[5];
  for (int i = 0; i < 5; ++i) {
    const char* field = data + i * NETWORK_FIELD_SIZE;
    const size_t len = strnlen(field, NETWORK_FIELD_SIZE);
    // The panel sends the fields as typed; blanks at their ends are no part
    // of the address it keeps itself.
    value[i] = WithoutEndBlanks(std::string(field, len));
    if (len == NETWORK_FIELD_SIZE || (!value[i].empty() && !IsIpv4Address(value[i].c_str()))) {
      write_log("CNetwork_Svr::Msg::Set_Network_Config - %s refused, not an IPv4 address\n",
                kNetworkFieldNames[i]);
      return;
    }
  }
  _network_config& net = m_config.m_network_config;
  {
    CSettingsReload reload;
    if (!reload) {
      // Nothing stored: the panel gets no restart question, as for a
      // refused address.
      write_log(
          "CNetwork_Svr::Msg::Set_Network_Config - not taken, a thread still reads the settings\n");
      return;
    }
    const NetworkFields fields(net);
    // Address, mask and broadcast address are kept when their field is
    // empty; gateway and name server are always taken.
    for (int i = 0; i < 5; ++i) {
      if (i < 3 && value[i].empty()) continue;
      CopyText(fields.at[i], NET_TEXT_SIZE, value[i].c_str());
    }
  }
  if (!m_config.WriteMainIni()) write_log("CNetwork_Svr::Msg - cannot write quarzel.ini\n");
  // Kept in the network settings file so they hold after a restart; the
  // watcher is not to restart everything for this change.
  m_config.WriteNetwork();
  m_config.FileChanged(kNetworkFile, true);
  ReinitNetwork(net);
  m_server.send_cmd(MSG_RESTART_REQUIRED, conn);
}

void CFileServices::ConfigFilesGet(int conn) {
  for (int i = 0; i < WATCHED_FILE_COUNT; ++i) {
    const char* name = g_watched_file_names[i];
    if (IsLogName(name)) continue;
    SendFile(m_config.PathConfig, name, conn, false);
  }
  m_server.send_cmd(MSG_CONFIG_FILES_DONE, conn);
}

void CFileServices::ImagesGet(int conn) {
  for (const char* sub : {"bg_dlg/", "controls/"}) {
    std::vector<std::string> names;
    ListDirectory(ConfigDir() + sub, names);
    for (const std::string& n : names) {
      const std::string name = sub + n;
      write_log("%s\n", name.c_str());
      SendFile(m_config.PathConfig, name.c_str(), conn, false);
    }
  }
  m_server.send_cmd(MSG_IMAGES_DONE, conn);
}

void CFileServices::FileListGet(int conn) {
  for (const char* sub : {"bg_dlg/", "controls/", ""}) {
    std::vector<std::string> names;
    ListDirectory(ConfigDir() + sub, names);
    for (const std::string& n : names) {
      write_log("%s\n", n.c_str());
      const std::string entry = sub + n;
      m_server.send_msg(MSG_FILE_LIST_ENTRY, static_cast<uint32_t>(entry.size() + 1), entry.c_str(),
                        conn);
    }
  }
}

void CFileServices::FileRemove(uint32_t size, const char* data) {
  if (size == 0 || data == nullptr) return;
  std::string dir;
  std::string name;
  if (size >= FILE_HEADER_SIZE) {
    // The file header of a save: removed from the configuration it names,
    // by the save's rules.
    if (!AcceptFileHeader(data, size, dir, name, kRemoveRefused) ||
        !Confined(dir, name, false, kRemoveRefused))
      return;
  } else {
    // The name alone (the online page's list of the running configuration's
    // files, and older panels): that configuration's file.
    name.assign(data, strnlen(data, size));
    if (!IsTransferFileName(name)) {
      write_log("CNetwork_Svr::Msg - remove refused, name outside the configuration: %s\n",
                PrintableName(name.c_str(), name.size()).c_str());
      return;
    }
    dir = m_config.PathConfig;
    if (RefuseLinkOnWay(BaseDir(), dir, name, kRemoveRefused)) return;
  }
  // Removed from the folder opened without following a link, so that a
  // link put in its place since the look above is not followed.
  std::string last;
  const int dir_fd = OpenFolderOfBelow(BaseDir(), dir + name, last);
  if (dir_fd < 0) return;
  unlinkat(dir_fd, last.c_str(), 0);
  ::close(dir_fd);
}

void CFileServices::LogFilesGet(int conn) {
  std::vector<std::string> names;
  ListDirectory(ConfigDir(), names);
  for (const std::string& n : names) {
    if (n.find(".log") == std::string::npos) continue;
    write_log("%s\n", n.c_str());
    SendFile(m_config.PathConfig, n.c_str(), conn, false);
  }
  m_server.send_cmd(MSG_LOG_FILES_DONE, conn);
}
