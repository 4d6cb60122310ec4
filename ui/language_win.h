#pragma once
// The user's Windows display language, for the language choice at start-up.
#include <cstdint>

namespace gh {

// GetUserDefaultUILanguage: a LANGID, primary language in the low 10 bits.
uint16_t windows_ui_language();

}  // namespace gh
