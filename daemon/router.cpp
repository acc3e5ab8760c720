// The telegram router: every telegram of a part, another daemon or a panel
// updates the data-point table and is offered to the parts, the UDP link
// and the panels.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "clock.h"
#include "daemon.h"
#include "daemon_flags.h"
#include "device_reading.h"
#include "eib_control_table.h"
#include "eis_codec.h"
#include "log.h"

namespace {

bool IsZero(const uint8_t* addr) { return addr[0] == 0 && addr[1] == 0 && addr[2] == 0; }
bool IsAll255(const uint8_t* addr) { return addr[0] == 255 && addr[1] == 255 && addr[2] == 255; }
bool IsDataCommand(uint8_t cmd) {
  return cmd == CMD_READ || cmd == CMD_RESPONSE || cmd == CMD_WRITE;
}

}  // namespace

bool CDaemon::UdpSendAllowed(const _eib_telegram& tel) const {
  if (!m_broadcast_send.load() || !IsDataCommand(tel.cmd)) return false;
  return !(IsAll255(tel.dest) && m_block_255.load());
}

void CDaemon::SendToPanels(const _eib_telegram& tel) {
  m_server.send_msg(MSG_NETVAR, sizeof(tel), &tel, 0);
}

void CDaemon::EchoToPanels(_eib_telegram tel) {
  if (g_reinit.load()) return;
  // A panel's or another daemon's telegram went to the bus links alone;
  // now that the bus has carried it, it goes the rest of its way.
  if (tel.from == FROM_QZL || tel.from == FROM_BROADCAST) {
    RouteOutsideTelegram(tel, true);
    return;
  }
  // A write of the daemon's own that waited for the bus names its sender
  // in its origin: now it is a value, for every receiver but its sender.
  // Anything else was routed when it was sent (a device's reading).
  int channel = 0;
  if (!SenderOfWaitingWrite(tel.from, channel) ||
      FitsDataPoints(tel, EisLengthFrom::Record, channel) != Fit::Fits)
    return;
  tel.from = FROM_DAEMON;
  TakeValue(tel);
  RouteToParts(tel, channel, false);
  if (tel.cmd == CMD_WRITE) m_mail.check_mail(tel);
  if (UdpSendAllowed(tel)) m_udp.send_telegram(tel);
  tel.from = Row(PART_EIBD).origin;
  SendToPanels(tel);
}

uint8_t CDaemon::WaitingWriteOrigin(int channel) {
  return static_cast<uint8_t>(kFromWaitingWrite | channel);
}

bool CDaemon::SenderOfWaitingWrite(uint8_t from, int& channel) {
  if ((from & kFromWaitingWrite) == 0) return false;
  channel = from & ~kFromWaitingWrite;
  return true;
}

bool CDaemon::IsBusLink(const CNetvarReceiver& receiver) const {
  for (const CDaemonPart* link : m_bus_links) {
    if (static_cast<const CNetvarReceiver*>(link) == &receiver) return true;
  }
  return false;
}

void CDaemon::PlainFanOut(const _eib_telegram& tel, bool bus_links) {
  ForEachIn(kPlainFanOut, kPlainFanOutCount, [&](PartId id) {
    CNetvarReceiver& receiver = Receiver(id);
    if (bus_links || !IsBusLink(receiver)) receiver.OfferNetvar(tel);
  });
}

bool CDaemon::LeftToBusLink(const _eib_telegram& tel, int channel) {
  for (const CDaemonPart* link : m_bus_links) {
    if (link->descriptor().channel != channel && link->shows_when_carried(tel)) return true;
  }
  return false;
}

std::string CDaemon::GateSourceName(uint8_t from, int channel) const {
  if (channel == CHANNEL_EIB) return "the bus";
  if (from == FROM_QZL) return "a panel";
  if (from == FROM_BROADCAST) return "another daemon";
  if (channel == 0) return "the daemon";
  for (size_t id = 0; id < RECEIVER_COUNT + m_added_rows.size(); ++id) {
    const PartDescriptor& frame = Row(static_cast<PartId>(id)).frame;
    if (frame.channel == channel) return frame.name;
  }
  return "channel " + std::to_string(channel);
}

void CDaemon::LogRefusal(const std::string& key, const char* fmt, ...) {
  if (!m_misfit_lines.admit(key, GetClock().monotonic_ms())) return;
  char line[kMaxLogText + 1];
  va_list args;
  va_start(args, fmt);
  vsnprintf(line, sizeof(line), fmt, args);
  va_end(args);
  write_log_self_bounded("%s", line);
}

CDaemon::Fit CDaemon::FitsDataPoints(_eib_telegram& tel, EisLengthFrom from, int channel) {
  if (tel.cmd == CMD_READ) return Fit::Fits;
  // A write or a response carries a value: one of no bytes fits no type,
  // whether or not a data point has the address.
  if (tel.len == 0) {
    const std::string source = GateSourceName(tel.from, channel);
    LogRefusal("UpdateEibUnits - telegrams from " + source + " of length 0",
               "UpdateEibUnits - telegram from %s to %u/%u/%u of length 0 fits no EIS type, not "
               "taken\n",
               source.c_str(), tel.dest[0], tel.dest[1], tel.dest[2]);
    return Fit::NoNumber;
  }
  // The telegram is a value when it fits a data point of its address: one
  // of another type listening there does not take it (UpdateEibUnits) but
  // does not stop it for the others.
  uint8_t refused_eis = EIS_NONE;
  uint8_t taken_eis = EIS_NONE;
  bool any_fits = false;
  bool any_refused = false;
  bool fits = true;
  bool one_bit = true;
  const uint32_t at_address = m_config.EibUnits().TypesAt(tel.dest);
  uint32_t types = at_address;
  for (uint8_t eis = 0; types != 0; ++eis, types >>= 1) {
    if ((types & 1u) == 0) continue;
    const bool length = EisLengthFits(eis, tel.len, from);
    if (length && EisDataIsNumber(eis, tel.len, tel.data)) {
      any_fits = true;
      one_bit = one_bit && EisIsOneBit(eis);
      taken_eis = eis;
    } else if (!any_refused) {
      any_refused = true;
      fits = length;
      refused_eis = eis;
    }
  }
  if (at_address == 0 || any_fits) {
    // A 1-bit value is its bit 0 for everyone, the bus's devices included.
    if (any_fits && one_bit) EisNormaliseData(taken_eis, tel.data);
    return Fit::Fits;
  }
  const Fit fit = fits ? Fit::NoNumber : Fit::WrongLength;
  const std::string source = GateSourceName(tel.from, channel);
  char key[160];
  snprintf(key, sizeof(key), "UpdateEibUnits - telegrams from %s to %u/%u/%u not taken: %s",
           source.c_str(), tel.dest[0], tel.dest[1], tel.dest[2], fits ? "no number" : "length");
  if (!m_misfit_lines.admit(key, GetClock().monotonic_ms())) return fit;
  _eib_unit refused;
  bool named = false;
  // The first data point of the type refused; none is changed.
  m_config.EibUnits().UpdateAt(tel.dest, [&](_eib_unit& u) {
    if (!named && u.has_addr(tel.dest) && u.Eis_Typ == refused_eis) {
      refused = u;
      named = true;
    }
    return false;
  });
  if (!fits) {
    write_log_self_bounded(
        "UpdateEibUnits - telegram from %s to %u/%u/%u of length %u does not fit EIS type %u of "
        "\"%.*s\", not taken\n",
        source.c_str(), tel.dest[0], tel.dest[1], tel.dest[2], tel.len, refused_eis,
        static_cast<int>(sizeof(refused.Name)), refused.Name);
  } else {
    write_log_self_bounded(
        "UpdateEibUnits - telegram from %s to %u/%u/%u holds no number (NaN, infinity or invalid) "
        "for EIS type %u of \"%.*s\", not taken\n",
        source.c_str(), tel.dest[0], tel.dest[1], tel.dest[2], refused_eis,
        static_cast<int>(sizeof(refused.Name)), refused.Name);
  }
  return fit;
}

void CDaemon::TakeValue(_eib_telegram& tel) {
  UpdateControlUnits(tel);
  UpdateEibUnits(tel);
}

void CDaemon::RouteOutsideTelegram(_eib_telegram tel, bool carried) {
  const bool panel = tel.from == FROM_QZL;
  const Fit fit = FitsDataPoints(tel, EisLengthFrom::Record, 0);
  if (fit != Fit::Fits) {
    // The bus monitor's raw bytes of another length still go to the bus;
    // they are nobody's value. Bytes that hold no number go nowhere.
    if (panel && !carried && fit == Fit::WrongLength) OfferToBusLinks(tel);
    return;
  }
  // A write or response (or a panel's read) that a bus link will show
  // once its bus carried it waits for that: one the bus loses is no value
  // of the data point, the logic, the script or any panel.
  const bool left_to_bus = !carried && LeftToBusLink(tel, 0);
  if (left_to_bus) {
    OfferToBusLinks(tel);
    return;
  }
  TakeValue(tel);
  PlainFanOut(tel, !carried);
  if (tel.cmd == CMD_WRITE) m_mail.check_mail(tel);
  // Another daemon's telegram is not sent back to the other daemons.
  if (panel && UdpSendAllowed(tel)) m_udp.send_telegram(tel);
  // Every panel, the sender too, sees it once: as the bus carried it, or
  // now, when no bus link shows it.
  if (left_to_bus) return;
  if (carried) tel.from = Row(PART_EIBD).origin;
  SendToPanels(tel);
}

void CDaemon::OfferToBusLinks(const _eib_telegram& tel) {
  for (CDaemonPart* link : m_bus_links) link->OnNetvar(tel);
}

bool CDaemon::IsGroupTelegram(const _eib_telegram& tel, uint8_t from, int channel) {
  if (IsZero(tel.dest)) {
    const std::string source = GateSourceName(from, channel);
    LogRefusal("SendNetvar - address 0/0/0 from " + source,
               "SendNetvar - telegram from %s to 0/0/0, no group address, not taken\n",
               source.c_str());
    return false;
  }
  // Only a read, a response or a write is a group telegram: another command
  // (a controller's garbled or unknown one) is no value for anyone.
  if (!IsDataCommand(tel.cmd)) {
    const std::string source = GateSourceName(from, channel);
    LogRefusal("SendNetvar - command " + std::to_string(tel.cmd) + " from " + source,
               "SendNetvar - telegram from %s to %u/%u/%u with command %u, not taken\n",
               source.c_str(), tel.dest[0], tel.dest[1], tel.dest[2], tel.cmd);
    return false;
  }
  return true;
}

void CDaemon::SendNetvar(_eib_telegram tel, int channel) {
  // Held while the daemon (re)initialises, routed once it runs again.
  if (g_reinit.load() && HoldDuringReinit(tel, channel)) return;
  if (!IsGroupTelegram(tel, FROM_DAEMON, channel)) return;
  // A reading is a fact a device gave, not anyone's intent (the reading
  // gate made it, CReadingGate::telegram).
  const bool reading = tel.from == FROM_DEVICE_READING && channel != CHANNEL_EIB;
  tel.from = channel == CHANNEL_EIB ? FROM_BUS : FROM_DAEMON;
  // A telegram that does not fit its data point is no value for anyone,
  // whoever sent it, as a KNX device ignores it: no part, block, script,
  // logger or panel is given it.
  if (FitsDataPoints(tel, channel == CHANNEL_EIB ? EisLengthFrom::Bus : EisLengthFrom::Record,
                     channel) != Fit::Fits)
    return;
  const bool left_to_bus = LeftToBusLink(tel, channel);
  // A write of the daemon's own that a bus link carries is a value once the
  // bus carried it (EchoToPanels): one the bus loses changes no data point,
  // block, script or panel. It names its sender in its origin, which the
  // link keeps until its bus carried it.
  if (left_to_bus && !reading && channel != CHANNEL_EIB && tel.cmd == CMD_WRITE) {
    tel.from = WaitingWriteOrigin(channel);
    OfferToBusLinks(tel);
    return;
  }
  // A reading is the data point's value at once, for every receiver but
  // its sender and every panel; the bus links are offered it too, and
  // their echo of it routes nothing again.
  TakeValue(tel);
  RouteToParts(tel, channel, true);
  if (tel.cmd == CMD_WRITE) m_mail.check_mail(tel);
  if (UdpSendAllowed(tel)) m_udp.send_telegram(tel);
  if (!left_to_bus || reading) SendToPanels(tel);
}

void CDaemon::RouteToParts(_eib_telegram& tel, int channel, bool bus_links) {
  const bool internal = IsInternalAddress(tel.dest);
  ForEachIn(kRouterOrder, kRouterOrderCount, [&](PartId id) {
    const PartRow& row = Row(id);
    if (row.frame.channel != 0 && row.frame.channel == channel) {
      // The logic hears its own writes to internal addresses as responses.
      // Those to bus addresses come back marked (FROM_LOGIC_READ_BACK): only the
      // outputs that read back take them, so that they hold the value the
      // bus carries, while no input hears the logic's own bus write.
      if (id == SERVICE_LOGIC && tel.cmd != CMD_READ) {
        _eib_telegram feedback = tel;
        feedback.cmd = CMD_RESPONSE;
        if (!internal) feedback.from = FROM_LOGIC_READ_BACK;
        m_logic.OnNetvar(feedback);
      }
      if (row.origin != 0) tel.from = row.origin;
      return;
    }
    CNetvarReceiver& receiver = Receiver(id);
    if (bus_links || !IsBusLink(receiver)) receiver.OfferNetvar(tel);
  });
}

void CDaemon::ReceiveNetvar(_eib_telegram& tel) {
  if (g_reinit.load()) return;
  tel.from = FROM_BROADCAST;
  if (!IsGroupTelegram(tel, FROM_BROADCAST, 0)) return;
  if (IsAll255(tel.dest) && m_block_255.load()) {
    LogRefusal("SendNetvar - 255/255/255 from another daemon",
               "SendNetvar - telegram from another daemon to 255/255/255, which is blocked "
               "(Broadcast_Block_255_255_255), not taken\n");
    return;
  }
  if (!m_broadcast_receive.load()) {
    LogRefusal("SendNetvar - receiving off",
               "SendNetvar - telegram from another daemon to %u/%u/%u, receiving from other "
               "daemons is off (BroadcastReceive), not taken\n",
               tel.dest[0], tel.dest[1], tel.dest[2]);
    return;
  }
  // Another daemon's telegram that does not fit is ignored as a bus
  // telegram is; its write to a bus address waits for the bus as a
  // panel's does.
  RouteOutsideTelegram(tel, false);
}

void CDaemon::UpdateEibUnits(_eib_telegram& tel) {
  if (tel.cmd == CMD_READ) return;
  const bool internal = IsInternalAddress(tel.dest);
  std::vector<_eib_telegram> listen_copies;
  uint8_t eis_for_tel = EIS_NONE;
  // In table order: the first write-address entry gives the EIS type.
  m_config.EibUnits().UpdateAt(tel.dest, [&](_eib_unit& u) {
    if (!u.has_addr(tel.dest)) return false;
    // A data point whose type the value does not fit (one listening at an
    // address of another type) keeps its value.
    if (!EisLengthFits(u.Eis_Typ, tel.len, EisLengthFrom::Record) ||
        !EisDataIsNumber(u.Eis_Typ, tel.len, tel.data))
      return false;
    const double before = DecodeEisValue(u.Eis_Typ, u.Value);
    memcpy(u.Value, tel.data, EIS_DATA_SIZE);
    const double after = DecodeEisValue(u.Eis_Typ, u.Value);
    if (before != after && internal && u.is_listen_addr(tel.dest)) {
      _eib_telegram copy = tel;
      copy.set_dest_addr(u.Addr_Write);
      copy.from = FROM_LISTEN;
      listen_copies.push_back(copy);
    }
    u.Valid = 1;
    if (u.is_write_addr(tel.dest) && tel.eis == EIS_NONE && eis_for_tel == EIS_NONE)
      eis_for_tel = u.Eis_Typ;
    if (tel.cmd == CMD_RESPONSE || tel.cmd == CMD_WRITE) u.ReadCountdown = 0;
    return true;
  });
  if (eis_for_tel != EIS_NONE) tel.eis = eis_for_tel;
  for (const _eib_telegram& copy : listen_copies) SendToPanels(copy);
}

void CDaemon::UpdateControlUnits(const _eib_telegram& tel) {
  if (g_reinit.load() || !m_test_linked.load() || tel.cmd == CMD_READ) return;
  // The value passed the gate for the data points at its address; a linked
  // data point takes it only when it is of their one EIS type, as the same
  // bytes mean another value (or none) in another type.
  const uint32_t types = m_config.EibUnits().TypesAt(tel.dest);
  std::vector<_eib_telegram> changes;
  {
    std::shared_lock<std::shared_mutex> lock(m_controls_lock);
    for (const _eib_control& c : m_controls) {
      if (!control_typ_has(c.Typ, control_flag::SHARES_VALUE)) continue;
      bool concerned = false;
      for (const _eib_unit& cu : c.EibUnit) concerned = concerned || cu.has_addr(tel.dest);
      if (!concerned) continue;
      for (const _eib_unit& cu : c.EibUnit) {
        // The data points at the telegram's address take it themselves.
        if (cu.Eis_Typ == EIS_NONE || cu.has_addr(tel.dest)) continue;
        m_config.EibUnits().UpdateAt(cu.Addr_Write, [&](_eib_unit& u) {
          if (!u.is_write_addr(cu.Addr_Write) || u.Eis_Typ >= 32 || types != (1u << u.Eis_Typ))
            return false;
          if (memcmp(u.Value, tel.data, EIS_DATA_SIZE) == 0) return false;
          memcpy(u.Value, tel.data, EIS_DATA_SIZE);
          // The panels are told as of any changed value.
          _eib_telegram change = tel;
          change.set_dest_addr(u.Addr_Write);
          change.eis = u.Eis_Typ;
          change.from = FROM_LISTEN;
          changes.push_back(change);
          return true;
        });
      }
    }
  }
  for (const _eib_telegram& change : changes) SendToPanels(change);
}
