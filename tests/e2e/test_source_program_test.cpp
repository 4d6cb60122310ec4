// The real program with the test source as its card.
#include <gtest/gtest.h>

#include "app/main_window_win.h"
#include "driver/program_driver_win.h"
#include "support/test_files_win.h"

namespace gh::test {
namespace {

TEST(ProgramWithTestSource, NamesTheCardInTheTitle) {
  TempFolder folder;
  // Two 64 x 36 NV12 frames.
  ASSERT_TRUE(write_file(folder.path() + L"\\bars.yuv", std::string(2 * (64 * 36 + 32 * 18 * 2), '\x50')));
  const std::wstring description = folder.path() + L"\\quelle.json";
  ASSERT_TRUE(write_file(description, R"({"file": "bars.yuv", "format": "NV12", "width": 64, "height": 36})"));
  auto run = ProgramRun::start(L"", {{L"LOCALAPPDATA", folder.path()}, {L"GLASSHOUND_TESTQUELLE", description}});
  ASSERT_TRUE(run);
  HWND window = run->wait_for_window(kMainWindowClass, 20000);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(wait_for_title(window, L"Testquelle \u2013 Glasshound", 5000)) << "title: " << testing::PrintToString(window_text(window));
  EXPECT_EQ(run->close(window), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace gh::test
