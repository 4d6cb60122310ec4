/*
 * Checks how the name and settings of a capture card are cleaned, stored and read back. Values go
 * in through store_card_name and store_card_settings, land in Settings::devices under the
 * lower-cased device link, and come out through card_settings and card_sound_delay_ms. An entry
 * lives only while at least one of its values differs from the default, so several tests look at
 * the map itself as well as at the value read. Each test starts from its own empty Settings, so
 * their order does not matter.
 */
#include "ui/card_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace gh {
namespace {

constexpr char kLink[] = "\\\\?\\USB#VID_1234#Card";

TEST(CardName, Tidied) {
  struct Case {
    std::string typed;
    std::string stored;
  };
  // 60 characters in 120 bytes: a limit counted in bytes would cut this name in half, one counted
  // in characters keeps it whole.
  const std::string sixty_umlauts = [] {
    std::string s;
    for (int i = 0; i < 60; ++i) s += "\xC3\xA4";  // ä, two bytes each
    return s;
  }();
  // The limit is 60 characters. The 61st is dropped whether it is an x, an umlaut or the b after a
  // four-byte character, and no multi-byte character is split. The literals in the pasted text are
  // broken up because a D right after \x85 would be read as another hex digit.
  const Case cases[] = {
      {"  PS5 \t", "PS5"},
      {"\r\n", ""},
      {"Switch  2", "Switch  2"},
      {std::string(61, 'x'), std::string(60, 'x')},
      {std::string(60, 'y'), std::string(60, 'y')},
      {sixty_umlauts + "\xC3\xB6", sixty_umlauts},
      {" " + std::string(59, 'a') + "\xF0\x9F\x8E\xAE" + "b",
       std::string(59, 'a') + "\xF0\x9F\x8E\xAE"},
      // Pasted text: control characters and line breaks go, before the
      // blanks are trimmed and the length is counted.
      {std::string("A\0B", 3), "AB"},
      {"Erste\r\nZweite\xC2\x85" "Dritte\xE2\x80\xA8" "Vierte", "ErsteZweiteDritteVierte"},
      {"\x01 PS5 \x1F", "PS5"},
      {std::string(30, '\n') + std::string(60, 'z') + "\x7F", std::string(60, 'z')},
  };
  for (const Case& c : cases) EXPECT_EQ(tidy_card_name(c.typed), c.stored) << c.typed;
}

TEST(CardName, StoredUnderTheLowerCasedLink) {
  Settings settings;
  store_card_name(settings, kLink, "  PS5  ");
  ASSERT_EQ(settings.devices.size(), 1u);
  EXPECT_EQ(settings.devices.begin()->first, "\\\\?\\usb#vid_1234#card");
  EXPECT_EQ(settings.devices.begin()->second.name, std::optional<std::string>("PS5"));
  EXPECT_EQ(card_settings(settings, "\\\\?\\usb#VID_1234#CARD").name,
            std::optional<std::string>("PS5"));
}

// A name of blanks is tidied to nothing and counts as no name. The first half has no other value,
// so the whole entry goes; in the second half the range keeps the entry alive and only the name is
// cleared.
TEST(CardName, EmptyRemovesTheNameAndAnEntryLeftWithDefaults) {
  Settings settings;
  store_card_name(settings, kLink, "PS5");
  store_card_name(settings, kLink, "   ");
  EXPECT_TRUE(settings.devices.empty());

  store_card_name(settings, kLink, "PS5");
  settings.devices.begin()->second.range = RangeChoice::Full;
  store_card_name(settings, kLink, "");
  ASSERT_EQ(settings.devices.size(), 1u);
  EXPECT_FALSE(settings.devices.begin()->second.name);
  EXPECT_EQ(settings.devices.begin()->second.range, RangeChoice::Full);
}

TEST(CardSettings, AllDefaultOnlyWithoutAnyValue) {
  EXPECT_TRUE(is_all_default(DeviceSettings{}));
  const auto changed = [](auto set) {
    DeviceSettings d;
    set(d);
    return is_all_default(d);
  };
  // An empty string is still a value in the optional, so it is not the default; only an unset name
  // is.
  EXPECT_FALSE(changed([](DeviceSettings& d) { d.name = ""; }));
  EXPECT_FALSE(changed([](DeviceSettings& d) { d.mode = ModeChoice{}; }));
  EXPECT_FALSE(changed([](DeviceSettings& d) { d.matrix = MatrixChoice::Bt709; }));
  EXPECT_FALSE(changed([](DeviceSettings& d) { d.range = RangeChoice::Limited; }));
  EXPECT_FALSE(changed([](DeviceSettings& d) { d.hdr = HdrChoice::Sdr; }));
  EXPECT_FALSE(changed([](DeviceSettings& d) { d.deinterlace = DeinterlaceChoice::Top; }));
  EXPECT_FALSE(changed([](DeviceSettings& d) { d.aspect = AspectChoice::Stretch; }));
  EXPECT_FALSE(changed([](DeviceSettings& d) { d.sound_delay_ms = 10; }));
}

TEST(CardSettings, SoundDelayBackAtZeroLeavesNoEntry) {
  Settings settings;
  DeviceSettings d;
  d.sound_delay_ms = 120;
  store_card_settings(settings, kLink, d);
  ASSERT_EQ(settings.devices.size(), 1u);
  EXPECT_EQ(card_sound_delay_ms(settings, std::string("\\\\?\\usb#vid_1234#CARD")), 120u);
  d.sound_delay_ms = 0;
  store_card_settings(settings, kLink, d);
  EXPECT_TRUE(settings.devices.empty());
}

// The delay is capped at 300 ms on reading, so a larger number written into the file cannot get
// through. Without a current card the answer is 0, even when the settings hold an entry for some
// card.
TEST(CardSettings, SoundDelayOfTheCard) {
  Settings settings;
  EXPECT_EQ(card_sound_delay_ms(settings, std::nullopt), 0u);
  EXPECT_EQ(card_sound_delay_ms(settings, std::string(kLink)), 0u);  // no entry
  settings.devices["\\\\?\\usb#vid_1234#card"].sound_delay_ms = 5000;  // edited by hand
  EXPECT_EQ(card_sound_delay_ms(settings, std::string(kLink)), 300u);
  EXPECT_EQ(card_sound_delay_ms(settings, std::nullopt), 0u);
}

}  // namespace
}  // namespace gh
