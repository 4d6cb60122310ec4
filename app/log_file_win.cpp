#include "app/log_file_win.h"

#include <windows.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace gh {
namespace {

constexpr wchar_t kSwitchVariable[] = L"GLASSHOUND_PROTOKOLL";
constexpr wchar_t kFileName[] = L"glasshound-protokoll.txt";

using GetTempPath2Function = DWORD(WINAPI*)(DWORD, LPWSTR);

// GetTempPath2W exists from Windows 11 and recent Windows 10 updates on; the
// older GetTempPathW serves where kernel32 lacks it.
GetTempPath2Function find_get_temp_path2() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return nullptr;
  return reinterpret_cast<GetTempPath2Function>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetTempPath2W")));
}

std::wstring temp_folder() {
  static const GetTempPath2Function get_temp_path2 = find_get_temp_path2();
  std::wstring folder(MAX_PATH + 1, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD size = static_cast<DWORD>(folder.size());
    const DWORD length = get_temp_path2 ? get_temp_path2(size, folder.data()) : GetTempPathW(size, folder.data());
    if (length == 0) return {};
    if (length < size) {
      folder.resize(length);
      return folder;
    }
    folder.assign(length, L'\0');  // too small: length is the size needed
  }
  return {};
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Every write through such a handle lands at the end of the file.
std::optional<UniqueFile> open_for_appending(const std::wstring& path) {
  UniqueFile file(CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  return file;
}

void write_text(const UniqueFile& file, const std::string& text) {
  DWORD written = 0;
  WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Notes from other threads. Until this process has created its log file they
// wait here, since creating the file empties it.
struct PendingNotes {
  std::mutex mutex;
  bool created = false;              // under mutex
  std::vector<std::string> waiting;  // under mutex
};
PendingNotes g_notes;

}  // namespace

bool log_switched_on() {
  // An empty value makes the call return 0 like a missing variable; only the
  // error code tells them apart, so it is cleared first.
  wchar_t value[1];
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetEnvironmentVariableW(kSwitchVariable, value, 1);
  return length != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

std::wstring log_file_path() {
  std::wstring path = temp_folder();
  if (path.empty()) return path;
  if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
  return path + kFileName;
}

std::optional<UniqueFile> open_log() {
  if (!log_switched_on()) return std::nullopt;
  const std::wstring path = log_file_path();
  if (path.empty()) return std::nullopt;
  UniqueFile created(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!created) return std::nullopt;
  // The render thread's lines go to the end, after any note written there
  // meanwhile through another handle.
  std::optional<UniqueFile> file = open_for_appending(path);
  if (!file) return std::nullopt;
  created.reset();
  std::lock_guard lock(g_notes.mutex);
  g_notes.created = true;
  for (const std::string& note : g_notes.waiting) write_text(*file, note);
  g_notes.waiting.clear();
  return file;
}

void write_statistics_line(const UniqueFile& file, const StatisticsFigures& figures) {
  if (!file) return;
  write_text(file, format_statistics_line(figures));
}

void write_log_note(std::string_view line) {
  if (!log_switched_on()) return;
  std::string text(line);
  text += '\n';
  std::lock_guard lock(g_notes.mutex);
  if (!g_notes.created) {
    g_notes.waiting.push_back(std::move(text));
    return;
  }
  const std::wstring path = log_file_path();
  if (path.empty()) return;
  if (auto file = open_for_appending(path)) write_text(*file, text);
}

}  // namespace gh
