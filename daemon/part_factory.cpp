#include "part_factory.h"

#include "buses/eibd.h"
#include "config.h"

std::unique_ptr<CDaemonPart> CreatePart(PartId id, CConfig& config, const PartOutlets& outlets) {
  switch (id) {
    case PART_EIBD:
      return std::make_unique<CQuarzel_EIBD>(config, outlets);
    default:
      return std::make_unique<CDaemonPart>(GetPartDescriptor(id), config);
  }
}
