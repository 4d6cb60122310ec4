#include "base/unicode_lower.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace gh {
namespace {

struct LowerRun {
  uint32_t first;
  uint32_t last;
  uint32_t stride;
  int32_t delta;
};

struct LowerExpansion {
  uint32_t code_point;
  uint32_t lower[3];  // 0-padded
};

#include "base/unicode_lower_table.inc"

constexpr char32_t replacement_char = 0xFFFD;

// One decoded code point, or a replacement for an ill-formed subpart; `size`
// is the number of bytes consumed (at least 1).
struct Decoded {
  char32_t cp;
  size_t size;
};

// Decodes by the table of well-formed byte sequences, so overlong forms,
// surrogates and values above U+10FFFF are ill-formed. A broken sequence
// consumes only its maximal valid prefix; decoding resumes at the byte that
// broke it.
Decoded decode_utf8(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t b0 = byte(i);
  if (b0 < 0x80) return {b0, 1};
  size_t len = 0;
  uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {replacement_char, 1};
  }
  for (size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return {replacement_char, k};
    const uint8_t b = byte(i + k);
    const uint8_t min = k == 1 ? lo : uint8_t{0x80};
    const uint8_t max = k == 1 ? hi : uint8_t{0xBF};
    if (b < min || b > max) return {replacement_char, k};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, len};
}

void append_lower(std::string& out, char32_t cp) {
  const auto exp = std::find_if(std::begin(lower_expansions), std::end(lower_expansions),
                                [&](const LowerExpansion& e) { return e.code_point == cp; });
  if (exp != std::end(lower_expansions)) {
    for (uint32_t c : exp->lower) {
      if (c != 0) append_utf8(out, c);
    }
    return;
  }
  // The last run starting at or before cp.
  const auto after = std::upper_bound(std::begin(lower_runs), std::end(lower_runs), cp,
                                      [](char32_t c, const LowerRun& r) { return c < r.first; });
  if (after != std::begin(lower_runs)) {
    const LowerRun& run = *std::prev(after);
    if (cp <= run.last && (cp - run.first) % run.stride == 0) {
      cp = static_cast<char32_t>(static_cast<int64_t>(cp) + run.delta);
    }
  }
  append_utf8(out, cp);
}

}  // namespace

std::string unicode_lower(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const Decoded d = decode_utf8(utf8, i);
    if (d.cp < 0x80) {
      out += d.cp >= 'A' && d.cp <= 'Z' ? static_cast<char>(d.cp - 'A' + 'a')
                                        : static_cast<char>(d.cp);
    } else {
      append_lower(out, d.cp);
    }
    i += d.size;
  }
  return out;
}

std::string_view unicode_lower_version() {
  return lower_table_version;
}

}  // namespace gh
