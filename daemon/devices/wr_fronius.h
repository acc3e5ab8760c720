// The Fronius inverter part: keeps the settings of up to four Fronius
// inverters (quarzel_wr_fronius.ini) and runs the inverter part's thread
// with its per-inverter poll countdown, but has no device protocol: it
// polls and publishes nothing. Routed telegrams are taken and dropped; the
// state message 802 always carries 16 zero bytes (the same id without
// payload is the part's running message; panels tell them apart by size).
#pragma once

#include "devices/wr_part.h"
#include "msg_ids.h"

using CQuarzel_WR_FRONIUS = CWrIdlePart<WR_FRONIUS_UNIT_COUNT, PART_WR_FRONIUS,
                                        &CConfig::m_wr_fronius_config, MSG_SERVICE_RUNNING_FRONIUS>;
