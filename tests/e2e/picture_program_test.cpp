// The live picture of the real program, read back from the screen: colour
// bars in each pixel layout against colours worked out apart from the program,
// black bars around a picture whose shape differs from the window's, and (not
// in the regular run) the delay the program adds to a 1080p60 signal and the
// CPU it spends on it.
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/log_file_win.h"
#include "app/main_window_win.h"
#include "base/clock.h"
#include "base/utf_win.h"
#include "capture/test_source.h"
#include "driver/program_driver_win.h"
#include "driver/screen_capture_win.h"
#include "render/layout.h"
#include "support/colour_bars.h"
#include "support/test_files_win.h"

namespace gh::test {
namespace {

constexpr uint32_t kPictureWidth = 320;
constexpr uint32_t kPictureHeight = 180;
// Even, so that the chroma of 4:2:0 and 4:2:2 never straddles two bars.
constexpr uint32_t kBarWidth = kPictureWidth / kBarCount;
const wchar_t kTitle[] = L"Testquelle \u2013 Glasshound";

// Cases of the table of known colours, one program run each: every layout,
// every matrix, both ranges and the three transfers.
const std::vector<BarCase>& picture_cases() {
  static const std::vector<BarCase> cases = {
      bar_case("NV12 BT.709 limited SDR"), bar_case("YUY2 BT.601 limited SDR"), bar_case("P010 BT.2020 limited PQ"),
      bar_case("BGRA full SDR"),           bar_case("UYVY BT.2020 full SDR"),   bar_case("P010 BT.2020 full HLG"),
  };
  return cases;
}

const char* matrix_word(Matrix m) {
  switch (m) {
    case Matrix::Bt601: return "bt601";
    case Matrix::Bt2020: return "bt2020";
    default: return "bt709";
  }
}

const char* transfer_word(Transfer t) {
  switch (t) {
    case Transfer::Pq: return "pq";
    case Transfer::Hlg: return "hlg";
    default: return "sdr";
  }
}

// --- Frames ----------------------------------------------------------------

Frame bars_frame(const BarCase& c, uint32_t width = kPictureWidth, uint32_t height = kPictureHeight) {
  return colour_bars_frame(c, width, height);
}

// --- Expected pixels ---------------------------------------------------------

std::string describe(const Rgb8& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

Rgb8 unpack(uint32_t bgra) {
  return {static_cast<int>((bgra >> 16) & 0xFF), static_cast<int>((bgra >> 8) & 0xFF), static_cast<int>(bgra & 0xFF)};
}

ConvertParams params_of(const ColorInfo& color) {
  ConvertParams p;
  p.pixel_aspect_num = color.pixel_aspect.num;
  p.pixel_aspect_den = color.pixel_aspect.den;
  p.matrix = color.matrix;
  p.transfer = color.hdr;
  p.full_range = color.full_range;
  return p;
}

// What the window should show at the middle of each bar on an SDR display:
// the fixed colours of the table, worked out apart from the program.
const std::array<Rgb8, kBarCount>& expected_bars(const BarCase& c) { return c.shown; }

// --- The program -------------------------------------------------------------

// A viewer started on a test source of known frames, with a fresh settings
// folder whose start hint is used up so that nothing covers the picture.
class Viewer {
 public:
  Viewer(const std::vector<Frame>& frames, double fps, EnvironmentChanges extra = {}) {
    if (frames.empty()) return;
    std::string bytes;
    for (const Frame& f : frames) bytes.append(f.data.begin(), f.data.end());
    const Frame& first = frames.front();
    std::ostringstream json;
    json << R"({"file": "frames.raw", "format": ")" << pixel_format_name(first.format) << R"(", "width": )"
         << first.width << R"(, "height": )" << first.height << R"(, "fps": )" << fps << R"(, "matrix": ")"
         << matrix_word(first.color.matrix) << R"(", "range": ")" << (first.color.full_range ? "full" : "limited")
         << R"(", "hdr": ")" << transfer_word(first.color.hdr) << R"("})";
    const std::wstring description = folder_.path() + L"\\quelle.json";
    if (!write_file(folder_.path() + L"\\frames.raw", bytes) || !write_file(description, json.str()) ||
        !write_settings_file(folder_.path(), R"({"hint_shown": 5})")) {
      return;
    }
    extra[L"LOCALAPPDATA"] = folder_.path();
    extra[L"GLASSHOUND_TESTQUELLE"] = description;
    run_ = ProgramRun::start(L"", extra);
    if (!run_) return;
    window_ = run_->wait_for_window(kMainWindowClass, 20000);
    if (window_ && !(wait_for_visible(window_, 5000) && wait_for_title(window_, kTitle, 10000))) window_ = nullptr;
  }
  ~Viewer() {
    if (run_) run_->close(window_);  // ended before the folder with its files goes
  }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  HWND window() const { return window_; }
  DWORD pid() const { return run_ ? run_->pid() : 0; }
  std::optional<DWORD> close_and_wait() {
    if (!run_) return std::nullopt;
    const auto code = run_->close(window_);
    run_.reset();
    return code;
  }

 private:
  TempFolder folder_;
  std::optional<ProgramRun> run_;
  HWND window_ = nullptr;
};

// Gives the window that client size, placed fully on the screen and above
// the windows of other tests that run at the same time, since what is read
// back is the screen.
bool set_client_size(HWND window, int width, int height) {
  RECT outer{}, client{};
  if (!GetWindowRect(window, &outer) || !GetClientRect(window, &client)) return false;
  const int frame_w = (outer.right - outer.left) - client.right;
  const int frame_h = (outer.bottom - outer.top) - client.bottom;
  if (!SetWindowPos(window, HWND_TOPMOST, 20, 20, width + frame_w, height + frame_h, SWP_NOACTIVATE)) {
    return false;
  }
  return GetClientRect(window, &client) && client.right == width && client.bottom == height;
}

// Tests that run at the same time map their own windows, and the X server
// may show them over this one whatever the window order says; taking the
// window out of the topmost band and back in raises it again.
void raise_window(HWND window) {
  constexpr UINT kOrderOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, kOrderOnly);
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, kOrderOnly);
}

// Reads the screen until the check finds nothing wrong or the time is up;
// returns the last complaint, empty when the picture was right.
std::string poll_screen(HWND window, const std::function<std::string(const ScreenPixels&)>& check,
                        DWORD timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  std::string complaint = "no screen capture";
  do {
    raise_window(window);
    if (auto pixels = capture_client(window)) {
      complaint = check(*pixels);
      if (complaint.empty()) return complaint;
    }
    Sleep(50);
  } while (GetTickCount64() < deadline);
  return complaint;
}

bool within(const Rgb8& a, const Rgb8& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

constexpr int kTolerance = 2;  // 8-bit steps

// The middle of each bar inside the picture rectangle against the expected colours.
std::string bar_mismatches(const ScreenPixels& screen, const PictureRect& rect,
                           const std::array<Rgb8, kBarCount>& expected, int tolerance = kTolerance) {
  std::string complaint;
  const int y = static_cast<int>(std::floor(rect.y + rect.height / 2.0f));
  for (uint32_t i = 0; i < kBarCount; ++i) {
    const float u = (static_cast<float>(i * kBarWidth) + kBarWidth / 2.0f) / static_cast<float>(kPictureWidth);
    const int x = static_cast<int>(std::floor(rect.x + u * rect.width));
    if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) return "bar outside the client area";
    const Rgb8 seen = unpack(screen.at(x, y));
    if (!within(seen, expected[i], tolerance)) {
      complaint += "bar " + std::to_string(i) + " at (" + std::to_string(x) + ", " + std::to_string(y) +
                   "): " + describe(seen) + ", expected " + describe(expected[i]) + "; ";
    }
  }
  return complaint;
}

// --- Colours -----------------------------------------------------------------

// The expected colours must themselves be what the bars mean: SDR bars at
// their nominal 8-bit value, HDR bars all different from each other.
TEST(PictureColours, ExpectedBarsAreTheIntendedColours) {
  constexpr std::array<std::array<float, 3>, kBarCount> kBarPattern = {
      {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}}};
  for (const BarCase& c : bar_cases()) {
    SCOPED_TRACE(c.name);
    const auto bars = expected_bars(c);
    for (uint32_t i = 0; i < kBarCount; ++i) {
      if (c.transfer == Transfer::Sdr) {
        const auto& p = kBarPattern[i];
        const Rgb8 nominal{static_cast<int>(std::lround(p[0] * c.level * 255)),
                           static_cast<int>(std::lround(p[1] * c.level * 255)),
                           static_cast<int>(std::lround(p[2] * c.level * 255))};
        EXPECT_TRUE(within(bars[i], nominal, 2)) << "bar " << i << ": " << describe(bars[i]);
      }
      for (uint32_t j = 0; j < i; ++j) {
        EXPECT_FALSE(within(bars[i], bars[j], 8)) << "bars " << j << " and " << i << ": " << describe(bars[i]);
      }
    }
  }
}

TEST(PictureColours, EachLayoutShowsTheBarsInTheWindow) {
  for (const BarCase& c : picture_cases()) {
    SCOPED_TRACE(c.name);
    const Frame frame = bars_frame(c);
    Viewer viewer({frame, frame}, 30.0);
    ASSERT_NE(viewer.window(), nullptr);
    // Twice the picture's size: each bar is 80 pixels wide on the screen.
    ASSERT_TRUE(set_client_size(viewer.window(), 2 * kPictureWidth, 2 * kPictureHeight));
    const PictureRect rect = layout_picture(2 * kPictureWidth, 2 * kPictureHeight, params_of(frame.color),
                                            kPictureWidth, kPictureHeight);
    const auto expected = expected_bars(c);
    const int tolerance = std::max(kTolerance, bar_tolerance(c));
    EXPECT_EQ(poll_screen(
                  viewer.window(), [&](const ScreenPixels& s) { return bar_mismatches(s, rect, expected, tolerance); },
                  5000),
              "");
    EXPECT_EQ(viewer.close_and_wait(), std::optional<DWORD>(0));
  }
}

// --- Layout ------------------------------------------------------------------

bool is_black(const Rgb8& c) { return c.r <= kTolerance && c.g <= kTolerance && c.b <= kTolerance; }
bool is_lit(const Rgb8& c) { return std::max({c.r, c.g, c.b}) > 64; }

// Black outside the rectangle (one pixel of slack at its edges), the
// rectangle's edges where the picture starts, and the bars inside it.
std::string layout_mismatches(const ScreenPixels& s, const PictureRect& rect,
                              const std::array<Rgb8, kBarCount>& expected) {
  const int left = static_cast<int>(rect.x), top = static_cast<int>(rect.y);
  const int right = left + static_cast<int>(rect.width), bottom = top + static_cast<int>(rect.height);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const bool outside = x < left - 1 || x > right || y < top - 1 || y > bottom;
      if (outside && !is_black(unpack(s.at(x, y)))) {
        return "not black at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + describe(unpack(s.at(x, y)));
      }
    }
  }
  // The white bar's column and the picture's middle row, scanned from outside in.
  const int column = left + static_cast<int>(rect.width / (2.0f * kBarCount));
  const int row = top + static_cast<int>(rect.height / 2.0f);
  auto first_lit = [&](int from, int to, int step, bool vertical) {
    for (int i = from; i != to; i += step) {
      if (is_lit(unpack(vertical ? s.at(column, i) : s.at(i, row)))) return i;
    }
    return to;
  };
  const int seen_top = first_lit(0, s.height, 1, true);
  const int seen_bottom = first_lit(s.height - 1, -1, -1, true) + 1;
  const int seen_left = first_lit(0, s.width, 1, false);
  if (std::abs(seen_top - top) > 1 || std::abs(seen_bottom - bottom) > 1 || std::abs(seen_left - left) > 1) {
    return "picture seen from row " + std::to_string(seen_top) + " to " + std::to_string(seen_bottom) +
           ", from column " + std::to_string(seen_left) + "; expected rows " + std::to_string(top) + " to " +
           std::to_string(bottom) + ", column " + std::to_string(left);
  }
  return bar_mismatches(s, rect, expected);
}

TEST(PictureLayout, BarsAroundAPictureOfAnotherShape) {
  const BarCase& c = picture_cases().front();
  const Frame frame = bars_frame(c);
  Viewer viewer({frame, frame}, 30.0);
  ASSERT_NE(viewer.window(), nullptr);
  const auto expected = expected_bars(c);
  // Letterboxed in a square window, pillarboxed in a wide one.
  const std::array<std::array<int, 2>, 2> sizes = {{{800, 800}, {1000, 400}}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    ASSERT_TRUE(set_client_size(viewer.window(), width, height));
    const PictureRect rect = layout_picture(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                            params_of(frame.color), kPictureWidth, kPictureHeight);
    EXPECT_EQ(poll_screen(
                  viewer.window(), [&](const ScreenPixels& s) { return layout_mismatches(s, rect, expected); }, 5000),
              "");
  }
  EXPECT_EQ(viewer.close_and_wait(), std::optional<DWORD>(0));
}

// --- Measuring run -------------------------------------------------------------

// The figures of one statistics line of the log.
struct LogFigures {
  double shown_per_second = 0, skipped = 0, passes = 0, prepare_ms = 0, draw_ms = 0, present_ms = 0,
         longest_ms = 0, delay_ms = 0;
};

double number_after(const std::string& line, const std::string& label) {
  const size_t at = line.find(label);
  return at == std::string::npos ? -1.0 : std::strtod(line.c_str() + at + label.size(), nullptr);
}

std::vector<LogFigures> parse_log(const std::string& text) {
  std::vector<LogFigures> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    LogFigures f;
    f.shown_per_second = number_after(line, "| angezeigt ");
    f.skipped = number_after(line, "| übersprungen ");
    f.passes = number_after(line, "| Durchläufe ");
    f.prepare_ms = number_after(line, "| umrechnen ");
    f.draw_ms = number_after(line, "| zeichnen ");
    f.present_ms = number_after(line, "(davon Present ");
    f.longest_ms = number_after(line, "| längster ");
    f.delay_ms = number_after(line, "| Verzögerung ");
    if (f.delay_ms >= 0) lines.push_back(f);
  }
  return lines;
}

// The delays of the measuring record's pictures shown between two instants
// of the monotonic clock, which the program and this test share.
std::vector<double> delays_between(const std::string& record, Instant from, Instant to) {
  const auto ms = [](Instant t) { return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count(); };
  std::vector<double> delays;
  std::istringstream in(record);
  double presented_ms = 0, delay_ms = 0;
  while (in >> presented_ms >> delay_ms) {
    if (presented_ms >= ms(from) && presented_ms < ms(to)) delays.push_back(delay_ms);
  }
  return delays;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

double mean_of(const std::vector<LogFigures>& lines, double LogFigures::*field) {
  double sum = 0;
  for (const auto& l : lines) sum += l.*field;
  return lines.empty() ? 0 : sum / static_cast<double>(lines.size());
}

double filetime_ms(const FILETIME& t) {
  return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
}

using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// CPU time (kernel + user) of each named thread of a process as Windows
// reports it. Under Wine that leaves out the software GPU's threads.
std::vector<std::pair<std::wstring, double>> thread_cpu_times_ms(DWORD pid) {
  std::vector<std::pair<std::wstring, double>> times;
  FILETIME created{}, ended{}, kernel{}, user{};
  static const auto describe_thread = reinterpret_cast<GetThreadDescriptionFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot) return times;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID != pid) continue;
    UniqueHandle thread(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID));
    if (!thread || !GetThreadTimes(thread.get(), &created, &ended, &kernel, &user)) continue;
    std::wstring name = L"#" + std::to_wstring(entry.th32ThreadID);
    PWSTR text = nullptr;
    if (describe_thread && SUCCEEDED(describe_thread(thread.get(), &text)) && text) {
      if (*text) name = text;
      LocalFree(text);
    }
    times.emplace_back(name, filetime_ms(kernel) + filetime_ms(user));
  }
  return times;
}

double time_of(const std::vector<std::pair<std::wstring, double>>& times, const std::wstring& name) {
  for (const auto& [n, t] : times) {
    if (n == name) return t;
  }
  return -1;
}

struct FindTraits {
  using handle_type = HANDLE;
  static handle_type invalid() { return INVALID_HANDLE_VALUE; }
  static void close(handle_type h) { FindClose(h); }
};
using UniqueFind = UniqueWinHandle<FindTraits>;

// The fields of /proc/PID/stat after the process's name (which may hold spaces).
std::vector<std::string> stat_fields(const std::wstring& folder) {
  std::vector<std::string> fields;
  const std::optional<std::string> stat = read_file_bytes(folder + L"\\stat");
  const size_t name_end = stat ? stat->rfind(')') : std::string::npos;
  if (name_end == std::string::npos) return fields;
  std::istringstream in(stat->substr(name_end + 1));
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Under Wine the program is also a Linux process, and only the Linux side
// counts every thread of it. Its Linux command line is the Windows one, so it
// is the newest process whose command line names this copy of the program
// (the whole-program tests start one program at a time). Empty elsewhere.
std::wstring linux_process_folder() {
  const std::string program = lower(to_utf8(program_folder() + L"glasshound.exe"));
  WIN32_FIND_DATAW found{};
  const UniqueFind search(FindFirstFileW(L"Z:\\proc\\*", &found));
  if (!search) return {};
  std::wstring newest;
  double newest_start = -1;
  do {
    if (found.cFileName[0] < L'0' || found.cFileName[0] > L'9') continue;
    const std::wstring candidate = std::wstring(L"Z:\\proc\\") + found.cFileName;
    const std::optional<std::string> command = read_file_bytes(candidate + L"\\cmdline");
    if (!command || lower(*command).find(program) == std::string::npos) continue;
    const std::vector<std::string> fields = stat_fields(candidate);
    const double start = fields.size() > 19 ? std::strtod(fields[19].c_str(), nullptr) : -1;  // start time
    if (start > newest_start) {
      newest_start = start;
      newest = candidate;
    }
  } while (FindNextFileW(search.get(), &found));
  return newest;
}

// User and system time of every thread of the Linux process, in ms (the
// kernel counts them in ticks of 1/100 s on every Linux ABI); -1 when unread.
double linux_cpu_ms(const std::wstring& folder) {
  if (folder.empty()) return -1;
  const std::vector<std::string> fields = stat_fields(folder);
  if (fields.size() <= 12) return -1;
  return (std::strtod(fields[11].c_str(), nullptr) + std::strtod(fields[12].c_str(), nullptr)) * 10.0;
}

struct RunFigures {
  double delay_median_ms = 0;
  double delay_p99_ms = 0;
  double passes_per_second = 0;
  double longest_pass_ms = 0;  // the longest of the whole run
};

// One run of the viewer on the given frames with the log and the measuring
// record on: waits for the start to settle, then reads the CPU time of the
// whole process (and of each thread as Windows sees it) over the measured
// stretch, the statistics lines and each picture's delay meanwhile. Prints
// the figures and gives the median and 99th percentile over the pictures'
// delays and the rate shown.
RunFigures measure_run(const std::vector<Frame>& frames, double rate_hz, int client_width,
                       int client_height) {
  constexpr DWORD kSettleMs = 3000, kMeasureMs = 15000;
  const std::wstring log_path = log_file_path();
  const std::wstring record_path = delay_record_path();
  DeleteFileW(log_path.c_str());
  DeleteFileW(record_path.c_str());
  Viewer viewer(frames, rate_hz, {{L"GLASSHOUND_PROTOKOLL", L""}, {L"GLASSHOUND_MESSUNG", L""}});
  EXPECT_NE(viewer.window(), nullptr);
  if (!viewer.window() || !set_client_size(viewer.window(), client_width, client_height)) {
    ADD_FAILURE() << "no window of " << client_width << "x" << client_height;
    return {};
  }
  const std::wstring linux_folder = linux_process_folder();
  Sleep(kSettleMs);
  const auto threads_before = thread_cpu_times_ms(viewer.pid());
  const double process_before = linux_cpu_ms(linux_folder);
  const Instant from = Clock::now();
  Sleep(kMeasureMs);
  const Instant to = Clock::now();
  const double process_after = linux_cpu_ms(linux_folder);
  const auto threads_after = thread_cpu_times_ms(viewer.pid());
  const double elapsed_s = std::chrono::duration<double>(to - from).count();
  EXPECT_EQ(viewer.close_and_wait(), std::optional<DWORD>(0));

  const std::string text = read_whole_file(log_path);
  const std::string record = read_whole_file(record_path);
  DeleteFileW(log_path.c_str());
  DeleteFileW(record_path.c_str());
  std::vector<LogFigures> lines = parse_log(text);
  // One line a second; the first ones cover the start and the resize.
  if (lines.size() <= kSettleMs / 1000 + kMeasureMs / 2000) {
    ADD_FAILURE() << "too few statistics lines:\n" << text;
    return {};
  }
  lines.erase(lines.begin(), lines.begin() + kSettleMs / 1000);
  const std::vector<double> delays = delays_between(record, from, to);
  if (delays.empty()) {
    ADD_FAILURE() << "no picture in the measuring record";
    return {};
  }
  const double shown = static_cast<double>(delays.size());
  std::printf("window %dx%d, %zu pictures shown in %.1f s\n", client_width, client_height, delays.size(),
              elapsed_s);
  std::printf("  delay over each picture: median %.1f ms, 99th percentile %.1f ms\n", percentile(delays, 50),
              percentile(delays, 99));
  std::printf("  shown %.1f/s, skipped %.1f/s, passes %.1f/s\n", shown / elapsed_s,
              mean_of(lines, &LogFigures::skipped), mean_of(lines, &LogFigures::passes));
  std::printf("  per pass (wall): prepare %.2f ms, draw %.2f ms (Present %.2f ms), longest %.2f ms\n",
              mean_of(lines, &LogFigures::prepare_ms), mean_of(lines, &LogFigures::draw_ms),
              mean_of(lines, &LogFigures::present_ms), mean_of(lines, &LogFigures::longest_ms));
  if (process_before >= 0 && process_after >= 0) {
    const double spent = process_after - process_before;
    std::printf("  CPU of the whole process (Linux): %.0f ms (%.1f %% of a core), %.2f ms per shown frame\n", spent,
                spent / (elapsed_s * 10.0), spent / shown);
  } else {
    std::printf("  CPU of the whole process: no Linux process found\n");
  }
  for (const auto& [name, t] : threads_after) {
    const double spent = t - time_of(threads_before, name);
    std::printf("  CPU of thread %ls (as Windows counts it): %.0f ms (%.1f %%)\n", name.c_str(), spent,
                spent / (elapsed_s * 10.0));
  }
  double longest = 0;
  for (const auto& l : lines) longest = std::max(longest, l.longest_ms);
  return {percentile(delays, 50), percentile(delays, 99), mean_of(lines, &LogFigures::passes), longest};
}

// Not part of the regular run: 15 s of 1080p NV12 in each of two window
// sizes, with the log on, at 60 Hz and at a rate a software GPU keeps up
// with. Prints the delay and the cost per presented frame.
//
// Nothing may queue between capture and screen: a frame waits at most for the
// pass already drawing and then its own. So the usual delay stays below two
// periods of whichever is slower, the source or the passes, and even the
// worst below two of the longest passes (or source periods).
TEST(PictureMeasurement, DISABLED_DelayAt1080p) {
  std::vector<Frame> frames;
  for (int i = 0; i < 4; ++i) {
    BarCase shifted = picture_cases().front();
    shifted.level = 0.5f + 0.1f * static_cast<float>(i);  // four different frames
    frames.push_back(bars_frame(shifted, 1920, 1080));
  }
  const std::array<std::array<int, 2>, 2> sizes = {{{1280, 720}, {640, 360}}};
  for (const double rate_hz : {60.0, 10.0}) {
    for (const auto& [width, height] : sizes) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " at " +
                   std::to_string(rate_hz) + " Hz");
      std::printf("source 1920x1080 at %.0f Hz, ", rate_hz);
      const RunFigures run = measure_run(frames, rate_hz, width, height);
      const double source_ms = 1000.0 / rate_hz;
      const double pass_ms = 1000.0 / std::max(run.passes_per_second, 1.0);
      EXPECT_LT(run.delay_median_ms, 2.0 * std::max(source_ms, pass_ms)) << "frames queue";
      EXPECT_LT(run.delay_p99_ms, 2.0 * std::max(source_ms, run.longest_pass_ms)) << "frames queue";
    }
  }
}

}  // namespace
}  // namespace gh::test
