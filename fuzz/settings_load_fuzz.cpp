// Any bytes either load completely or are rejected, never crash; what loads is
// written back and reads back equal, and writing is stable from then on.
//
// NaN cannot come out of a load (JSON has no spelling for it and an overflow
// is rejected), so the equality of the round trip is well defined.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/settings_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto loaded = gh::parse_settings(bytes);
  if (!loaded) return 0;
  const std::string text = gh::serialize_settings(*loaded);
  const auto again = gh::parse_settings(text);
  if (!again || !(*again == *loaded)) std::abort();
  if (gh::serialize_settings(*again) != text) std::abort();
  return 0;
}
