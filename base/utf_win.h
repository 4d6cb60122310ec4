#pragma once
// Conversions between the UTF-16 of Windows interfaces and the UTF-8 that the
// program keeps its texts in.
#include <string>
#include <string_view>

namespace gh {

// Unpaired surrogates become U+FFFD, so the result is always valid UTF-8.
std::string to_utf8(std::wstring_view text);

// Invalid UTF-8 sequences become U+FFFD.
std::wstring to_utf16(std::string_view text);

}  // namespace gh
