#pragma once
// The shell's user-visible texts, in the language chosen at start-up.
#include <string>
#include <string_view>

namespace gh {

// The text of the German original in the current language.
std::string shell_text(std::string_view german);
// The same with its "{}" replaced by value.
std::string fill_text(std::string_view german, std::string_view value);

}  // namespace gh
