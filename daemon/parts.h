// The table of the daemon parts: one descriptor per bus and device part
// (router channel, configuration file, enable key, family, queue bound,
// service lamp), and the fixed orders in which the daemon core starts them,
// offers them telegrams and reports them to panels.
#pragma once

#include <cstddef>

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
  PART_COUNT
};

// Router channels of the daemon's own services (not parts of this table).
constexpr int CHANNEL_EIB = 11;
constexpr int CHANNEL_CAN = 12;
constexpr int CHANNEL_LOGIC = 13;
constexpr int CHANNEL_CSYS = 14;
constexpr int CHANNEL_LOGGER = 16;
constexpr int CHANNEL_SCRIPT = 19;
constexpr int CHANNEL_AW_SIM = 39;
constexpr int CHANNEL_SCENE = 43;

const PartDescriptor& GetPartDescriptor(PartId id);

// Order of the part starts in InitAll.
extern const PartId kPartStartOrder[];
extern const size_t kPartStartCount;

// The router's order. A slot without a part (PART_COUNT) stands for a
// service of the daemon core that is offered telegrams at that place; its
// channel still decides where the origin changes.
struct RouterSlot {
  PartId part;
  int channel;
};

// The plain fan-out (telegrams from panels and other daemons), parts and
// services in their order.
extern const RouterSlot kPlainFanOut[];
extern const size_t kPlainFanOutCount;
extern const RouterSlot kRouterOrder[];
extern const size_t kRouterOrderCount;

// Message 40: the running message of each part, in answer order. Slots
// without a part are the logger (43), the presence simulation (57), the
// logic (48) and the script (49).
struct StatusSlot {
  PartId part;
  int msg_id;
};
extern const StatusSlot kStatusOrder[];
extern const size_t kStatusOrderCount;

// Parts whose detail state follows the running messages, in order.
extern const PartId kDetailStatusOrder[];
extern const size_t kDetailStatusCount;

// Origin of a routed telegram after the source part of channel has been
// passed; 0 when the channel changes nothing.
int OriginAfterChannel(int channel);
