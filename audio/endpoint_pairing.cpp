#include "audio/endpoint_pairing.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/unicode_lower.h"

namespace gh {
namespace {

struct AlnumRange {
  char32_t first;
  char32_t last;
};

#include "audio/unicode_alnum_table.inc"

// Words that say what kind of device something is rather than which one.
constexpr std::array<std::string_view, 22> stop_words = {
    "hd",    "4k",     "usb",     "pro",     "max",      "the",       "line",      "plus",
    "mini",  "game",   "hdmi",    "video",   "audio",    "input",     "ultra",     "device",
    "digital", "eingang", "capture", "mikrofon", "interface", "microphone",
};

bool is_alnum(char32_t cp) {
  const auto* end = std::end(alnum_ranges);
  const auto* it = std::upper_bound(std::begin(alnum_ranges), end, cp,
                                    [](char32_t c, const AlnumRange& r) { return c < r.first; });
  if (it == std::begin(alnum_ranges)) return false;
  --it;
  return cp <= it->last;
}

// Decodes one code point of well-formed UTF-8 (what unicode_lower returns).
char32_t decode_at(std::string_view s, size_t i, size_t& size) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t b0 = b(i);
  if (b0 < 0x80) {
    size = 1;
    return b0;
  }
  size = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
  if (i + size > s.size()) {
    size = s.size() - i;
    return 0xFFFD;
  }
  char32_t cp = b0 & (0x7F >> size);
  for (size_t k = 1; k < size; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
  return cp;
}

bool keeps_word(std::string_view word) {
  if (word.size() < 2) return false;
  if (std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return std::find(stop_words.begin(), stop_words.end(), word) == stop_words.end();
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string pairing_key(std::string_view video_name) {
  std::string_view key = video_name;
  const size_t open = video_name.find('(');
  if (open != std::string_view::npos) {
    const size_t close = video_name.rfind(')');
    if (close != std::string_view::npos && close > open)
      key = video_name.substr(open + 1, close - open - 1);
  }
  return unicode_lower(trim(key));
}

std::vector<std::string> name_words(std::string_view name) {
  const std::string lower = unicode_lower(name);
  std::vector<std::string> words;
  size_t start = 0;
  bool in_word = false;
  const auto finish = [&](size_t end) {
    const std::string_view word = std::string_view(lower).substr(start, end - start);
    if (keeps_word(word)) words.emplace_back(word);
  };
  for (size_t i = 0; i < lower.size();) {
    size_t size = 1;
    const bool alnum = is_alnum(decode_at(lower, i, size));
    if (alnum && !in_word) start = i;
    if (!alnum && in_word) finish(i);
    in_word = alnum;
    i += size;
  }
  if (in_word) finish(lower.size());
  return words;
}

std::optional<AudioEndpoint> pair_input(std::string_view video_name,
                                        const std::vector<AudioEndpoint>& inputs) {
  const std::string key = pairing_key(video_name);
  for (const AudioEndpoint& e : inputs) {
    if (unicode_lower(e.name).find(key) != std::string::npos) return e;
  }
  const std::vector<std::string> video_words = name_words(video_name);
  const size_t n = video_words.size();
  const AudioEndpoint* best = nullptr;
  size_t best_count = 0;
  for (const AudioEndpoint& e : inputs) {
    size_t count = 0;
    for (const std::string& w : name_words(e.name)) {
      if (std::find(video_words.begin(), video_words.end(), w) != video_words.end()) ++count;
    }
    const bool qualifies = count >= 1 && 2 * count >= n;
    if (qualifies && count >= best_count) {
      best = &e;
      best_count = count;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::optional<AudioEndpoint> choose_input(const AudioSource& source, std::string_view video_name,
                                          const std::vector<AudioEndpoint>& inputs) {
  switch (source.kind) {
    case AudioSource::Kind::Off:
      return std::nullopt;
    case AudioSource::Kind::Id:
      for (const AudioEndpoint& e : inputs) {
        if (e.id == source.id) return e;
      }
      return std::nullopt;
    case AudioSource::Kind::Auto:
      break;
  }
  // No card, nothing to pair with: the first input would often be the
  // computer's microphone, played on its own speakers.
  if (video_name.empty()) return std::nullopt;
  return pair_input(video_name, inputs);
}

}  // namespace gh
