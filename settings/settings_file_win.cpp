#include "settings/settings_file_win.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/files_win.h"
#include "app/handle_win.h"
#include "settings/settings_json.h"

namespace gh {
namespace {

constexpr wchar_t kAppFolder[] = L"com.glasshound.viewer";
constexpr wchar_t kFileName[] = L"einstellungen.json";
constexpr wchar_t kTempSuffix[] = L".neu";  // "einstellungen.json.neu"

// Our file is a few kilobytes; anything far larger is not ours and is not
// worth the memory.
constexpr uint64_t kMaxFileBytes = 16 * 1024 * 1024;

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Creates or truncates the file and writes all of `bytes`.
bool write_whole_file(const std::wstring& path, std::string_view bytes) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  while (!bytes.empty()) {
    const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr) || written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

std::optional<std::wstring> settings_path() {
  auto folder = environment_variable(L"LOCALAPPDATA");
  if (!folder) return std::nullopt;
  if (!is_separator(folder->back())) *folder += L'\\';
  *folder += kAppFolder;
  return *folder + L'\\' + kFileName;
}

Settings load_settings() {
  const auto path = settings_path();
  return path ? load_settings_from(*path) : Settings{};
}

void save_settings(const Settings& settings) {
  if (const auto path = settings_path()) save_settings_to(settings, *path);
}

Settings load_settings_from(const std::wstring& path) {
  const auto bytes = read_whole_file(path, kMaxFileBytes);
  if (const auto* text = std::get_if<std::string>(&bytes))
    return parse_settings(*text).value_or(Settings{});
  return Settings{};
}

void save_settings_to(const Settings& settings, const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  if (cut != std::wstring::npos && cut > 0) {
    // Fails harmlessly when the folder exists; any other failure shows in
    // the file creation below.
    SHCreateDirectoryExW(nullptr, path.substr(0, cut).c_str(), nullptr);
  }
  const std::wstring temp = path + kTempSuffix;
  if (!write_whole_file(temp, serialize_settings(settings))) return;
  MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace gh
