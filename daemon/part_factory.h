// The object of each daemon part: a part with device code has a class of
// its own (one case per class in part_factory.cpp); every other part runs
// the plain frame with its descriptor.
#pragma once

#include <memory>

#include "part_frame.h"
#include "parts.h"

class CConfig;

PartPtr<CDaemonPart> CreatePart(PartId id, CConfig& config, const PartOutlets& outlets);
