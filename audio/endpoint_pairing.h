#pragma once
// Turning the sound-source setting into an input endpoint: the chosen one, or
// the input whose name belongs to the card's video name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_shared.h"
#include "settings/settings.h"

namespace gh {

// What the whole video name is compared with: the text from the first "(" to
// the last ")" when there is a ")" after the first "(", else the whole name;
// trimmed and lower-cased (full Unicode lower-casing).
std::string pairing_key(std::string_view video_name);

// The words of a name: lower-cased, split at everything but Unicode letters
// and digits; words shorter than two bytes, made of the digits 0-9 only, or
// one of the stop words are dropped. Duplicates stay.
std::vector<std::string> name_words(std::string_view name);

// The input that belongs to the video name: the first whose lower-cased name
// contains the key; else the one sharing the most words with the video name,
// as long as it shares at least one and at least half of the video name's
// words (the later one on equal counts); else none.
std::optional<AudioEndpoint> pair_input(std::string_view video_name,
                                        const std::vector<AudioEndpoint>& inputs);

// Off: none. Id: the input with exactly that identifier, if listed. Auto:
// none without a card (an empty video name), else pair_input.
std::optional<AudioEndpoint> choose_input(const AudioSource& source, std::string_view video_name,
                                          const std::vector<AudioEndpoint>& inputs);

}  // namespace gh
