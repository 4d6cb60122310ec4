// The settings file as the real program writes it.
#include <gtest/gtest.h>

#include "app/main_window_win.h"
#include "app/utf_win.h"
#include "driver/program_driver_win.h"
#include "settings/settings_file_win.h"

namespace gh::test {
namespace {

const wchar_t kFolder[] = L"\\com.glasshound.viewer";

// Starts the viewer, waits for its window and closes it again.
void run_once(const EnvironmentChanges& env) {
  auto run = ProgramRun::start(L"", env);
  ASSERT_TRUE(run);
  HWND window = run->wait_for_window(kMainWindowClass, 20000);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(run->close(window), std::optional<DWORD>(0));
}

std::vector<std::wstring> files_in(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (wcscmp(fd.cFileName, L".") != 0 && wcscmp(fd.cFileName, L"..") != 0) names.push_back(fd.cFileName);
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  return names;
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

TEST(SettingsFile, WithoutLocalAppDataNothingIsWritten) {
  // Where the file would go with this user's own LOCALAPPDATA.
  const auto own = settings_path();
  ASSERT_TRUE(own.has_value());
  DeleteFileW(own->c_str());
  run_once({{L"LOCALAPPDATA", std::nullopt}});
  EXPECT_EQ(GetFileAttributesW(own->c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace gh::test
