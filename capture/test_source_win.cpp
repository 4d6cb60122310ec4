#include "capture/test_source_win.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "app/clock.h"
#include "app/files_win.h"
#include "app/handle_win.h"
#include "app/utf_win.h"
#include "app/worker_thread_win.h"
#include "capture/rate_fraction.h"
#include "capture/test_source.h"

namespace gh {
namespace {

// Larger files are refused rather than read into memory.
constexpr uint64_t kMaxFileBytes = 1ull << 30;

std::optional<std::wstring> description_path() {
  return environment_variable(to_utf16(kTestSourceVariable).c_str());
}

// The whole file, or what is wrong with it.
std::variant<std::string, std::string> read_file(const std::wstring& path) {
  auto bytes = read_whole_file(path, kMaxFileBytes);
  if (auto* text = std::get_if<std::string>(&bytes)) {
    return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(*text));
  }
  const char* why = "cannot read";
  switch (std::get<ReadFailure>(bytes)) {
    case ReadFailure::CannotOpen:
      why = "cannot open";
      break;
    case ReadFailure::TooLarge:
      why = "too large";
      break;
    case ReadFailure::CannotRead:
      break;
  }
  return std::variant<std::string, std::string>(std::in_place_index<1>, why);
}

std::wstring folder_of(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

bool is_absolute(const std::wstring& p) {
  return (p.size() >= 2 && p[1] == L':') || (!p.empty() && (p[0] == L'\\' || p[0] == L'/'));
}

struct Loaded {
  TestSourceConfig config;
  std::string frames;
  uint64_t frame_count = 0;
};

std::variant<Loaded, std::string> load(const std::wstring& path) {
  auto text = read_file(path);
  if (text.index() == 1) return "Testquelle: " + to_utf8(path) + ": " + std::get<1>(text);
  auto parsed = parse_test_source(std::get<0>(text));
  if (auto* error = std::get_if<std::string>(&parsed)) return "Testquelle: " + *error;
  Loaded loaded{std::get<TestSourceConfig>(parsed), {}, 0};
  std::wstring file = to_utf16(loaded.config.file);
  if (!is_absolute(file)) file = folder_of(path) + file;
  auto frames = read_file(file);
  if (frames.index() == 1) return "Testquelle: " + loaded.config.file + ": " + std::get<1>(frames);
  loaded.frames = std::move(std::get<0>(frames));
  auto count = test_source_frame_count(loaded.config, loaded.frames.size());
  if (auto* error = std::get_if<std::string>(&count)) return "Testquelle: " + loaded.config.file + ": " + *error;
  loaded.frame_count = std::get<uint64_t>(count);
  return loaded;
}

uint32_t subtype_code(PixelFormat format) {
  switch (format) {
    case PixelFormat::Nv12: return fourcc('N', 'V', '1', '2');
    case PixelFormat::P010: return fourcc('P', '0', '1', '0');
    case PixelFormat::Yuy2: return fourcc('Y', 'U', 'Y', '2');
    case PixelFormat::Uyvy: return fourcc('U', 'Y', 'V', 'Y');
    case PixelFormat::Bgra: return 0x16;  // RGB32
  }
  return 0;
}

FormatEntry format_entry_of(const TestSourceConfig& c) {
  const RateFraction rate = rate_fraction(c.fps);
  return FormatEntry{fourcc_guid(subtype_code(c.format)), c.width, c.height, rate.num, rate.den, 0,
                     c.color.hdr == Transfer::Pq || c.color.hdr == Transfer::Hlg};
}

std::optional<TestSourceConfig> read_config() {
  const auto path = description_path();
  if (!path) return std::nullopt;
  auto text = read_file(*path);
  if (text.index() != 0) return std::nullopt;
  auto parsed = parse_test_source(std::get<0>(text));
  if (auto* c = std::get_if<TestSourceConfig>(&parsed)) return *c;
  return std::nullopt;
}

}  // namespace

struct TestSourcePlayer::State {
  CaptureShared* shared = nullptr;
  Loaded loaded;
  UniqueHandle stop;
  WorkerThread thread;

  void play() {
    const TestSourceConfig& c = loaded.config;
    const size_t frame_bytes = loaded.frames.size() / loaded.frame_count;
    const int64_t frequency = perf_counter_frequency();
    const auto period = static_cast<int64_t>(static_cast<double>(frequency) / c.fps);
    // Frames are due at whole periods of the counter.
    int64_t next = (perf_counter_now() / period + 1) * period;
    int64_t period_start = next;
    uint32_t frames_in_period = 0;
    const auto delay_ticks = static_cast<int64_t>(c.delay_ms * static_cast<double>(frequency) / 1000.0);
    for (;;) {
      // Which picture shows is a function of the time alone, as on a card
      // whose input runs whether anyone captures it or not. The one due now
      // is the picture that began a period ago: its last line has just come
      // in, and no route can have it sooner.
      const uint64_t index = static_cast<uint64_t>(next / period - 1) % loaded.frame_count;
      // It arrives delay_ms later, as through a slower route.
      const int64_t deliver_at = next + delay_ticks;
      const int64_t wait_ticks = deliver_at - perf_counter_now();
      const DWORD wait_ms = wait_ticks > 0 ? static_cast<DWORD>(wait_ticks * 1000 / frequency) : 0;
      if (WaitForSingleObject(stop.get(), wait_ms) == WAIT_OBJECT_0) return;
      while (perf_counter_now() < deliver_at) {
        if (WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0) return;  // the last fraction of a millisecond
      }
      next += period;
      Frame frame;
      frame.data = take_buffer(*shared);
      const auto* src = reinterpret_cast<const uint8_t*>(loaded.frames.data()) + index * frame_bytes;
      frame.data.assign(src, src + frame_bytes);
      frame.width = c.width;
      frame.height = c.height;
      frame.format = c.format;
      frame.color = c.color;
      frame.captured_at = perf_counter_now();
      publish_frame(*shared, std::move(frame));
      ++frames_in_period;
      const int64_t now = perf_counter_now();
      if (now - period_start >= frequency) {
        const double rate = frames_in_period * static_cast<double>(frequency) / static_cast<double>(now - period_start);
        std::lock_guard lock(shared->status_mutex);
        shared->status.measured_rate = rate;
        period_start = now;
        frames_in_period = 0;
      }
    }
  }
};

std::vector<CaptureDevice> test_source_devices() {
  if (!description_path()) return {};
  CaptureDevice device{"Testquelle", kTestSourceLink};
  if (const auto c = read_config()) device = CaptureDevice{c->name, c->link};
  return {device};
}

bool is_test_source(const CaptureDevice& device) {
  if (device.link == kTestSourceLink) return true;
  const auto c = read_config();
  return c && device.link == c->link;
}

std::vector<FormatEntry> test_source_formats() {
  const auto c = read_config();
  if (!c) return {};
  return {format_entry_of(*c)};
}

TestSourcePlayer::TestSourcePlayer(std::unique_ptr<State> state) : state_(std::move(state)) {}

TestSourcePlayer::~TestSourcePlayer() {
  SetEvent(state_->stop.get());
  state_->thread.join();
}

std::variant<std::unique_ptr<TestSourcePlayer>, std::string> TestSourcePlayer::start(CaptureShared& shared,
                                                                                     const CaptureDevice& device) {
  const auto path = description_path();
  if (!path) return std::string("Testquelle: ") + kTestSourceVariable + " is not set";
  auto loaded = load(*path);
  if (auto* error = std::get_if<std::string>(&loaded)) return *error;
  auto state = std::make_unique<State>();
  state->shared = &shared;
  state->loaded = std::move(std::get<Loaded>(loaded));
  state->stop.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!state->stop) return "Testquelle: " + std::to_string(GetLastError());

  const TestSourceConfig& c = state->loaded.config;
  const FormatEntry entry = format_entry_of(c);
  {
    std::lock_guard lock(shared.status_mutex);
    shared.status.device = DeviceRef{device.name, device.link};
    shared.status.format = entry;
    shared.status.formats = {entry};
    shared.status.color = c.color;
    shared.status.measured_rate = 0.0;
    shared.status.converted = false;
    shared.status.signal.reset();
  }
  DWORD error = 0;
  State* raw = state.get();
  state->thread = WorkerThread::start(L"testquelle", [raw] { raw->play(); }, error);
  if (!state->thread.running()) return "Testquelle: " + std::to_string(error);
  return std::make_unique<TestSourcePlayer>(std::move(state));
}

}  // namespace gh
