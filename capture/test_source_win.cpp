/*
 * Plays the described pictures on a thread of its own and publishes them into CaptureShared at the
 * described rate. TestSourcePlayer::start loads everything into memory first, then fills in the
 * status and starts the thread, which runs State::play until the stop event is set. The functions
 * that list the device and its format read the description afresh at each call, so an edited JSON
 * file shows there at once, while a running player keeps what it loaded. CaptureShared is borrowed
 * through a plain pointer and must outlive the player.
 */
#include "capture/test_source_win.h"

#include <windows.h>

#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/clock.h"
#include "base/files_win.h"
#include "base/handle_win.h"
#include "base/utf_win.h"
#include "base/worker_thread_win.h"
#include "capture/capture_supervisor.h"
#include "capture/rate_fraction.h"
#include "capture/test_pattern.h"
#include "capture/test_source.h"

namespace gh {
namespace {

// Larger files are refused rather than read into memory.
constexpr uint64_t kMaxFileBytes = 1ull << 30;

// Nothing when the variable is not set, which the callers take as "there is no test source".
std::optional<std::wstring> description_path() {
  return environment_variable(to_utf16(kTestSourceVariable).c_str());
}

// The whole file, or what is wrong with it.
std::variant<std::string, std::string> read_file(const std::wstring& path) {
  auto bytes = read_whole_file(path, kMaxFileBytes);
  if (auto* text = std::get_if<std::string>(&bytes)) {
    // Both alternatives are strings, so the index alone tells them apart: 0 is the content, 1 the
    // reason for the failure. Callers have to ask index(), and the value has to be built with
    // in_place_index.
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

// Keeps the slash, so that a file name can be appended directly: "C:\test\card.json" gives
// "C:\test\". A bare file name gives an empty folder, which leaves the path relative to the
// current directory.
std::wstring folder_of(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// A colon in second place or a leading slash of either kind counts, so network paths starting with
// two backslashes do too.
bool is_absolute(const std::wstring& p) {
  return (p.size() >= 2 && p[1] == L':') || (!p.empty() && (p[0] == L'\\' || p[0] == L'/'));
}

// Either pattern is set, with frames empty and frame_count 0, or frames holds frame_count equal
// frames, at least one. State::play relies on this when it divides by the count.
struct Loaded {
  TestSourceConfig config;
  std::string frames;  // whole frames back to back; empty for the test card
  uint64_t frame_count = 0;
  std::optional<TestPattern> pattern;
};

using Microsoft::WRL::ComPtr;

// A PNG picture as 32-bit BGRA rows, decoded by the imaging component, or
// what is wrong with it. The calling thread has joined a COM apartment.
std::variant<std::string, std::string> decode_png(const std::wstring& path, uint32_t& width, uint32_t& height) {
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  GUID container{};
  auto failure = [](std::string why) {
    return std::variant<std::string, std::string>(std::in_place_index<1>, std::move(why));
  };
  auto code = [](HRESULT hr) { return hresult_text(static_cast<int32_t>(hr)); };
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
  if (FAILED(hr)) return failure("imaging component " + code(hr));
  hr = factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                          &decoder);
  if (SUCCEEDED(hr)) hr = decoder->GetContainerFormat(&container);
  // The factory opens any kind of picture it has a decoder for, a JPEG too. Giving other
  // containers an error code here sends them down the same path as a file it cannot read.
  if (SUCCEEDED(hr) && !IsEqualGUID(container, GUID_ContainerFormatPng)) hr = WINCODEC_ERR_COMPONENTNOTFOUND;
  if (FAILED(hr)) {
    // Asked after the failure and just to choose the wording.
    const bool missing = GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    return failure(missing ? "cannot open" : "not a PNG picture (" + code(hr) + ")");
  }
  hr = decoder->GetFrame(0, &frame);
  if (SUCCEEDED(hr)) hr = factory->CreateFormatConverter(&converter);
  // PNG pictures may be palettised, grey or without alpha; the converter brings them all to four
  // bytes a pixel.
  if (SUCCEEDED(hr))
    hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                               WICBitmapPaletteTypeCustom);
  UINT w = 0, h = 0;
  if (SUCCEEDED(hr)) hr = converter->GetSize(&w, &h);
  std::string pixels;
  // The same limit as for the description. At 16384 x 16384 the picture takes 1073741824 bytes,
  // which still fits the 32-bit size that CopyPixels takes.
  if (SUCCEEDED(hr) && (w == 0 || h == 0 || w > 16384 || h > 16384)) hr = WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
  if (SUCCEEDED(hr)) {
    pixels.resize(size_t{4} * w * h);
    // A stride of exactly 4 * w leaves no gaps between rows, the tight packing that
    // convert_bgra_picture expects. The null rectangle means the whole picture.
    hr = converter->CopyPixels(nullptr, 4 * w, static_cast<UINT>(pixels.size()),
                               reinterpret_cast<BYTE*>(pixels.data()));
  }
  if (FAILED(hr)) return failure("cannot decode (" + code(hr) + ")");
  width = w;
  height = h;
  return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(pixels));
}

// The still picture in the layout of the description, as one frame.
std::optional<std::string> load_image(Loaded& loaded, const std::wstring& file) {
  const TestSourceConfig& c = loaded.config;
  uint32_t width = 0, height = 0;
  auto pixels = decode_png(file, width, height);
  if (pixels.index() == 1) return std::get<1>(pixels);
  // The picture is not scaled: its size must be the described one, since the player labels its
  // frames with the description's size.
  if (width != c.width || height != c.height) {
    return "the picture is " + std::to_string(width) + " x " + std::to_string(height) + ", not " +
           std::to_string(c.width) + " x " + std::to_string(c.height);
  }
  const auto& bgra = std::get<0>(pixels);
  const auto frame = convert_bgra_picture(reinterpret_cast<const uint8_t*>(bgra.data()), width, height, c.format, c.color);
  loaded.frames.assign(frame.begin(), frame.end());
  // With a count of 1 the player's index stays 0, so the same picture is published again and
  // again.
  loaded.frame_count = 1;
  return std::nullopt;
}

// Gathers all that play needs, so that file errors surface before a thread exists. The test card
// returns early, as it has no file; a picture or frame file is looked up from the JSON file's
// folder unless its path is absolute.
std::variant<Loaded, std::string> load(const std::wstring& path) {
  auto text = read_file(path);
  if (text.index() == 1) return "Testquelle: " + to_utf8(path) + ": " + std::get<1>(text);
  auto parsed = parse_test_source(std::get<0>(text));
  if (auto* error = std::get_if<std::string>(&parsed)) return "Testquelle: " + *error;
  Loaded loaded{std::get<TestSourceConfig>(parsed), {}, 0, std::nullopt};
  const TestSourceConfig& c = loaded.config;
  if (c.kind == TestSourceKind::Pattern) {
    loaded.pattern.emplace(c.format, c.width, c.height, c.color);
    return loaded;
  }
  std::wstring file = to_utf16(loaded.config.file);
  if (!is_absolute(file)) file = folder_of(path) + file;
  if (c.kind == TestSourceKind::Image) {
    if (auto error = load_image(loaded, file)) return "Testquelle: " + c.file + ": " + *error;
    return loaded;
  }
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

// Used for the format list and for the status, so that both show the same entry. The last value is
// true for PQ and HLG.
FormatEntry format_entry_of(const TestSourceConfig& c) {
  const RateFraction rate = rate_fraction(c.fps);
  return FormatEntry{fourcc_guid(subtype_code(c.format)), c.width, c.height, rate.num, rate.den, 0,
                     c.color.hdr == Transfer::Pq || c.color.hdr == Transfer::Hlg};
}

// Drops the reason for a failure: a missing variable, an unreadable file and a wrong description
// all give nothing. The reason is told by start, which loads the description again.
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

// What the player's thread works with. start fills in shared, loaded and stop before the thread
// runs, and play does not change them.
struct TestSourcePlayer::State {
  CaptureShared* shared = nullptr;
  Loaded loaded;
  UniqueHandle stop;
  WorkerThread thread;

  void play() {
    const TestSourceConfig& c = loaded.config;
    // The test card has a frame_count of 0, so the division must not be reached for it.
    const size_t frame_bytes = loaded.pattern ? 0 : loaded.frames.size() / loaded.frame_count;
    const int64_t frequency = perf_counter_frequency();
    // Cut to whole ticks: at 10000000 ticks a second and 60 fps the period is 166666. With the
    // counter at 1000000, six whole periods have passed and the first picture is due at 7 * 166666
    // = 1166662.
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
      const int64_t started = next - period;
      // It arrives delay_ms later, as through a slower route.
      const int64_t deliver_at = next + delay_ticks;
      const int64_t wait_ticks = deliver_at - perf_counter_now();
      // Rounded down, so that the wait does not aim past the due time: 166000 ticks at 10 MHz are
      // 16.6 ms and give a wait of 16. A due time already past gives 0, which still looks at the
      // stop event.
      const DWORD wait_ms = wait_ticks > 0 ? static_cast<DWORD>(wait_ticks * 1000 / frequency) : 0;
      if (WaitForSingleObject(stop.get(), wait_ms) == WAIT_OBJECT_0) return;
      while (perf_counter_now() < deliver_at) {
        if (WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0) return;  // the last fraction of a millisecond
      }
      // Counted on from the due time and not from the clock, so lateness does not add up. After a
      // delay the overdue pictures follow without waiting until the loop has caught up.
      next += period;
      Frame frame;
      frame.data = take_buffer(*shared);
      if (loaded.pattern) {
        loaded.pattern->draw(PatternTime{started, period, frequency}, frame.data);
      } else {
        // started is a whole multiple of the period, so the index moves by one a picture. With 300
        // frames, period number 1000 shows frame 100. The result depends on the clock and not on
        // when playing began.
        const uint64_t index = static_cast<uint64_t>(started / period) % loaded.frame_count;
        const auto* src = reinterpret_cast<const uint8_t*>(loaded.frames.data()) + index * frame_bytes;
        frame.data.assign(src, src + frame_bytes);
      }
      frame.width = c.width;
      frame.height = c.height;
      frame.format = c.format;
      frame.color = c.color;
      // Taken after the drawing or copying, so that this work does not count towards the frame's
      // age.
      frame.captured_at = perf_counter_now();
      publish_frame(*shared, std::move(frame));
      ++frames_in_period;
      const int64_t now = perf_counter_now();
      // The rate is averaged over at least a second: 60 frames in 10000000 ticks of a 10 MHz
      // counter give 60.0. The frame count belongs to this thread, so the lock covers the status
      // alone.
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
  // Stands in when the description cannot be read, so that the device is still listed.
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

// Takes over a state whose thread is already running; start is what prepares one.
TestSourcePlayer::TestSourcePlayer(std::unique_ptr<State> state) : state_(std::move(state)) {}

TestSourcePlayer::~TestSourcePlayer() {
  // The event has to come before the join, as play returns for nothing else. The state is released
  // after this body, when the thread no longer uses it.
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
  // A manual-reset event stays set, so whichever of the two waits in play comes next will see it.
  state->stop.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!state->stop) return "Testquelle: " + std::to_string(GetLastError());

  const TestSourceConfig& c = state->loaded.config;
  const FormatEntry entry = format_entry_of(c);
  {
    // Written before the thread starts, so that the zero rate cannot overwrite one that play has
    // measured. The name and link are those of the device the caller chose. There is no input
    // signal to show, so an earlier one is cleared.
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
  // The state lives on the heap, so its address stays valid when the unique_ptr moves into the
  // player.
  State* raw = state.get();
  state->thread = WorkerThread::start(L"testquelle", [raw] { raw->play(); }, error);
  if (!state->thread.running()) return "Testquelle: " + std::to_string(error);
  return std::make_unique<TestSourcePlayer>(std::move(state));
}

}  // namespace gh
