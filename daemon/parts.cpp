/*
 * Expands the part list into one constant table, appends the service rows and derives five orders
 * from their ranks. Lookups index the table by PartId, so row positions must match the enum. The
 * orders are built once inside Orders(), and the pointers exported at the end refer to its
 * vectors.
 */
#include "parts.h"

#include <algorithm>

#include "buses/abid.h"
#include "buses/cand.h"
#include "buses/csysd.h"
#include "buses/eibd.h"
#include "config.h"
#include "devices/bacnet.h"
#include "devices/dmx.h"
#include "devices/elsnerd.h"
#include "devices/fias.h"
#include "devices/herz.h"
#include "devices/irtrans.h"
#include "devices/mbusd.h"
#include "devices/modbusd.h"
#include "devices/ta.h"
#include "devices/upnp.h"
#include "devices/vbusd.h"
#include "devices/wr_fronius.h"
#include "devices/wr_kostal.h"
#include "devices/wr_sma.h"
#include "msg_ids.h"

namespace {

// One entry with a nonzero UseIt is enough to enable the whole part; the array size is deduced
// from the settings member.
template <class T, size_t N>
int32_t AnyUseIt(const T (&devices)[N]) {
  for (const T& d : devices) {
    if (d.UseIt != 0) return 1;
  }
  return 0;
}

using F = PartFamily;
using G = NetvarGate;

// The descriptor of a service row: no queue and no part thread of its own.
constexpr PartDescriptor Service(const char* name, int channel) {
  return {name, "", channel, 0, F::NoThread, G::Never, 0, 0, false, nullptr};
}

// The trailing arguments become the braces of the descriptor, so a row can omit the last one, the
// pause, and leave that member at its default.
#define QUARZEL_PART_ROW(id, cls, ranks, status_msg, origin, ...) \
  {{__VA_ARGS__}, status_msg, origin, &MakePartObject<cls>, ranks},

// The parts' rows from QUARZEL_PARTS, then the services' in the order of
// their ids.
// clang-format off
const PartRow kRows[RECEIVER_COUNT] = {
    QUARZEL_PARTS(QUARZEL_PART_ROW)
    {Service("CQuarzel_LOGD", CHANNEL_LOGGER), MSG_SERVICE_RUNNING_LOGD, 0, nullptr,
     Ranks(0, 200, 10, 20, 0)},
    {Service("CQuarzel_AW_Sim", CHANNEL_AW_SIM), MSG_SERVICE_RUNNING_AW_SIM, 0, nullptr,
     Ranks(0, 100, 120, 110, 0)},
    {Service("CQuarzel_LOGIC", CHANNEL_LOGIC), MSG_SERVICE_RUNNING_LOGIC, FROM_LOGIC_GUI, nullptr,
     Ranks(0, 210, 200, 180, 0)},
    {Service("CLogic_Scene", CHANNEL_SCENE), 0, 0, nullptr, Ranks(0, 220, 220, 0, 0)},
    {Service("CLua_Script", CHANNEL_SCRIPT), MSG_SERVICE_RUNNING_SCRIPT, FROM_LOGIC_SCRIPT, nullptr,
     Ranks(0, 230, 230, 190, 0)},
};
// clang-format on

#undef QUARZEL_PART_ROW

// The orders of the table, derived once from its rows.
struct TableOrders {
  std::vector<PartId> start, route, fan_out, status, detail;
};

const TableOrders& Orders() {
  // A function-local static is filled on the first call and not changed afterwards, which keeps
  // the data() pointers taken below valid.
  static const TableOrders orders{PartOrder(kRows, RECEIVER_COUNT, &PartRanks::start),
                                  PartOrder(kRows, RECEIVER_COUNT, &PartRanks::route),
                                  PartOrder(kRows, RECEIVER_COUNT, &PartRanks::fan_out),
                                  PartOrder(kRows, RECEIVER_COUNT, &PartRanks::status),
                                  PartOrder(kRows, RECEIVER_COUNT, &PartRanks::detail)};
  return orders;
}

}  // namespace

// The id is not range-checked here: it must be below RECEIVER_COUNT.
const PartRow& GetPartRow(PartId id) { return kRows[id]; }
const PartDescriptor& GetPartDescriptor(PartId id) { return kRows[id].frame; }

std::vector<PartId> PartOrder(const PartRow* rows, size_t count, int PartRanks::*rank) {
  std::vector<PartId> ids;
  for (size_t i = 0; i < count; ++i) {
    // Rank 0 drops a row, as with PART_IRTRANS and the services in the start order. The row index
    // itself becomes the id.
    if (rows[i].ranks.*rank != 0) ids.push_back(static_cast<PartId>(i));
  }
  // In the router order PART_ABID, fourth in the table, has rank 190 and so lands between
  // PART_IRTRANS (180) and the logger (200).
  std::stable_sort(ids.begin(), ids.end(),
                   [&](PartId a, PartId b) { return rows[a].ranks.*rank < rows[b].ranks.*rank; });
  return ids;
}

// These are set during static initialisation, after kRows above; static initialisers in other
// source files cannot rely on them being set yet.
const PartId* const kPartStartOrder = Orders().start.data();
const size_t kPartStartCount = Orders().start.size();
const PartId* const kRouterOrder = Orders().route.data();
const size_t kRouterOrderCount = Orders().route.size();
const PartId* const kPlainFanOut = Orders().fan_out.data();
const size_t kPlainFanOutCount = Orders().fan_out.size();
const PartId* const kStatusOrder = Orders().status.data();
const size_t kStatusOrderCount = Orders().status.size();
const PartId* const kDetailStatusOrder = Orders().detail.data();
const size_t kDetailStatusCount = Orders().detail.size();
