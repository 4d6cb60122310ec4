/*
 * Checks the reader and the writer of the settings text against each other and against fixed
 * texts. parse_settings turns a JSON text into a Settings value or, for a text with a single
 * defect anywhere, into nullopt; serialize_settings turns a Settings value back into text. Two
 * tables drive the reader: one of texts that must give nothing, one of texts paired with the
 * change they make to a default Settings. The writer is checked by searching its output for exact
 * fragments and by round trips in both directions. Everything happens in memory, and the tests
 * share only constant data, so they can run alone or in any order.
 */
#include "settings/settings_json.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace gh {
namespace {

using namespace std::string_view_literals;

// A saved file as the program writes it, byte for byte.
constexpr std::string_view kExampleFile = R"json({
  "device": null,
  "devices": {
    "\\\\?\\usb#vid_1234&pid_5678#abc": {
      "name": "Konsole",
      "mode": {
        "width": 1920,
        "height": 1080,
        "fps": 60.0,
        "format": "NV12"
      },
      "matrix": "auto",
      "range": "full",
      "hdr": "auto",
      "deinterlace": "auto",
      "aspect": "auto"
    }
  },
  "audio_source": "Auto",
  "audio_output": null,
  "volume": 0.75,
  "muted": false,
  "topmost": false,
  "info": false,
  "sharp": false,
  "tearing": false,
  "direct": true,
  "borderless": false,
  "window": [
    320,
    180,
    1296,
    759
  ],
  "maximized": false,
  "fullscreen": false,
  "hint_shown": 3
})json";

// The arrays sit under a key the settings don't know, so the depth limit is tested on a value that
// is checked and then dropped. For example, nested_arrays(2) gives {"zoom": [[]]}, which is three
// levels deep, counting the outer object.
std::string nested_arrays(int depth) {
  // The depth must not be negative: the cast would turn -1 into an enormous count. The round
  // brackets matter too, because std::string{n, '['} would build a string of two characters
  // instead of n brackets.
  return "{\"zoom\": " + std::string(static_cast<size_t>(depth), '[') +
         std::string(static_cast<size_t>(depth), ']') + "}";
}

// The same test for the object branch of the reader. The innermost object needs a value, so
// nested_objects(2) gives {"zoom": {"a": {"a": 1}}}, again three levels with the outer object.
std::string nested_objects(int depth) {
  std::string s = "{\"zoom\": ";
  for (int i = 0; i < depth; ++i) s += "{\"a\": ";
  s += "1";
  // Closes the objects opened in the loop; the outer object is closed separately in the return
  // statement.
  s += std::string(static_cast<size_t>(depth), '}');
  return s + "}";
}

// One text that must be refused. A new case belongs here only if the rest of its text is valid,
// since otherwise it would pass for the wrong reason.
struct RejectCase {
  // Shown in the failure message, so it should be unique enough to find the row.
  const char* what;
  // A std::string and not a const char*, because some texts are built at run time and one holds a
  // NUL byte, at which a plain C string would end.
  std::string text;
};

// Every one of these must make the whole file load as nothing, so that the
// caller falls back to the defaults.
const std::vector<RejectCase>& reject_cases() {
  static const std::vector<RejectCase> cases = {
      // Not one JSON object.
      {"empty", ""},
      {"only white space", " \n\t\r "},
      {"array at the top", "[]"},
      {"string at the top", "\"{}\""},
      {"null at the top", "null"},
      {"second object", "{}{}"},
      {"second object after space", "{\"direct\": false}\n{}"},
      {"garbage after", "{} x"},
      {"form feed is no white space", "{}\f"},
      {"byte order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF{}"},
      {"byte order mark after white space", " \xEF\xBB\xBF{}"},
      {"byte order mark at the end", "{}\xEF\xBB\xBF"},
      {"unclosed object", "{\"direct\": true"},
      {"trailing comma", "{\"direct\": true,}"},
      {"missing colon", "{\"direct\" true}"},
      {"missing comma", "{\"direct\": true \"muted\": true}"},
      {"unquoted key", "{direct: true}"},
      {"single quotes", "{'direct': true}"},
      // Keys twice.
      {"known key twice", "{\"direct\": true, \"direct\": false}"},
      {"unknown key twice", "{\"zoom\": 1, \"zoom\": 1}"},
      {"key twice once escaped", "{\"direct\": true, \"\\u0064irect\": true}"},
      {"device key twice", "{\"devices\": {\"a\": {}, \"a\": {}}}"},
      {"key twice in a device", "{\"devices\": {\"a\": {\"hdr\": \"pq\", \"hdr\": \"pq\"}}}"},
      {"key twice in a mode",
       "{\"devices\": {\"a\": {\"mode\": {\"width\": 1, \"width\": 1, \"height\": 1, \"fps\": 1, "
       "\"format\": \"NV12\"}}}}"},
      {"key twice in an unknown object", "{\"zoom\": {\"a\": 1, \"a\": 2}}"},
      {"key twice in the audio source", "{\"audio_source\": {\"Id\": \"a\", \"Id\": \"a\"}}"},
      // Wrong types.
      {"volume as string", "{\"volume\": \"1\"}"},
      {"volume null", "{\"volume\": null}"},
      {"bool as number", "{\"muted\": 1}"},
      {"bool null", "{\"direct\": null}"},
      {"device as number", "{\"device\": 5}"},
      {"devices as array", "{\"devices\": []}"},
      {"devices null", "{\"devices\": null}"},
      {"device entry as string", "{\"devices\": {\"a\": \"auto\"}}"},
      {"name as number", "{\"devices\": {\"a\": {\"name\": 3}}}"},
      {"mode as string", "{\"devices\": {\"a\": {\"mode\": \"auto\"}}}"},
      {"window as object", "{\"window\": {}}"},
      {"audio output as bool", "{\"audio_output\": false}"},
      // Integers.
      {"hint shown negative", "{\"hint_shown\": -1}"},
      {"hint shown 2^32", "{\"hint_shown\": 4294967296}"},
      {"hint shown huge", "{\"hint_shown\": 123456789012345678901234567890}"},
      {"hint shown with fraction", "{\"hint_shown\": 5.0}"},
      {"hint shown with exponent", "{\"hint_shown\": 1e3}"},
      {"hint shown as bool", "{\"hint_shown\": true}"},
      {"window of three", "{\"window\": [1, 2, 3]}"},
      {"window of five", "{\"window\": [1, 2, 3, 4, 5]}"},
      {"window empty", "{\"window\": []}"},
      {"window above int32", "{\"window\": [2147483648, 0, 100, 100]}"},
      {"window below int32", "{\"window\": [-2147483649, 0, 100, 100]}"},
      {"window with fraction", "{\"window\": [0.5, 0, 100, 100]}"},
      {"window with null", "{\"window\": [null, 0, 100, 100]}"},
      {"mode width negative",
       "{\"devices\": {\"a\": {\"mode\": {\"width\": -1, \"height\": 1, \"fps\": 1, \"format\": "
       "\"NV12\"}}}}"},
      // Capture formats are complete or wrong.
      {"mode without fps",
       "{\"devices\": {\"a\": {\"mode\": {\"width\": 1920, \"height\": 1080, \"format\": "
       "\"NV12\"}}}}"},
      {"mode without width",
       "{\"devices\": {\"a\": {\"mode\": {\"height\": 1080, \"fps\": 60, \"format\": \"NV12\"}}}}"},
      {"mode without format",
       "{\"devices\": {\"a\": {\"mode\": {\"width\": 1920, \"height\": 1080, \"fps\": 60}}}}"},
      {"mode empty", "{\"devices\": {\"a\": {\"mode\": {}}}}"},
      {"mode format null",
       "{\"devices\": {\"a\": {\"mode\": {\"width\": 1, \"height\": 1, \"fps\": 1, \"format\": "
       "null}}}}"},
      {"mode fps as string",
       "{\"devices\": {\"a\": {\"mode\": {\"width\": 1, \"height\": 1, \"fps\": \"60\", "
       "\"format\": \"NV12\"}}}}"},
      // Spellings of the picture values and the audio source.
      {"aspect not in the table", "{\"devices\": {\"a\": {\"aspect\": \"square\"}}}"},
      {"matrix in capitals", "{\"devices\": {\"a\": {\"matrix\": \"BT709\"}}}"},
      {"range capitalised", "{\"devices\": {\"a\": {\"range\": \"Full\"}}}"},
      {"hdr null", "{\"devices\": {\"a\": {\"hdr\": null}}}"},
      {"deinterlace as number", "{\"devices\": {\"a\": {\"deinterlace\": 1}}}"},
      {"sound delay negative", "{\"devices\": {\"a\": {\"sound_delay_ms\": -10}}}"},
      {"sound delay with a fraction", "{\"devices\": {\"a\": {\"sound_delay_ms\": 12.5}}}"},
      {"sound delay as string", "{\"devices\": {\"a\": {\"sound_delay_ms\": \"100\"}}}"},
      {"sound delay null", "{\"devices\": {\"a\": {\"sound_delay_ms\": null}}}"},
      {"audio source lower case", "{\"audio_source\": \"auto\"}"},
      {"audio source other word", "{\"audio_source\": \"None\"}"},
      {"audio source null", "{\"audio_source\": null}"},
      {"audio source empty object", "{\"audio_source\": {}}"},
      {"audio source id as number", "{\"audio_source\": {\"Id\": 5}}"},
      {"audio source id null", "{\"audio_source\": {\"Id\": null}}"},
      {"audio source lower-case id key", "{\"audio_source\": {\"id\": \"x\"}}"},
      {"audio source with a second key", "{\"audio_source\": {\"Id\": \"x\", \"extra\": 1}}"},
      // Numbers outside JSON's grammar, in a known and in an unknown field.
      {"leading zero", "{\"volume\": 01}"},
      {"leading zero negative", "{\"volume\": -01}"},
      {"leading zero unknown", "{\"zoom\": 00}"},
      {"plus sign", "{\"volume\": +1}"},
      {"point first", "{\"volume\": .5}"},
      {"point last", "{\"volume\": 1.}"},
      {"point last unknown", "{\"zoom\": 1.}"},
      {"bare minus", "{\"volume\": -}"},
      {"empty exponent", "{\"volume\": 1e}"},
      {"signed empty exponent", "{\"volume\": 1e+}"},
      {"double minus", "{\"volume\": --1}"},
      {"hexadecimal", "{\"volume\": 0x10}"},
      {"NaN", "{\"volume\": NaN}"},
      {"Infinity", "{\"volume\": Infinity}"},
      {"volume beyond float", "{\"volume\": 1e39}"},
      {"fps beyond double",
       "{\"devices\": {\"a\": {\"mode\": {\"width\": 1, \"height\": 1, \"fps\": 1e309, "
       "\"format\": \"NV12\"}}}}"},
      // Literals.
      {"true cut short", "{\"direct\": tru}"},
      {"True", "{\"direct\": True}"},
      {"null cut short", "{\"device\": nul}"},
      {"word after true", "{\"direct\": truex}"},
      // Strings.
      {"unknown escape", "{\"device\": \"\\x41\"}"},
      {"short unicode escape", "{\"device\": \"\\u12\"}"},
      {"bad hex in escape", "{\"device\": \"\\u12G4\"}"},
      {"lone high surrogate", "{\"device\": \"\\uD800\"}"},
      {"high surrogate then letter", "{\"device\": \"\\uD800A\"}"},
      {"high surrogate then non-low", "{\"device\": \"\\uD800\\u0041\"}"},
      {"two high surrogates", "{\"device\": \"\\uD800\\uD800\"}"},
      {"lone low surrogate", "{\"device\": \"\\uDC00\"}"},
      {"lone surrogate in unknown key", "{\"\\uDFFF\": 1}"},
      {"raw control character", "{\"device\": \"a\x01" "b\"}"},
      {"raw NUL", std::string("{\"device\": \"a\0b\"}"sv)},
      {"raw tab", "{\"device\": \"a\tb\"}"},
      {"raw line feed", "{\"device\": \"a\nb\"}"},
      {"unterminated string", "{\"device\": \"abc}"},
      {"backslash at the end", "{\"device\": \"abc\\"},
      // UTF-8.
      {"overlong slash", "{\"device\": \"\xC0\xAF\"}"},
      {"overlong two bytes", "{\"device\": \"\xC1\xBF\"}"},
      {"overlong three bytes", "{\"device\": \"\xE0\x80\xAF\"}"},
      {"overlong four bytes", "{\"device\": \"\xF0\x80\x80\xAF\"}"},
      {"encoded high surrogate", "{\"device\": \"\xED\xA0\x80\"}"},
      {"encoded low surrogate", "{\"device\": \"\xED\xBF\xBF\"}"},
      {"above U+10FFFF", "{\"device\": \"\xF4\x90\x80\x80\"}"},
      {"lead byte F5", "{\"device\": \"\xF5\x80\x80\x80\"}"},
      {"lead byte FF", "{\"device\": \"\xFF\"}"},
      {"stray continuation", "{\"device\": \"\x80\"}"},
      {"cut-off sequence", "{\"device\": \"\xE2\x82\"}"},
      {"cut-off at the end", "{\"device\": null}\xE2\x82"},
      {"invalid in unknown key", "{\"zo\xC0\xAFom\": 1}"},
      {"invalid in unknown value", "{\"zoom\": \"\xED\xA0\x80\"}"},
      // Nesting: the top-level object plus 64 more levels is too deep.
      {"arrays too deep", nested_arrays(64)},
      {"objects too deep", nested_objects(64)},
      {"unclosed deep arrays", "{\"zoom\": " + std::string(100000, '[')},
      // Unknown values are checked too.
      {"unknown value not JSON", "{\"zoom\": zoom}"},
      {"unknown array trailing comma", "{\"zoom\": [1, 2,]}"},
      {"unknown object missing value", "{\"zoom\": {\"a\"}}"},
  };
  // Returning a reference is fine because the table is static and lives until the program ends.
  return cases;
}

// Compares with nullopt and not just with "differs from the defaults", as the caller must be able
// to tell a refused file from one that holds the defaults.
TEST(ParseSettings, RejectsDamagedFilesAsAWhole) {
  for (const auto& c : reject_cases()) {
    // All rows share the one expectation below, so without the trace a failure would not say which
    // row it came from. EXPECT does not stop the loop, so a single run reports each failing row.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse_settings(c.text), std::nullopt);
  }
}

// A damaged file loses everything, also what came before the damage.
TEST(ParseSettings, UsesNothingOfADamagedFile) {
  // The device entry and "direct" are valid and come first; only the last value has the wrong
  // type. A reader that filled the caller's settings as it went would have kept "hdr" and "direct"
  // by then.
  const std::string text =
      "{\"devices\": {\"a\": {\"hdr\": \"pq\"}}, \"direct\": false, \"volume\": \"loud\"}";
  EXPECT_EQ(parse_settings(text), std::nullopt);
}

// One text that must load, with the result described as a difference from the defaults. That keeps
// rows short and still checks the whole struct: a field the text doesn't mention must keep its
// default.
struct AcceptCase {
  const char* what;
  std::string text;
  // Receives a fresh default Settings for its row. An empty function means that the text must load
  // and change nothing.
  std::function<void(Settings&)> expect;  // turns the defaults into the expected value
};

const std::vector<AcceptCase>& accept_cases() {
  // Several rows are the near side of a limit whose far side is in reject_cases(): 63 nested
  // levels here and 64 there, 4294967295 here and 4294967296 there. Float range is not symmetric:
  // 1e-50 is too small for a float and loads as 0, while 1e39 is refused. Volumes outside 0 to 1
  // are kept as written, so the reader does not clamp them. -0 is a valid integer and gives 0, but
  // 5.0 is refused for an integer field.
  static const std::vector<AcceptCase> cases = {
      {"empty object", "{}", [](Settings&) {}},
      {"white space around", " \t\r\n{ }\r\n\t ", [](Settings&) {}},
      {"direct false alone", "{\"direct\": false}", [](Settings& s) { s.direct = false; }},
      {"unknown key at the top", "{\"zoom\": 3, \"muted\": true}",
       [](Settings& s) { s.muted = true; }},
      {"unknown key in a device", "{\"devices\": {\"a\": {\"zoom\": 3, \"hdr\": \"hlg\"}}}",
       [](Settings& s) { s.devices["a"].hdr = HdrChoice::Hlg; }},
      {"unknown key in a mode",
       "{\"devices\": {\"a\": {\"mode\": {\"zoom\": [1, {\"b\": null}], \"width\": 640, "
       "\"height\": 480, \"fps\": 30, \"format\": \"YUY2\"}}}}",
       [](Settings& s) { s.devices["a"].mode = ModeChoice{640, 480, 30.0, "YUY2"}; }},
      {"unknown values of every kind",
       "{\"a\": null, \"b\": true, \"c\": false, \"d\": -0.5e-3, \"e\": \"x\\n\", \"f\": [], "
       "\"g\": {}, \"h\": [[{\"i\": [0, 1E+2, 3.25]}]]}",
       [](Settings&) {}},
      {"integer volume", "{\"volume\": 1}", [](Settings& s) { s.volume = 1.0f; }},
      {"volume above one kept", "{\"volume\": 2.5}", [](Settings& s) { s.volume = 2.5f; }},
      {"negative volume kept", "{\"volume\": -0.25}", [](Settings& s) { s.volume = -0.25f; }},
      {"volume below float's smallest", "{\"volume\": 1e-50}",
       [](Settings& s) { s.volume = 0.0f; }},
      {"volume with exponent", "{\"volume\": 55E-2}", [](Settings& s) { s.volume = 0.55f; }},
      {"largest hint count", "{\"hint_shown\": 4294967295}",
       [](Settings& s) { s.hint_shown = 4294967295u; }},
      {"negative zero integer", "{\"hint_shown\": -0}", [](Settings&) {}},
      {"window at the int32 limits", "{\"window\": [-2147483648, 2147483647, 0, -1]}",
       [](Settings& s) { s.window = std::array<int32_t, 4>{INT32_MIN, INT32_MAX, 0, -1}; }},
      {"nulls for optional fields",
       "{\"device\": null, \"audio_output\": null, \"window\": null, \"devices\": {\"a\": "
       "{\"name\": null, \"mode\": null}}}",
       [](Settings& s) { s.devices["a"] = {}; }},
      {"sound delay", "{\"devices\": {\"a\": {\"sound_delay_ms\": 120}}}",
       [](Settings& s) { s.devices["a"].sound_delay_ms = 120; }},
      {"audio source off", "{\"audio_source\": \"Off\"}",
       [](Settings& s) { s.audio_source.kind = AudioSource::Kind::Off; }},
      {"audio source id", "{\"audio_source\": {\"Id\": \"{0.0.1.00000000}.{abc}\"}}",
       [](Settings& s) { s.audio_source = {AudioSource::Kind::Id, "{0.0.1.00000000}.{abc}"}; }},
      {"every picture value",
       "{\"devices\": {\"b\": {\"matrix\": \"bt2020\", \"range\": \"limited\", \"hdr\": \"sdr\", "
       "\"deinterlace\": \"bottom\", \"aspect\": \"ultrawide\"}}}",
       [](Settings& s) {
         // operator[] creates the entry with its defaults. It has to be a reference: a copy would
         // take the five values and leave the entry in the map unchanged.
         auto& d = s.devices["b"];
         d.matrix = MatrixChoice::Bt2020;
         d.range = RangeChoice::Limited;
         d.hdr = HdrChoice::Sdr;
         d.deinterlace = DeinterlaceChoice::Bottom;
         d.aspect = AspectChoice::Ultrawide;
       }},
      {"escapes", "{\"device\": \"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\u00E9\\uD83D\\uDE00\\u0000\"}",
       [](Settings& s) {
         s.device = std::string("\"\\/\b\f\n\r\t\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80\0"sv);
       }},
      {"raw UTF-8 and DEL", "{\"device\": \"K\xC3\xB6nsole \xE2\x82\xAC \xF4\x8F\xBF\xBF \x7F\"}",
       [](Settings& s) { s.device = "K\xC3\xB6nsole \xE2\x82\xAC \xF4\x8F\xBF\xBF \x7F"; }},
      // Notepad and others may save with a byte order mark.
      {"byte order mark", "\xEF\xBB\xBF{\"volume\": 0.5}", [](Settings& s) { s.volume = 0.5f; }},
      {"byte order mark before white space", "\xEF\xBB\xBF\r\n{}", [](Settings&) {}},
      // A card's own name is one line: control characters and line breaks
      // are dropped, in escapes and raw alike (other strings stay as written).
      {"control characters in a name",
       "{\"devices\": {\"a\": {\"name\": \"A\\u0000B\\nC\\u0085D\\u2028E\x7F\xC2\x9F\"}}}",
       [](Settings& s) { s.devices["a"].name = "ABCDE"; }},
      {"arrays deep but not too deep", nested_arrays(63), [](Settings&) {}},
      {"objects deep but not too deep", nested_objects(63), [](Settings&) {}},
  };
  // Static like the reject table, so the reference stays valid after the return.
  return cases;
}

TEST(ParseSettings, AcceptsValidFiles) {
  for (const auto& c : accept_cases()) {
    SCOPED_TRACE(c.what);
    // Made anew for each row, so that changes from one row cannot leak into the next.
    Settings expected;
    c.expect(expected);
    const auto loaded = parse_settings(c.text);
    // ASSERT and not EXPECT, since the next line dereferences the optional, which is undefined
    // when it is empty. The price is that the first refused row ends the test and later rows are
    // not tried.
    ASSERT_TRUE(loaded.has_value());
    // Compares the whole value, so a text that also changes an unrelated field fails.
    EXPECT_EQ(*loaded, expected);
  }
}

// Spells out the defaults as literal values. The accept table can't catch a changed default,
// because its expected value starts from the same Settings{} and would change along with it.
TEST(ParseSettings, EmptyObjectGivesTheDefaults) {
  const auto s = parse_settings("{}");
  ASSERT_TRUE(s.has_value());
  EXPECT_TRUE(s->direct);
  EXPECT_EQ(s->volume, 1.0f);
  EXPECT_TRUE(s->devices.empty());
  EXPECT_EQ(s->audio_source.kind, AudioSource::Kind::Auto);
  EXPECT_EQ(s->hint_shown, 0u);
}

TEST(ParseSettings, ReadsTheExampleFile) {
  const auto s = parse_settings(kExampleFile);
  ASSERT_TRUE(s.has_value());
  // Must stop the test on failure: begin() of an empty map may not be dereferenced below.
  ASSERT_EQ(s->devices.size(), 1u);
  const auto& [key, d] = *s->devices.begin();
  // The backslashes are doubled for two different reasons. In the example file JSON escapes them,
  // and the reader undoes that; here the C++ literal escapes them. The key in memory starts with
  // two backslashes, a question mark and one backslash.
  EXPECT_EQ(key, "\\\\?\\usb#vid_1234&pid_5678#abc");
  EXPECT_EQ(d.name, "Konsole");
  // The extra round brackets keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(d.mode, (ModeChoice{1920, 1080, 60.0, "NV12"}));
  EXPECT_EQ(d.range, RangeChoice::Full);
  // Exact comparison is fine here, as 0.75 has an exact binary form.
  EXPECT_EQ(s->volume, 0.75f);
  EXPECT_EQ(s->window, (std::array<int32_t, 4>{320, 180, 1296, 759}));
  EXPECT_EQ(s->hint_shown, 3u);
}

// Pins the whole layout at once: key order, two-space indent, one window number per line, "60.0"
// with its fraction and no line break after the last brace. A change to any of these fails here
// even if the text would still load.
TEST(SerializeSettings, WritesTheExampleFileBackByteForByte) {
  const auto s = parse_settings(kExampleFile);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(serialize_settings(*s), kExampleFile);
}

TEST(SerializeSettings, WritesTheDefaults) {
  // Shows how absent values look: unset optional fields are written as null and not left out, and
  // an empty device map stays on one line as {}. A new field in the output has to be added here
  // and, in the same place, to kExampleFile.
  EXPECT_EQ(serialize_settings(Settings{}), R"json({
  "device": null,
  "devices": {},
  "audio_source": "Auto",
  "audio_output": null,
  "volume": 1.0,
  "muted": false,
  "topmost": false,
  "info": false,
  "sharp": false,
  "tearing": false,
  "direct": true,
  "borderless": false,
  "window": null,
  "maximized": false,
  "fullscreen": false,
  "hint_shown": 0
})json");
}

// Unknown keys are accepted when read but have no place in Settings, so loading and saving a file
// removes them.
TEST(SerializeSettings, DropsUnknownKeysAndWritesAnIntegerVolumeAsFloat) {
  const auto s = parse_settings(
      "{\"zoom\": 3, \"volume\": 1, \"devices\": {\"a\": {\"zoom\": 3, \"aspect\": \"fill\"}}}");
  ASSERT_TRUE(s.has_value());
  const std::string text = serialize_settings(*s);
  // Searches the whole text, so it covers the unknown key at the top and the one inside the
  // device.
  EXPECT_EQ(text.find("zoom"), std::string::npos);
  // The line break and indent before the key and the comma after the number fix the exact
  // spelling: "1" or "1.00" would not match.
  EXPECT_NE(text.find("\n  \"volume\": 1.0,\n"), std::string::npos);
  EXPECT_NE(text.find("\"aspect\": \"fill\""), std::string::npos);
}

TEST(SerializeSettings, WritesTheChosenAudioInputAsAnObject) {
  Settings s;
  // The kind decides the shape of the output: an Id becomes an object with the single key "Id",
  // while the other kinds are plain strings. The reader expects the same two shapes.
  s.audio_source = {AudioSource::Kind::Id, "{0.0.1}.{x}"};
  EXPECT_NE(
      serialize_settings(s).find("  \"audio_source\": {\n    \"Id\": \"{0.0.1}.{x}\"\n  },\n"),
      std::string::npos);
  // Replaces the whole struct, so the id from the first half is cleared as well.
  s.audio_source = {AudioSource::Kind::Off, {}};
  EXPECT_NE(serialize_settings(s).find("  \"audio_source\": \"Off\",\n"), std::string::npos);
}

// Byte order puts capitals first: B is 0x42, a is 0x61 and b is 0x62. The keys are inserted as b,
// B, a, so neither insertion order nor an order that ignores case gives the expected result. A
// fixed order keeps the saved text the same for equal settings.
TEST(SerializeSettings, SortsDevicesByKeyBytes) {
  Settings s;
  s.devices["b"].hdr = HdrChoice::Pq;
  s.devices["B"].hdr = HdrChoice::Sdr;
  s.devices["a"].hdr = HdrChoice::Hlg;
  const std::string text = serialize_settings(s);
  // The colon and brace belong to the pattern so that it matches a device key and not some other
  // string.
  const size_t upper = text.find("\"B\": {");
  const size_t a = text.find("\"a\": {");
  const size_t b = text.find("\"b\": {");
  ASSERT_NE(upper, std::string::npos);
  EXPECT_LT(upper, a);
  EXPECT_LT(a, b);
}

TEST(SerializeSettings, EscapesStrings) {
  Settings s;
  s.device = std::string("q\" b\\ s/ \b\f\n\r\t \x01\x1f\x7f \xC3\xA4\xF0\x9F\x98\x80 \0!"sv);
  EXPECT_NE(serialize_settings(s).find(
                "\"device\": \"q\\\" b\\\\ s/ \\b\\f\\n\\r\\t \\u0001\\u001f\x7f "
                "\xC3\xA4\xF0\x9F\x98\x80 \\u0000!\",\n"),
            std::string::npos);
  // Matching the expected text alone would not show that the reader undoes these escapes, so the
  // string is also read back.
  const auto back = parse_settings(serialize_settings(s));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->device, s.device);
}

// A string that is not UTF-8 must not make the next load throw away the
// whole file: it is written with U+FFFD in place of each bad byte.
TEST(SerializeSettings, ReplacesInvalidUtf8SoTheFileStillLoads) {
  Settings s;
  // Five bad bytes: FF is never valid, C0 AF is an overlong form, and E2 82 is the start of a
  // three-byte character that lacks its end. The expected name has three replacement characters
  // before the "c" and two after it, so a cut-off sequence gives one per byte and not one in all.
  // The literal is split before the "c" because it would otherwise be taken as another hex digit.
  s.devices["a"].name = "ab\xFF\xC0\xAF" "c\xE2\x82";
  // Written after the devices, so finding it again shows that the reader got past the repaired
  // name.
  s.hint_shown = 7;
  const auto back = parse_settings(serialize_settings(s));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->devices.at("a").name,
            "ab\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(back->hint_shown, 7u);
}

TEST(SerializeSettings, WritesNonFiniteNumbersAsNull) {
  // JSON has no spelling for NaN or infinity. One value of each is used, in the float field and in
  // the double field, so both number paths of the writer are covered.
  Settings s;
  s.volume = std::numeric_limits<float>::quiet_NaN();
  s.devices["a"].mode = ModeChoice{1, 1, std::numeric_limits<double>::infinity(), "NV12"};
  const std::string text = serialize_settings(s);
  EXPECT_NE(text.find("\"volume\": null,"), std::string::npos);
  EXPECT_NE(text.find("\"fps\": null,"), std::string::npos);
  // null is no number: such a file is rejected when read.
  EXPECT_EQ(parse_settings(text), std::nullopt);
}

// Gives the fields values that differ from the defaults, because a field that the writer or reader
// forgot would come back as its default and go unnoticed otherwise. A new field in Settings needs
// a non-default value here too.
TEST(SerializeSettings, RoundTripsEveryField) {
  Settings s;
  s.device = "\\\\?\\usb#vid_1234&pid_5678#abc";
  // The values are matched to the members by position, so reordering the members of the device
  // struct changes what this line means.
  s.devices["\\\\?\\usb#vid_1234&pid_5678#abc"] = {
      "Konsole", ModeChoice{3840, 2160, 60000.0 / 1001.0, "P010"}, MatrixChoice::Bt709,
      RangeChoice::Limited, HdrChoice::Pq, DeinterlaceChoice::Top, AspectChoice::Stretch, 120};
  // A second, nearly empty entry checks that unset members survive the trip next to a full one.
  s.devices["other"].aspect = AspectChoice::Classic;
  s.audio_source = {AudioSource::Kind::Id, "{0.0.1.00000000}.{1234}"};
  s.audio_output = "{0.0.0.00000000}.{5678}";
  s.volume = 0.1f;
  s.muted = s.topmost = s.info = s.sharp = s.tearing = s.borderless = true;
  s.maximized = s.fullscreen = true;
  // Set apart from the chain above because its default is true; here false is the value that shows
  // a loss.
  s.direct = false;
  // Negative positions are valid window values, so the sign must survive.
  s.window = std::array<int32_t, 4>{-1920, -8, 1936, 1096};
  s.hint_shown = 4294967295u;
  const std::string text = serialize_settings(s);
  const auto back = parse_settings(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, s);
  // The volume must be printed with float precision. Widened to double first, 0.1f would come out
  // as 0.10000000149011612.
  EXPECT_NE(text.find("\"volume\": 0.1,"), std::string::npos);
  // 60000 / 1001 has no finite decimal form, so the writer must give enough digits for the reader
  // to get the same double back; the comparison above is exact.
  EXPECT_NE(text.find("\"fps\": 59.94005994005994,"), std::string::npos);
}

// The sound delay follows the picture values, and only where it is set: the
// example file (which has none) is written back byte for byte above.
TEST(SerializeSettings, WritesASoundDelayOnlyWhereItIsSet) {
  Settings s;
  // Entry "a" has a delay and "b" has none, so one output shows both forms.
  s.devices["a"].sound_delay_ms = 80;
  s.devices["b"].aspect = AspectChoice::Wide;
  const std::string text = serialize_settings(s);
  // The pattern runs from "aspect" to the start of the next entry. It therefore proves that the
  // delay comes last, that "aspect" gets a comma because of it, and that the delay itself has
  // none.
  EXPECT_NE(text.find("      \"aspect\": \"auto\",\n      \"sound_delay_ms\": 80\n    },\n    \"b\": {"),
            std::string::npos)
      << text;
  // Without a delay, "aspect" is the last key and must have no comma after it, since the reader
  // refuses trailing commas.
  EXPECT_NE(text.find("      \"aspect\": \"wide\"\n    }\n  },"), std::string::npos) << text;
  // An unset delay must be left out, not written as 0.
  EXPECT_EQ(text.find("sound_delay_ms\": 0"), std::string::npos) << text;
}

}  // namespace
}  // namespace gh
