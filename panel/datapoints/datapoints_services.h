// What the data-point book and the bus monitor need from the main window,
// as one small interface: the main window implements it and registers
// itself when it is built; tests register a fake.
//
// GUI thread only.
#pragma once

#include <cstdint>

class CDatapoints_Main_Services {
 public:
  virtual ~CDatapoints_Main_Services() = default;
  // Sends one message on the panel's link to the daemon (as
  // CNetwork_Client::send_msg: nothing leaves an unconnected link).
  virtual int send_link_msg(int id, uint32_t size, const void* payload) = 0;
};

// The registered main window; null before one is registered.
CDatapoints_Main_Services* DatapointsMainServices();
// Registers the main window (nullptr unregisters it). Not owned.
void SetDatapointsMainServices(CDatapoints_Main_Services* services);
