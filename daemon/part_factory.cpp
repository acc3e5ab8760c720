#include "part_factory.h"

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

std::unique_ptr<CDaemonPart> CreatePart(PartId id, CConfig& config, const PartOutlets& outlets) {
  switch (id) {
    case PART_EIBD:
      return std::make_unique<CQuarzel_EIBD>(config, outlets);
    case PART_CAND:
      return std::make_unique<CQuarzel_CAND>(config, outlets);
    case PART_WR_KOSTAL:
      return std::make_unique<CQuarzel_WR_Kostal>(config, outlets);
    case PART_WR_SMA:
      return std::make_unique<CQuarzel_WR_SMA>(config, outlets);
    case PART_WR_FRONIUS:
      return std::make_unique<CQuarzel_WR_FRONIUS>(config, outlets);
    case PART_TA:
      return std::make_unique<CQuarzel_TA>(config);
    case PART_UPNP:
      return std::make_unique<CQuarzel_UPNP>(config);
    case PART_FIAS:
      return std::make_unique<CQuarzel_FIAS>(config, outlets);
    case PART_IRTRANS:
      return std::make_unique<CQuarzel_IRTrans>(config, outlets);
    case PART_CSYSD:
      return std::make_unique<CQuarzel_CSYSD>(config, outlets);
    case PART_ABID:
      return std::make_unique<CQuarzel_ABID>(config, outlets);
    case PART_MODBUSD:
      return std::make_unique<CQuarzel_MODBUSD>(config, outlets);
    case PART_BACNET:
      return std::make_unique<CQuarzel_BACNET>(config, outlets);
    case PART_MBUSD:
      return std::make_unique<CQuarzel_MBUSD>(config, outlets);
    case PART_HERZ:
      return std::make_unique<CQuarzel_HERZ>(config, outlets);
    case PART_VBUSD:
      return std::make_unique<CQuarzel_VBUSD>(config, outlets);
    case PART_ELSNERD:
      return std::make_unique<CQuarzel_ELSNERD>(config, outlets);
    case PART_DMX:
      return std::make_unique<CQuarzel_DMX>(config);
    default:
      return std::make_unique<CDaemonPart>(GetPartDescriptor(id), config);
  }
}
