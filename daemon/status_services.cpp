// Network files, saved values, status replay, start telegram, M-Bus frames.
#include "status_services.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "config.h"
#include "daemon_flags.h"
#include "file_services.h"
#include "ini_file.h"
#include "log.h"
#include "network_svr.h"
#include "system_command.h"

namespace {

// Writes one host file below the system root; logs as the daemon always has.
bool WriteHostFile(const char* path, const std::string& text, const char* error_line) {
  // The log line names the path as given, while the write goes to the target below the system
  // root.
  const std::string target = GetSystemCommand().SystemPath(path);
  if (WriteFileAtomic(target, text.data(), text.size()) != WriteResult::Ok) {
    write_log("%s", error_line);
    return false;
  }
  write_log("write %s ok \n", path);
  return true;
}

std::atomic<CNetwork_Svr*> g_mbus_frame_server{nullptr};

// The pointer is loaded once, so the null check and the send see the same server. Without a server
// the frame is dropped. MBUS_FRAME_SIZE bytes are sent whatever the frame holds, so the caller's
// buffer must be at least that long.
void SendMbusFrame(int32_t id, const char* frame) {
  CNetwork_Svr* server = g_mbus_frame_server.load();
  if (server == nullptr || frame == nullptr) return;
  server->send_msg(id, MBUS_FRAME_SIZE, frame, 0);
}

}  // namespace

// All four values are checked before the first write, so one bad value leaves both files
// untouched. An empty value passes the check and only leaves out its line or file; with nothing to
// write the result is true.
bool ReinitNetwork(const _network_config& net) {
  write_log("reinit network...\n");
  const struct {
    const char* key;
    const char* value;
  } values[] = {
      {"LocalIpAdress", net.LocalIpAdress},
      {"LocalIpAdress_Mask", net.LocalIpAdress_Mask},
      {"Gateway", net.Gateway},
      {"DNS1", net.DNS1},
  };
  // The values end up in files the system's network scripts read: only plain
  // addresses are written.
  for (const auto& v : values) {
    if (v.value[0] != '\0' && !IsIpv4Address(v.value)) {
      write_log("reinit network - %s is not an IPv4 address, nothing written\n", v.key);
      return false;
    }
  }

  bool ok = true;
  if (net.DNS1[0] != '\0') {
    const std::string text = std::string("nameserver ") + net.DNS1 + "\n";
    ok = WriteHostFile("/etc/resolv.conf", text, "error open resolv.conf\n") && ok;
  }
  // Address and mask are needed together: if one is empty, the interfaces file stays as it is, and
  // a gateway alone is not written either.
  if (net.LocalIpAdress[0] != '\0' && net.LocalIpAdress_Mask[0] != '\0') {
    std::string text =
        "auto lo\n"
        "iface lo inet loopback\n"
        "\n"
        "auto eth0\n"
        "iface eth0 inet static\n";
    text += std::string("address ") + net.LocalIpAdress + "\n";
    text += std::string("netmask ") + net.LocalIpAdress_Mask + "\n";
    if (net.Gateway[0] != '\0') text += std::string("gateway ") + net.Gateway + "\n";
    // The call stands left of && so that interfaces is written even when resolv.conf failed; the
    // result still reports that earlier failure.
    ok = WriteHostFile("/etc/network/interfaces", text, "error open interfaces\n") && ok;
  }
  return ok;
}

bool SaveDebitValues(CConfig& config) {
  write_log("saving debid values...\n");
  struct Saved {
    std::string name;
    double value;
  };
  // Collected first, so that the file is compared and written after ForEach has returned and not
  // under the table's lock.
  std::vector<Saved> saved;
  config.EibUnits().ForEach([&saved](const _eib_unit& u) {
    // A text has no number to keep: saved as one it came back as another
    // text ("18.12.26" as "18.1").
    if (!u.has_write_addr() || u.Name[0] == '\0' || u.is_constant() || u.Eis_Typ == EIS_NONE ||
        u.Eis_Typ == EIS_TEXT)
      return;
    saved.push_back({u.Name, u.get_value()});
  });

  CIniFile ini;
  ini.Open(config.BaseDir, config.PathConfig, DEBIT_VALUES_FILE);
  // The section is built anew from the table, so a data point that was removed or renamed does not
  // keep its old value in the file.
  ini.Clear();
  for (const Saved& s : saved) ini.PutDouble("Value", s.name, s.value);
  // Values that did not change since the last save leave the file alone.
  if (ini.SameAsFile()) {
    ini.Open(config.BaseDir, config.PathConfig, DEBIT_VALUES_FILE);  // nothing left to write
    return true;
  }
  if (ini.Write() == 0) {
    write_log("SaveDebitValues - cannot write %s\n", ini.GetPath().c_str());
    // Nothing left for the destructor to try again.
    ini.Open(config.BaseDir, config.PathConfig, DEBIT_VALUES_FILE);
    return false;
  }
  return true;
}

_eib_telegram MakeStatusTelegram(const _eib_unit& unit, const uint8_t own_address[3]) {
  _eib_telegram tel(CMD_RESPONSE);
  tel.set_src_addr(own_address);
  tel.set_dest_addr(unit.Addr_Write);
  tel.eis = unit.Eis_Typ;
  tel.from = FROM_UPDATE_INTERN;
  // The length follows from the type and is capped, so that set_data is not told to read past the
  // EIS_DATA_SIZE bytes of a value.
  uint8_t length = GetEisLength(unit.Eis_Typ);
  if (length > EIS_DATA_SIZE) length = EIS_DATA_SIZE;
  tel.set_data(unit.Value, length);
  return tel;
}

// During a re-init nothing is sent, not even MSG_STATUS_UPDATE_DONE. Otherwise each telegram goes
// to the logic, then the script, then the panels, before the next one follows.
void UpdateStatus(const CEibUnitTable& units, const uint8_t own_address[3], CNetwork_Svr& server,
                  const StatusReceivers& receivers, bool internal, bool panels, int conn) {
  if (g_reinit.load()) return;
  write_log("Update status intern: %s, extern: %s ...\n", internal ? "Ja" : "Nein",
            panels ? "Ja" : "Nein");
  // Copies first: the receivers and the server are not called under the
  // table's lock.
  std::vector<_eib_telegram> telegrams;
  units.ForEach([&](const _eib_unit& u) {
    if (!u.has_write_addr()) return;
    // A point without a valid value is left out, except at an internal address: that one is sent
    // with whatever it holds.
    if (u.Valid || IsInternalAddress(u.Addr_Write))
      telegrams.push_back(MakeStatusTelegram(u, own_address));
  });
  for (const _eib_telegram& tel : telegrams) {
    if (internal) {
      if (receivers.logic) receivers.logic(tel);
      if (receivers.script) receivers.script(tel);
    }
    if (panels) server.send_msg(MSG_NETVAR, sizeof(tel), &tel, conn);
  }
  // Sent after the last telegram, also when panels is false or no data point qualified.
  server.send_cmd(MSG_STATUS_UPDATE_DONE, conn);
}

_eib_telegram MakeStartTelegram(const uint8_t own_address[3]) {
  _eib_telegram tel(CMD_WRITE);
  tel.set_src_addr(own_address);
  tel.set_group_addr(255, 255, 255);
  tel.eis = EIS_COUNTER8;
  tel.from = 0;
  // The data is filled in by hand and not through set_data, so len is 0 beside the 10 in data[0].
  tel.len = 0;
  tel.data[0] = 10;
  tel.data[1] = 0;
  return tel;
}

void SendStartTelegram(const uint8_t own_address[3], const StartTelegramTargets& targets) {
  const _eib_telegram tel = MakeStartTelegram(own_address);
  if (targets.csys) targets.csys(tel);
  // Only the UDP way asks udp_allowed; csys gets the telegram regardless. Both functions are
  // tested before the call, so a target left empty is skipped.
  if (targets.udp_allowed && targets.udp_send && targets.udp_allowed(tel)) targets.udp_send(tel);
}

// With nullptr later frames are dropped. A send that has already loaded the old pointer still uses
// it, so that server must outlive such a call.
void SetMbusFrameServer(CNetwork_Svr* server) { g_mbus_frame_server.store(server); }

void SendMbusFrameWrite(const char* frame) { SendMbusFrame(MSG_MBUS_FRAME_OUT, frame); }

void SendMbusFrameRead(const char* frame) { SendMbusFrame(MSG_MBUS_FRAME_IN, frame); }
