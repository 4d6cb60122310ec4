/*
 * Checks unicode_lower on UTF-8 strings: regular blocks of capitals, irregular single letters,
 * characters that must stay, whole texts and malformed bytes. The table tests build input and
 * expected output from code points with utf8 and label failures with hex; the others compare
 * string literals. Lowering goes code point by code point, without regard to language or
 * neighbouring letters, and broken input yields U+FFFD instead of an error.
 */
#include "base/unicode_lower.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace gh {
namespace {

// Encodes one code point, independently of the code under test.
std::string utf8(char32_t cp) {
  // The limits 0x80, 0x800 and 0x10000 choose one to four bytes, each continuation byte carrying
  // six bits. U+0416 gives 0xC0 | 0x10 and 0x80 | 0x16, the bytes D0 96. Surrogates and values
  // above U+10FFFF are not rejected, so callers must pass scalar values only.
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

std::string hex(char32_t cp) {
  // At least four digits, more when needed: U+0041, U+10FFFF. Even eight digits with the prefix
  // and the terminator take 11 bytes, so the buffer cannot overflow.
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

// A block of capitals whose lower-case letters lie at a fixed distance; with
// stride 2 the capitals alternate with their lower-case letters.
struct Block {
  const char* script;
  char32_t first;
  // Inclusive: the last capital is tested too.
  char32_t last;
  char32_t stride;
  // Signed, because some lower-case letters lie below their capitals: Georgian Mtavruli has 0x10D0
  // - 0x1C90 = -0xBC0.
  int32_t delta;
};

TEST(UnicodeLower, MapsEveryCapitalOfTheseBlocks) {
  // A range must end where its fixed distance does. Latin-1 is split around U+00D7, the
  // multiplication sign, Greek around the unassigned U+03A2, and the first Latin Extended-A row
  // stops before U+0130, which becomes two code points.
  const Block blocks[] = {
      {"Basic Latin", 0x0041, 0x005A, 1, 32},
      {"Latin-1", 0x00C0, 0x00D6, 1, 32},
      {"Latin-1", 0x00D8, 0x00DE, 1, 32},
      {"Latin Extended-A", 0x0100, 0x012E, 2, 1},
      {"Latin Extended-A", 0x014A, 0x0176, 2, 1},
      {"Latin Extended Additional", 0x1E00, 0x1E94, 2, 1},
      {"Latin Extended Additional", 0x1EA0, 0x1EFE, 2, 1},
      {"Greek", 0x0391, 0x03A1, 1, 32},
      {"Greek", 0x03A3, 0x03AB, 1, 32},
      {"Coptic", 0x2C80, 0x2CE2, 2, 1},
      {"Cyrillic", 0x0400, 0x040F, 1, 80},
      {"Cyrillic", 0x0410, 0x042F, 1, 32},
      {"Cyrillic", 0x0460, 0x0480, 2, 1},
      {"Cyrillic", 0x048A, 0x04BE, 2, 1},
      {"Armenian", 0x0531, 0x0556, 1, 48},
      {"Georgian Asomtavruli", 0x10A0, 0x10C5, 1, 0x2D00 - 0x10A0},
      {"Georgian Mtavruli", 0x1C90, 0x1CBA, 1, 0x10D0 - 0x1C90},
      {"Cherokee", 0x13A0, 0x13EF, 1, 0xAB70 - 0x13A0},
      {"Cherokee", 0x13F0, 0x13F5, 1, 8},
      {"Glagolitic", 0x2C00, 0x2C2F, 1, 48},
      {"Roman numerals", 0x2160, 0x216F, 1, 16},
      {"Circled Latin", 0x24B6, 0x24CF, 1, 26},
      {"Full-width Latin", 0xFF21, 0xFF3A, 1, 32},
      {"Deseret", 0x10400, 0x10427, 1, 40},
      {"Osage", 0x104B0, 0x104D3, 1, 40},
      {"Old Hungarian", 0x10C80, 0x10CB2, 1, 64},
      {"Warang Citi", 0x118A0, 0x118BF, 1, 32},
      {"Medefaidrin", 0x16E40, 0x16E5F, 1, 32},
      {"Adlam", 0x1E900, 0x1E921, 1, 34},
  };
  for (const Block& b : blocks) {
    for (char32_t cp = b.first; cp <= b.last; cp += b.stride) {
      // The sum is done in signed arithmetic so that a negative delta works: 0x1C90 - 0xBC0 =
      // 0x10D0.
      const auto lower = static_cast<char32_t>(static_cast<int32_t>(cp) + b.delta);
      EXPECT_EQ(unicode_lower(utf8(cp)), utf8(lower)) << b.script << " " << hex(cp);
      // The lower-case letter itself stays.
      EXPECT_EQ(unicode_lower(utf8(lower)), utf8(lower)) << b.script << " " << hex(lower);
    }
  }
}

TEST(UnicodeLower, SingleLettersOutsideRegularBlocks) {
  struct Case {
    char32_t from;
    char32_t to;
  };
  // Several of these change their encoded length: the Kelvin sign shrinks from three bytes to one,
  // capital sharp s from three to two. The output therefore cannot be assumed to be as long as the
  // input.
  const Case cases[] = {
      {0x0178, 0x00FF},    // Ÿ
      {0x1E9E, 0x00DF},    // capital sharp s
      {0x0181, 0x0253},    // Ɓ
      {0x01C4, 0x01C6},    // Ǆ
      {0x01C5, 0x01C6},    // ǅ, a title-case digraph
      {0x0386, 0x03AC},    // Ά
      {0x038F, 0x03CE},    // Ώ
      {0x03F4, 0x03B8},    // ϴ
      {0x1F08, 0x1F00},    // Ἀ
      {0x1F88, 0x1F80},    // ᾈ
      {0x1FBC, 0x1FB3},    // ᾼ
      {0x2126, 0x03C9},    // Ohm sign
      {0x212A, 0x006B},    // Kelvin sign to ASCII k
      {0x212B, 0x00E5},    // Angstrom sign
      {0x2C62, 0x026B},    // Ɫ
      {0xA78D, 0x0265},    // Ɥ
      {0xA7AE, 0x026A},    // Ɪ
      {0x10C7, 0x2D27},    // Georgian Ⴧ
      {0x10CD, 0x2D2D},    // Georgian Ⴭ
      {0x04C0, 0x04CF},    // Cyrillic palochka
      {0x10570, 0x10597},  // Vithkuqi (Unicode 14)
      {0x1E921, 0x1E943},  // Adlam Sha
  };
  for (const Case& c : cases) EXPECT_EQ(unicode_lower(utf8(c.from)), utf8(c.to)) << hex(c.from);
}

TEST(UnicodeLower, LeavesCharactersWithoutLowerCaseAlone) {
  // Includes the neighbours of A to Z and a to z (0x40, 0x5B, 0x60, 0x7B), where a range check off
  // by one would show, and letters that are already lower case. Final sigma U+03C2 must stay
  // itself and not turn into U+03C3.
  const char32_t unchanged[] = {
      0x0000, 0x0020,  0x0030,  0x0040,   0x005B, 0x0060, 0x007B, 0x007F, 0x00AA, 0x00B5,
      0x00DF, 0x00D7,
      0x0131,  // dotless i
      0x0149, 0x01F0,  0x0390,  0x03C2,   0x03C3, 0x0587, 0x1E96, 0x1E9A, 0xFB00, 0xFB13,
      0x3042,  // Hiragana
      0x4E2D,  // CJK
      0xAC00,  // Hangul
      0x05D0,  // Hebrew
      0x0627,  // Arabic
      0x0915,  // Devanagari
      0xFF41,  // full-width a
      0xFFFD, 0x1F600, 0x10428, 0x10FFFF, 0xE000,
  };
  for (char32_t cp : unchanged) EXPECT_EQ(unicode_lower(utf8(cp)), utf8(cp)) << hex(cp);
}

TEST(UnicodeLower, ExpandsCapitalIWithDotToTwoCodePoints) {
  // Here the text grows: two bytes (C4 B0) become three (69 CC 87).
  EXPECT_EQ(unicode_lower("\u0130"), "i\u0307");
  EXPECT_EQ(unicode_lower("\u0130STANBUL"), "i\u0307stanbul");
  // Lithuanian and Turkish rules are not applied.
  EXPECT_EQ(unicode_lower("I\u0307"), "i\u0307");
  // A precomposed accented capital maps to its precomposed small letter, with no combining dot
  // added.
  EXPECT_EQ(unicode_lower("\u00CC"), "\u00EC");
}

TEST(UnicodeLower, CapitalSigmaIsAlwaysTheMedialForm) {
  // The word ends in a sigma, where a context-sensitive mapping would give the final form U+03C2;
  // here the last letter becomes U+03C3 like the two in the middle.
  EXPECT_EQ(unicode_lower("\u039F\u0394\u03A5\u03A3\u03A3\u0395\u03A5\u03A3"),
            "\u03BF\u03B4\u03C5\u03C3\u03C3\u03B5\u03C5\u03C3");
  EXPECT_EQ(unicode_lower("\u03A3"), "\u03C3");
}

TEST(UnicodeLower, WholeTexts) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"", ""},
      {"USB Video", "usb video"},
      {"Elgato HD60 S+", "elgato hd60 s+"},
      {"\u0423\u0421\u0422\u0420\u041E\u0419\u0421\u0422\u0412\u041E "
       "\u0417\u0410\u0425\u0412\u0410\u0422\u0410 HDMI",
       "\u0443\u0441\u0442\u0440\u043E\u0439\u0441\u0442\u0432\u043E "
       "\u0437\u0430\u0445\u0432\u0430\u0442\u0430 hdmi"},
      {"\u039A\u0391\u039C\u0395\u03A1\u0391", "\u03BA\u03B1\u03BC\u03B5\u03C1\u03B1"},
      {"GRO\u1E9EE KARTE", "gro\u00DFe karte"},
      {"\u0540\u0531\u0545\u0535\u0550\u0535\u0546", "\u0570\u0561\u0575\u0565\u0580\u0565\u0576"},
      {"\u10E5\u10D0\u10E0\u10D7\u10E3\u10DA\u10D8 \u1CA5\u1C90\u1CA0\u1C97\u1CA3\u1C9A\u1C98",
       "\u10E5\u10D0\u10E0\u10D7\u10E3\u10DA\u10D8 \u10E5\u10D0\u10E0\u10D7\u10E3\u10DA\u10D8"},
      {"\U00010400\U00010401 x", "\U00010428\U00010429 x"},
      {"\uFF23\uFF21\uFF30", "\uFF43\uFF41\uFF50"},
      {"\u212Aiyo", "kiyo"},
  };
  for (const Case& c : cases) EXPECT_EQ(unicode_lower(c.in), c.out) << c.in;
  // The explicit length keeps the zero byte and the B in the string; built from the bare literal
  // it would end after A. A zero byte must not end the lowering.
  EXPECT_EQ(unicode_lower(std::string("A\0B", 3)), std::string("a\0b", 3));
}

TEST(UnicodeLower, ReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  const std::string r = "\uFFFD";
  // Bytes that begin a valid sequence but are cut short share one replacement: E2 82 before A
  // gives one. A byte that cannot follow its lead is not part of that sequence: E0 needs A0 to BF
  // next, so E0 80 AF gives three. Literals are split before A or B because a hex escape would
  // swallow those letters as digits.
  const Case cases[] = {
      {"lone continuation",
       "A\x80"
       "B",
       "a" + r + "b"},
      {"two continuations", "\x80\xBF", r + r},
      {"C0 and C1 are never valid", "\xC0\xAF\xC1\x81", r + r + r + r},
      {"F5 and above are never valid", "\xF5\x80\xFF", r + r + r},
      {"truncated two-byte at the end", "A\xC3", "a" + r},
      {"truncated three-byte, one replacement",
       "\xE2\x82"
       "A",
       r + "a"},
      {"truncated four-byte, one replacement",
       "\xF0\x9F\x98"
       "A",
       r + "a"},
      {"overlong three-byte", "\xE0\x80\xAF", r + r + r},
      {"encoded surrogate", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"broken sequence resumes at the breaking byte", "\xE2\x41\xC3\x84", r + "a\u00E4"},
      {"largest scalar value passes", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"last before surrogates passes", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"capital after garbage", "\xFF\xC3\x84", r + "\u00E4"},
  };
  for (const Case& c : cases) EXPECT_EQ(unicode_lower(c.in), c.out) << c.what;
}

TEST(UnicodeLower, NamesItsUnicodeVersion) {
  // The expected mappings belong to this version; the Vithkuqi row above, for instance, needs at
  // least Unicode 14. Moving to other tables means changing this string with them.
  EXPECT_EQ(unicode_lower_version(), "15.0.0");
}

}  // namespace
}  // namespace gh
