#include "settings/name_text.h"

#include "settings/json_reader.h"

namespace gh {
namespace {

// The code point of a well-formed sequence of n bytes at s[i].
char32_t decode(std::string_view s, size_t i, size_t n) {
  const auto byte = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[k])); };
  if (n == 1) return byte(i);
  constexpr char32_t kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t cp = byte(i) & kLeadBits[n];
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
  return cp;
}

bool is_control(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string without_control_chars(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const size_t n = json::utf8_sequence_length(utf8, i);
    if (n == 0) {
      out += utf8[i++];
      continue;
    }
    if (!is_control(decode(utf8, i, n))) out.append(utf8.substr(i, n));
    i += n;
  }
  return out;
}

std::string cut_with_ellipsis(std::string_view utf8, size_t max_chars) {
  // Every scalar value starts with one byte that is not a continuation byte.
  size_t chars = 0;
  size_t keep = 0;  // bytes of the first max_chars - 1 values
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (is_continuation(utf8[i])) continue;
    if (chars + 1 == max_chars) keep = i;
    if (chars == max_chars) {
      if (max_chars == 0) return {};
      return std::string(utf8.substr(0, keep)) + "\u2026";
    }
    ++chars;
  }
  return std::string(utf8);
}

}  // namespace gh
