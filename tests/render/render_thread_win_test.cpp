#include "render/render_thread_win.h"

#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/log_file_win.h"
#include "render/renderer_win.h"
#include "support/test_files_win.h"

namespace gh {
namespace {

using namespace std::chrono_literals;

constexpr wchar_t kClassName[] = L"GlasshoundRenderThreadTest";
constexpr wchar_t kLogVariable[] = L"GLASSHOUND_PROTOKOLL";

// A plain popup at a known place, so that its pixels can be read from the screen.
class TestWindow {
 public:
  TestWindow(int x, int y, int width, int height) {
    static const ATOM registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      wc.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));  // lives as long as the class
      wc.lpszClassName = kClassName;
      return RegisterClassExW(&wc);
    }();
    if (!registered) return;
    hwnd_ = CreateWindowExW(0, kClassName, L"render test", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd_) UpdateWindow(hwnd_);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  ~TestWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  HWND get() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

// The screen's colour at a point, as 0xRRGGBB.
uint32_t screen_pixel(int x, int y) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 1;
  info.bmiHeader.biHeight = 1;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, 1, 1, screen, x, y, SRCCOPY);
  GdiFlush();
  uint32_t bgra = 0;
  std::memcpy(&bgra, bits, sizeof bgra);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return bgra & 0xFFFFFFu;
}

// A solid NV12 picture.
Frame solid_nv12(CaptureShared& capture, uint32_t width, uint32_t height, uint8_t y, uint8_t cb, uint8_t cr) {
  Frame frame;
  frame.width = width;
  frame.height = height;
  frame.format = PixelFormat::Nv12;
  frame.data = take_buffer(capture);
  frame.data.resize(frame_byte_size(PixelFormat::Nv12, width, height));
  const size_t luma = frame_plane0_size(PixelFormat::Nv12, width, height);
  std::fill(frame.data.begin(), frame.data.begin() + static_cast<ptrdiff_t>(luma), y);
  for (size_t i = luma; i + 1 < frame.data.size(); i += 2) {
    frame.data[i] = cb;
    frame.data[i + 1] = cr;
  }
  frame.captured_at = perf_counter_now();
  return frame;
}

// A BGRA picture at full range whose even rows (the top field) are one
// colour and whose odd rows (the bottom field) another, each 0xRRGGBB.
Frame two_field_bgra(CaptureShared& capture, uint32_t width, uint32_t height, uint32_t top_rgb, uint32_t bottom_rgb,
                     Interlacing order) {
  Frame frame;
  frame.width = width;
  frame.height = height;
  frame.format = PixelFormat::Bgra;
  frame.color.full_range = true;
  frame.color.interlaced = order;
  frame.data = take_buffer(capture);
  frame.data.resize(frame_byte_size(PixelFormat::Bgra, width, height));
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t rgb = y % 2 == 0 ? top_rgb : bottom_rgb;
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &frame.data[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(rgb & 0xFF);
      p[1] = static_cast<uint8_t>((rgb >> 8) & 0xFF);
      p[2] = static_cast<uint8_t>((rgb >> 16) & 0xFF);
      p[3] = 255;
    }
  }
  frame.captured_at = perf_counter_now();
  return frame;
}

// Stands between the loop and the swap chain: gives every Renderer a
// duplicate of the test's latency waitable (when there is one), counts the
// Renderers made and the successful Presents, and fails a Present on request.
class TestSeam final : public RenderSeam {
 public:
  explicit TestSeam(HANDLE waitable = nullptr) : waitable_(waitable) {}

  void renderer_made(Renderer& renderer) override {
    if (waitable_) {
      HANDLE copy = nullptr;
      if (DuplicateHandle(GetCurrentProcess(), waitable_, GetCurrentProcess(), &copy, 0, FALSE,
                          DUPLICATE_SAME_ACCESS)) {
        renderer.latency_waitable.reset(copy);
      }
    }
    ++made;
    renderer_ = &renderer;
  }
  HRESULT presented(HRESULT result) override {
    // On the render thread, with the Renderer alive: which way it drew.
    if (renderer_) {
      direct_draws.store(renderer_->passes.counts().direct_draws);
      conversions.store(renderer_->passes.counts().conversions);
    }
    if (fail_next.exchange(false)) return DXGI_ERROR_DEVICE_REMOVED;
    if (SUCCEEDED(result)) ++presents;
    return result;
  }

  std::atomic<int> made{0};
  std::atomic<int> presents{0};
  std::atomic<bool> fail_next{false};
  std::atomic<uint64_t> direct_draws{0};  // of the current Renderer's picture passes
  std::atomic<uint64_t> conversions{0};

 private:
  HANDLE waitable_;
  Renderer* renderer_ = nullptr;  // render thread only
};

// Publishes solid frames at a fixed rate from its own thread, as a capture
// route would.
class FrameProducer {
 public:
  FrameProducer(CaptureShared& capture, uint32_t width, uint32_t height, double rate_hz, ColorInfo color = {})
      : thread_([this, &capture, width, height, rate_hz, color] {
          const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate_hz));
          Instant next = Clock::now();
          while (!stop_.load()) {
            Frame frame = solid_nv12(capture, width, height, 63, 102, 240);  // BT.709 limited red
            frame.color = color;
            publish_frame(capture, std::move(frame));
            ++published_;
            next += period;
            std::this_thread::sleep_until(next);
          }
        }) {}
  FrameProducer(const FrameProducer&) = delete;
  FrameProducer& operator=(const FrameProducer&) = delete;
  ~FrameProducer() {
    stop_.store(true);
    thread_.join();
  }
  int published() const { return published_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> published_{0};
  std::thread thread_;
};

// The shared records, the render thread on a test window, and the messages it posts.
class RenderThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableW(kLogVariable, nullptr);
    DeleteFileW(log_file_path().c_str());  // no lines of an earlier test
  }
  void TearDown() override {
    stop();
    SetEnvironmentVariableW(kLogVariable, nullptr);
  }

  void make_records(uint32_t width, uint32_t height) {
    view = std::make_shared<ViewShared>(AutoResetEvent::create());
    capture = std::make_shared<CaptureShared>(AutoResetEvent::create());
    audio = std::make_shared<AudioShared>(1.0f, false);
    set_client(width, height);
  }

  void start(int x, int y, uint32_t width, uint32_t height, std::shared_ptr<RenderSeam> seam = nullptr,
             std::function<void()> pass_hook = {}) {
    open_window(x, y, width, height);
    start_thread(std::move(seam), std::move(pass_hook));
  }
  void open_window(int x, int y, uint32_t width, uint32_t height) {
    window = std::make_unique<TestWindow>(x, y, static_cast<int>(width), static_cast<int>(height));
    ASSERT_NE(window->get(), nullptr);
    make_records(width, height);
  }
  void start_thread(std::shared_ptr<RenderSeam> seam = nullptr, std::function<void()> pass_hook = {}) {
    DWORD error = 0;
    thread = start_render_thread_with_seam(RenderThreadArgs{view, capture, audio, window->get(), std::move(pass_hook)},
                                           std::move(seam), error);
    ASSERT_TRUE(thread.running()) << error;
  }

  void set_client(uint32_t width, uint32_t height) {
    {
      std::lock_guard lock(view->window_mutex);
      view->client = ClientSize{width, height};
    }
    view->wake->set();
  }

  // Pumps the test window's messages until done() or the time-out.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const Instant end = Clock::now() + timeout;
    for (;;) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == kRenderThreadEnded) ++ended_messages;
        if (msg.message == kScreenshotDone) screenshot_results.push_back(msg.wParam);
        DispatchMessageW(&msg);
      }
      if (done()) return true;
      if (Clock::now() >= end) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
  }
  void pump_for(std::chrono::milliseconds duration) {
    pump_until([] { return false; }, duration);
  }

  // Quit flag and wake, as WM_CLOSE does; true when WM_APP + 1 arrived.
  bool stop() {
    if (!thread.running()) return true;
    view->quit.store(true);
    view->wake->set();
    const bool ended = pump_until([this] { return ended_messages > 0; }, 10s);
    thread.join();
    return ended;
  }

  float shown_per_second() { return view->copy_settings().shown_per_second; }
  float delay_ms() { return view->copy_settings().delay_ms; }

  std::unique_ptr<TestWindow> window;
  std::shared_ptr<ViewShared> view;
  std::shared_ptr<CaptureShared> capture;
  std::shared_ptr<AudioShared> audio;
  WorkerThread thread;
  int ended_messages = 0;
  std::vector<WPARAM> screenshot_results;
};

std::string read_log() {
  return test::read_whole_file(log_file_path());
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Whether the log holds at least that many lines. The first line comes a
// second after the graphics bundle was made, which takes a while under Wine.
bool logged(size_t lines) {
  return lines_of(read_log()).size() >= lines;
}

// The number after a label in a statistics line, e.g. "Durchläufe ".
double figure_after(const std::string& line, const std::string& label) {
  const size_t at = line.find(label);
  if (at == std::string::npos) return -1.0;
  return std::atof(line.c_str() + at + label.size());
}

// The thread of this process that carries the given name; null when there is
// none or names cannot be read.
UniqueHandle open_thread_named(const wchar_t* name) {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  const auto get_description = reinterpret_cast<GetDescription>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!get_description || snapshot.get() == INVALID_HANDLE_VALUE) {
    snapshot.release();
    return UniqueHandle{};
  }
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
    UniqueHandle thread(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID));
    PWSTR description = nullptr;
    if (!thread || FAILED(get_description(thread.get(), &description))) continue;
    const bool match = description && std::wcscmp(description, name) == 0;
    LocalFree(description);
    if (match) return thread;
  }
  return UniqueHandle{};
}

double cpu_seconds(const FILETIME& kernel, const FILETIME& user) {
  const auto ticks = [](const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
  return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7;
}

double thread_cpu_seconds(HANDLE thread) {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return 0.0;
  return cpu_seconds(kernel, user);
}

double process_cpu_seconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
  return cpu_seconds(kernel, user);
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
  return values[index];
}

bool channels_near(uint32_t rgb, int r, int g, int b, int tolerance) {
  const int pr = static_cast<int>((rgb >> 16) & 0xFF), pg = static_cast<int>((rgb >> 8) & 0xFF),
            pb = static_cast<int>(rgb & 0xFF);
  return std::abs(pr - r) <= tolerance && std::abs(pg - g) <= tolerance && std::abs(pb - b) <= tolerance;
}
// The producer's colour, Y 63 Cb 102 Cr 240 at limited range, through BT.709 and BT.601.
bool near_bt709_red(uint32_t rgb) { return channels_near(rgb, 255, 1, 0, 3); }
bool near_bt601_red(uint32_t rgb) { return channels_near(rgb, 233, 0, 2, 3); }

TEST_F(RenderThreadTest, ShowsPublishedFramesAndEndsOnQuit) {
  open_window(0, 0, 400, 300);
  // The class background, before the thread draws: what the picture's bars
  // below replace.
  ASSERT_TRUE(pump_until([] { return screen_pixel(200, 10) == 0xFF00FFu; }, 10s))
      << std::hex << screen_pixel(200, 10);
  start_thread();
  {
    FrameProducer producer(*capture, 64, 36, 60.0);
    ASSERT_TRUE(pump_until([this] { return shown_per_second() > 0.0f; }, 15s));
    // The first figures include making the device; later ones show the steady
    // state, once the machine lets the thread keep up with the 60 Hz producer
    // (a busy machine may take a few seconds for a second like that).
    const auto steady = [this] {
      return shown_per_second() > 20.0f && shown_per_second() < 70.0f && delay_ms() > 0.0f &&
             delay_ms() < 100.0f;
    };
    EXPECT_TRUE(pump_until(steady, 20s)) << shown_per_second() << " pictures/s, delay " << delay_ms() << " ms";
    EXPECT_LT(shown_per_second(), 70.0f);
    // A 16:9 picture in a 4:3 window: black bars above and below.
    EXPECT_EQ(screen_pixel(200, 10), 0x000000u);
    EXPECT_EQ(screen_pixel(200, 290), 0x000000u);
    EXPECT_PRED1(near_bt709_red, screen_pixel(200, 150));
    EXPECT_PRED1(near_bt709_red, screen_pixel(200, 40));  // rows 38..262 hold the picture
  }
  EXPECT_TRUE(stop());
  EXPECT_EQ(ended_messages, 1);
  // The ended thread let go of the window's swap chain: a new one can be made.
  make_records(400, 300);
  DWORD error = 0;
  thread = start_render_thread(RenderThreadArgs{view, capture, audio, window->get()}, error);
  ASSERT_TRUE(thread.running()) << error;
  FrameProducer producer(*capture, 64, 36, 60.0);
  EXPECT_TRUE(pump_until([this] { return shown_per_second() > 0.0f; }, 15s));
}

TEST_F(RenderThreadTest, ConvertsTheLastFrameAgainWhenAPictureSettingChanges) {
  start(0, 0, 320, 180);
  Frame frame = solid_nv12(*capture, 64, 36, 63, 102, 240);
  publish_frame(*capture, std::move(frame));
  ASSERT_TRUE(pump_until([] { return near_bt709_red(screen_pixel(160, 90)); }, 15s)) << std::hex << screen_pixel(160, 90);
  {
    std::lock_guard lock(view->settings_mutex);
    view->settings.picture.matrix = MatrixChoice::Bt601;
  }
  view->wake->set();
  // No new frame: the same source is converted with the new matrix.
  EXPECT_TRUE(pump_until([] { return near_bt601_red(screen_pixel(160, 90)); }, 5s)) << std::hex << screen_pixel(160, 90);
}

TEST_F(RenderThreadTest, AnswersAScreenshotRequestedTwiceOnce) {
  start(0, 0, 320, 240);
  view->screenshot_requested.store(true);
  view->screenshot_requested.store(true);
  view->wake->set();
  ASSERT_TRUE(pump_until([this] { return !screenshot_results.empty(); }, 15s));
  pump_for(300ms);
  ASSERT_EQ(screenshot_results.size(), 1u);
  EXPECT_EQ(screenshot_results[0], 0u);  // no frame yet: nothing to read back
  EXPECT_FALSE(view->screenshot_requested.load());
}

// Nothing new to show: after its first picture the thread presents nothing,
// and still writes its statistics line every second.
TEST_F(RenderThreadTest, WithoutFramesOrChangesPresentsNothingAndStillLogs) {
  ASSERT_TRUE(SetEnvironmentVariableW(kLogVariable, L""));
  start(0, 0, 320, 240);
  EXPECT_TRUE(pump_until([] { return logged(4); }, 15s));
  EXPECT_TRUE(stop());
  const std::vector<std::string> lines = lines_of(read_log());
  ASSERT_GE(lines.size(), 4u);
  for (const std::string& line : lines) {
    EXPECT_NE(line.find(" | angezeigt 0.0/s | übersprungen 0 | "), std::string::npos) << line;
    EXPECT_NE(line.find(" | Fenster 320x240 | HDR-Ausgabe false | Verzögerung 0.0 ms"), std::string::npos) << line;
  }
  // The first second holds the one Present after making the device.
  EXPECT_GE(figure_after(lines.front(), " | Durchläufe "), 1.0) << lines.front();
  for (size_t i = 1; i < lines.size(); ++i)
    EXPECT_NE(lines[i].find(" | Durchläufe 0 | "), std::string::npos) << lines[i];
}

TEST_F(RenderThreadTest, AWindowOfZeroSizeKeepsPresentingIntoOnePixel) {
  ASSERT_TRUE(SetEnvironmentVariableW(kLogVariable, L"1"));
  const auto seam = std::make_shared<TestSeam>();
  start(0, 0, 320, 240, seam);
  EXPECT_TRUE(pump_until([] { return logged(1); }, 15s));
  const int presents_before = seam->presents.load();
  set_client(0, 0);
  // The resize is presented, into a 1 x 1 swap chain, without a failure.
  EXPECT_TRUE(pump_until([&] { return seam->presents.load() > presents_before; }, 5s));
  EXPECT_TRUE(pump_until([] { return read_log().find(" | Fenster 1x1 | ") != std::string::npos; }, 15s));
  EXPECT_TRUE(stop());
  const std::vector<std::string> lines = lines_of(read_log());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines.front().find(" | Fenster 320x240 | "), std::string::npos) << lines.front();
  EXPECT_NE(lines.back().find(" | Fenster 1x1 | "), std::string::npos) << lines.back();
  EXPECT_EQ(seam->made.load(), 1);
}

TEST_F(RenderThreadTest, PresentsTheSecondFieldOfAnInterlacedPictureHalfAFrameLater) {
  ASSERT_TRUE(SetEnvironmentVariableW(kLogVariable, L"1"));
  start(0, 0, 320, 240);
  {
    std::lock_guard lock(capture->status_mutex);
    FormatEntry format;
    format.width = 64;
    format.height = 36;
    format.rate_num = 10;
    format.rate_den = 1;
    capture->status.format = format;
  }
  ColorInfo interlaced;
  interlaced.interlaced = Interlacing::TopFirst;
  // Slow enough for a software GPU to draw every field: frames 100 ms apart,
  // fields 50 ms apart.
  FrameProducer producer(*capture, 64, 36, 10.0, interlaced);
  EXPECT_TRUE(pump_until([] { return logged(5); }, 20s));
  EXPECT_TRUE(stop());
  const std::vector<std::string> lines = lines_of(read_log());
  ASSERT_GE(lines.size(), 5u);
  // Each frame is presented twice, 50 ms apart: once per field. Counted over
  // the seconds after the first, whose line covers making the graphics bundle;
  // a slow pass may cost a field now and then, hence the margin.
  double shown = 0.0, passes = 0.0;
  for (size_t i = 1; i < lines.size(); ++i) {
    shown += figure_after(lines[i], " | angezeigt ");
    passes += figure_after(lines[i], " | Durchläufe ");
  }
  const double seconds = static_cast<double>(lines.size() - 1);
  EXPECT_GE(shown / seconds, 1.0) << lines.back();
  EXPECT_LE(shown / seconds, 12.0) << lines.back();
  EXPECT_GE(passes, 1.6 * shown) << lines.back();
  EXPECT_LE(passes, 2.4 * shown) << lines.back();
}

// The bottom right corner of the screen, which the windows of the
// whole-program tests (running at the same time on the same screen) leave free.
constexpr int kAsideX = 1600;
constexpr int kAsideY = 840;

// The swap chain's frame-latency waitable (a semaphore that the test
// releases stands in for it, since Wine gives none): while it is not
// signalled nothing is presented, however much waits to be shown, and each
// signal lets exactly one Present through.
TEST_F(RenderThreadTest, PresentsOnlyWhenTheLatencyWaitableIsSignalledAndOncePerSignal) {
  const UniqueHandle semaphore(CreateSemaphoreW(nullptr, 0, 1, nullptr));
  ASSERT_TRUE(semaphore);
  const auto seam = std::make_shared<TestSeam>(semaphore.get());
  start(0, 0, 320, 240, seam);
  ASSERT_TRUE(pump_until([&] { return seam->made.load() > 0; }, 15s));
  for (int signals = 1; signals <= 3; ++signals) {
    // Something new to show each time: a new frame.
    publish_frame(*capture, solid_nv12(*capture, 64, 36, 63, 102, 240));
    pump_for(signals == 1 ? 600ms : 400ms);  // a new frame, wake-ups and time-outs: all held back
    EXPECT_EQ(seam->presents.load(), signals - 1);
    ASSERT_TRUE(ReleaseSemaphore(semaphore.get(), 1, nullptr));
    EXPECT_TRUE(pump_until([&] { return seam->presents.load() >= signals; }, 5s)) << signals;
    pump_for(400ms);
    EXPECT_EQ(seam->presents.load(), signals);
  }
  EXPECT_EQ(seam->made.load(), 1);
}

// A waitable that is always signalled: once nothing waits to be shown, the
// wait leaves it out, so an idle picture is not presented at all instead of
// as fast as the loop can turn.
TEST_F(RenderThreadTest, AnIdlePictureDoesNotWaitForTheLatencyWaitable) {
  const UniqueHandle always(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  ASSERT_TRUE(always);
  const auto seam = std::make_shared<TestSeam>(always.get());
  start(0, 0, 320, 240, seam);
  publish_frame(*capture, solid_nv12(*capture, 64, 36, 63, 102, 240));
  ASSERT_TRUE(pump_until([&] { return seam->presents.load() > 0; }, 15s));
  pump_for(1500ms);  // the statistics of that frame come and go
  const int before = seam->presents.load();
  pump_for(2000ms);
  EXPECT_EQ(seam->presents.load(), before);
}

// Waits until the thread has presented nothing for a while: longer than the
// second between statistics updates, which may change the panel.
bool settled(const TestSeam& seam, const std::function<void(std::chrono::milliseconds)>& pump) {
  const Instant end = Clock::now() + 20s;
  while (Clock::now() < end) {
    const int before = seam.presents.load();
    pump(1500ms);
    if (seam.presents.load() == before) return true;
  }
  return false;
}

// Each kind of change of what is shown is presented, without a wake-up by
// the user-interface thread: the thread's own time-outs find it. In between,
// once the change is shown, nothing is presented.
TEST_F(RenderThreadTest, EachChangeOfWhatIsShownIsPresentedAndNothingElse) {
  const auto seam = std::make_shared<TestSeam>();
  start(kAsideX, kAsideY, 320, 240, seam);
  const auto pump = [this](std::chrono::milliseconds d) { pump_for(d); };
  ASSERT_TRUE(pump_until([&] { return seam->presents.load() > 0; }, 15s));
  ASSERT_TRUE(settled(*seam, pump));
  // Wake-ups alone change nothing that is shown.
  const int idle = seam->presents.load();
  for (int i = 0; i < 5; ++i) {
    view->wake->set();
    pump_for(100ms);
  }
  pump_for(500ms);
  EXPECT_EQ(seam->presents.load(), idle);
  const struct {
    const char* name;
    int presents;  // at least
    std::function<void()> change;
  } cases[] = {
      {"new frame", 1, [&] { publish_frame(*capture, solid_nv12(*capture, 64, 36, 63, 102, 240)); }},
      {"overlay text", 1,
       [&] {
         std::lock_guard lock(view->settings_mutex);
         view->settings.info = true;
         view->settings.card_name = "Karte A";
       }},
      {"repaint asked for", 1, [&] { view->repaint_requested.store(true); }},
      {"resize", 1,
       [&] {
         std::lock_guard lock(view->window_mutex);
         view->client = ClientSize{300, 200};
       }},
      // Shown at full opacity, then fading from 1.4 s to 1.8 s, then gone:
      // its appearance, at least one step of the fade and its removal.
      {"toast fade", 3,
       [&] {
         std::lock_guard lock(view->settings_mutex);
         view->settings.toast = Toast{"Lautstärke 80 %", Clock::now() - 1000ms};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = seam->presents.load();
    c.change();
    EXPECT_TRUE(pump_until([&] { return seam->presents.load() >= before + c.presents; }, 10s))
        << seam->presents.load() - before;
    EXPECT_TRUE(settled(*seam, pump));
  }
  EXPECT_FALSE(view->copy_settings().toast.has_value());
  EXPECT_EQ(seam->made.load(), 1);
}

// A failed Present drops the graphics bundle; the loop makes a new one,
// presents again and shows the next frame.
TEST_F(RenderThreadTest, AFailedPresentRebuildsAndPresentingGoesOn) {
  const auto seam = std::make_shared<TestSeam>();
  start(kAsideX, kAsideY, 320, 180, seam);
  publish_frame(*capture, solid_nv12(*capture, 64, 36, 63, 102, 240));
  const auto middle = [] { return screen_pixel(kAsideX + 160, kAsideY + 90); };
  ASSERT_TRUE(pump_until([&] { return near_bt709_red(middle()); }, 15s)) << std::hex << middle();
  EXPECT_EQ(seam->made.load(), 1);

  // The window asks to be painted again: a Present, which fails.
  const int presents_before_failure = seam->presents.load();
  seam->fail_next.store(true);
  view->repaint_requested.store(true);
  view->wake->set();
  ASSERT_TRUE(pump_until([&] { return seam->made.load() == 2; }, 15s));
  // The new bundle presents its first picture.
  EXPECT_TRUE(pump_until([&] { return seam->presents.load() > presents_before_failure; }, 10s));
  // The picture went with the bundle and comes back with the next frame: BT.709 limited green.
  publish_frame(*capture, solid_nv12(*capture, 64, 36, 173, 42, 26));
  EXPECT_TRUE(pump_until([&] { return channels_near(middle(), 0, 255, 1, 3); }, 5s)) << std::hex << middle();
  EXPECT_EQ(seam->made.load(), 2);
}

// Fields that differ: the picture that stays is the second field, shown
// after the first; showing the first field twice would leave its colour.
TEST_F(RenderThreadTest, TheSecondFieldReplacesTheFirst) {
  start(kAsideX, kAsideY, 320, 240);
  const struct {
    const char* name;
    Interlacing order;
    uint32_t last_shown;
  } cases[] = {
      {"top field first", Interlacing::TopFirst, 0x0000FFu},
      {"bottom field first", Interlacing::BottomFirst, 0xFF0000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Top field red, bottom field blue; each field fills the picture once its
    // missing rows are interpolated.
    publish_frame(*capture, two_field_bgra(*capture, 64, 48, 0xFF0000u, 0x0000FFu, c.order));
    // Rows 120 and 121 of the window: one of each field.
    const auto shows_last = [&](int row) {
      const uint32_t rgb = screen_pixel(kAsideX + 160, kAsideY + row);
      return channels_near(rgb, (c.last_shown >> 16) & 0xFF, (c.last_shown >> 8) & 0xFF, c.last_shown & 0xFF, 3);
    };
    const auto seen = [](int row) { return screen_pixel(kAsideX + 160, kAsideY + row); };
    EXPECT_TRUE(pump_until([&] { return shows_last(120); }, 15s)) << std::hex << seen(120);
    pump_for(300ms);
    EXPECT_TRUE(shows_last(120)) << std::hex << seen(120);
    EXPECT_TRUE(shows_last(121)) << std::hex << seen(121);
  }
}

// A measurement, not a check: run it by name with --gtest_also_run_disabled_tests.
// 1080p60 NV12 frames published at 60 Hz into a full-screen-sized window; it
// prints the delay figures the thread publishes and its CPU time per Present.
TEST_F(RenderThreadTest, AnExceptionInAPassDropsTheGraphicsAndStartsOver) {
  std::atomic<bool> fail_next{false};
  std::atomic<int> passes{0};
  start(0, 0, 320, 180, nullptr, [&] {
    ++passes;
    if (fail_next.exchange(false)) throw std::runtime_error("kaputt");
  });
  publish_frame(*capture, solid_nv12(*capture, 64, 36, 63, 102, 240));
  ASSERT_TRUE(pump_until([] { return near_bt709_red(screen_pixel(160, 90)); }, 15s))
      << std::hex << screen_pixel(160, 90);
  fail_next = true;
  view->wake->set();
  ASSERT_TRUE(pump_until([&] { return !fail_next.load(); }, 5s));
  const int passes_at_failure = passes.load();
  // Limited-range Y 126 with neutral chroma: (126 - 16) * 255 / 219 = 128.
  publish_frame(*capture, solid_nv12(*capture, 64, 36, 126, 128, 128));
  EXPECT_TRUE(pump_until([] { return channels_near(screen_pixel(160, 90), 128, 128, 128, 3); }, 15s))
      << std::hex << screen_pixel(160, 90);
  EXPECT_GT(passes.load(), passes_at_failure);
  EXPECT_TRUE(stop());
  EXPECT_EQ(ended_messages, 1);
}

TEST_F(RenderThreadTest, AnExceptionWhileQuittingStillEndsTheThreadWithItsMessage) {
  std::atomic<bool> quit_and_fail{false};
  start(0, 0, 320, 180, nullptr, [&] {
    if (!quit_and_fail.load()) return;
    view->quit.store(true);
    throw std::runtime_error("kaputt");
  });
  pump_for(200ms);
  quit_and_fail = true;
  view->wake->set();
  EXPECT_TRUE(pump_until([this] { return ended_messages > 0; }, 5s));
  thread.join();
  EXPECT_EQ(ended_messages, 1);
}

// A picture as large as the window is converted straight into the back
// buffer; once the window is larger, it is scaled from the intermediate.
TEST_F(RenderThreadTest, APictureTheWindowsSizeTakesOnePassAndALargerWindowTwo) {
  const auto seam = std::make_shared<TestSeam>();
  start(kAsideX, kAsideY, 64, 36, seam);
  FrameProducer producer(*capture, 64, 36, 30.0);
  ASSERT_TRUE(pump_until([&] { return seam->direct_draws.load() >= 5; }, 15s));
  EXPECT_EQ(seam->conversions.load(), 0u);
  EXPECT_PRED1(near_bt709_red, screen_pixel(kAsideX + 32, kAsideY + 18));

  SetWindowPos(window->get(), nullptr, 0, 0, 128, 72, SWP_NOMOVE | SWP_NOZORDER);
  set_client(128, 72);
  ASSERT_TRUE(pump_until([&] { return seam->conversions.load() >= 1; }, 15s));
  // Five more frames, all of them scaled.
  const uint64_t direct = seam->direct_draws.load(), conversions = seam->conversions.load();
  ASSERT_TRUE(pump_until([&] { return seam->conversions.load() >= conversions + 5; }, 15s));
  EXPECT_EQ(seam->direct_draws.load(), direct);
  EXPECT_PRED1(near_bt709_red, screen_pixel(kAsideX + 100, kAsideY + 60));
}

TEST_F(RenderThreadTest, DISABLED_Measure1080p60) {
  ASSERT_TRUE(SetEnvironmentVariableW(kLogVariable, L"1"));
  start(0, 0, 1920, 1080);
  const UniqueHandle render = open_thread_named(L"zeichnen");
  FrameProducer producer(*capture, 1920, 1080, 60.0);
  ASSERT_TRUE(pump_until([this] { return shown_per_second() > 0.0f; }, 15s));
  pump_for(2000ms);

  const size_t lines_before = lines_of(read_log()).size();
  const double render_cpu_before = render ? thread_cpu_seconds(render.get()) : 0.0;
  const double process_cpu_before = process_cpu_seconds();
  const int published_before = producer.published();
  const Instant measure_start = Clock::now();
  std::vector<double> delays;
  for (int i = 0; i < 40; ++i) {
    pump_for(500ms);
    delays.push_back(delay_ms());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - measure_start).count();
  const double render_cpu = render ? thread_cpu_seconds(render.get()) - render_cpu_before : 0.0;
  const double process_cpu = process_cpu_seconds() - process_cpu_before;
  const int published = producer.published() - published_before;
  const std::vector<std::string> lines = lines_of(read_log());
  double presents = 0.0, shown = 0.0;
  for (size_t i = lines_before; i < lines.size(); ++i) {
    presents += figure_after(lines[i], " | Durchläufe ");
    shown += figure_after(lines[i], " | angezeigt ");
  }
  const size_t periods = lines.size() - lines_before;
  std::printf("measured %.1f s, %d frames published, %.0f Presents in %zu log periods, %.1f shown/s\n", seconds,
              published, presents, periods, periods ? shown / static_cast<double>(periods) : 0.0);
  std::printf("delay (0.5 s averages): median %.2f ms, 99th percentile %.2f ms, max %.2f ms\n",
              percentile(delays, 0.5), percentile(delays, 0.99), percentile(delays, 1.0));
  if (render && presents > 0) {
    std::printf("render thread CPU: %.3f ms per Present (%.1f %% of one core)\n", render_cpu * 1000.0 / presents,
                render_cpu * 100.0 / seconds);
  }
  std::printf("process CPU: %.1f %% of one core (producer, Wine and the software renderer included)\n",
              process_cpu * 100.0 / seconds);
  if (!lines.empty()) std::printf("last line: %s\n", lines.back().c_str());
}

}  // namespace
}  // namespace gh
