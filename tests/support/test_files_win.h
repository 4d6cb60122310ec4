#pragma once
// Files and folders for tests: a fresh folder that goes with its contents,
// small files written into it and read back whole, JSON strings for them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gh::test {

bool write_file(const std::wstring& path, std::string_view bytes);
// The whole file; none when it cannot be opened. Others may be writing it.
std::optional<std::string> read_file_bytes(const std::wstring& path);
// The same, empty when the file cannot be opened.
std::string read_whole_file(const std::wstring& path);
// The names in a folder, without "." and "..".
std::vector<std::wstring> files_in(const std::wstring& folder);

// Text with its quotes and backslashes escaped, for a JSON string written by
// hand; and the same in quotes.
std::string json_escaped(const std::string& text);
std::string json_string(const std::string& text);

// A fresh, empty folder in the temporary folder; removed with its files.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

}  // namespace gh::test
