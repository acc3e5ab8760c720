/*
 * Holds the one registered main window and passes commands on to it while there is one.
 */
#include "logic_services.h"

namespace {
CLogic_Main_Services* s_main = nullptr;
}  // namespace

CLogic_Main_Services* LogicMainServices() { return s_main; }
void SetLogicMainServices(CLogic_Main_Services* services) { s_main = services; }

void LogicSendCmd(int id) {
  if (s_main) s_main->send_link_cmd(id);
}
