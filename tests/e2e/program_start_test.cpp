// The whole program, started and closed from outside.
#include <gtest/gtest.h>

#include <vector>

#include "app/main_window_win.h"
#include "driver/program_driver_win.h"

namespace gh::test {
namespace {

TEST(Program, ProbeAndComparisonEndWithoutAWindow) {
  // The comparison measures for a fixed time, so the runs go side by side.
  const std::vector<const wchar_t*> modes = {L"--probe", L"--probe --frames", L"--vergleich", L"--probe --vergleich"};
  std::vector<ProgramRun> runs;
  for (const wchar_t* args : modes) {
    auto run = ProgramRun::start(args);
    ASSERT_TRUE(run) << "could not start glasshound.exe";
    runs.push_back(std::move(*run));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    // Watched while it runs: gives up only once the process has ended.
    EXPECT_EQ(runs[i].wait_for_window(kMainWindowClass, 30000), nullptr);
    const auto code = runs[i].wait_for_exit(30000);
    ASSERT_TRUE(code.has_value()) << "still running with " << testing::PrintToString(std::wstring(modes[i]));
    EXPECT_EQ(*code, 0u);
  }
}

TEST(Program, ShowsItsWindowAndClosesCleanly) {
  TempFolder appdata;
  auto run = ProgramRun::start(L"", {{L"LOCALAPPDATA", appdata.path()}});
  ASSERT_TRUE(run);
  HWND window = run->wait_for_window(kMainWindowClass, 20000);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(wait_for_visible(window, 10000));
  EXPECT_EQ(window_text(window), L"Glasshound");
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_GT(client.right, 200);
  EXPECT_GT(client.bottom, 100);

  const auto code = run->close(window);
  ASSERT_TRUE(code.has_value()) << "did not end after WM_CLOSE";
  EXPECT_EQ(*code, 0u);
}

}  // namespace
}  // namespace gh::test
