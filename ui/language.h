#pragma once
// The one language the program shows its texts in, chosen at start-up.
#include <cstdint>
#include <string>
#include <vector>

namespace gh {

enum class Language : uint8_t { German, English };

// The language for this run: the value after the first "--lang" when it begins
// with "en" or "de" (any case), otherwise German when the Windows UI language
// (a LANGID) is German of any region, otherwise English. args[0] is the
// program itself and is not looked at.
Language choose_language(const std::vector<std::string>& args, uint16_t windows_ui_language);

// The process-wide language. set_language is called once during start-up,
// before the window and the worker threads exist; afterwards every thread
// only reads it.
Language current_language();
void set_language(Language language);

}  // namespace gh
