// What the page controls need from the main window beyond the services of
// visu/visu_services.h, visu/page_services.h and shell/base/main_services.h,
// as one small interface: the main window implements it and registers
// itself when it is built; tests register a fake.
//
// GUI thread only.
#pragma once

#include <cstdint>

class QObject;

class CControl_Main_Services {
 public:
  virtual ~CControl_Main_Services() = default;
  // Sends value as a WRITE telegram to group under EIS type eis through the
  // panel's send path (SendEibWrite). 1 when it went out, 0 when refused.
  virtual int send_eib_write(const uint8_t group[3], int eis, double value) = 0;
  // Opens the time programs screen on program index / 8, channel index % 8
  // (CDlg_Quarzel_Main::OnButtonLeft_Clock with the caller).
  virtual void open_timer_screen(int index, QObject* caller) = 0;
  // Sends the file name of the configuration directory to the daemon as
  // message 60 (TransferFile). 1 when sent; 0 when it cannot be read,
  // which it reports itself. Base: nothing is sent.
  virtual int transfer_file(const char*) { return 0; }
};

// The registered main window; null before one is registered.
CControl_Main_Services* ControlMainServices();
// Registers the main window (nullptr unregisters it). Not owned.
void SetControlMainServices(CControl_Main_Services* services);
