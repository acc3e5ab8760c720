// The SMA inverter part: keeps the settings of up to four SMA inverters
// (quarzel_wr_sma.ini) and runs the inverter part's thread with its
// per-inverter poll countdown, but has no device protocol: it polls and
// publishes nothing. Routed telegrams are taken and dropped; the state
// message 53 always carries 16 zero bytes.
#pragma once

#include "devices/wr_part.h"
#include "msg_ids.h"

using CQuarzel_WR_SMA =
    CWrIdlePart<WR_SMA_UNIT_COUNT, PART_WR_SMA, &CConfig::m_wr_sma_config, MSG_WR_SMA_STATE>;
