// The object of each daemon part, built by the factory of its row in the
// part table (parts.cpp).
#pragma once

#include <memory>

#include "part_frame.h"
#include "parts.h"

class CConfig;

PartPtr<CDaemonPart> CreatePart(PartId id, CConfig& config, const PartOutlets& outlets);
// The object of a row that is not in the table (a part added at run time).
PartPtr<CDaemonPart> CreatePart(const PartRow& row, CConfig& config, const PartOutlets& outlets);
