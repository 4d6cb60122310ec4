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
constexpr wchar_t kRecordVariable[] = L"GLASSHOUND_MESSUNG";
constexpr wchar_t kRecordFileName[] = L"glasshound-messung.txt";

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
  if (!file || text.empty()) return;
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

bool variable_exists(const wchar_t* name) {
  // An empty value makes the call return 0 like a missing variable; only the
  // error code tells them apart, so it is cleared first.
  wchar_t value[1];
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetEnvironmentVariableW(name, value, 1);
  return length != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

std::wstring temp_file_path(const wchar_t* file_name) {
  std::wstring path = temp_folder();
  if (path.empty()) return path;
  if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
  return path + file_name;
}

// Created or truncated, shared with readers, writers and deleters; every
// write through the handle returned lands at the end of the file.
std::optional<UniqueFile> open_when_switched_on(const wchar_t* variable, const std::wstring& path) {
  if (!variable_exists(variable) || path.empty()) return std::nullopt;
  UniqueFile created(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!created) return std::nullopt;
  return open_for_appending(path);
}

}  // namespace

bool log_switched_on() { return variable_exists(kSwitchVariable); }

std::wstring log_file_path() { return temp_file_path(kFileName); }

std::optional<UniqueFile> open_log() {
  // The render thread's lines go to the end, after any note written there
  // meanwhile through another handle.
  std::optional<UniqueFile> file = open_when_switched_on(kSwitchVariable, log_file_path());
  if (!file) return std::nullopt;
  std::lock_guard lock(g_notes.mutex);
  g_notes.created = true;
  for (const std::string& note : g_notes.waiting) write_text(*file, note);
  g_notes.waiting.clear();
  return file;
}

void write_statistics_line(const UniqueFile& file, const StatisticsFigures& figures) {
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

std::wstring delay_record_path() { return temp_file_path(kRecordFileName); }

std::optional<UniqueFile> open_delay_record() {
  return open_when_switched_on(kRecordVariable, delay_record_path());
}

void write_delay_lines(const UniqueFile& file, const std::vector<PictureDelay>& pictures) {
  write_text(file, format_delay_lines(pictures));
}

}  // namespace gh
