// The panel program's command line. Every argument is compared exactly
// with the options; unknown arguments are ignored and a later option
// overrides an earlier one. The options change only the settings in memory.
//
//   --testmode      test mode: EditMode 0, ShowStartDlg 0
//   --startdlg      ShowStartDlg 1
//   --nostartdlg    ShowStartDlg 0
//   --fullscreen    ShowFullScreen 1
//   --showlogin     logon dialog at the first show (system setting)
//   --usernum N     current user N (0..7; other values are ignored)
//   --serverip HOST server address (at most 63 characters)
//   --config DIR    configuration directory (must exist; "/" appended)
#pragma once

class CConfig;

struct PanelOptions {
  bool test_mode = false;      // "--testmode" was given
  bool show_login = false;     // "--showlogin" was given
  bool options_given = false;  // some option took effect (EditMode is then 0)
};

// Applies argv[1..argc-1] to config. When an option took effect EditMode
// is set to 0. The main settings config held before are kept in
// g_stored_settings.
PanelOptions ApplyCommandLine(int argc, const char* const* argv, CConfig& config);
