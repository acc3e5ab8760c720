// The table of the daemon parts: one row per bus and device part (the
// part frame's descriptor with router channel, queue bound, family and
// enable key; the running message of MSG_SERVICE_STATUS; the origin the
// router sets once it has passed the part; the factory of the part's
// object), one row per service of the daemon core that the router feeds,
// and the fixed orders in which the daemon core starts the parts, offers
// them telegrams and reports them to panels. The orders name receivers by
// id only; everything else comes from the rows.
//
// How a telegram flows: a part thread, the panel link (main loop), the
// broadcast reader, the logic or the script thread hands a telegram to the
// router SendNetvar with its channel. The router runs on that caller's
// thread: it updates the data-point table (CEibUnitTable's reader-writer
// lock) and the control values (CDaemon::m_controls_lock), then offers a
// copy to every receiver of the router order except the one of the channel
// (CNetvarReceiver::OfferNetvar), and last sends it to the panels and the
// broadcast link. A part only appends the copy to its queue under its part
// lock (CDaemonPart::m_lock, held for the queue operation alone, no other
// lock taken inside). The part's own thread takes it from the queue and
// does the device work through the part's transport (serial port, sockets,
// library context) outside any lock; what the device answers goes back into
// SendNetvar with the part's channel.
//
// Who owns which thread: the main thread runs CDaemon::Run (panel messages
// queued by the server's connection threads under m_incoming_lock, timers,
// watchdogs, configuration watcher). Each part object owns its part thread
// (and its device's reader threads) and joins them before it is destroyed;
// the daemon owns the part objects (CDaemon::m_parts). The services
// (logger, presence simulation, logic tick, script, scene recalls and
// alarm mails, the last two in a CThreadGroup) are
// members of CDaemon and own and join their threads the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "part_frame.h"

// Parts in their order of construction.
enum PartId {
  PART_EIBD,
  PART_CAND,
  PART_UPNP,
  PART_ABID,
  PART_MBUSD,
  PART_HERZ,
  PART_VBUSD,
  PART_ELSNERD,
  PART_MODBUSD,
  PART_DMX,
  PART_FIAS,
  PART_WR_KOSTAL,
  PART_WR_SMA,
  PART_WR_FRONIUS,
  PART_TA,
  PART_BACNET,
  PART_CSYSD,
  PART_IRTRANS,
  PART_COUNT,
  // The daemon core's services, which the router feeds like parts.
  SERVICE_LOGGER = PART_COUNT,
  SERVICE_AW_SIM,
  SERVICE_LOGIC,
  SERVICE_SCENE,
  SERVICE_SCRIPT,
  RECEIVER_COUNT
};

// Router channels that code outside the table names (the other parts'
// channels are only in their rows).
constexpr int CHANNEL_EIB = 11;
constexpr int CHANNEL_CAN = 12;
constexpr int CHANNEL_LOGIC = 13;
constexpr int CHANNEL_CSYS = 14;
constexpr int CHANNEL_LOGGER = 16;
constexpr int CHANNEL_SCRIPT = 19;
constexpr int CHANNEL_AW_SIM = 39;
constexpr int CHANNEL_SCENE = 43;

class CConfig;
using PartFactory = PartPtr<CDaemonPart> (*)(CConfig& config, const PartOutlets& outlets);

// One row of the table. A service row has only a name, a channel, its
// running message and its origin; its object is a member of the daemon.
struct PartRow {
  PartDescriptor frame;
  int32_t status_msg;   // running message answering MSG_SERVICE_STATUS, 0: none
  uint8_t origin;       // origin set once the router passed the receiver, 0: none
  PartFactory factory;  // nullptr for the services
};

const PartRow& GetPartRow(PartId id);
const PartDescriptor& GetPartDescriptor(PartId id);

// The factory of a row: the part class built from the settings and, when
// its constructor takes them, the outlets.
template <class P>
PartPtr<CDaemonPart> MakePartObject(CConfig& config, const PartOutlets& outlets) {
  if constexpr (std::is_constructible<P, CConfig&, const PartOutlets&>::value) {
    return MakePart<P>(config, outlets);
  } else {
    (void)outlets;
    return MakePart<P>(config);
  }
}

// Order of the part starts in InitAll.
extern const PartId kPartStartOrder[];
extern const size_t kPartStartCount;
// The router's order (SendNetvar).
extern const PartId kRouterOrder[];
extern const size_t kRouterOrderCount;
// The plain fan-out (telegrams from panels and other daemons).
extern const PartId kPlainFanOut[];
extern const size_t kPlainFanOutCount;
// Message 40: the running messages of the parts and services, in answer
// order.
extern const PartId kStatusOrder[];
extern const size_t kStatusOrderCount;
// Parts whose detail state follows the running messages, in order.
extern const PartId kDetailStatusOrder[];
extern const size_t kDetailStatusCount;
