/*
 * Exercises the decisions behind the window's input, title and timing with plain values, so no
 * window or thread is needed. Most of them are functions of their arguments alone. Two objects
 * carry state from call to call: WheelNotches keeps the part of a notch left over, and
 * SaveSchedule keeps a change until `take_due` hands it out. Times are passed in, so two seconds
 * pass without waiting.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/window_logic.h"

namespace gh {
namespace {

TEST(StepVolume, WheelFromFiftyTwoPercentClimbsInFivePercentStepsAndStopsAtOne) {
  float v = 0.52f;
  // The step is added first and the sum then brought to the 5 % grid: 0.52 + 0.05 = 0.57 gives
  // 0.55. Each result is the next start, so drift in the float sums would show up here. The last
  // two steps stay at 1.
  const float expected[] = {0.55f, 0.60f, 0.65f, 0.70f, 0.75f, 0.80f, 0.85f, 0.90f, 0.95f, 1.00f, 1.00f, 1.00f};
  for (float e : expected) {
    v = step_volume(v, 0.05f);
    EXPECT_FLOAT_EQ(v, e);
  }
  EXPECT_EQ(volume_percent(v), 100);
}

TEST(StepVolume, GoesDownToZeroAndStaysThere) {
  float v = 0.12f;
  // 0.12 - 0.05 = 0.07 becomes 0.05, not 0.10, because the grid applies to the sum and not to the
  // start.
  v = step_volume(v, -0.05f);
  EXPECT_FLOAT_EQ(v, 0.05f);
  v = step_volume(v, -0.05f);
  EXPECT_FLOAT_EQ(v, 0.0f);
  v = step_volume(v, -0.05f);
  EXPECT_FLOAT_EQ(v, 0.0f);
  EXPECT_EQ(volume_percent(v), 0);
}

TEST(StepVolume, SeveralNotchesAtOnceAndOutOfRangeStart) {
  EXPECT_FLOAT_EQ(step_volume(0.5f, 3 * 0.05f), 0.65f);
  EXPECT_FLOAT_EQ(step_volume(1.7f, 0.05f), 1.0f);
  // The sum is limited, not the start: -0.3 + 0.05 is still below zero and gives 0. Limiting the
  // start first would give 0.05.
  EXPECT_FLOAT_EQ(step_volume(-0.3f, 0.05f), 0.0f);
}

// Whole notches (120) from an ordinary wheel, smaller parts from touchpads and
// high-resolution wheels: every 120 units make one notch, whatever the parts.
TEST(WheelNotches, PartsAddUpToWholeNotches) {
  // Whole notches are taken out, cut toward zero, and the rest stays with its sign, also when the
  // direction turns. In "back, then on" 90 - 30 + 60 makes 120, one notch. In the last case 32767
  // gives 273 and leaves 7; 7 - 32768 = -32761 gives -273 and leaves -1.
  struct Case {
    const char* what;
    std::vector<int32_t> deltas;
    std::vector<int32_t> notches;  // after each message
  } cases[] = {
      {"whole notches", {120, 240, -120, -360}, {1, 2, -1, -3}},
      {"four quarters", {30, 30, 30, 30}, {0, 0, 0, 1}},
      {"two halves", {60, 60}, {0, 1}},
      {"back after three quarters", {90, -30}, {0, 0}},
      {"back, then on", {90, -30, 60}, {0, 0, 1}},
      {"downwards", {-90, -30, -60, -60}, {0, -1, 0, -1}},
      {"fifths", {24, 24, 24, 24, 24, 24}, {0, 0, 0, 0, 1, 0}},
      {"a part, then a notch", {100, 120, 20}, {0, 1, 1}},
      {"largest messages", {32767, -32768}, {273, -273}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each case, so that no rest carries over from the one before.
    WheelNotches wheel;
    std::vector<int32_t> got;
    for (int32_t d : c.deltas) got.push_back(wheel.add(d));
    EXPECT_EQ(got, c.notches);
  }
}

TEST(CardTitle, UsesTheTrimmedOwnNameWithTheWindowsName) {
  Settings s;
  s.devices["\\\\?\\usb#vid_1234"].name = "  PS5 ";
  EXPECT_EQ(card_display_name(s, "\\\\?\\USB#VID_1234", "USB Video"), "PS5 (USB Video)");
  EXPECT_EQ(window_title(card_display_name(s, "\\\\?\\USB#VID_1234", "USB Video")),
            "PS5 (USB Video) \u2013 Glasshound");
}

TEST(CardTitle, FallsBackToTheWindowsName) {
  Settings s;
  // Blanks and tabs alone count as no name once trimmed.
  s.devices["a"].name = " \t ";
  // `operator[]` creates the entry, so this differs from "unknown", which has none.
  s.devices["b"];  // an entry without a name
  EXPECT_EQ(card_display_name(s, "A", "Cam Link 4K"), "Cam Link 4K");
  EXPECT_EQ(card_display_name(s, "b", "Cam Link 4K"), "Cam Link 4K");
  EXPECT_EQ(card_display_name(s, "unknown", "Cam Link 4K"), "Cam Link 4K");
  EXPECT_EQ(window_title(std::nullopt), "Glasshound");
}

// Scalar values of UTF-8 text: the bytes that are not continuation bytes.
size_t scalar_values(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// A name read from a hand-edited file: a NUL would end the window title
// there, a line break split the panel's line, and a very long name run past
// the window.
TEST(CardTitle, ShowsOneLineOfSensibleLength) {
  Settings s;
  // The length is given because a string built from the bare literal would end at the NUL.
  s.devices["a"].name = std::string("A\0B", 3);
  // Line breaks and control characters are dropped without a space in their place, including the
  // Unicode ones, which take several bytes in UTF-8.
  s.devices["b"].name = "Erste\nZweite\r\u0085Dritte\u2028Vierte\u2029\x7f\u009f";
  s.devices["long"].name = std::string(10000, 'x');
  s.devices["sixty"].name = std::string(60, 'y');  // as long as the dialog takes
  EXPECT_EQ(window_title(card_display_name(s, "A", "USB Video")),
            "AB (USB Video) \u2013 Glasshound");
  EXPECT_EQ(card_display_name(s, "b", "USB Video"), "ErsteZweiteDritteVierte (USB Video)");
  // The Windows name is cleaned too, even for a card without an entry. The ten bytes include the
  // written NUL and the literal's own terminator.
  EXPECT_EQ(card_display_name(s, "unknown", std::string("Cam\tLink\0", 10)), "CamLink");

  const std::string cut = card_display_name(s, "long", "USB Video");
  EXPECT_EQ(cut.substr(0, 20), std::string(20, 'x'));
  // The ellipsis is three bytes in UTF-8.
  EXPECT_EQ(cut.substr(cut.size() - 3), "\u2026");
  // The limit counts characters, not bytes. The sixty-character name below comes to 74 with its
  // Windows name and so stays clear of it.
  EXPECT_LE(scalar_values(cut), 100u) << cut.size();
  // Every name the dialog can store is shown whole, with its Windows name.
  EXPECT_EQ(card_display_name(s, "sixty", "Cam Link 4K"), std::string(60, 'y') + " (Cam Link 4K)");
}

// Virtual-key codes as Windows numbers them.
constexpr uint32_t kVkReturn = 0x0D, kVkEscape = 0x1B, kVkUp = 0x26, kVkDown = 0x28, kVkF11 = 0x7A,
                   kVkEnd = 0x23;

TEST(KeyAction, EachKeyOncePerPressOnlyTheVolumeKeysRepeat) {
  // `Nothing` means the key is ours but does nothing this time, so the window still swallows it;
  // `NotOurs` passes it to the default procedure. Letters are ours only without Alt, while F11 and
  // the arrows work either way.
  struct Case {
    const char* what;
    uint32_t key;
    bool system_key;
    KeyAction first, repeat;
  } cases[] = {
      {"Alt+Enter", kVkReturn, true, KeyAction::ToggleFullscreen, KeyAction::Nothing},
      {"Enter", kVkReturn, false, KeyAction::NotOurs, KeyAction::NotOurs},
      {"F11", kVkF11, false, KeyAction::ToggleFullscreen, KeyAction::Nothing},
      {"Alt+F11", kVkF11, true, KeyAction::ToggleFullscreen, KeyAction::Nothing},
      {"Esc", kVkEscape, false, KeyAction::LeaveFullscreen, KeyAction::Nothing},
      {"up", kVkUp, false, KeyAction::VolumeUp, KeyAction::VolumeUp},
      {"down", kVkDown, false, KeyAction::VolumeDown, KeyAction::VolumeDown},
      {"Alt+up", kVkUp, true, KeyAction::VolumeUp, KeyAction::VolumeUp},
      {"B", 'B', false, KeyAction::ToggleBorderless, KeyAction::Nothing},
      {"F", 'F', false, KeyAction::ToggleFullscreen, KeyAction::Nothing},
      {"I", 'I', false, KeyAction::ToggleInfo, KeyAction::Nothing},
      {"M", 'M', false, KeyAction::ToggleMute, KeyAction::Nothing},
      {"S", 'S', false, KeyAction::Screenshot, KeyAction::Nothing},
      {"T", 'T', false, KeyAction::ToggleTopmost, KeyAction::Nothing},
      {"Alt+S", 'S', true, KeyAction::NotOurs, KeyAction::NotOurs},
      {"Alt+T", 'T', true, KeyAction::NotOurs, KeyAction::NotOurs},
      {"A", 'A', false, KeyAction::NotOurs, KeyAction::NotOurs},
      {"End", kVkEnd, false, KeyAction::NotOurs, KeyAction::NotOurs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(key_action(c.key, c.system_key, false), c.first);
    EXPECT_EQ(key_action(c.key, c.system_key, true), c.repeat);
  }
}

TEST(SaveSchedule, TwentyMovesWithinASecondGiveOneSaveTwoSecondsAfterTheFirst) {
  using namespace std::chrono;
  const Instant start{};
  SaveSchedule schedule;
  std::vector<milliseconds> saves;
  // The tick runs every 250 ms, slightly out of phase with the moves.
  for (milliseconds t{0}; t < milliseconds(6000); t += milliseconds(10)) {
    // The first mark is at 3 ms, so the tick at 2000 ms sees only 1997 ms and the one at 2250 ms
    // saves. Later marks must not restart the wait: counted from the last, at 953 ms, the save
    // would slip to 3000 ms.
    if (t < milliseconds(1000) && t.count() % 50 == 0) schedule.mark_changed(start + t + milliseconds(3));
    if (t.count() % 250 == 0 && schedule.take_due(start + t)) saves.push_back(t);
  }
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_GE(saves[0], milliseconds(2000));
  EXPECT_LE(saves[0], milliseconds(2250));
  EXPECT_FALSE(schedule.pending());
}

TEST(SaveSchedule, NotDueAtExactlyTwoSeconds) {
  using namespace std::chrono;
  SaveSchedule schedule;
  schedule.mark_changed(Instant{});
  EXPECT_FALSE(schedule.take_due(Instant{} + seconds(2)));
  EXPECT_TRUE(schedule.take_due(Instant{} + seconds(2) + milliseconds(1)));
  // Taking the save clears the change, so nothing is due however late it gets.
  EXPECT_FALSE(schedule.take_due(Instant{} + seconds(10)));
}

TEST(IdleCursor, HidesOnlyInFullScreenAfterTwoSecondsOfRest) {
  using namespace std::chrono;
  const Instant moved{};
  EXPECT_FALSE(should_hide_cursor(true, false, moved, moved + seconds(2)));
  EXPECT_TRUE(should_hide_cursor(true, false, moved, moved + milliseconds(2001)));
  EXPECT_FALSE(should_hide_cursor(false, false, moved, moved + seconds(10)));
  // The second flag, when set, keeps the cursor visible even in full screen and after a long rest.
  EXPECT_FALSE(should_hide_cursor(true, true, moved, moved + seconds(10)));
}

}  // namespace
}  // namespace gh
