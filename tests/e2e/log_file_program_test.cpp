// The statistics log of the real program.
#include <gtest/gtest.h>

#include <sstream>

#include "app/main_window_win.h"
#include "driver/program_driver_win.h"
#include "support/test_files_win.h"

namespace gh::test {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "Fenster 800x600" of a statistics line.
std::string window_size_of(const std::string& line) {
  const size_t at = line.find("Fenster ");
  if (at == std::string::npos) return {};
  return line.substr(at, line.find(" |", at) - at);
}

// Runs the viewer for a while with its own temporary folder and settings.
void run_for(DWORD ms, const TempFolder& temp, const TempFolder& appdata, bool log) {
  EnvironmentChanges env{{L"TMP", temp.path()}, {L"TEMP", temp.path()}, {L"LOCALAPPDATA", appdata.path()}};
  env[L"GLASSHOUND_PROTOKOLL"] = log ? std::optional<std::wstring>(L"") : std::nullopt;
  auto run = ProgramRun::start(L"", env);
  ASSERT_TRUE(run);
  HWND window = run->wait_for_window(kMainWindowClass, 20000);
  ASSERT_NE(window, nullptr);
  Sleep(ms);
  ASSERT_EQ(run->close(window), std::optional<DWORD>(0));
}

TEST(LogFile, AnEmptyVariableSwitchesItOnAndEachRunStartsAfresh) {
  TempFolder temp, appdata;
  const std::wstring log = temp.path() + L"\\glasshound-protokoll.txt";
  // The first run in a window of one size, the second in another.
  ASSERT_TRUE(write_settings_file(appdata.path(), R"({"window": [50, 50, 816, 639], "hint_shown": 5})"));
  run_for(2600, temp, appdata, true);
  const auto first = lines_of(read_whole_file(log));
  ASSERT_GE(first.size(), 1u);
  const std::string first_size = window_size_of(first.back());
  ASSERT_FALSE(first_size.empty()) << first.back();

  ASSERT_TRUE(write_settings_file(appdata.path(), R"({"window": [50, 50, 656, 519], "hint_shown": 5})"));
  run_for(1600, temp, appdata, true);
  const auto second = lines_of(read_whole_file(log));
  ASSERT_GE(second.size(), 1u);
  for (const auto& line : second) {
    EXPECT_NE(line.find(" | angezeigt "), std::string::npos) << line;
    EXPECT_NE(window_size_of(line), first_size) << "a line of the first run survived: " << line;
  }
}

TEST(LogFile, WithoutTheVariableThereIsNone) {
  TempFolder temp, appdata;
  run_for(1500, temp, appdata, false);
  EXPECT_EQ(GetFileAttributesW((temp.path() + L"\\glasshound-protokoll.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace gh::test
