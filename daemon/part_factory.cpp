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

PartPtr<CDaemonPart> CreatePart(PartId id, CConfig& config, const PartOutlets& outlets) {
  switch (id) {
    case PART_EIBD:
      return MakePart<CQuarzel_EIBD>(config, outlets);
    case PART_CAND:
      return MakePart<CQuarzel_CAND>(config, outlets);
    case PART_WR_KOSTAL:
      return MakePart<CQuarzel_WR_Kostal>(config, outlets);
    case PART_WR_SMA:
      return MakePart<CQuarzel_WR_SMA>(config, outlets);
    case PART_WR_FRONIUS:
      return MakePart<CQuarzel_WR_FRONIUS>(config, outlets);
    case PART_TA:
      return MakePart<CQuarzel_TA>(config);
    case PART_UPNP:
      return MakePart<CQuarzel_UPNP>(config);
    case PART_FIAS:
      return MakePart<CQuarzel_FIAS>(config, outlets);
    case PART_IRTRANS:
      return MakePart<CQuarzel_IRTrans>(config, outlets);
    case PART_CSYSD:
      return MakePart<CQuarzel_CSYSD>(config, outlets);
    case PART_ABID:
      return MakePart<CQuarzel_ABID>(config, outlets);
    case PART_MODBUSD:
      return MakePart<CQuarzel_MODBUSD>(config, outlets);
    case PART_BACNET:
      return MakePart<CQuarzel_BACNET>(config, outlets);
    case PART_MBUSD:
      return MakePart<CQuarzel_MBUSD>(config, outlets);
    case PART_HERZ:
      return MakePart<CQuarzel_HERZ>(config, outlets);
    case PART_VBUSD:
      return MakePart<CQuarzel_VBUSD>(config, outlets);
    case PART_ELSNERD:
      return MakePart<CQuarzel_ELSNERD>(config, outlets);
    case PART_DMX:
      return MakePart<CQuarzel_DMX>(config);
    default:
      return MakePart<CDaemonPart>(GetPartDescriptor(id), config);
  }
}
