/*
 * Holds one process-wide pointer; each registration simply replaces the previous one without
 * deleting it.
 */
#include "editor_services.h"

namespace {
CPage_Editor_Main_Services* s_services = nullptr;
}  // namespace

CPage_Editor_Main_Services* PageEditorMainServices() { return s_services; }

void SetPageEditorMainServices(CPage_Editor_Main_Services* services) { s_services = services; }
