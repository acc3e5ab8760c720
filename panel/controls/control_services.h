// What the page controls need from the main window beyond the services of
// visu/visu_services.h, visu/visu_page_services.h and shell/base/main_services.h,
// as one small interface: the main window implements it and registers
// itself when it is built; tests register a fake.
//
// GUI thread only.
#pragma once

class QObject;

class CControl_Main_Services {
 public:
  virtual ~CControl_Main_Services() = default;
  // Opens the time programs screen on program index / 8, channel index % 8
  // (CDlg_Quarzel_Main::OnButtonLeft_Clock with the caller).
  virtual void open_timer_screen(int index, QObject* caller) = 0;
};

// The registered main window; null before one is registered.
CControl_Main_Services* ControlMainServices();
// Registers the main window (nullptr unregisters it). Not owned.
void SetControlMainServices(CControl_Main_Services* services);
