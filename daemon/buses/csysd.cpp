#include "buses/csysd.h"

#include <arpa/inet.h>

#include <cstring>
#include <vector>

#include "buses/knx_frame.h"
#include "clock.h"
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

namespace {

bool is_broadcast(const _eib_telegram& tel) {
  return tel.dest[0] == 255 && tel.dest[1] == 255 && tel.dest[2] == 255;
}

}  // namespace

bool CQuarzel_CSYSD::slot_in_use(int slot) const {
  return settings().HG[slot] != 0 && settings().HG_IP[slot][0] != 0;
}

bool CQuarzel_CSYSD::main_group_served(uint8_t main_group) const {
  for (int i = 0; i < CSYSD_FILTER_COUNT; i++) {
    if (slot_in_use(i) && settings().HG[i] == main_group) return true;
  }
  return false;
}

bool CQuarzel_CSYSD::open_device() { return m_net.socket_open(settings().PortCodeSys) != 0; }

void CQuarzel_CSYSD::close_device() { m_net.socket_close(); }

void CQuarzel_CSYSD::work(const _eib_telegram& tel) { send_to_controllers(tel); }

bool CQuarzel_CSYSD::prepare_start() {
  uint64_t served[4] = {};
  for (int i = 0; i < CSYSD_FILTER_COUNT; i++) {
    const int32_t main = settings().HG[i];
    // Only a main group of a telegram can match.
    if (!slot_in_use(i) || main < 0 || main > 255) continue;
    served[main / 64] |= uint64_t{1} << (main % 64);
  }
  for (int w = 0; w < 4; w++) m_served[w].store(served[w]);
  {
    // The controllers are the slots in use now: an address only an earlier
    // start knew sends nothing that is taken.
    std::lock_guard<std::mutex> lock(m_ack_lock);
    m_acks_for.clear();
  }
  for (int i = 0; i < CSYSD_FILTER_COUNT; i++) {
    in_addr address{};
    // Acknowledgements are counted for the controllers' addresses only: a
    // slot's address, or every host of the net its broadcast address
    // reaches (taken anew at each start).
    if (slot_in_use(i) && inet_aton(settings().HG_IP[i], &address) != 0) {
      watch_target(address.s_addr);
    }
  }
  // Without acknowledgements nothing tells whether a controller answers;
  // a slot no longer in use answers for nobody.
  for (int i = 0; i < CSYSD_FILTER_COUNT; i++) {
    if (settings().UseAck == 0 || !slot_in_use(i)) forget_device(i);
  }
  return true;
}

bool CQuarzel_CSYSD::acts_on(const _eib_telegram& tel) const {
  const uint8_t main = tel.dest[0];
  const bool served = (m_served[main / 64].load() >> (main % 64) & 1) != 0;
  return served || (is_broadcast(tel) && (m_served[0].load() | m_served[1].load() |
                                          m_served[2].load() | m_served[3].load()) != 0);
}

void CQuarzel_CSYSD::interrupt_device() {
  m_interrupted.store(true);
  m_ack_arrived.Signal();
}

void CQuarzel_CSYSD::watch_target(uint32_t target) {
  const Ipv4Reach reach = ReachOfIpv4Target(target);
  std::lock_guard<std::mutex> lock(m_ack_lock);
  m_acks_for[target].reach = reach;
}

int64_t CQuarzel_CSYSD::new_acks(uint32_t target) {
  {
    std::lock_guard<std::mutex> lock(m_ack_lock);
    const auto it = m_acks_for.find(target);
    if (it != m_acks_for.end()) return it->second.arrived - it->second.consumed;
  }
  // From now on the acknowledgements of the controllers it reaches are
  // counted.
  watch_target(target);
  return 0;
}

void CQuarzel_CSYSD::consume_acks(uint32_t target) {
  std::lock_guard<std::mutex> lock(m_ack_lock);
  AckCount& count = m_acks_for[target];
  count.consumed = count.arrived;
}

bool CQuarzel_CSYSD::wait_for_acks(const std::map<uint32_t, int>& due) {
  CClock& clock = GetClock();
  const int64_t deadline = clock.monotonic_ms() + kAckWaitMs;
  for (;;) {
    bool all = true;
    for (const auto& d : due) all = all && new_acks(d.first) >= d.second;
    if (all) return true;
    if (m_interrupted.load()) return false;
    const int64_t left = deadline - clock.monotonic_ms();
    if (left <= 0) return false;
    if (clock.wait_readable_ms(m_ack_arrived.fd(), left)) m_ack_arrived.Drain();
  }
}

void CQuarzel_CSYSD::send_to_controllers(const _eib_telegram& tel) {
  const bool broadcast = is_broadcast(tel);
  const bool use_ack = settings().UseAck != 0;
  const int64_t now = GetClock().monotonic_ms();
  struct Sent {
    int slot;
    uint32_t address;
    char text[CSYSD_IP_SIZE];
  };
  // Every controller gets the telegram before any acknowledgement is
  // waited for, so one that is slow to acknowledge holds no other.
  std::vector<Sent> waited;
  std::map<uint32_t, int> due;  // acknowledgements due, by controller address
  for (int i = 0; i < CSYSD_FILTER_COUNT; i++) {
    if (!slot_in_use(i)) continue;
    if (!broadcast && settings().HG[i] != tel.dest[0]) continue;
    Sent sent{i, 0, {}};
    CopyText(sent.text, sizeof(sent.text), settings().HG_IP[i]);
    if (m_net.send_telegram(sent.text, tel) == 0) {
      // Nothing went out (no link, an address that is none): no answer
      // can come, and the controller took nothing.
      telegram_not_delivered();
      continue;
    }
    in_addr address{};
    // What went out went to a valid address.
    if (!use_ack || inet_aton(sent.text, &address) == 0) continue;
    sent.address = address.s_addr;
    if (m_silent.silent(sent.address)) {
      if (new_acks(sent.address) > 0) {
        // It acknowledged what it was sent meanwhile: waited for again.
        m_silent.answered(sent.address);
      } else if (m_silent.waiting(sent.address, now)) {
        // Silent: sent to without waiting, and it took nothing the part
        // knows of.
        if (device_silent(i)) write_log("CQuarzel_CSYSD:: ACK timeout\n");
        telegram_not_delivered();
        continue;
      }
    }
    due[sent.address]++;
    waited.push_back(sent);
  }
  if (waited.empty()) return;
  const bool all = wait_for_acks(due);
  if (!all && m_interrupted.load()) return;  // the part is going away
  for (const Sent& sent : waited) {
    if (new_acks(sent.address) >= due[sent.address]) {
      if (device_answered(sent.slot)) {
        write_log("CQuarzel_CSYSD::controller %s acknowledges again\n", sent.text);
      }
      continue;
    }
    m_net.send_telegram(sent.text, tel);
    m_silent.not_answered(sent.address, GetClock().monotonic_ms());
    // A controller that stays off is logged once, not at every telegram,
    // keeps the part's lamp off and is not waited for until it
    // acknowledges again.
    if (device_silent(sent.slot)) write_log("CQuarzel_CSYSD:: ACK timeout\n");
    // A controller that does not answer takes nothing: the part holds no
    // panel back for it.
    telegram_not_delivered();
  }
  for (const auto& d : due) consume_acks(d.first);
}

bool CQuarzel_CSYSD::from_controller(uint32_t host) {
  std::lock_guard<std::mutex> lock(m_ack_lock);
  for (const auto& target : m_acks_for) {
    if (target.second.reach.reaches(host)) return true;
  }
  return false;
}

void CQuarzel_CSYSD::on_csys_telegram(const _eib_telegram& tel, const sockaddr_in& from) {
  // Only a controller speaks to the part: a host no slot's address reaches
  // routes nothing and acknowledges nothing.
  if (!from_controller(from.sin_addr.s_addr)) {
    char sender[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, sender, sizeof(sender));
    m_net.peer_log().log(
        "CQuarzel_CSYSD::on_csys_telegram - sender is no controller", GetClock().monotonic_ms(),
        "CQuarzel_CSYSD::on_csys_telegram - sender is no controller: %s\n", sender);
    return;
  }
  // Any controller may send for any served main group; an
  // acknowledgement is its sender's.
  if (tel.cmd == CMD_CSYS_ACK) {
    {
      // Counted for each controller address that reaches the sender (the
      // sender's own, a broadcast address of its net): a host sending from
      // ever new addresses grows nothing.
      std::lock_guard<std::mutex> lock(m_ack_lock);
      for (auto& target : m_acks_for) {
        if (target.second.reach.reaches(from.sin_addr.s_addr)) ++target.second.arrived;
      }
    }
    ++m_acks;
    m_ack_arrived.Signal();
    return;
  }
  // A controller speaks the telegram record as the part sends it: a text
  // keeps the length the bus gives it (its 14 octets behind the
  // application octet), the longest a telegram carries.
  if (tel.len > KNX_TEXT_LENGTH) {
    m_net.peer_log().log("CQuarzel_CSYSD::on_csys_telegram - bad data length",
                         GetClock().monotonic_ms(),
                         "CQuarzel_CSYSD::on_csys_telegram - bad data length: %d\n", tel.len);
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
