// The real program with the test card as its card and the test card's sound
// (tools/testcard_sound.py) on an input named after it, as ./dev run starts
// them: the bars show, the picture moves, and the tone with its clicks plays
// on the default output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "app/main_window_win.h"
#include "driver/program_driver_win.h"
#include "driver/screen_capture_win.h"
#include "support/test_files_win.h"
#include "support/unix_sound_win.h"
#include "support/wait_until_win.h"

namespace gh::test {
namespace {

constexpr DWORD kStartTimeoutMs = 20000;

int channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// 75 % bars on an SDR display: 191 where the bar has the channel, else 0.
bool shows_bar(const ScreenPixels& p, int x, int y, bool r, bool g, bool b) {
  const uint32_t px = p.at(x, y);
  auto close_to = [](int v, bool on) { return std::abs(v - (on ? 191 : 0)) <= 3; };
  return close_to(channel(px, 16), r) && close_to(channel(px, 8), g) && close_to(channel(px, 0), b);
}

TEST(TestCardProgram, ShowsTheMovingBarsAndPlaysTheirSound) {
  const std::string tag = unique_tag();
  const std::string fifo = unix_temp_path(".fifo");
  auto input = load_pipe_source("gh_tb_in_" + tag, "Line In (Testbild " + tag + ")", fifo);
  ASSERT_TRUE(input) << "pactl could not make the sound input";
  auto writer = UnixJob::start(std::string("python3 ") + GLASSHOUND_SOURCE_DIR + "/tools/testcard_sound.py " + fifo +
                               " 120");
  ASSERT_TRUE(writer);

  TempFolder folder;
  ASSERT_TRUE(write_settings_file(folder.path(), R"({"hint_shown": 5})"));
  const std::wstring description = folder.path() + L"\\testbild.json";
  ASSERT_TRUE(write_file(description, "{\"name\": \"USB Testbild (Testbild " + tag +
                                          ")\", \"pattern\": \"bars\", \"format\": \"NV12\", "
                                          "\"width\": 640, \"height\": 360, \"fps\": 30}"));
  auto run = ProgramRun::start(L"--lang en", {{L"LOCALAPPDATA", folder.path()}, {L"GLASSHOUND_TESTQUELLE", description}});
  ASSERT_TRUE(run);
  const HWND window = run->wait_for_window(kMainWindowClass, kStartTimeoutMs);
  ASSERT_NE(window, nullptr);

  // White and yellow bars at the top left, blue beside black at the top right.
  std::optional<ScreenPixels> first;
  EXPECT_TRUE(wait_until(
      [&] {
        first = capture_client(window);
        if (!first || first->width < 64 || first->height < 64) return false;
        const int w = first->width, y = first->height / 10;
        return shows_bar(*first, w / 16, y, true, true, true) && shows_bar(*first, 3 * w / 16, y, true, true, false) &&
               shows_bar(*first, 13 * w / 16, y, false, false, true);
      },
      kStartTimeoutMs, 100))
      << "no colour bars on the screen";

  // The lane below the bars changes from picture to picture.
  ASSERT_TRUE(first);
  auto lane = [](const ScreenPixels& p) {
    std::vector<uint32_t> row;
    const int y = p.height * 3 / 4;
    for (int x = 0; x < p.width; ++x) row.push_back(p.at(x, y));
    return row;
  };
  const auto before = lane(*first);
  EXPECT_TRUE(wait_until(
      [&] {
        const auto now = capture_client(window);
        return now && now->width == first->width && lane(*now) != before;
      },
      5000, 20))
      << "the picture does not move";

  // The tone (8 % of full scale) and a click (90 %) within every second, on
  // the sound server's default output, which is Windows' default here.
  const auto default_sink = run_unix_shell("pactl get-default-sink");
  ASSERT_TRUE(default_sink && default_sink->exit_code == 0);
  std::string sink = default_sink->output;
  while (!sink.empty() && (sink.back() == '\n' || sink.back() == '\r')) sink.pop_back();
  EXPECT_TRUE(wait_until(
      [&] {
        const SinkRecording r = record_next(sink, 1.2);
        if (!r.delivered || r.samples.empty()) return false;
        int peak = 0;
        for (int16_t s : r.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        return peak > 20000 && loudest_rms(r.samples, 4800) > 1000.0;
      },
      20000, 100))
      << "no tone with clicks on the default output " << sink;

  EXPECT_EQ(run->close(window), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace gh::test
