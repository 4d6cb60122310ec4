// A card name from a hand-edited settings file, as the real program's title
// shows it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/main_window_win.h"
#include "driver/program_driver_win.h"
#include "support/test_files_win.h"
#include "support/wait_until_win.h"

namespace gh::test {
namespace {

// Starts the program on the test source with that own name for it and
// returns the title once it names the card (it is "Glasshound" until then).
std::wstring title_with_name(const std::string& name_json) {
  TempFolder folder;
  // Two 640 × 360 NV12 frames.
  EXPECT_TRUE(
      write_file(folder.path() + L"\\bars.yuv", std::string(2 * (640 * 360 * 3 / 2), '\x50')));
  const std::wstring description = folder.path() + L"\\quelle.json";
  EXPECT_TRUE(write_file(
      description, R"({"file": "bars.yuv", "format": "NV12", "width": 640, "height": 360})"));
  EXPECT_TRUE(write_settings_file(
      folder.path(),
      R"({"hint_shown": 5, "devices": {"glasshound-testquelle": {"name": )" + name_json + "}}}"));
  auto run = ProgramRun::start(
      L"--lang de", {{L"LOCALAPPDATA", folder.path()}, {L"GLASSHOUND_TESTQUELLE", description}});
  if (!run) return L"<no start>";
  HWND window = run->wait_for_window(kMainWindowClass, 20000);
  if (!window) return L"<no window>";
  std::wstring title;
  wait_until(
      [&] {
        title = window_text(window);
        return title != L"Glasshound" && !title.empty();
      },
      15000, 50);
  EXPECT_EQ(run->close(window), std::optional<DWORD>(0));
  return title;
}

// A NUL would end the title at "A"; line breaks (LF, NEL, U+2028) would
// break the panel's name line.
TEST(CardNameProgram, ControlCharactersAreDroppedFromTheName) {
  EXPECT_EQ(title_with_name(R"("A\u0000B\nC\u0085D\u2028E")"),
            L"ABCDE (Testquelle) \u2013 Glasshound");
}

// Ten thousand characters are cut with an ellipsis, not shown as a line
// running far past the window.
TEST(CardNameProgram, AVeryLongNameIsCutWithAnEllipsis) {
  const std::wstring title = title_with_name("\"" + std::string(10000, 'x') + "\"");
  const std::wstring end = L"\u2026 \u2013 Glasshound";
  ASSERT_GT(title.size(), end.size());
  EXPECT_EQ(title.substr(title.size() - end.size()), end);
  EXPECT_EQ(title.substr(0, 40), std::wstring(40, L'x'));
  EXPECT_LT(title.size(), 120u);
}

}  // namespace
}  // namespace gh::test
