// The part table: the orders in which the daemon core starts its parts,
// offers them telegrams and reports them to panels.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "config.h"
#include "msg_ids.h"
#include "part_factory.h"
#include "parts.h"

namespace {

std::vector<PartId> Ids(const PartId* order, size_t count) {
  return std::vector<PartId>(order, order + count);
}

TEST(PartTable, OrdersOfStartRoutingAndStatus) {
  EXPECT_EQ(Ids(kPartStartOrder, kPartStartCount),
            (std::vector<PartId>{PART_UPNP, PART_EIBD, PART_CAND, PART_ABID, PART_MBUSD, PART_HERZ,
                                 PART_VBUSD, PART_ELSNERD, PART_MODBUSD, PART_DMX, PART_FIAS,
                                 PART_WR_KOSTAL, PART_WR_SMA, PART_WR_FRONIUS, PART_TA, PART_BACNET,
                                 PART_CSYSD}));
  EXPECT_EQ(Ids(kPlainFanOut, kPlainFanOutCount),
            (std::vector<PartId>{SERVICE_LOGGER, PART_UPNP,      PART_EIBD,     PART_CAND,
                                 PART_ABID,      PART_MBUSD,     PART_HERZ,     PART_VBUSD,
                                 PART_ELSNERD,   PART_MODBUSD,   PART_DMX,      SERVICE_AW_SIM,
                                 PART_FIAS,      PART_WR_KOSTAL, PART_WR_SMA,   PART_WR_FRONIUS,
                                 PART_TA,        PART_BACNET,    PART_CSYSD,    SERVICE_LOGIC,
                                 PART_IRTRANS,   SERVICE_SCENE,  SERVICE_SCRIPT}));
  EXPECT_EQ(Ids(kRouterOrder, kRouterOrderCount),
            (std::vector<PartId>{PART_UPNP,      PART_EIBD,      PART_CAND,       PART_MBUSD,
                                 PART_HERZ,      PART_VBUSD,     PART_ELSNERD,    PART_MODBUSD,
                                 PART_DMX,       SERVICE_AW_SIM, PART_FIAS,       PART_BACNET,
                                 PART_WR_KOSTAL, PART_WR_SMA,    PART_WR_FRONIUS, PART_TA,
                                 PART_CSYSD,     PART_IRTRANS,   PART_ABID,       SERVICE_LOGGER,
                                 SERVICE_LOGIC,  SERVICE_SCENE,  SERVICE_SCRIPT}));
  EXPECT_EQ(Ids(kStatusOrder, kStatusOrderCount),
            (std::vector<PartId>{
                PART_EIBD, SERVICE_LOGGER, PART_CAND, PART_ABID, PART_MBUSD, PART_HERZ, PART_VBUSD,
                PART_ELSNERD, PART_MODBUSD, PART_DMX, SERVICE_AW_SIM, PART_FIAS, PART_WR_KOSTAL,
                PART_WR_SMA, PART_WR_FRONIUS, PART_TA, PART_CSYSD, SERVICE_LOGIC, SERVICE_SCRIPT}));
  EXPECT_EQ(Ids(kDetailStatusOrder, kDetailStatusCount),
            (std::vector<PartId>{PART_EIBD, PART_WR_KOSTAL, PART_WR_SMA, PART_WR_FRONIUS}));
}

const PartDescriptor kDummyFrame = {"CQuarzel_DUMMY",
                                    "thread_dummy_write",
                                    77,
                                    1000,
                                    PartFamily::StopFlag,
                                    NetvarGate::ThreadOnly,
                                    100,
                                    0,
                                    false,
                                    nullptr};

// A part class as a new part brings it.
class DummyPart : public CDaemonPart {
 public:
  explicit DummyPart(CConfig& config) : CDaemonPart(kDummyFrame, config) {}
};

std::vector<PartRow> TableRows() {
  std::vector<PartRow> rows;
  for (int i = 0; i < RECEIVER_COUNT; ++i) rows.push_back(GetPartRow(static_cast<PartId>(i)));
  return rows;
}

// Every receiver has a name of its own, only parts have a factory, and no
// two rows share a rank in one order (their place would hang on the table
// order).
TEST(PartTable, EveryReceiverIsOneRowAndEveryRankIsOnce) {
  const std::vector<PartRow> rows = TableRows();
  std::set<std::string> names;
  for (int i = 0; i < RECEIVER_COUNT; ++i) {
    EXPECT_TRUE(names.insert(rows[i].frame.name).second) << rows[i].frame.name;
    EXPECT_EQ(rows[i].factory != nullptr, i < PART_COUNT) << rows[i].frame.name;
  }
  for (int PartRanks::*rank : {&PartRanks::start, &PartRanks::route, &PartRanks::fan_out,
                               &PartRanks::status, &PartRanks::detail}) {
    std::set<int> seen;
    for (const PartRow& row : rows) {
      if (row.ranks.*rank == 0) continue;
      EXPECT_TRUE(seen.insert(row.ranks.*rank).second) << row.frame.name;
    }
  }
  // Only a receiver with a running message answers message 40; only parts
  // are started by the start order and report a detail state.
  for (PartId id : Ids(kStatusOrder, kStatusOrderCount)) EXPECT_NE(rows[id].status_msg, 0);
  for (PartId id : Ids(kPartStartOrder, kPartStartCount)) EXPECT_LT(id, PART_COUNT);
  for (PartId id : Ids(kDetailStatusOrder, kDetailStatusCount)) EXPECT_LT(id, PART_COUNT);
}

// A part added by one row takes the places its ranks give it in every
// order, leaves the others' places as they were, and its factory builds it.
TEST(PartTable, OneRowPlacesAnAddedPartInEveryOrder) {
  std::vector<PartRow> rows = TableRows();
  const PartRow dummy = {kDummyFrame, MSG_SERVICE_RUNNING_TA, 0, &MakePartObject<DummyPart>,
                         Ranks(25, 195, 0, 5, 0)};
  rows.push_back(dummy);
  const PartId added = static_cast<PartId>(rows.size() - 1);
  const auto with = [&](int PartRanks::*rank) { return PartOrder(rows.data(), rows.size(), rank); };
  const auto insert = [](std::vector<PartId> order, size_t at, PartId id) {
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), id);
    return order;
  };
  // After the bus coupler's start, after the ABI part in the router, not
  // in the fan-out or the detail state, first of the running messages.
  EXPECT_EQ(with(&PartRanks::start), insert(Ids(kPartStartOrder, kPartStartCount), 2, added));
  EXPECT_EQ(with(&PartRanks::route), insert(Ids(kRouterOrder, kRouterOrderCount), 19, added));
  EXPECT_EQ(with(&PartRanks::fan_out), Ids(kPlainFanOut, kPlainFanOutCount));
  EXPECT_EQ(with(&PartRanks::status), insert(Ids(kStatusOrder, kStatusOrderCount), 0, added));
  EXPECT_EQ(with(&PartRanks::detail), Ids(kDetailStatusOrder, kDetailStatusCount));

  CConfig config;
  PartPtr<CDaemonPart> part = CreatePart(dummy, config, PartOutlets{});
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part->descriptor().name, "CQuarzel_DUMMY");
}

}  // namespace
