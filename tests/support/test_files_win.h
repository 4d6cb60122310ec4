#pragma once
// Small files for tests: written into a folder, read back whole.
#include <string>
#include <string_view>

namespace gh::test {

bool write_file(const std::wstring& path, std::string_view bytes);
std::string read_whole_file(const std::wstring& path);

}  // namespace gh::test
