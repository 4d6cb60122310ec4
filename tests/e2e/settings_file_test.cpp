// The settings file as the real program writes it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window_win.h"
#include "base/handle_win.h"
#include "base/utf_win.h"
#include "driver/program_driver_win.h"
#include "settings/settings_file_win.h"
#include "support/test_files_win.h"
#include "support/wait_until_win.h"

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

// Another program (an editor, a sync tool) has the file open for writing
// when the viewer starts: the viewer still uses the user's values, and saves
// them on as they were once the file is free.
TEST(SettingsFile, AFileHeldOpenForWritingIsStillUsed) {
  TempFolder appdata;
  ASSERT_TRUE(
      write_settings_file(appdata.path(), R"({"volume": 0.5, "muted": true, "hint_shown": 8})"));
  const std::wstring path = appdata.path() + kFolder + L"\\einstellungen.json";
  UniqueFile editor(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(editor) << GetLastError();
  auto run = ProgramRun::start(L"", {{L"LOCALAPPDATA", appdata.path()}});
  ASSERT_TRUE(run);
  HWND window = run->wait_for_window(kMainWindowClass, 20000);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(wait_for_visible(window, 10000));
  editor.reset();
  ASSERT_EQ(run->close(window), std::optional<DWORD>(0));
  const Settings saved = load_settings_from(path);
  EXPECT_FLOAT_EQ(saved.volume, 0.5f);
  EXPECT_TRUE(saved.muted);
  EXPECT_EQ(saved.hint_shown, 9u);
}

// A damaged file is kept beside the new one, and the log says so.
TEST(SettingsFile, ADamagedFileIsKeptAsideAndTheLogSaysSo) {
  TempFolder appdata, temp;
  const std::string damaged = R"({"volume": 0.5, "muted": tr)";
  ASSERT_TRUE(write_settings_file(appdata.path(), damaged));
  const std::wstring path = appdata.path() + kFolder + L"\\einstellungen.json";
  const std::wstring log = temp.path() + L"\\glasshound-protokoll.txt";
  auto run = ProgramRun::start(L"", {{L"LOCALAPPDATA", appdata.path()},
                                     {L"TMP", temp.path()},
                                     {L"TEMP", temp.path()},
                                     {L"GLASSHOUND_PROTOKOLL", L""}});
  ASSERT_TRUE(run);
  HWND window = run->wait_for_window(kMainWindowClass, 20000);
  ASSERT_NE(window, nullptr);
  // The first save comes about 2 s after the start, the line with it.
  EXPECT_TRUE(wait_until(
      [&] { return read_whole_file(log).find("einstellungen.json.defekt") != std::string::npos; },
      20000, 100))
      << read_whole_file(log);
  ASSERT_EQ(run->close(window), std::optional<DWORD>(0));
  EXPECT_EQ(read_file_bytes(path + L".defekt"), std::optional<std::string>(damaged));
  EXPECT_EQ(load_settings_from(path).hint_shown, 1u);
  EXPECT_EQ(files_in(appdata.path() + kFolder),
            (std::vector<std::wstring>{L"einstellungen.json", L"einstellungen.json.defekt"}));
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
