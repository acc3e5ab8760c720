#include "buses/csysd.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "daemon.h"
#include "log.h"
#include "parts.h"

CQuarzel_CSYSD::CQuarzel_CSYSD(const CConfig& config, PartOutlets outlets)
    : CDaemonPart(GetPartDescriptor(PART_CSYSD), config),
      m_config(config),
      m_out(std::move(outlets)),
      m_net([this](const _eib_telegram& tel, const sockaddr_in& from) {
        on_csys_telegram(tel, from);
      }) {
  if (!m_out.send_netvar) {
    m_out.send_netvar = [](const _eib_telegram& t, int channel) { SendNetvar(t, channel); };
  }
}

CQuarzel_CSYSD::~CQuarzel_CSYSD() { m_net.socket_close(); }

bool CQuarzel_CSYSD::slot_in_use(int slot) const {
  return settings().HG[slot] != 0 && settings().HG_IP[slot][0] != 0;
}

bool CQuarzel_CSYSD::main_group_served(uint8_t main_group) const {
  for (int i = 0; i < CSYSD_FILTER_COUNT; i++) {
    if (slot_in_use(i) && settings().HG[i] == main_group) return true;
  }
  return false;
}

void CQuarzel_CSYSD::open_device() { m_net.socket_open(settings().PortCodeSys); }

void CQuarzel_CSYSD::close_device() { m_net.socket_close(); }

void CQuarzel_CSYSD::work(const _eib_telegram& tel) { send_to_controllers(tel); }

void CQuarzel_CSYSD::send_to_controllers(const _eib_telegram& tel) {
  const bool broadcast = tel.dest[0] == 255 && tel.dest[1] == 255 && tel.dest[2] == 255;
  for (int i = 0; i < CSYSD_FILTER_COUNT; i++) {
    if (!slot_in_use(i)) continue;
    if (!broadcast && settings().HG[i] != tel.dest[0]) continue;
    char address[CSYSD_IP_SIZE];
    CopyText(address, sizeof(address), settings().HG_IP[i]);
    m_net.send_telegram(address, tel);
    if (settings().UseAck != 0) {
      bool acked = false;
      for (int k = 0; k < kAckWaits; k++) {
        if (m_acks.load() != m_last_ack) {
          acked = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (!acked) {
        m_net.send_telegram(address, tel);
        write_log("CQuarzel_CSYSD:: ACK timeout\n");
      }
    }
    m_last_ack = m_acks.load();
  }
}

void CQuarzel_CSYSD::on_csys_telegram(const _eib_telegram& tel, const sockaddr_in& from) {
  (void)from;  // any controller may send for any served main group
  if (tel.cmd == CMD_CSYS_ACK) {
    ++m_acks;
    return;
  }
  if (tel.len > EIS_DATA_SIZE) {
    write_log("CQuarzel_CSYSD::on_csys_telegram - bad data length: %d\n", tel.len);
    return;
  }
  _eib_telegram t(tel.cmd);
  t.set_src_addr(tel.src);
  t.set_dest_addr(tel.dest);
  t.len = tel.len;
  memcpy(t.data, tel.data, EIS_DATA_SIZE);
  if (!main_group_served(t.dest[0])) return;
  m_out.send_netvar(t, CHANNEL_CSYS);
}
