// What the logic editor and the script page need from the main window
// beyond the services of the layers below (files go to the daemon through
// ControlTransferFile, controls/control_common.h): one small interface that
// the main window implements and registers when it is built; tests
// register a fake.
//
// GUI thread only.
#pragma once

class CLogic_Main_Services {
 public:
  virtual ~CLogic_Main_Services() = default;
  // Sends a message without payload to the daemon (CNetwork_Client::send_cmd:
  // nothing leaves an unconnected link).
  virtual void send_link_cmd(int id) = 0;
};

// The registered main window; null before one is registered.
CLogic_Main_Services* LogicMainServices();
// Registers the main window (nullptr unregisters it). Not owned.
void SetLogicMainServices(CLogic_Main_Services* services);

// send_link_cmd of the registered main window; nothing without one.
void LogicSendCmd(int id);
