// The ini reader: any bytes as a file, then every typed look-up on every
// key found.
#include <cstdint>

#include "fuzz_support.h"
#include "ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file(data, size);
  CIniFile ini(file.path());
  for (int s = 0; s < ini.GetSectionCount() && s < 64; ++s) {
    CIniSection* section = ini.GetSection(s);
    const std::string name = section->GetName();
    for (int k = 0; k < section->GetKeyCount() && k < 64; ++k) {
      const std::string key = section->GetKey(k);
      ini.GetInt(name, key, 0);
      ini.GetULong(name, key, 0);
      ini.GetDouble(name, key, 0);
      ini.GetHex(name, key, 0);
      ini.GetInt64(name, key, 0);
      char copy[16];
      ini.GetStringCopy(copy, sizeof(copy), name, key, "");
    }
  }
  return 0;
}
