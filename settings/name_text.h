#pragma once
// Names of cards as text for one line: what the naming dialog and the
// settings file keep, and how long a name is shown.
#include <cstddef>
#include <string>
#include <string_view>

namespace gh {

// The text without control characters: C0 (U+0000 to U+001F), DEL (U+007F),
// C1 (U+0080 to U+009F, U+0085 among them) and the line and paragraph
// separators U+2028 and U+2029, which break a line as a line feed does. A NUL
// would end the window title there; the others would split one line into
// several. Bytes that are not UTF-8 are kept as they are.
std::string without_control_chars(std::string_view utf8);

// At most max_chars Unicode scalar values: a longer text is cut to
// max_chars - 1 of them and an ellipsis ("…"). max_chars 0 gives "".
std::string cut_with_ellipsis(std::string_view utf8, size_t max_chars);

}  // namespace gh
