#pragma once
// Changing one card's entry in the settings' `devices` map. The map never
// keeps an entry that holds only default values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace gh {

// No name, no fixed mode, every picture value automatic and no sound delay.
bool is_all_default(const DeviceSettings& d);

// The sound delay of the card (0 without a card or an entry), at most
// kMaxSoundDelayMs.
uint32_t card_sound_delay_ms(const Settings& settings, const std::optional<std::string>& link);

// The entry of the card (defaults when it has none); the link is lower-cased.
DeviceSettings card_settings(const Settings& settings, std::string_view link);

// Stores the entry under the lower-cased link, or removes it when it holds
// only defaults.
void store_card_settings(Settings& settings, std::string_view link, const DeviceSettings& d);

// A name as typed: control characters dropped (without_control_chars), white
// space trimmed at both ends, then at most the first 60 characters (Unicode
// scalar values). The text must be valid UTF-8.
std::string tidy_card_name(std::string_view typed);

// Gives the card the tidied name, or removes its name when that is empty.
void store_card_name(Settings& settings, std::string_view link, std::string_view typed);

}  // namespace gh
