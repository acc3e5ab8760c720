// A page file of the panel as the daemon reads it for its controls.
#include <cstdint>
#include <string>
#include <vector>

#include "config.h"
#include "eib_control.h"
#include "fuzz_support.h"
#include "ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CConfig config;
  FuzzFile file(data, size);
  CIniFile page;
  page.SetInsertsDefaults(false);  // as the daemon reads its pages
  page.Read(std::string(), file.path());
  std::vector<_eib_control> controls;
  ReadPageControls(page, 1, controls, config.Resolver());
  return 0;
}
