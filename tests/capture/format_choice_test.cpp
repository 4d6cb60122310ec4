/*
 * Pins down how a capture format is named, mapped to a readable layout, scored and picked from a
 * card's list. Picking has two ways: find_fixed_format looks for a stored choice by size, rate and
 * name, and choose_format decides by itself, first for the incoming signal and otherwise for the
 * display's refresh rate. The score from format_preference settles ties in the second way. The
 * tests are tables whose expected result is the index of an entry, so the position in a list and
 * the index given to an entry have to agree.
 */
#include "capture/format_choice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/menu_tree.h"

namespace gh {
namespace {

// The characters are packed with the first in the lowest byte, so NV12 is 0x3231564E.
constexpr uint32_t nv12 = fourcc('N', 'V', '1', '2');
constexpr uint32_t p010 = fourcc('P', '0', '1', '0');
constexpr uint32_t yuy2 = fourcc('Y', 'U', 'Y', '2');
constexpr uint32_t uyvy = fourcc('U', 'Y', 'V', 'Y');
constexpr uint32_t i420 = fourcc('I', '4', '2', '0');
constexpr uint32_t iyuv = fourcc('I', 'Y', 'U', 'V');
constexpr uint32_t yv12 = fourcc('Y', 'V', '1', '2');
constexpr uint32_t mjpg = fourcc('M', 'J', 'P', 'G');
constexpr uint32_t h264 = fourcc('H', '2', '6', '4');
constexpr uint32_t hevc = fourcc('H', 'E', 'V', 'C');
// The RGB subtypes hold a small number where the others hold four characters. They therefore have
// no spelling of their own and need the standard base to be recognised.
constexpr uint32_t rgb24 = 0x14;
constexpr uint32_t argb32 = 0x15;
constexpr uint32_t rgb32 = 0x16;

// A GUID with the given first field but not the FOURCC base.
Guid other_base(uint32_t first) {
  Guid g = fourcc_guid(first);
  // Media subtypes made from a FOURCC share a fixed base in which this field is 0, so any other
  // value makes a different GUID while the first field still reads as the same four characters.
  g.data2 = 0x1234;
  return g;
}

// Here every format names its index in the card's list.
FormatEntry entry(uint32_t sub, uint32_t w, uint32_t h, uint32_t num, uint32_t den, uint32_t index,
                  bool hdr = false) {
  return menu_test::format(sub, w, h, num, den, index, hdr);
}

// Reduces a result to its index so that a failure prints a number. No entry stays nullopt and is
// not confused with index 0.
std::optional<uint32_t> index_of(const std::optional<FormatEntry>& e) {
  if (!e) return std::nullopt;
  return e->index;
}

TEST(SubtypeName, StandardBase) {
  struct Case {
    uint32_t first;
    const char* name;
  };
  // Spaces are trimmed at both ends but kept inside: "a  b" stays whole, and four spaces give an
  // empty name, not "?". Printable means 0x20 to 0x7E, so 0x1F, 0x7F and 0x80 in a single place
  // are enough for "?". In the last row the top bit turns the '2' of YV12 (0x32) into 0xB2.
  const Case cases[] = {
      {rgb24, "RGB24"},
      {argb32, "ARGB32"},
      {rgb32, "RGB32"},
      {p010, "P010"},
      {i420, "I420"},
      {nv12, "NV12"},
      {yv12, "YV12"},
      {yuy2, "YUY2"},
      {h264, "H.264"},
      {hevc, "HEVC"},
      {mjpg, "MJPEG"},
      {iyuv, "IYUV"},
      {uyvy, "UYVY"},
      // Printable unknown ones spell their FOURCC.
      {fourcc('Y', '2', '1', '0'), "Y210"},
      {fourcc('v', '2', '1', '0'), "v210"},
      {fourcc('A', 'Y', 'U', 'V'), "AYUV"},
      {fourcc('~', '!', '0', ' '), "~!0"},
      {fourcc('L', '8', ' ', ' '), "L8"},
      {fourcc(' ', ' ', 'a', 'b'), "ab"},
      {fourcc('a', ' ', ' ', 'b'), "a  b"},
      {fourcc(' ', ' ', ' ', ' '), ""},
      // Unprintable ones.
      {1, "?"},
      {0, "?"},
      {fourcc('N', 'V', '1', '\x7F'), "?"},
      {fourcc('N', 'V', '1', '\x80'), "?"},
      {fourcc('\x1F', 'V', '1', '2'), "?"},
      {0x32315659u | 0x80000000u, "?"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(subtype_name(fourcc_guid(c.first)), c.name) << std::hex << c.first;
}

TEST(SubtypeName, OtherBaseSpellsTheFourcc) {
  struct Case {
    uint32_t first;
    const char* name;
  };
  // Off the standard base the friendly names no longer apply and only the spelling is left: H264
  // without the dot, MJPG without the E. The RGB numbers and 1 contain unprintable bytes and
  // become "?".
  const Case cases[] = {
      {nv12, "NV12"},
      {h264, "H264"},
      {mjpg, "MJPG"},
      {hevc, "HEVC"},
      {fourcc('d', 'v', 's', 'd'), "dvsd"},
      {rgb24, "?"},
      {argb32, "?"},
      {rgb32, "?"},
      {1, "?"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(subtype_name(other_base(c.first)), c.name) << std::hex << c.first;
  // The standard base ends in 0x71. One changed bit pattern in the very last byte must already
  // lose the name "H.264", so the whole base has to be compared and not just its leading fields.
  Guid last_byte = fourcc_guid(h264);
  last_byte.data4[7] = 0x72;
  EXPECT_EQ(subtype_name(last_byte), "H264");
}

TEST(SourceFormatOf, ReadableLayouts) {
  struct Case {
    Guid subtype;
    std::optional<SourceFormat> format;
  };
  // Several subtypes share a layout: IYUV reads as I420, and ARGB32 as Rgb32. Compressed formats,
  // RGB24 and the packed v210 and Y210 have none. The base counts here too, so a GUID that is
  // merely spelled NV12 is not readable.
  const Case cases[] = {
      {fourcc_guid(nv12), SourceFormat::Nv12},
      {fourcc_guid(p010), SourceFormat::P010},
      {fourcc_guid(yuy2), SourceFormat::Yuy2},
      {fourcc_guid(uyvy), SourceFormat::Uyvy},
      {fourcc_guid(i420), SourceFormat::I420},
      {fourcc_guid(iyuv), SourceFormat::I420},
      {fourcc_guid(yv12), SourceFormat::Yv12},
      {fourcc_guid(argb32), SourceFormat::Rgb32},
      {fourcc_guid(rgb32), SourceFormat::Rgb32},
      {fourcc_guid(rgb24), std::nullopt},
      {fourcc_guid(mjpg), std::nullopt},
      {fourcc_guid(h264), std::nullopt},
      {fourcc_guid(hevc), std::nullopt},
      {fourcc_guid(fourcc('v', '2', '1', '0')), std::nullopt},
      {fourcc_guid(fourcc('Y', '2', '1', '0')), std::nullopt},
      {other_base(nv12), std::nullopt},
      {other_base(rgb32), std::nullopt},
      {Guid{}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(source_format_of(c.subtype), c.format) << subtype_name(c.subtype);
}

TEST(FormatPreference, Scores) {
  struct Case {
    Guid subtype;
    bool hdr;
    int score;
  };
  // HDR moves only P010 among the pairs shown, from 35 to 50, which places it below NV12 (40)
  // without HDR and above it with HDR. MJPEG scores 10, above the 5 of the remaining formats. The
  // scores go by GUID, not by name: NV12 on another base falls to 5.
  const Case cases[] = {
      {fourcc_guid(nv12), false, 40},   {fourcc_guid(nv12), true, 40},
      {fourcc_guid(p010), false, 35},   {fourcc_guid(p010), true, 50},
      {fourcc_guid(yuy2), false, 30},   {fourcc_guid(uyvy), false, 29},
      {fourcc_guid(i420), false, 25},   {fourcc_guid(iyuv), false, 25},
      {fourcc_guid(yv12), false, 25},   {fourcc_guid(rgb32), false, 20},
      {fourcc_guid(argb32), false, 20}, {fourcc_guid(mjpg), false, 10},
      {fourcc_guid(h264), false, 5},    {fourcc_guid(hevc), true, 5},
      {fourcc_guid(rgb24), false, 5},   {other_base(mjpg), false, 5},
      {other_base(nv12), false, 5},     {other_base(p010), true, 5},
  };
  for (const Case& c : cases) {
    // Size and rate keep their defaults, as the score is about the subtype and the HDR flag;
    // choose_format weighs the other two itself.
    FormatEntry e;
    e.subtype = c.subtype;
    e.hdr = c.hdr;
    EXPECT_EQ(format_preference(e), c.score) << subtype_name(c.subtype) << " hdr " << c.hdr;
  }
}

TEST(FindFixedFormat, Matches) {
  // Entries 2 and 3 differ in nothing but their index and show which of two equals is taken. Entry
  // 7 has the rate 0/0, which has to count as 0.0 and must not be divided out.
  const std::vector<FormatEntry> list = {
      entry(nv12, 1280, 720, 60000, 1001, 0),
      entry(yuy2, 1920, 1080, 30, 1, 1),
      entry(nv12, 1920, 1080, 30, 1, 2),
      entry(nv12, 1920, 1080, 30, 1, 3),
      entry(h264, 3840, 2160, 60, 1, 4),
      entry(mjpg, 3840, 2160, 30, 1, 5),
      entry(fourcc('v', '2', '1', '0'), 1920, 1080, 50, 1, 6),
      entry(nv12, 640, 480, 0, 0, 7),
  };
  struct Case {
    const char* what;
    ModeChoice choice;
    std::optional<uint32_t> index;
  };
  // 60000/1001 is 59.9401, which is 0.0599 away from 60.0 and misses the tolerance, but only
  // 0.0001 from 59.94. Names are compared as subtype_name writes them, so a stored choice has to
  // say "H.264" and "MJPEG", while "v210" is found by its spelled FOURCC.
  const Case cases[] = {
      {"60.0 is not 59.94", {1280, 720, 60.0, "NV12"}, std::nullopt},
      {"59.94 is 60000/1001", {1280, 720, 59.94, "NV12"}, 0},
      {"first of equal entries", {1920, 1080, 30.0, "NV12"}, 2},
      {"the subtype decides", {1920, 1080, 30.0, "YUY2"}, 1},
      {"within 0.05", {1920, 1080, 30.04, "NV12"}, 2},
      {"not within 0.05", {1920, 1080, 30.05, "NV12"}, std::nullopt},
      {"names are case-sensitive", {1920, 1080, 30.0, "nv12"}, std::nullopt},
      {"menu name of H.264", {3840, 2160, 60.0, "H.264"}, 4},
      {"FOURCC is not the name of H.264", {3840, 2160, 60.0, "H264"}, std::nullopt},
      {"menu name of MJPEG", {3840, 2160, 30.0, "MJPEG"}, 5},
      {"FOURCC is not the name of MJPEG", {3840, 2160, 30.0, "MJPG"}, std::nullopt},
      {"spelled FOURCC", {1920, 1080, 50.0, "v210"}, 6},
      {"width differs", {1921, 1080, 30.0, "NV12"}, std::nullopt},
      {"height differs", {1920, 1088, 30.0, "NV12"}, std::nullopt},
      {"entry without a rate", {640, 480, 0.0, "NV12"}, 7},
      {"entry without a rate and a rate", {640, 480, 30.0, "NV12"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(index_of(find_fixed_format(list, c.choice)), c.index) << c.what;
  }
  EXPECT_EQ(find_fixed_format({}, ModeChoice{1920, 1080, 30.0, "NV12"}), std::nullopt);
}

TEST(FindFixedFormat, FallsBackToTheAutomaticChoice) {
  const std::vector<FormatEntry> list = {entry(yuy2, 640, 480, 30, 1, 0),
                                         entry(nv12, 1280, 720, 60000, 1001, 1)};
  const ModeChoice choice{1280, 720, 60.0, "NV12"};
  // The lookup gives nothing instead of the nearest entry, so falling back is a second call made
  // by the user of these functions. There 59.94 rounds to 60 and beats the 30 of the other entry.
  EXPECT_EQ(find_fixed_format(list, choice), std::nullopt);
  EXPECT_EQ(choose_format(list, std::nullopt, 60.0), list[1]);
}

// Without a signal the display's refresh rate decides. With one, refresh_hz matters only when no
// entry fits the signal.
struct ChoiceCase {
  const char* what;
  std::vector<FormatEntry> list;
  std::optional<Signal> signal;
  double refresh_hz;
  std::optional<uint32_t> index;  // of the chosen entry
};

// Uses EXPECT, not ASSERT, so that one wrong row does not hide the rows after it.
void expect_choices(const std::vector<ChoiceCase>& cases) {
  for (const ChoiceCase& c : cases) {
    EXPECT_EQ(index_of(choose_format(c.list, c.signal, c.refresh_hz)), c.index) << c.what;
  }
}

// The rules apply in this order: the rounded rate, capped at the target; the picture size; the
// exact rate; the preference; and last the later position in the list. The target is the rounded
// refresh rate, but at least 30.
TEST(ChooseFormat, ForTheDisplay) {
  // NaN compares false with everything, so it needs a path of its own to end at the target of 30.
  // Infinity means no cap. Neither may reach a conversion to an integer, which is undefined for
  // them in C++.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // At 60 Hz, 1080p120 is capped to 60 and loses to 2160p60 on size; at 144 Hz it keeps 120 and
  // wins. The exact rate is compared in whole hundredths: 59.996 and 59.991 both give 5999, so the
  // preference decides for NV12, while 32.05 must give 3205. A product just below that would
  // truncate to 3204, tie with the other entry and let NV12 win wrongly. An entry with a zero
  // width or height is left out even at the highest rate.
  expect_choices({
      {"60 Hz: the higher exact rate among capped equals",
       {entry(nv12, 1920, 1080, 60, 1, 0), entry(nv12, 3840, 2160, 30, 1, 1),
        entry(nv12, 1920, 1080, 120, 1, 2)},
       std::nullopt,
       60.0,
       2},
      {"60 Hz: the larger picture at the capped rate",
       {entry(nv12, 1920, 1080, 120, 1, 0), entry(nv12, 3840, 2160, 60, 1, 1)},
       std::nullopt,
       60.0,
       1},
      {"144 Hz: the rate first",
       {entry(nv12, 1920, 1080, 120, 1, 0), entry(nv12, 3840, 2160, 60, 1, 1)},
       std::nullopt,
       144.0,
       0},
      {"144 Hz: 144 beats 120",
       {entry(nv12, 1920, 1080, 144, 1, 0), entry(nv12, 1920, 1080, 120, 1, 1)},
       std::nullopt,
       144.0,
       0},
      {"144 Hz: 240 is capped to 144, then the exact rate",
       {entry(nv12, 1920, 1080, 144, 1, 0), entry(nv12, 1920, 1080, 240, 1, 1),
        entry(nv12, 1280, 720, 240, 1, 2)},
       std::nullopt,
       144.0,
       1},
      {"24 Hz: the target is 30",
       {entry(nv12, 1920, 1080, 24, 1, 0), entry(nv12, 1280, 720, 30, 1, 1)},
       std::nullopt,
       24.0,
       1},
      {"24 Hz: at 30 the larger picture",
       {entry(nv12, 1920, 1080, 60, 1, 0), entry(nv12, 3840, 2160, 30, 1, 1)},
       std::nullopt,
       24.0,
       1},
      {"no refresh rate: the target is 30",
       {entry(nv12, 1920, 1080, 60, 1, 0), entry(nv12, 3840, 2160, 30, 1, 1)},
       std::nullopt,
       0.0,
       1},
      {"unknown refresh rate: the target is 30",
       {entry(nv12, 1920, 1080, 60, 1, 0), entry(nv12, 3840, 2160, 30, 1, 1)},
       std::nullopt,
       nan,
       1},
      {"endless refresh rate: nothing is capped",
       {entry(nv12, 1920, 1080, 240, 1, 0), entry(nv12, 3840, 2160, 30, 1, 1)},
       std::nullopt,
       inf,
       0},
      {"59.5 Hz rounds to 60",
       {entry(nv12, 3840, 2160, 59, 1, 0), entry(nv12, 1920, 1080, 60, 1, 1)},
       std::nullopt,
       59.5,
       1},
      {"59.49 Hz rounds to 59",
       {entry(nv12, 3840, 2160, 59, 1, 0), entry(nv12, 1920, 1080, 60, 1, 1)},
       std::nullopt,
       59.49,
       0},
      {"29.5 frames rounds to 30",
       {entry(nv12, 1280, 720, 30, 1, 0), entry(nv12, 1920, 1080, 59, 2, 1)},
       std::nullopt,
       60.0,
       1},
      {"29.49 frames rounds to 29",
       {entry(nv12, 1280, 720, 30, 1, 0), entry(nv12, 1920, 1080, 2949, 100, 1)},
       std::nullopt,
       60.0,
       0},
      {"60/1 beats 60000/1001",
       {entry(nv12, 1920, 1080, 60, 1, 0), entry(nv12, 1920, 1080, 60000, 1001, 1)},
       std::nullopt,
       60.0,
       0},
      {"the exact rate is truncated",
       {entry(yuy2, 1920, 1080, 59996, 1000, 0), entry(nv12, 1920, 1080, 59991, 1000, 1)},
       std::nullopt,
       60.0,
       1},
      {"the exact rate of a decimal rate is not one short",
       {entry(yuy2, 1920, 1080, 3205, 100, 0), entry(nv12, 1920, 1080, 3204, 100, 1)},
       std::nullopt,
       60.0,
       0},
      {"NV12 beats YUY2",
       {entry(yuy2, 1920, 1080, 60, 1, 0), entry(nv12, 1920, 1080, 60, 1, 1)},
       std::nullopt,
       60.0,
       1},
      {"NV12 beats YUY2, other order",
       {entry(nv12, 1920, 1080, 60, 1, 0), entry(yuy2, 1920, 1080, 60, 1, 1)},
       std::nullopt,
       60.0,
       0},
      {"NV12 beats P010 without HDR",
       {entry(nv12, 1920, 1080, 60, 1, 0), entry(p010, 1920, 1080, 60, 1, 1)},
       std::nullopt,
       60.0,
       0},
      {"P010 with HDR beats NV12",
       {entry(nv12, 1920, 1080, 60, 1, 0), entry(p010, 1920, 1080, 60, 1, 1, true)},
       std::nullopt,
       60.0,
       1},
      {"equal in everything: the later",
       {entry(nv12, 1920, 1080, 60, 1, 0), entry(nv12, 1920, 1080, 60, 1, 1)},
       std::nullopt,
       60.0,
       1},
      {"only compressed: MJPEG beats H.264",
       {entry(h264, 1920, 1080, 30, 1, 0), entry(mjpg, 1920, 1080, 30, 1, 1),
        entry(h264, 1920, 1080, 30, 1, 2)},
       std::nullopt,
       60.0,
       1},
      {"only compressed: the rate beats the preference",
       {entry(mjpg, 1920, 1080, 30, 1, 0), entry(h264, 1920, 1080, 60, 1, 1)},
       std::nullopt,
       60.0,
       1},
      {"a format without a rate comes last",
       {entry(nv12, 3840, 2160, 0, 0, 0), entry(yuy2, 640, 480, 30, 1, 1)},
       std::nullopt,
       60.0,
       1},
      {"zero sizes are never chosen",
       {entry(nv12, 0, 0, 60, 1, 0), entry(nv12, 3840, 0, 60, 1, 1), entry(nv12, 0, 2160, 60, 1, 2),
        entry(yuy2, 640, 480, 30, 1, 3), entry(nv12, 0, 1080, 120, 1, 4)},
       std::nullopt,
       60.0,
       3},
      {"only zero sizes",
       {entry(nv12, 0, 0, 60, 1, 0), entry(nv12, 1920, 0, 60, 1, 1)},
       std::nullopt,
       60.0,
       std::nullopt},
      {"empty list", {}, std::nullopt, 60.0, std::nullopt},
  });
}

TEST(ChooseFormat, ForTheSignal) {
  // The first entry is what the display choice gives at 60 Hz, so an expected 0 in the rows using
  // this list means that nothing fitted the signal.
  const std::vector<FormatEntry> list = {
      entry(nv12, 3840, 2160, 60, 1, 0),
      entry(yuy2, 1920, 1080, 60, 1, 1),
      entry(nv12, 1920, 1080, 30, 1, 2),
      entry(nv12, 1280, 720, 50, 1, 3),
  };
  // An entry fits if its size equals the signal's and its rate is at most about half a frame away:
  // 59.94 takes 60 and 50.5 takes 50, but 50.6 does not. Among those that fit, a later one
  // replaces an earlier one if its preference is equal or higher. In the list of six, index 1 (40)
  // replaces 0 (30), 3 (40) replaces 1, 4 has the wrong rate and 5, P010 without HDR, has only 35.
  // Fitting comes before quality, so 1080p MJPEG beats 720p NV12 for a 1080p signal.
  expect_choices({
      {"1080p59.94 takes 1080p60", list, Signal{1920, 1080, 59.94, false}, 60.0, 1},
      {"1080p30 takes 1080p30", list, Signal{1920, 1080, 30.0, false}, 60.0, 2},
      {"interlacing does not matter", list, Signal{1280, 720, 50.0, true}, 60.0, 3},
      {"0.5 off matches", list, Signal{1280, 720, 50.5, false}, 60.0, 3},
      {"0.6 off does not match: the display choice", list, Signal{1280, 720, 50.6, false}, 60.0, 0},
      {"no entry of the size: the display choice", list, Signal{1024, 768, 60.0, false}, 60.0, 0},
      {"empty list", {}, Signal{1920, 1080, 60.0, false}, 60.0, std::nullopt},
      {"later matches win on greater or equal preference",
       {entry(yuy2, 1920, 1080, 60, 1, 0), entry(nv12, 1920, 1080, 60, 1, 1),
        entry(yuy2, 1920, 1080, 60, 1, 2), entry(nv12, 1920, 1080, 60000, 1001, 3),
        entry(nv12, 1920, 1080, 30, 1, 4), entry(p010, 1920, 1080, 60, 1, 5)},
       Signal{1920, 1080, 59.94, false},
       60.0,
       3},
      {"HDR P010 replaces NV12",
       {entry(nv12, 1920, 1080, 60, 1, 0), entry(p010, 1920, 1080, 60, 1, 1, true)},
       Signal{1920, 1080, 60.0, false},
       60.0,
       1},
      {"the signal's rate, not the display's",
       {entry(nv12, 1920, 1080, 60, 1, 0), entry(nv12, 1920, 1080, 24, 1, 1)},
       Signal{1920, 1080, 24.0, false},
       144.0,
       1},
      {"an entry without a rate matches only a rate below 0.6",
       {entry(nv12, 1920, 1080, 0, 0, 0), entry(nv12, 640, 480, 30, 1, 1)},
       Signal{1920, 1080, 0.5, false},
       60.0,
       0},
      {"an entry without a rate does not match 60",
       {entry(nv12, 1920, 1080, 0, 0, 0), entry(nv12, 640, 480, 30, 1, 1)},
       Signal{1920, 1080, 60.0, false},
       60.0,
       1},
      {"a zero-sized signal matches no zero-sized entry",
       {entry(nv12, 0, 0, 0, 0, 0), entry(nv12, 640, 480, 30, 1, 1)},
       Signal{0, 0, 0.0, false},
       60.0,
       1},
      {"a compressed entry of the signal's format wins",
       {entry(nv12, 1280, 720, 60, 1, 0), entry(mjpg, 1920, 1080, 60, 1, 1)},
       Signal{1920, 1080, 60.0, false},
       60.0,
       1},
  });
}

TEST(Wants10BitOutput, Names) {
  struct Case {
    Guid subtype;
    bool wanted;
  };
  // The match is by spelled name and case-sensitive: v210 and Y210 count, V210 and y210 do not.
  // HEVC counts on either base because its name is the same on both. P010 is expected to be false
  // although it has 10 bits; source_format_of can already read it as it comes.
  const Case cases[] = {
      {fourcc_guid(fourcc('v', '2', '1', '0')), true},
      {fourcc_guid(fourcc('Y', '2', '1', '0')), true},
      {fourcc_guid(fourcc('Y', '2', '1', '6')), true},
      {fourcc_guid(fourcc('P', '2', '1', '0')), true},
      {fourcc_guid(fourcc('P', '2', '1', '6')), true},
      {fourcc_guid(fourcc('P', '0', '1', '6')), true},
      {fourcc_guid(fourcc('Y', '4', '1', '0')), true},
      {fourcc_guid(fourcc('Y', '4', '1', '6')), true},
      {fourcc_guid(fourcc('v', '4', '1', '0')), true},
      {fourcc_guid(hevc), true},
      {other_base(hevc), true},
      {fourcc_guid(p010), false},
      {fourcc_guid(nv12), false},
      {fourcc_guid(h264), false},
      {fourcc_guid(fourcc('V', '2', '1', '0')), false},
      {fourcc_guid(fourcc('y', '2', '1', '0')), false},
      {fourcc_guid(1), false},
  };
  for (const Case& c : cases) {
    // Only the subtype is set, so the answer does not lean on the HDR flag, the size or the rate.
    FormatEntry e;
    e.subtype = c.subtype;
    EXPECT_EQ(wants_10bit_output(e), c.wanted) << subtype_name(c.subtype);
  }
}

}  // namespace
}  // namespace gh
