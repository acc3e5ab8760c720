#include "parts.h"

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

// Per row: the frame's descriptor (name, thread, channel, bound, family,
// gate, turn ms, disabled result, leaves when disabled, enable key[, pause
// ms]), the running message, the origin after the part, the factory.
const PartRow kRows[RECEIVER_COUNT] = {
    {{"CQuarzel_EIBD", "thread_eibd_write", CHANNEL_EIB, 1000, F::CreatedOnce, G::EnableAndThread,
      1, 0, false, [](const CConfig& s) { return s.m_eibd_config.UseEibd; }},
     MSG_SERVICE_RUNNING_EIBD,
     FROM_EIB,
     &MakePartObject<CQuarzel_EIBD>},
    {{"CQuarzel_CAND", "thread_cand_write", CHANNEL_CAN, 3000, F::CreatedOnce, G::EnableAndThread,
      10, 0, false, [](const CConfig& s) { return s.m_can_units_config.m_fuse_it; }, 200},
     MSG_SERVICE_RUNNING_CAND,
     FROM_CAN,
     &MakePartObject<CQuarzel_CAND>},
    {{"CQuarzel_UPNP", "thread_upnp_write", 0, 1000, F::CreatedOnce, G::ThreadOnly, 10, 0, false,
      nullptr},
     0,
     0,
     &MakePartObject<CQuarzel_UPNP>},
    {{"CQuarzel_ABID", "thread_abid_write", 17, 1000, F::CreatedOnce, G::ThreadOnly, 10, 0, false,
      [](const CConfig& s) { return s.m_abi_config.m_fuse_it; }},
     MSG_SERVICE_RUNNING_ABID,
     0,
     &MakePartObject<CQuarzel_ABID>},
    {{"CQuarzel_MBUSD", "thread_mbusd_write", 18, 1000, F::StopFlag, G::EnableAndThread, 100, 0,
      false, [](const CConfig& s) { return s.m_mbus_config.m_fuse_it; }},
     MSG_SERVICE_RUNNING_MBUS,
     0,
     &MakePartObject<CQuarzel_MBUSD>},
    {{"CQuarzel_HERZ", "thread_herz_write", 15, 1000, F::StopFlag, G::EnableAndThread, 100, 0,
      false, [](const CConfig& s) { return s.m_herz_config.m_fuse_it; }},
     MSG_SERVICE_RUNNING_HERZ,
     0,
     &MakePartObject<CQuarzel_HERZ>},
    {{"CQuarzel_VBUSD", "thread_vbusd_write", 49, 1000, F::StopFlag, G::EnableAndThread, 100, 0,
      false, [](const CConfig& s) { return s.m_vbus_config.m_fuse_it; }},
     MSG_SERVICE_RUNNING_VBUS,
     0,
     &MakePartObject<CQuarzel_VBUSD>},
    {{"CQuarzel_ELSNERD", "thread_seriald_write", 46, 1000, F::StopFlag, G::Never, 100, 0, false,
      [](const CConfig& s) { return s.m_serial_config.m_fuse_it; }},
     MSG_SERVICE_RUNNING_ELSNER,
     0,
     &MakePartObject<CQuarzel_ELSNERD>},
    {{"CQuarzel_MODBUSD", "thread_modbusd_write", 41, 1000, F::CreatedOnce, G::EnableAndThread, 100,
      0, false, [](const CConfig& s) { return s.m_modbus_config.m_use_it; }},
     MSG_SERVICE_RUNNING_MODBUS,
     0,
     &MakePartObject<CQuarzel_MODBUSD>},
    {{"CQuarzel_DMX", "thread_dmx_write", 44, 1000, F::CreatedOnce, G::EnableAndThread, 100, 0,
      false, [](const CConfig& s) { return s.m_dmx_config.m_use_it; }},
     MSG_SERVICE_RUNNING_DMX,
     0,
     &MakePartObject<CQuarzel_DMX>},
    {{"CQuarzel_FIAS", "thread_fias_write", 40, 1000, F::StopFlag, G::EnableAndThread, 100, 0,
      false, [](const CConfig& s) { return s.m_fias_config.m_enable; }},
     MSG_SERVICE_RUNNING_FIAS,
     0,
     &MakePartObject<CQuarzel_FIAS>},
    {{"CQuarzel_WR_Kostal", "thread_wr_kostal_write", 37, 1000, F::StopFlag, G::ThreadOnly, 300, 1,
      false, [](const CConfig& s) { return AnyUseIt(s.m_wr_kostal_config); }},
     MSG_SERVICE_RUNNING_WR_KOSTAL,
     0,
     &MakePartObject<CQuarzel_WR_Kostal>},
    {{"CQuarzel_WR_SMA", "thread_wr_sma_write", 45, 1000, F::StopFlag, G::ThreadOnly, 300, 1, false,
      [](const CConfig& s) { return AnyUseIt(s.m_wr_sma_config); }},
     MSG_SERVICE_RUNNING_WR_SMA,
     0,
     &MakePartObject<CQuarzel_WR_SMA>},
    {{"CQuarzel_WR_FRONIUS", "thread_wr_fronius_write", 47, 1000, F::StopFlag, G::ThreadOnly, 300,
      1, false, [](const CConfig& s) { return AnyUseIt(s.m_wr_fronius_config); }},
     MSG_SERVICE_RUNNING_FRONIUS,
     0,
     &MakePartObject<CQuarzel_WR_FRONIUS>},
    {{"CQuarzel_TA", "thread_ta_write", 48, 1000, F::StopFlag, G::ThreadOnly, 300, 1, false,
      [](const CConfig& s) { return s.m_ta_config.UseIt; }},
     MSG_SERVICE_RUNNING_TA,
     0,
     &MakePartObject<CQuarzel_TA>},
    {{"CQuarzel_BACNET", "thread_bacnet_write", 38, 1000, F::CreatedOnce, G::ThreadOnly, 100, 0,
      true, [](const CConfig& s) { return s.m_bacnet_config.UseIt; }},
     0,
     0,
     &MakePartObject<CQuarzel_BACNET>},
    {{"CQuarzel_CSYSD", "thread_csysd_write", CHANNEL_CSYS, 1000, F::CreatedOnce,
      G::EnableAndThread, 1, 0, false, [](const CConfig& s) { return s.m_csysd_config.m_fuse_it; }},
     MSG_SERVICE_RUNNING_CSYSD,
     FROM_CSYSD,
     &MakePartObject<CQuarzel_CSYSD>},
    {{"CQuarzel_IRTrans", "", 42, 0, F::NoThread, G::Never, 0, 0, false, nullptr},
     0,
     0,
     &MakePartObject<CQuarzel_IRTrans>},
    {Service("CQuarzel_LOGD", CHANNEL_LOGGER), MSG_SERVICE_RUNNING_LOGD, 0, nullptr},
    {Service("CQuarzel_AW_Sim", CHANNEL_AW_SIM), MSG_SERVICE_RUNNING_AW_SIM, 0, nullptr},
    {Service("CQuarzel_LOGIC", CHANNEL_LOGIC), MSG_SERVICE_RUNNING_LOGIC, FROM_LOGIC_GUI, nullptr},
    {Service("CLogic_Scene", CHANNEL_SCENE), 0, 0, nullptr},
    {Service("CLua_Script", CHANNEL_SCRIPT), MSG_SERVICE_RUNNING_SCRIPT, FROM_LOGIC_SCRIPT,
     nullptr},
};

}  // namespace

const PartRow& GetPartRow(PartId id) { return kRows[id]; }
const PartDescriptor& GetPartDescriptor(PartId id) { return kRows[id].frame; }

const PartId kPartStartOrder[] = {
    PART_UPNP,   PART_EIBD,       PART_CAND,    PART_ABID,   PART_MBUSD, PART_HERZ,
    PART_VBUSD,  PART_ELSNERD,    PART_MODBUSD, PART_DMX,    PART_FIAS,  PART_WR_KOSTAL,
    PART_WR_SMA, PART_WR_FRONIUS, PART_TA,      PART_BACNET, PART_CSYSD,
};
const size_t kPartStartCount = sizeof(kPartStartOrder) / sizeof(kPartStartOrder[0]);

const PartId kPlainFanOut[] = {
    SERVICE_LOGGER, PART_UPNP,      PART_EIBD,    PART_CAND,       PART_ABID,      PART_MBUSD,
    PART_HERZ,      PART_VBUSD,     PART_ELSNERD, PART_MODBUSD,    PART_DMX,       SERVICE_AW_SIM,
    PART_FIAS,      PART_WR_KOSTAL, PART_WR_SMA,  PART_WR_FRONIUS, PART_TA,        PART_BACNET,
    PART_CSYSD,     SERVICE_LOGIC,  PART_IRTRANS, SERVICE_SCENE,   SERVICE_SCRIPT,
};
const size_t kPlainFanOutCount = sizeof(kPlainFanOut) / sizeof(kPlainFanOut[0]);

const PartId kRouterOrder[] = {
    PART_UPNP,      PART_EIBD,      PART_CAND,       PART_MBUSD,     PART_HERZ,      PART_VBUSD,
    PART_ELSNERD,   PART_MODBUSD,   PART_DMX,        SERVICE_AW_SIM, PART_FIAS,      PART_BACNET,
    PART_WR_KOSTAL, PART_WR_SMA,    PART_WR_FRONIUS, PART_TA,        PART_CSYSD,     PART_IRTRANS,
    PART_ABID,      SERVICE_LOGGER, SERVICE_LOGIC,   SERVICE_SCENE,  SERVICE_SCRIPT,
};
const size_t kRouterOrderCount = sizeof(kRouterOrder) / sizeof(kRouterOrder[0]);

const PartId kStatusOrder[] = {
    PART_EIBD,      SERVICE_LOGGER, PART_CAND,      PART_ABID,      PART_MBUSD,
    PART_HERZ,      PART_VBUSD,     PART_ELSNERD,   PART_MODBUSD,   PART_DMX,
    SERVICE_AW_SIM, PART_FIAS,      PART_WR_KOSTAL, PART_WR_SMA,    PART_WR_FRONIUS,
    PART_TA,        PART_CSYSD,     SERVICE_LOGIC,  SERVICE_SCRIPT,
};
const size_t kStatusOrderCount = sizeof(kStatusOrder) / sizeof(kStatusOrder[0]);

const PartId kDetailStatusOrder[] = {PART_EIBD, PART_WR_KOSTAL, PART_WR_SMA, PART_WR_FRONIUS};
const size_t kDetailStatusCount = sizeof(kDetailStatusOrder) / sizeof(kDetailStatusOrder[0]);
