// The settings file as the real program writes it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window_win.h"
#include "app/utf_win.h"
#include "driver/program_driver_win.h"
#include "settings/settings_file_win.h"

namespace gh::test {
namespace {

const wchar_t kFolder[] = L"\\com.glasshound.viewer";

// Starts the viewer, waits for its window and closes it again.
void run_once(const EnvironmentChanges& env, const std::wstring& working_folder = L"") {
  auto run = ProgramRun::start(L"", env, L"glasshound.exe", working_folder);
  ASSERT_TRUE(run);
  HWND window = run->wait_for_window(kMainWindowClass, 20000);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(run->close(window), std::optional<DWORD>(0));
}

TEST(SettingsFile, EachStartCountsTheHintAndLeavesOnlyTheFile) {
  TempFolder appdata;
  run_once({{L"LOCALAPPDATA", appdata.path()}});
  const std::wstring folder = appdata.path() + kFolder;
  EXPECT_EQ(files_in(folder), std::vector<std::wstring>{L"einstellungen.json"});
  EXPECT_EQ(load_settings_from(folder + L"\\einstellungen.json").hint_shown, 1u);
  run_once({{L"LOCALAPPDATA", appdata.path()}});
  const Settings second = load_settings_from(folder + L"\\einstellungen.json");
  EXPECT_EQ(second.hint_shown, 2u);
  EXPECT_TRUE(second.window.has_value());  // the placement is captured at close
}

// What can be seen of a file from outside: none when it does not exist.
std::optional<std::pair<ULONGLONG, ULONGLONG>> size_and_write_time(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  const auto wide = [](DWORD high, DWORD low) {
    return (static_cast<ULONGLONG>(high) << 32) | low;
  };
  return std::pair{wide(data.nFileSizeHigh, data.nFileSizeLow),
                   wide(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime)};
}

TEST(SettingsFile, WithoutLocalAppDataNothingIsWritten) {
  // Neither where this user's own file is (left exactly as it was) nor in the
  // working folder, where a path without the folder in front would land.
  const auto own = settings_path();
  ASSERT_TRUE(own.has_value());
  const auto own_before = size_and_write_time(*own);
  TempFolder working;
  run_once({{L"LOCALAPPDATA", std::nullopt}}, working.path());
  EXPECT_EQ(size_and_write_time(*own), own_before);
  EXPECT_EQ(files_in(working.path()), std::vector<std::wstring>{});
}

TEST(SettingsFile, EmptyLocalAppDataCountsAsNone) {
  TempFolder working;
  run_once({{L"LOCALAPPDATA", L""}}, working.path());
  EXPECT_EQ(files_in(working.path()), std::vector<std::wstring>{});
}

}  // namespace
}  // namespace gh::test
