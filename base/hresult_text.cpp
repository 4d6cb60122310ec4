/*
 * Formats a status code as fixed-width hexadecimal.
 */
#include "base/hresult_text.h"

namespace gh {

std::string hresult_text(int32_t hresult) {
  static const char digits[] = "0123456789abcdef";
  std::string text = "0x";
  const auto v = static_cast<uint32_t>(hresult);
  // Highest digit first: for 0x80070005, shift 28 gives 8.
  for (int shift = 28; shift >= 0; shift -= 4) text += digits[(v >> shift) & 0xF];
  return text;
}

}  // namespace gh
