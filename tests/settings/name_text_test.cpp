#include "settings/name_text.h"

#include <gtest/gtest.h>

#include <string>

namespace gh {
namespace {

TEST(NameText, DropsControlCharactersAndLineSeparators) {
  struct Case {
    const char* what;
    std::string text;
    std::string kept;
  } cases[] = {
      {"NUL", std::string("A\0B", 3), "AB"},
      {"every C0 and DEL", [] {
         std::string s = "x";
         for (char c = 1; c < 0x20; ++c) s += c;
         return s + "\x7F" + "y";
       }(),
       "xy"},
      // C1 are two bytes in UTF-8: C2 80 to C2 9F; U+00A0 and up stay.
      {"C1 bounds", "a\xC2\x80" "b\xC2\x85" "c\xC2\x9F" "d\xC2\xA0" "e", "abcd\xC2\xA0" "e"},
      {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xE2\x80\xA7", "abc\xE2\x80\xA7"},
      {"letters of other scripts", "K\xC3\xB6nsole \xE2\x82\xAC \xF0\x9F\x8E\xAE", "K\xC3\xB6nsole \xE2\x82\xAC \xF0\x9F\x8E\xAE"},
      {"a byte that is not UTF-8", "a\xFF" "b", "a\xFF" "b"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(without_control_chars(c.text), c.kept);
  }
}

TEST(NameText, CutsLongTextWithAnEllipsis) {
  const std::string ellipsis = "\xE2\x80\xA6";
  const std::string umlauts = "\xC3\xA4\xC3\xB6\xC3\xBC";  // äöü, two bytes each
  struct Case {
    std::string text;
    size_t max_chars;
    std::string shown;
  } cases[] = {
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abcde" + ellipsis},
      {umlauts, 3, umlauts},
      {umlauts + "x", 3, "\xC3\xA4\xC3\xB6" + ellipsis},
      {"\xF0\x9F\x8E\xAE\xF0\x9F\x8E\xAE", 1, ellipsis},
      {"ab", 0, ""},
      {"", 0, ""},
      {std::string(10000, 'x'), 80, std::string(79, 'x') + ellipsis},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_EQ(cut_with_ellipsis(c.text, c.max_chars), c.shown);
  }
}

}  // namespace
}  // namespace gh
