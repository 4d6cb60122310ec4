/*
 * Checks with tables of cases how a video card's name leads to a sound input. The tables follow
 * the steps of the choice: the key cut from the name's brackets, the words the name splits into,
 * the input picked from a list by key or by words, and last the choice by the source setting,
 * which uses the pairing only for Auto. The cases are plain data and share no state, so a new rule
 * needs just a new row.
 */
#include "audio/endpoint_pairing.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace gh {

// googletest finds this by argument-dependent lookup in the namespace of AudioEndpoint, so it
// stays outside the unnamed namespace below; without it a failure would print the endpoint's raw
// bytes.
[[maybe_unused]] static void PrintTo(const AudioEndpoint& e, std::ostream* os) {
  *os << "{\"" << e.id << "\", \"" << e.name << "\"}";
}

namespace {

using Words = std::vector<std::string>;

TEST(PairingKey, Names) {
  struct Case {
    const char* video_name;
    const char* key;
  };
  // The key is in lower case and trimmed. Brackets with nothing in them give an empty key and do
  // not fall back to the whole name; PairInput and ChooseInput below rely on that difference.
  const Case cases[] = {
      {"Grabber (4K60 Pro MK.2)", "4k60 pro mk.2"},
      {"USB Grabber (Studio Link)", "studio link"},
      {"Studio Link 4K", "studio link 4k"},
      {"Cam () Box", ""},
      {"Cam (   ) Box", ""},
      {"Foo) Bar (Baz", "foo) bar (baz"},          // ")" only before the first "("
      {"A (B) C (D) E", "b) c (d"},                // first "(" to last ")"
      {"  Open (only", "open (only"},               // no ")" at all: trimmed whole name
      {"\xC3\x84RGER (\xC3\x96LIG)", "\xC3\xB6lig"},  // ÄRGER (ÖLIG) -> ölig
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pairing_key(c.video_name), c.key) << c.video_name;
}

TEST(NameWords, SplitsAndDrops) {
  struct Case {
    const char* name;
    Words words;
  };
  // Words come out in lower case, in order, with repeats kept. "4K" is dropped but "4K60" and "x9"
  // stay, so a digit alone does not rule a word out. Some literals are split in two because a hex
  // escape would otherwise swallow a following letter such as "e" or "B".
  const Case cases[] = {
      {"Grabber (4K60 Pro MK.2)", {"grabber", "4k60", "mk"}},
      {"Studio Link 4K", {"studio", "link"}},
      {"Microphone (Studio Link Audio)", {"studio", "link"}},
      {"USB 2.0 HDMI Capture 1080 The Video", {}},  // stop words and numbers only
      {"Echo echo ECHO", {"echo", "echo", "echo"}},
      {"Gr\xC3\xBCn Stra\xC3\x9F" "e", {"gr\xC3\xBCn", "stra\xC3\x9F" "e"}},  // Grün Straße
      {"Foo\xE2\x80\x93" "Bar_Baz", {"foo", "bar", "baz"}},  // en dash and underscore separate
      {"a \xC3\xA9 x9 77", {"\xC3\xA9", "x9"}},  // é is two bytes and stays; "a" and "77" go
      {"\xD0\x97\xD0\x92\xD0\xA3\xD0\x9A", {"\xD0\xB7\xD0\xB2\xD1\x83\xD0\xBA"}},  // ЗВУК -> звук
      {"Eingang Mikrofon Interface Ultra Digital Device Max Mini Plus Game Line Input Pro HD",
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(name_words(c.name), c.words) << c.name;
}

struct PairCase {
  const char* label;
  const char* video_name;
  std::vector<AudioEndpoint> inputs;
  // Empty when no input may be paired.
  std::optional<std::string> chosen_id;
};

class PairInput : public testing::TestWithParam<PairCase> {};

TEST_P(PairInput, Chooses) {
  const PairCase& c = GetParam();
  const std::optional<AudioEndpoint> got = pair_input(c.video_name, c.inputs);
  EXPECT_EQ(got ? std::optional<std::string>(got->id) : std::nullopt, c.chosen_id);
}

// An input whose name contains the key wins, the first such one in the list; an empty key is
// contained in every name, hence the first input. Otherwise shared words count, and at least half
// of the card's words must be met: "Alpha Mic" has 1 of 3 and fails, "Alpha X" has 1 of 2 and
// qualifies. On equal counts the later input wins. "Echo Echo" scores 2 of 4 against 1 for
// "Delta"; counted once, it would not qualify.
INSTANTIATE_TEST_SUITE_P(
    Cases, PairInput,
    testing::Values(
        PairCase{"KeyInName",
                 "USB Grabber (Studio Link)",
                 {{"a", "Mikrofon (Realtek)"}, {"b", "Line In (Studio Link)"}, {"c", "Studio Link"}},
                 "b"},
        PairCase{"KeyIgnoresCase", "Grabber (4K60 Pro MK.2)", {{"a", "Eingang (4k60 PRO mk.2)"}}, "a"},
        PairCase{"WordsWhenNoKey",
                 "Studio Link 4K",
                 {{"a", "Mikrofon (Realtek)"}, {"b", "Microphone (Studio Link Audio)"}},
                 "b"},
        PairCase{"EmptyBracketsTakeFirst", "Cam () Box", {{"a", "Realtek"}, {"b", "Box"}}, "a"},
        PairCase{"OnlyStopWordsAndNumbers",
                 "USB 2.0 HDMI Capture 1080",
                 {{"a", "USB Audio"}, {"b", "HDMI Capture"}},
                 std::nullopt},
        PairCase{"EqualCountsLaterWins",
                 "Alpha Beta",
                 {{"a", "Alpha X"}, {"b", "Beta Y"}, {"c", "Gamma"}},
                 "b"},
        PairCase{"HigherCountWinsOverLater",
                 "Alpha Beta Gamma",
                 {{"a", "Alpha Beta"}, {"b", "Gamma"}},
                 "a"},
        PairCase{"LessThanHalfDoesNotQualify",
                 "Alpha Beta Gamma",
                 {{"a", "Alpha Mic"}},
                 std::nullopt},
        PairCase{"RepeatedWordCountsTwice",
                 "Echo Delta Foxtrot Golf",
                 {{"a", "Echo Echo"}, {"b", "Delta"}},
                 "a"},
        PairCase{"NoInputs", "Grabber", {}, std::nullopt},
        PairCase{"NothingShared", "Grabber Neo", {{"a", "Realtek"}}, std::nullopt}),
    [](const testing::TestParamInfo<PairCase>& param) { return std::string(param.param.label); });

TEST(ChooseInput, BySource) {
  // The second input has no name, so it can be reached by its identifier only.
  const std::vector<AudioEndpoint> inputs = {
      {"{0.0.1}.{aa}", "Line In (Studio Link)"}, {"{0.0.1}.{bb}", ""}, {"{0.0.1}.{cc}", "Realtek"}};
  struct Case {
    AudioSource source;
    const char* video_name;
    std::optional<std::string> chosen_id;
  };
  const Case cases[] = {
      {{AudioSource::Kind::Off, ""}, "USB Grabber (Studio Link)", std::nullopt},
      {{AudioSource::Kind::Auto, ""}, "USB Grabber (Studio Link)", "{0.0.1}.{aa}"},
      {{AudioSource::Kind::Auto, ""}, "", std::nullopt},  // no card: nothing, not the first input
      {{AudioSource::Kind::Auto, ""}, "Cam ()", "{0.0.1}.{aa}"},  // a card with an empty key: the first
      {{AudioSource::Kind::Id, "{0.0.1}.{bb}"}, "USB Grabber (Studio Link)", "{0.0.1}.{bb}"},  // no name
      {{AudioSource::Kind::Id, "{0.0.1}.{BB}"}, "", std::nullopt},  // byte for byte
      {{AudioSource::Kind::Id, "{0.0.1}.{dd}"}, "", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<AudioEndpoint> got = choose_input(c.source, c.video_name, inputs);
    // Compares identifiers, not names, with "nothing chosen" as a value of its own, so a wrong
    // empty result fails like a wrong input does.
    EXPECT_EQ(got ? std::optional<std::string>(got->id) : std::nullopt, c.chosen_id)
        << c.source.id << " / " << c.video_name;
  }
}

}  // namespace
}  // namespace gh
