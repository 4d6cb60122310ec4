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

// Creates or truncates the file, writes all of `bytes` and flushes it to the
// disk. A file that could not be written whole and flushed is removed again.
bool write_whole_file(const std::wstring& path, std::string_view bytes, const FlushFile& flush) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    ok = WriteFile(file.get(), bytes.data(), chunk, &written, nullptr) && written != 0;
    bytes.remove_prefix(written);
  }
  // Without the flush a crash right after the rename could leave an empty
  // file in place of the settings.
  ok = ok && flush(file.get());
  file.reset();
  if (!ok) DeleteFileW(path.c_str());
  return ok;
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
  save_settings_to(settings, path, [](HANDLE file) { return FlushFileBuffers(file) != FALSE; });
}

void save_settings_to(const Settings& settings, const std::wstring& path, const FlushFile& flush) {
  const size_t cut = path.find_last_of(L"\\/");
  if (cut != std::wstring::npos && cut > 0) {
    // Fails harmlessly when the folder exists; any other failure shows in
    // the file creation below.
    SHCreateDirectoryExW(nullptr, path.substr(0, cut).c_str(), nullptr);
  }
  const std::wstring temp = path + kTempSuffix;
  // The previous file stays until the new one is complete on the disk.
  if (!write_whole_file(temp, serialize_settings(settings), flush)) return;
  MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace gh
