#include "settings/settings_file_win.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/files_win.h"
#include "base/handle_win.h"
#include "base/utf_win.h"
#include "settings/settings_json.h"

namespace gh {
namespace {

constexpr wchar_t kAppFolder[] = L"com.glasshound.viewer";
constexpr wchar_t kFileName[] = L"einstellungen.json";
constexpr wchar_t kTempSuffix[] = L".neu";        // "einstellungen.json.neu"
constexpr wchar_t kDamagedSuffix[] = L".defekt";  // "einstellungen.json.defekt"

// Our file is a few kilobytes; anything far larger is not ours and is not
// worth the memory.
constexpr uint64_t kMaxFileBytes = 16 * 1024 * 1024;

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The log's line about a damaged file put aside (the log is German only).
std::string damaged_file_note(const std::wstring& path, const std::wstring& aside) {
  return "Einstellungen: " + to_utf8(path) + " war besch\u00e4digt und liegt jetzt als " +
         to_utf8(aside) + "; es gelten die Voreinstellungen";
}

// Anything at the path, a file or a folder; false only when nothing is there.
bool file_exists(const std::wstring& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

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

LoadedSettings read_settings_file(const std::wstring& path) {
  const auto bytes = read_whole_file(path, kMaxFileBytes);
  if (const auto* text = std::get_if<std::string>(&bytes)) {
    if (auto settings = parse_settings(*text)) {
      return {std::move(*settings), SettingsFileState::Loaded};
    }
    return {Settings{}, SettingsFileState::Damaged};
  }
  switch (std::get<ReadFailure>(bytes)) {
    case ReadFailure::TooLarge:
      return {Settings{}, SettingsFileState::Damaged};
    case ReadFailure::CannotRead:
      return {Settings{}, SettingsFileState::Unreadable};
    case ReadFailure::CannotOpen:
      break;
  }
  return {Settings{},
          file_exists(path) ? SettingsFileState::Unreadable : SettingsFileState::Missing};
}

Settings load_settings_from(const std::wstring& path) { return read_settings_file(path).settings; }

SettingsFile::SettingsFile(std::optional<std::wstring> path, Note note)
    : path_(std::move(path)), note_(std::move(note)) {}

Settings SettingsFile::load() {
  if (!path_) return Settings{};
  LoadedSettings loaded = read_settings_file(*path_);
  state_ = loaded.state;
  return std::move(loaded.settings);
}

bool SettingsFile::may_replace() {
  switch (state_) {
    case SettingsFileState::Missing:
    case SettingsFileState::Loaded:
      return true;
    case SettingsFileState::Unreadable:
      break;
    case SettingsFileState::Damaged: {
      // Once, and only if it worked: the user's text is kept for repair.
      const std::wstring aside = *path_ + kDamagedSuffix;
      if (MoveFileExW(path_->c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        state_ = SettingsFileState::Missing;
        if (note_) note_(damaged_file_note(*path_, aside));
        return true;
      }
      break;
    }
  }
  // The user's file stays as it is for as long as it is there.
  if (file_exists(*path_)) return false;
  state_ = SettingsFileState::Missing;
  return true;
}

void SettingsFile::save(const Settings& settings) {
  if (path_ && may_replace()) save_settings_to(settings, *path_);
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
