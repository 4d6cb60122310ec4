#include "ui/language.h"

#include <atomic>
#include <optional>
#include <string_view>

namespace gh {
namespace {

// Written once before any other thread runs; atomic all the same so that a
// late reader can never see a torn or unsynchronised value.
std::atomic<Language> g_language{Language::English};

constexpr uint16_t kPrimaryLanguageMask = 0x3FF;
constexpr uint16_t kPrimaryLanguageGerman = 0x07;

char ascii_lower_char(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only the first two bytes decide. No non-ASCII character lower-cases to
// 'd', 'e' or 'n', so lower-casing these two bytes as ASCII gives the same
// answer as lower-casing the whole value by Unicode rules.
std::optional<Language> language_from_value(std::string_view value) {
  if (value.size() < 2) return std::nullopt;
  const char a = ascii_lower_char(value[0]);
  const char b = ascii_lower_char(value[1]);
  if (a == 'e' && b == 'n') return Language::English;
  if (a == 'd' && b == 'e') return Language::German;
  return std::nullopt;
}

std::optional<Language> language_from_args(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--lang") continue;
    // Only the first "--lang" counts, even when its value is unusable.
    if (i + 1 >= args.size()) return std::nullopt;
    return language_from_value(args[i + 1]);
  }
  return std::nullopt;
}

}  // namespace

Language choose_language(const std::vector<std::string>& args, uint16_t windows_ui_language) {
  if (auto chosen = language_from_args(args)) return *chosen;
  const bool german = (windows_ui_language & kPrimaryLanguageMask) == kPrimaryLanguageGerman;
  return german ? Language::German : Language::English;
}

Language current_language() {
  return g_language.load(std::memory_order_relaxed);
}

void set_language(Language language) {
  g_language.store(language, std::memory_order_relaxed);
}

}  // namespace gh
