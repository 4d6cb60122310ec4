#pragma once
// The settings file's JSON text: a strict reader and the pretty writer.
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace gh {

// Reads a whole settings file. Returns none when the file is to be rejected as
// a whole: invalid UTF-8, not exactly one JSON object (white space around it
// allowed), invalid JSON, a key twice in an object, more than 64 levels of
// arrays and objects (the top-level object counted), a known key with a value
// of the wrong type or out of range, or a capture format missing one of its
// four keys. Unknown keys are skipped with their value, which must still be
// valid JSON. Integer fields take only numbers without fraction and exponent
// ("5.0" and "1e3" are rejected, "-0" is 0); float fields also take integers;
// a float field whose number exceeds the type's range is rejected, one below
// its smallest magnitude reads as zero. Lone surrogates in \u escapes are
// rejected; a byte order mark at the very start is skipped. Control
// characters are dropped from card names (see without_control_chars).
std::optional<Settings> parse_settings(std::string_view bytes);

// The pretty text of the file: two spaces of indentation, one member or element
// per line, members in file order, no line break after the closing brace.
// A non-finite volume or frame rate is written as null (which the reader then
// rejects), and invalid UTF-8 in a string as U+FFFD so that the file still
// reads back.
std::string serialize_settings(const Settings& settings);

}  // namespace gh
