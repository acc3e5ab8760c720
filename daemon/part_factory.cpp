/*
 * Turns a part's table row into an owned object.
 */
#include "part_factory.h"

#include "config.h"

PartPtr<CDaemonPart> CreatePart(const PartRow& row, CConfig& config, const PartOutlets& outlets) {
  if (row.factory != nullptr) return row.factory(config, outlets);
  // The part keeps references to row.frame and config, so both must outlive it.
  return MakePart<CDaemonPart>(row.frame, config);
}

PartPtr<CDaemonPart> CreatePart(PartId id, CConfig& config, const PartOutlets& outlets) {
  return CreatePart(GetPartRow(id), config, outlets);
}
