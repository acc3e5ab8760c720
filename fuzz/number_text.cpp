// The locale-free number texts (settings values, panel entries, telegram
// texts): every parser on any text and base, every formatter on what was
// parsed. Input: 1 byte base (0 to 37: the parsers' range and one past each
// end), 1 byte decimals (0 to 31), then the text.
// Checked: no parser consumes more than the text or reports a number it did
// not find, and integers come back unchanged from their formatted text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "number_text.h"

namespace {
void Check(bool ok) {
  if (!ok) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int base = in.byte() % 38;
  const int decimals = in.byte() % 32;
  const std::string text = in.text(in.left());

  size_t used = 0;
  const int64_t i64 = text_to_int64(text, base, &used);
  Check(used <= text.size() && (used > 0 || i64 == 0));
  Check(text_to_int64(format_int(i64)) == i64);

  const uint32_t u32 = text_to_uint32(text, base, &used);
  Check(used <= text.size() && (used > 0 || u32 == 0));
  Check(text_to_uint32(format_uint(u32)) == u32);
  Check(text_to_uint32(format_hex(u32, decimals), 16) == u32);
  Check(static_cast<uint64_t>(text_to_int64(format_hex(u32), 16)) == u32);

  const int32_t i32 = text_to_int32(text);
  Check(text_to_int32(format_int(i32)) == i32);

  const double d = text_to_double(text, &used);
  Check(used <= text.size() && (used > 0 || d == 0));
  const std::string fixed = format_fixed(d, decimals);
  text_to_double(fixed, &used);
  Check(used == fixed.size());
  return 0;
}
