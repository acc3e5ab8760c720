// The table of the daemon parts: one row per bus and device part and one
// per service of the daemon core that the router feeds. A row carries all
// a receiver is to the core: the part frame's descriptor (router channel,
// queue bound, family, enable key), the running message of
// MSG_SERVICE_STATUS, the origin the router sets once it has passed the
// part, the part's class, and its places in the fixed orders in which the
// core starts the parts, offers them telegrams and reports them to panels.
// The id enum and every order are derived from the rows.
//
// Adding a part: write its class (a CDaemonPart), include its header in
// parts.cpp and add one row to QUARZEL_PARTS below. The row's ranks place
// the part in each order: an order runs by rising rank, 0 leaves the part
// out of it; the ranks go in steps of 10, so a new row slips in between
// two rows without renumbering the others.
//
// Adding a configuration file: one row in common/settings_files.h; when a
// change of the file restarts a part or service, that in RestartOf
// (config_watcher.cpp).
//
// A page control type needs nothing here: its row in
// common/eib_control_types.h carries what the daemon reads of it (the
// properties SHARES_VALUE and MOBILE).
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
// SendNetvar with the part's channel. One exception saves a bus link's
// writes the hand-over: when its thread is idle and its queue empty, the
// routing thread itself writes the request (the EIB part's tunnelling
// request, a datagram) and leaves the wait for the acknowledgement to the
// part thread, which takes nothing else before it (CDaemonPart::OnNetvar
// claims the part's work under m_lock, begin_on_arrival begins it).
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
#include <vector>

#include "part_frame.h"

// The parts, one row each, in their order of construction:
//   X(id, class, Ranks(start, route, fan-out, status, detail),
//     running message, origin after the part,
//     descriptor: name, thread, channel, bound, family, gate, turn ms,
//                 disabled result, leaves when disabled, enable key[, pause ms])
// (Ranks and the descriptor fields are explained at PartRanks and
// PartDescriptor; F and G are PartFamily and NetvarGate.)
// clang-format off
#define QUARZEL_PARTS(X)                                                                          \
  X(PART_EIBD, CQuarzel_EIBD, Ranks(20, 20, 30, 10, 10), MSG_SERVICE_RUNNING_EIBD, FROM_EIB,     \
    "CQuarzel_EIBD", "thread_eibd_write", CHANNEL_EIB, 1000, F::CreatedOnce, G::EnableAndThread, \
    1, 0, false, [](const CConfig& s) { return s.m_eibd_config.UseEibd; })                       \
  X(PART_CAND, CQuarzel_CAND, Ranks(30, 30, 40, 30, 0), MSG_SERVICE_RUNNING_CAND, FROM_CAN,      \
    "CQuarzel_CAND", "thread_cand_write", CHANNEL_CAN, 3000, F::CreatedOnce, G::EnableAndThread, \
    10, 0, false, [](const CConfig& s) { return s.m_can_units_config.m_fuse_it; }, 200)          \
  X(PART_UPNP, CQuarzel_UPNP, Ranks(10, 10, 20, 0, 0), 0, 0, "CQuarzel_UPNP",                    \
    "thread_upnp_write", 0, 1000, F::CreatedOnce, G::ThreadOnly, 10, 0, false, nullptr)          \
  X(PART_ABID, CQuarzel_ABID, Ranks(40, 190, 50, 40, 0), MSG_SERVICE_RUNNING_ABID, 0,            \
    "CQuarzel_ABID", "thread_abid_write", 17, 1000, F::CreatedOnce, G::ThreadOnly, 10, 0, false, \
    [](const CConfig& s) { return s.m_abi_config.m_fuse_it; })                                   \
  X(PART_MBUSD, CQuarzel_MBUSD, Ranks(50, 40, 60, 50, 0), MSG_SERVICE_RUNNING_MBUS, 0,           \
    "CQuarzel_MBUSD", "thread_mbusd_write", 18, 1000, F::StopFlag, G::EnableAndThread, 100, 0,   \
    false, [](const CConfig& s) { return s.m_mbus_config.m_fuse_it; })                           \
  X(PART_HERZ, CQuarzel_HERZ, Ranks(60, 50, 70, 60, 0), MSG_SERVICE_RUNNING_HERZ, 0,             \
    "CQuarzel_HERZ", "thread_herz_write", 15, 1000, F::StopFlag, G::EnableAndThread, 100, 0,     \
    false, [](const CConfig& s) { return s.m_herz_config.m_fuse_it; })                           \
  X(PART_VBUSD, CQuarzel_VBUSD, Ranks(70, 60, 80, 70, 0), MSG_SERVICE_RUNNING_VBUS, 0,           \
    "CQuarzel_VBUSD", "thread_vbusd_write", 49, 1000, F::StopFlag, G::EnableAndThread, 100, 0,   \
    false, [](const CConfig& s) { return s.m_vbus_config.m_fuse_it; })                           \
  X(PART_ELSNERD, CQuarzel_ELSNERD, Ranks(80, 70, 90, 80, 0), MSG_SERVICE_RUNNING_ELSNER, 0,     \
    "CQuarzel_ELSNERD", "thread_seriald_write", 46, 1000, F::StopFlag, G::Never, 100, 0, false,  \
    [](const CConfig& s) { return s.m_serial_config.m_fuse_it; })                                \
  X(PART_MODBUSD, CQuarzel_MODBUSD, Ranks(90, 80, 100, 90, 0), MSG_SERVICE_RUNNING_MODBUS, 0,    \
    "CQuarzel_MODBUSD", "thread_modbusd_write", 41, 1000, F::CreatedOnce, G::EnableAndThread,    \
    100, 0, false, [](const CConfig& s) { return s.m_modbus_config.m_use_it; })                  \
  X(PART_DMX, CQuarzel_DMX, Ranks(100, 90, 110, 100, 0), MSG_SERVICE_RUNNING_DMX, 0,             \
    "CQuarzel_DMX", "thread_dmx_write", 44, 1000, F::CreatedOnce, G::EnableAndThread, 100, 0,    \
    false, [](const CConfig& s) { return s.m_dmx_config.m_use_it; })                             \
  X(PART_FIAS, CQuarzel_FIAS, Ranks(110, 110, 130, 120, 0), MSG_SERVICE_RUNNING_FIAS, 0,         \
    "CQuarzel_FIAS", "thread_fias_write", 40, 1000, F::StopFlag, G::EnableAndThread, 100, 0,     \
    false, [](const CConfig& s) { return s.m_fias_config.m_enable; })                            \
  X(PART_WR_KOSTAL, CQuarzel_WR_Kostal, Ranks(120, 130, 140, 130, 20),                           \
    MSG_SERVICE_RUNNING_WR_KOSTAL, 0, "CQuarzel_WR_Kostal", "thread_wr_kostal_write", 37, 1000,  \
    F::StopFlag, G::ThreadOnly, 300, 1, false,                                                   \
    [](const CConfig& s) { return AnyUseIt(s.m_wr_kostal_config); })                             \
  X(PART_WR_SMA, CQuarzel_WR_SMA, Ranks(130, 140, 150, 140, 30), MSG_SERVICE_RUNNING_WR_SMA, 0,  \
    "CQuarzel_WR_SMA", "thread_wr_sma_write", 45, 1000, F::StopFlag, G::ThreadOnly, 300, 1,      \
    false, [](const CConfig& s) { return AnyUseIt(s.m_wr_sma_config); })                         \
  X(PART_WR_FRONIUS, CQuarzel_WR_FRONIUS, Ranks(140, 150, 160, 150, 40),                         \
    MSG_SERVICE_RUNNING_FRONIUS, 0, "CQuarzel_WR_FRONIUS", "thread_wr_fronius_write", 47, 1000,  \
    F::StopFlag, G::ThreadOnly, 300, 1, false,                                                   \
    [](const CConfig& s) { return AnyUseIt(s.m_wr_fronius_config); })                            \
  X(PART_TA, CQuarzel_TA, Ranks(150, 160, 170, 160, 0), MSG_SERVICE_RUNNING_TA, 0, "CQuarzel_TA", \
    "thread_ta_write", 48, 1000, F::StopFlag, G::ThreadOnly, 300, 1, false,                      \
    [](const CConfig& s) { return s.m_ta_config.UseIt; })                                        \
  X(PART_BACNET, CQuarzel_BACNET, Ranks(160, 120, 180, 0, 0), 0, 0, "CQuarzel_BACNET",           \
    "thread_bacnet_write", 38, 1000, F::CreatedOnce, G::ThreadOnly, 100, 0, true,                \
    [](const CConfig& s) { return s.m_bacnet_config.UseIt; })                                    \
  X(PART_CSYSD, CQuarzel_CSYSD, Ranks(170, 170, 190, 170, 0), MSG_SERVICE_RUNNING_CSYSD,         \
    FROM_CSYSD, "CQuarzel_CSYSD", "thread_csysd_write", CHANNEL_CSYS, 1000, F::CreatedOnce,      \
    G::EnableAndThread, 1, 0, false, [](const CConfig& s) { return s.m_csysd_config.m_fuse_it; }) \
  X(PART_IRTRANS, CQuarzel_IRTrans, Ranks(0, 180, 210, 0, 0), 0, 0, "CQuarzel_IRTrans", "", 42,  \
    0, F::NoThread, G::Never, 0, 0, false, nullptr)
// clang-format on

#define QUARZEL_PART_ID(id, ...) id,
enum PartId {
  QUARZEL_PARTS(QUARZEL_PART_ID) PART_COUNT,
  // The daemon core's services, which the router feeds like parts; their
  // rows follow the parts' in parts.cpp.
  SERVICE_LOGGER = PART_COUNT,
  SERVICE_AW_SIM,
  SERVICE_LOGIC,
  SERVICE_SCENE,
  SERVICE_SCRIPT,
  RECEIVER_COUNT
};
#undef QUARZEL_PART_ID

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

// A receiver's place in each fixed order: its rank there (an order runs by
// rising rank), 0: not in that order.
struct PartRanks {
  int start;    // the part starts of InitAll
  int route;    // the router (SendNetvar)
  int fan_out;  // the plain fan-out (telegrams from panels and other daemons)
  int status;   // message 40: the running messages, in answer order
  int detail;   // the parts whose detail state follows the running messages
};
constexpr PartRanks Ranks(int start, int route, int fan_out, int status, int detail) {
  return {start, route, fan_out, status, detail};
}

// One row of the table. A service row has only a name, a channel, its
// running message, its origin and its ranks; its object is a member of the
// daemon.
struct PartRow {
  PartDescriptor frame;
  int32_t status_msg;   // running message answering MSG_SERVICE_STATUS, 0: none
  uint8_t origin;       // origin set once the router passed the receiver, 0: none
  PartFactory factory;  // nullptr for the services
  // Read for the table's rows; a part added at run time (CDaemon::AddPart)
  // follows the table's receivers in every order instead.
  PartRanks ranks{};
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

// The ids of rows[0 .. count - 1] that take part in the order of rank
// (one of PartRanks' members), by rising rank; rows of equal rank keep
// their table order.
std::vector<PartId> PartOrder(const PartRow* rows, size_t count, int PartRanks::*rank);

// The orders of the table, derived from its rows.
// The part starts in InitAll.
extern const PartId* const kPartStartOrder;
extern const size_t kPartStartCount;
// The router's order (SendNetvar).
extern const PartId* const kRouterOrder;
extern const size_t kRouterOrderCount;
// The plain fan-out (telegrams from panels and other daemons).
extern const PartId* const kPlainFanOut;
extern const size_t kPlainFanOutCount;
// Message 40: the running messages of the parts and services, in answer
// order.
extern const PartId* const kStatusOrder;
extern const size_t kStatusOrderCount;
// Parts whose detail state follows the running messages, in order.
extern const PartId* const kDetailStatusOrder;
extern const size_t kDetailStatusCount;
