// Measures how much later the test card's sound comes out than its picture
// shows, through the whole program: the test card flashes in its bottom-right
// corner at each whole second, and its sound (tools/testcard_sound.py) clicks
// at the same whole seconds of the same clock (Wine's performance counter
// counts CLOCK_MONOTONIC_RAW). This program reads the flash corner off the
// screen as fast as it can and bench/click_times.py times each click at the
// monitor of the default output; both on that one clock. Prints the median and
// spread of sound minus picture: the figure to compare with a display's lag.
//
//   ./dev exec wine build/windows/tests/testcard_offset_measure.exe [seconds]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "measure_support_win.h"
#include "support/test_files_win.h"
#include "support/unix_sound_win.h"

namespace gh {
namespace {

double now_s() {
  LARGE_INTEGER c, f;
  QueryPerformanceCounter(&c);
  QueryPerformanceFrequency(&f);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

struct Program {
  PROCESS_INFORMATION pi{};
  HWND window = nullptr;
};

std::optional<Program> start_program(const test::TempFolder& folder, const std::string& card) {
  if (!test::write_file(folder.path() + L"\\testbild.json",
                        "{\"name\": " + test::json_string(card) +
                            ", \"pattern\": \"bars\", \"format\": \"NV12\", \"width\": 1920,"
                            " \"height\": 1080, \"fps\": 59.94}"))
    return std::nullopt;
  const std::optional<PROCESS_INFORMATION> pi = bench::launch_program(folder, L"testbild.json", "{\"hint_shown\": 5}");
  if (!pi) return std::nullopt;
  Program p;
  p.pi = *pi;
  struct Find {
    DWORD pid;
    HWND window = nullptr;
  };
  for (int i = 0; i < 400 && !p.window; ++i) {
    Find find{p.pi.dwProcessId};
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
          auto* f = reinterpret_cast<Find*>(lp);
          DWORD pid = 0;
          wchar_t cls[64] = {};
          GetWindowThreadProcessId(w, &pid);
          GetClassNameW(w, cls, 64);
          if (pid == f->pid && std::wstring(cls) == L"CaptureVorschauFenster" && IsWindowVisible(w)) f->window = w;
          return f->window == nullptr;
        },
        reinterpret_cast<LPARAM>(&find));
    p.window = find.window;
    if (!p.window) Sleep(50);
  }
  return p;
}

void close_program(const Program& p) {
  if (p.window) PostMessageW(p.window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(p.pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(p.pi.hProcess, 1);
  CloseHandle(p.pi.hThread);
  CloseHandle(p.pi.hProcess);
}

// A point inside the flash: the picture fills the client area at 16:9,
// centred; the flash covers its bottom-right sixth of the height.
POINT flash_point(HWND window) {
  RECT rc{};
  GetClientRect(window, &rc);
  double w = rc.right, h = rc.bottom, x0 = 0, y0 = 0;
  if (w * 9 > h * 16) {
    x0 = (w - h * 16 / 9) / 2;
    w = h * 16 / 9;
  } else {
    y0 = (h - w * 9 / 16) / 2;
    h = w * 9 / 16;
  }
  POINT p{static_cast<LONG>(x0 + w * 0.97), static_cast<LONG>(y0 + h * 0.95)};
  ClientToScreen(window, &p);
  return p;
}

int brightness(COLORREF c) { return (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3; }

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const size_t i = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[i];
}

int run(int seconds) {
  const std::string tag = test::unique_tag();
  const std::string fifo = test::unix_temp_path(".fifo");
  auto input = test::load_pipe_source("gh_tbm_in_" + tag, "Line In (Testbild " + tag + ")", fifo);
  if (!input) {
    std::fprintf(stderr, "pactl could not make the sound input\n");
    return 1;
  }
  const std::string source_dir = GLASSHOUND_SOURCE_DIR;
  auto writer = test::UnixJob::start("python3 " + source_dir + "/tools/testcard_sound.py " + fifo + " " +
                                     std::to_string(seconds + 60));
  const test::TempFolder folder;
  const auto program = start_program(folder, "USB Testbild (Testbild " + tag + ")");
  if (!writer || !program || !program->window) {
    std::fprintf(stderr, "the sound writer or glasshound.exe did not start\n");
    if (program) close_program(*program);
    return 1;
  }
  HDC screen = GetDC(nullptr);
  // Wait for the first flash, so that the picture is up.
  POINT at = flash_point(program->window);
  const double up_by = now_s() + 30;
  while (now_s() < up_by && brightness(GetPixel(screen, at.x, at.y)) < 200) Sleep(5);
  at = flash_point(program->window);

  std::string clicks_text;
  std::thread recorder([&] {
    const auto r = test::run_unix_shell("python3 " + source_dir + "/bench/click_times.py glasshound_out " +
                                            std::to_string(seconds),
                                        static_cast<DWORD>(seconds + 30) * 1000);
    clicks_text = r ? r->output : std::string();
  });

  std::vector<double> onsets;
  double last_dark = 0, reads = 0;
  bool lit = true;
  const double start = now_s();
  while (now_s() - start < seconds) {
    const double before = now_s();
    const bool bright = brightness(GetPixel(screen, at.x, at.y)) >= 200;
    const double mid = (before + now_s()) / 2;
    ++reads;
    if (bright && !lit && last_dark > 0) onsets.push_back((last_dark + mid) / 2);
    if (!bright) last_dark = mid;
    lit = bright;
  }
  const double read_ms = 1000.0 * (now_s() - start) / reads;
  recorder.join();
  ReleaseDC(nullptr, screen);
  close_program(*program);

  std::vector<double> clicks;
  std::istringstream lines(clicks_text);
  std::string word;
  double t = 0;
  while (lines >> word) {
    if (word == "click" && lines >> t) clicks.push_back(t);
  }
  std::vector<double> offsets_ms;
  for (double p : onsets) {
    for (double c : clicks) {
      if (std::abs(c - p) < 0.5) offsets_ms.push_back(1000.0 * (c - p));
    }
  }
  std::printf("flashes seen: %zu, clicks heard: %zu, pairs: %zu; one screen read every %.2f ms\n", onsets.size(),
              clicks.size(), offsets_ms.size(), read_ms);
  if (offsets_ms.empty()) {
    std::printf("no flash could be paired with a click\n");
    return 1;
  }
  std::printf("sound minus picture: median %.1f ms, 10th to 90th percentile %.1f to %.1f ms, smallest %.1f, largest %.1f\n",
              percentile(offsets_ms, 0.5), percentile(offsets_ms, 0.1), percentile(offsets_ms, 0.9),
              *std::min_element(offsets_ms.begin(), offsets_ms.end()),
              *std::max_element(offsets_ms.begin(), offsets_ms.end()));
  return 0;
}

}  // namespace
}  // namespace gh

int wmain(int argc, wchar_t** argv);
int wmain(int argc, wchar_t** argv) {
  const int seconds = argc > 1 ? std::max(5, _wtoi(argv[1])) : 30;
  return gh::run(seconds);
}
