#pragma once
// Reading small files whole, and the program's environment variables.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace gh {

enum class ReadFailure { CannotOpen, TooLarge, CannotRead };

// The whole file, refused rather than read into memory when it holds more
// than max_bytes. A file that shrinks meanwhile gives what it still held.
// Other programs may go on reading, writing, renaming or deleting it.
std::variant<std::string, ReadFailure> read_whole_file(const std::wstring& path, uint64_t max_bytes);

// The value of an environment variable; none when it is unset or empty.
std::optional<std::wstring> environment_variable(const wchar_t* name);

}  // namespace gh
