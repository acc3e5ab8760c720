/*
 * Keeps one pointer, not owned, to the registered services; a later registration replaces the
 * earlier one.
 */
#include "datapoints_services.h"

namespace {

CDatapoints_Main_Services* g_datapoints_main_services = nullptr;

}  // namespace

CDatapoints_Main_Services* DatapointsMainServices() { return g_datapoints_main_services; }

void SetDatapointsMainServices(CDatapoints_Main_Services* services) {
  g_datapoints_main_services = services;
}
