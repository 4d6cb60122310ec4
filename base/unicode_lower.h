#pragma once
// Full Unicode lower-casing of UTF-8 text, for matching device names against
// words without regard to letter case.
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace gh {

// Lower-cases every code point with the full mapping of Unicode (the simple
// mappings plus the unconditional expansions, so U+0130 becomes "i" U+0307).
// No language or context rules apply: capital sigma always becomes U+03C3,
// never the final form. Ill-formed UTF-8 is replaced, one U+FFFD for each
// maximal ill-formed subpart (the Unicode recommendation), so the result is
// always well-formed UTF-8.
std::string unicode_lower(std::string_view utf8);

// The Unicode version of the mapping, e.g. "15.0.0".
std::string_view unicode_lower_version();

}  // namespace gh
