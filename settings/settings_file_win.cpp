#include "settings/settings_file_win.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/handle_win.h"
#include "settings/settings_json.h"

namespace gh {
namespace {

constexpr wchar_t kAppFolder[] = L"com.glasshound.viewer";
constexpr wchar_t kFileName[] = L"einstellungen.json";
constexpr wchar_t kTempSuffix[] = L".neu";  // "einstellungen.json.neu"

// Our file is a few kilobytes; anything far larger is not ours and is not
// worth the memory.
constexpr int64_t kMaxFileBytes = 16 * 1024 * 1024;

std::optional<std::wstring> environment_variable(const wchar_t* name) {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return std::nullopt;  // unset, or set to nothing
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);  // too small: n is the length needed with the terminator
  }
}

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::optional<std::string> read_whole_file(const std::wstring& path) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || size.QuadPart > kMaxFileBytes) {
    return std::nullopt;
  }
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  size_t total = 0;
  while (total < bytes.size()) {
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + total, static_cast<DWORD>(bytes.size() - total), &got,
                  nullptr)) {
      return std::nullopt;
    }
    if (got == 0) break;  // the file shrank meanwhile
    total += got;
  }
  bytes.resize(total);
  return bytes;
}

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
  const auto bytes = read_whole_file(path);
  if (!bytes) return Settings{};
  return parse_settings(*bytes).value_or(Settings{});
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
