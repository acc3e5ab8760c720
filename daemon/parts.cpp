#include "parts.h"

#include "config.h"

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

// name, thread, channel, bound, family, gate, turn ms, disabled result,
// leaves when disabled, enable key[, pause ms]
const PartDescriptor kParts[PART_COUNT] = {
    {"CQuarzel_EIBD", "thread_eibd_write", CHANNEL_EIB, 1000, F::CreatedOnce,
     G::EnableAndThread, 1, 0, false, [](const CConfig& s) { return s.m_eibd_config.UseEibd; }},
    {"CQuarzel_CAND", "thread_cand_write", CHANNEL_CAN, 3000, F::CreatedOnce,
     G::EnableAndThread, 10, 0, false, [](const CConfig& s) { return s.m_can_units_config.m_fuse_it; },
     200},
    {"CQuarzel_UPNP", "thread_upnp_write", 0, 1000, F::CreatedOnce, G::ThreadOnly, 10, 0,
     false, nullptr},
    {"CQuarzel_ABID", "thread_abid_write", 17, 1000, F::CreatedOnce, G::ThreadOnly, 10, 0,
     false, [](const CConfig& s) { return s.m_abi_config.m_fuse_it; }},
    {"CQuarzel_MBUSD", "thread_mbusd_write", 18, 1000, F::StopFlag, G::EnableAndThread, 100, 0,
     false, [](const CConfig& s) { return s.m_mbus_config.m_fuse_it; }},
    {"CQuarzel_HERZ", "thread_herz_write", 15, 1000, F::StopFlag, G::EnableAndThread, 100, 0,
     false, [](const CConfig& s) { return s.m_herz_config.m_fuse_it; }},
    {"CQuarzel_VBUSD", "thread_vbusd_write", 49, 1000, F::StopFlag, G::EnableAndThread, 100, 0,
     false, [](const CConfig& s) { return s.m_vbus_config.m_fuse_it; }},
    {"CQuarzel_ELSNERD", "thread_seriald_write", 46, 1000, F::StopFlag, G::Never, 100, 0, false,
     [](const CConfig& s) { return s.m_serial_config.m_fuse_it; }},
    {"CQuarzel_MODBUSD", "thread_modbusd_write", 41, 1000, F::CreatedOnce, G::EnableAndThread,
     100, 0, false, [](const CConfig& s) { return s.m_modbus_config.m_use_it; }},
    {"CQuarzel_DMX", "thread_dmx_write", 44, 1000, F::CreatedOnce, G::EnableAndThread, 100, 0,
     false, [](const CConfig& s) { return s.m_dmx_config.m_use_it; }},
    {"CQuarzel_FIAS", "thread_fias_write", 40, 1000, F::StopFlag, G::EnableAndThread, 100, 0,
     false, [](const CConfig& s) { return s.m_fias_config.m_enable; }},
    {"CQuarzel_WR_Kostal", "thread_wr_kostal_write", 37, 1000, F::StopFlag, G::ThreadOnly, 300,
     1, false, [](const CConfig& s) { return AnyUseIt(s.m_wr_kostal_config); }},
    {"CQuarzel_WR_SMA", "thread_wr_sma_write", 45, 1000, F::StopFlag, G::ThreadOnly, 300, 1,
     false, [](const CConfig& s) { return AnyUseIt(s.m_wr_sma_config); }},
    {"CQuarzel_WR_FRONIUS", "thread_wr_fronius_write", 47, 1000, F::StopFlag, G::ThreadOnly,
     300, 1, false, [](const CConfig& s) { return AnyUseIt(s.m_wr_fronius_config); }},
    {"CQuarzel_TA", "thread_ta_write", 48, 1000, F::StopFlag, G::ThreadOnly, 300, 1, false,
     [](const CConfig& s) { return s.m_ta_config.UseIt; }},
    {"CQuarzel_BACNET", "thread_bacnet_write", 38, 1000, F::CreatedOnce, G::ThreadOnly, 100, 0,
     true, [](const CConfig& s) { return s.m_bacnet_config.UseIt; }},
    {"CQuarzel_CSYSD", "thread_csysd_write", CHANNEL_CSYS, 1000, F::CreatedOnce,
     G::EnableAndThread, 1, 0, false, [](const CConfig& s) { return s.m_csysd_config.m_fuse_it; }},
    {"CQuarzel_IRTrans", "", 42, 0, F::NoThread, G::Never, 0, 0, false, nullptr},
};

}  // namespace

const PartDescriptor& GetPartDescriptor(PartId id) { return kParts[id]; }

const PartId kPartStartOrder[] = {
    PART_UPNP,  PART_EIBD,      PART_CAND,   PART_ABID,       PART_MBUSD, PART_HERZ,
    PART_VBUSD, PART_ELSNERD,   PART_MODBUSD, PART_DMX,       PART_FIAS,  PART_WR_KOSTAL,
    PART_WR_SMA, PART_WR_FRONIUS, PART_TA,   PART_BACNET,     PART_CSYSD,
};
const size_t kPartStartCount = sizeof(kPartStartOrder) / sizeof(kPartStartOrder[0]);

const RouterSlot kPlainFanOut[] = {
    {PART_COUNT, CHANNEL_LOGGER}, {PART_UPNP, 0},        {PART_EIBD, 0},
    {PART_CAND, 0},               {PART_ABID, 0},        {PART_MBUSD, 0},
    {PART_HERZ, 0},               {PART_VBUSD, 0},       {PART_ELSNERD, 0},
    {PART_MODBUSD, 0},            {PART_DMX, 0},         {PART_COUNT, CHANNEL_AW_SIM},
    {PART_FIAS, 0},               {PART_WR_KOSTAL, 0},   {PART_WR_SMA, 0},
    {PART_WR_FRONIUS, 0},         {PART_TA, 0},          {PART_BACNET, 0},
    {PART_CSYSD, 0},              {PART_COUNT, CHANNEL_LOGIC}, {PART_IRTRANS, 0},
    {PART_COUNT, CHANNEL_SCENE},  {PART_COUNT, CHANNEL_SCRIPT},
};
const size_t kPlainFanOutCount = sizeof(kPlainFanOut) / sizeof(kPlainFanOut[0]);

const RouterSlot kRouterOrder[] = {
    {PART_UPNP, 0},
    {PART_EIBD, CHANNEL_EIB},
    {PART_CAND, CHANNEL_CAN},
    {PART_MBUSD, 18},
    {PART_HERZ, 15},
    {PART_VBUSD, 49},
    {PART_ELSNERD, 46},
    {PART_MODBUSD, 41},
    {PART_DMX, 44},
    {PART_COUNT, CHANNEL_AW_SIM},
    {PART_FIAS, 40},
    {PART_BACNET, 38},
    {PART_WR_KOSTAL, 37},
    {PART_WR_SMA, 45},
    {PART_WR_FRONIUS, 47},
    {PART_TA, 48},
    {PART_CSYSD, CHANNEL_CSYS},
    {PART_IRTRANS, 42},
    {PART_ABID, 17},
    {PART_COUNT, CHANNEL_LOGGER},
    {PART_COUNT, CHANNEL_LOGIC},
    {PART_COUNT, CHANNEL_SCENE},
    {PART_COUNT, CHANNEL_SCRIPT},
};
const size_t kRouterOrderCount = sizeof(kRouterOrder) / sizeof(kRouterOrder[0]);

const StatusSlot kStatusOrder[] = {
    {PART_EIBD, 41},     {PART_COUNT, 43},      {PART_CAND, 44},        {PART_ABID, 45},
    {PART_MBUSD, 46},    {PART_HERZ, 50},       {PART_VBUSD, 805},      {PART_ELSNERD, 801},
    {PART_MODBUSD, 55},  {PART_DMX, 56},        {PART_COUNT, 57},       {PART_FIAS, 54},
    {PART_WR_KOSTAL, 51}, {PART_WR_SMA, 59},    {PART_WR_FRONIUS, 802}, {PART_TA, 804},
    {PART_CSYSD, 47},    {PART_COUNT, 48},      {PART_COUNT, 49},
};
const size_t kStatusOrderCount = sizeof(kStatusOrder) / sizeof(kStatusOrder[0]);

const PartId kDetailStatusOrder[] = {PART_EIBD, PART_WR_KOSTAL, PART_WR_SMA, PART_WR_FRONIUS};
const size_t kDetailStatusCount = sizeof(kDetailStatusOrder) / sizeof(kDetailStatusOrder[0]);

int OriginAfterChannel(int channel) {
  switch (channel) {
    case CHANNEL_EIB:
      return FROM_EIB;
    case CHANNEL_CAN:
      return FROM_CAN;
    case CHANNEL_LOGIC:
      return FROM_LOGIC_GUI;
    case CHANNEL_CSYS:
      return FROM_CSYSD;
    case CHANNEL_SCRIPT:
      return FROM_LOGIC_SCRIPT;
    default:
      return 0;
  }
}
