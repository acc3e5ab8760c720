// The 128-byte header of a file sent over the link (folder and name).
#include <cstdint>
#include <string>

#include "link_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string dir, name;
  if (ParseFileHeader(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), dir,
                      name)) {
    PrintableName(name.c_str(), 64);
  }
  return 0;
}
