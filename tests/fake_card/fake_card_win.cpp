// A simulated card library for the tests: it exports the card maker's
// functions with the program's own declarations and plays Pro Capture
// channels described by the JSON file that GLASSHOUND_KARTE names. It is a
// test artefact and never ships with the program.
//
// The card behaves in real time: each frame period it starts buffering a
// frame (notification 0x100), and a capture started on it receives the lines
// at the line rate, with the capture event set every `partial_lines` lines and
// once more when the frame is complete. Frame content is a pure function of
// time: frame index = performance counter / period, modulo the frames in the
// file.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/files_win.h"
#include "base/utf_win.h"
#include "capture/frame.h"
#include "capture/magewell_api_win.h"
#include "fake_card/fake_card_stats.h"
#include "settings/json_reader.h"

namespace {

using namespace gh;

// One span of the input's timeline.
struct SignalSpan {
  int64_t at_ms = 0;
  uint32_t state = 3;  // 0 none .. 3 locked
  uint32_t width = 1920;
  uint32_t height = 1080;
  double fps = 60.0;
  bool interlaced = false;
  uint32_t color_format = 3;
  int32_t aspect_x = 16;
  int32_t aspect_y = 9;
  std::optional<uint8_t> hdr_eotf;  // an HDR InfoFrame with this EOTF byte
  bool bottom_field_first = false;
  std::string nv12_frames;  // whole frames back to back
  std::string p010_frames;

  bool valid() const { return state == 3 && fps > 0; }
  bool same_signal(const SignalSpan& o) const {
    return state == o.state && width == o.width && height == o.height && fps == o.fps &&
           interlaced == o.interlaced && color_format == o.color_format && aspect_x == o.aspect_x &&
           aspect_y == o.aspect_y;
  }
};

struct ChannelDescription {
  std::wstring path;
  uint16_t family = 0;
  bool refuse_p010 = false;
  bool refuse_nv12 = false;
  bool fail_buffer_info = false;  // the buffer information cannot be read
  std::vector<uint32_t> stall_captures;  // 1-based capture calls that never complete
  uint32_t stall_every = 0;              // every n-th capture call never completes
  uint32_t notify_every_ms = 0;          // the capture event is set this often while a transfer is open
  bool report_zero_lines = false;        // no transfer ever gets a line
  bool stale_completion = false;         // the last transfer stays completed until the next one's lines
  bool throw_in_capture = false;         // the capture call throws
  std::vector<SignalSpan> signals;
};

struct Description {
  std::wstring source;  // the file it came from
  int64_t epoch = 0;    // performance counter when it was loaded: the timeline's zero
  std::vector<ChannelDescription> channels;
};

int64_t qpc() {
  LARGE_INTEGER v;
  QueryPerformanceCounter(&v);
  return v.QuadPart;
}

int64_t qpc_frequency() {
  LARGE_INTEGER v;
  QueryPerformanceFrequency(&v);
  return v.QuadPart;
}

std::wstring folder_of(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::string read_frames(const std::wstring& folder, const std::string& name) {
  auto bytes = read_whole_file(folder + to_utf16(name), 1ull << 30);
  if (auto* text = std::get_if<std::string>(&bytes)) return std::move(*text);
  return {};
}

template <typename T>
bool read_int(json::Reader& r, T& out) {
  const auto text = r.read_number();
  if (!text) return false;
  const auto v = json::integer_value(*text);
  if (!v) return false;
  out = static_cast<T>(*v);
  return true;
}

bool read_double(json::Reader& r, double& out) {
  const auto text = r.read_number();
  if (!text) return false;
  const auto v = json::float_value<double>(*text);
  if (!v) return false;
  out = *v;
  return true;
}

bool read_span(json::Reader& r, const std::wstring& folder, SignalSpan& span) {
  return r.read_object([&](const std::string& key) {
    if (key == "at_ms") return read_int(r, span.at_ms);
    if (key == "state") return read_int(r, span.state);
    if (key == "width") return read_int(r, span.width);
    if (key == "height") return read_int(r, span.height);
    if (key == "fps") return read_double(r, span.fps);
    if (key == "interlaced") return r.read_bool(span.interlaced);
    if (key == "bottom_field_first") return r.read_bool(span.bottom_field_first);
    if (key == "color_format") return read_int(r, span.color_format);
    if (key == "aspect") {
      int k = 0;
      return r.read_array([&] { return read_int(r, k++ == 0 ? span.aspect_x : span.aspect_y); });
    }
    if (key == "hdr_eotf") {
      uint32_t v = 0;
      if (!read_int(r, v)) return false;
      span.hdr_eotf = static_cast<uint8_t>(v);
      return true;
    }
    if (key == "nv12" || key == "p010") {
      std::string name;
      if (!r.read_string(name)) return false;
      (key == "nv12" ? span.nv12_frames : span.p010_frames) = read_frames(folder, name);
      return true;
    }
    return r.skip_value();
  });
}

bool read_channel(json::Reader& r, const std::wstring& folder, ChannelDescription& c) {
  return r.read_object([&](const std::string& key) {
    if (key == "path") {
      std::string path;
      if (!r.read_string(path)) return false;
      c.path = to_utf16(path);
      return true;
    }
    if (key == "family") return read_int(r, c.family);
    if (key == "refuse_p010") return r.read_bool(c.refuse_p010);
    if (key == "refuse_nv12") return r.read_bool(c.refuse_nv12);
    if (key == "fail_buffer_info") return r.read_bool(c.fail_buffer_info);
    if (key == "stall_every") return read_int(r, c.stall_every);
    if (key == "notify_every_ms") return read_int(r, c.notify_every_ms);
    if (key == "report_zero_lines") return r.read_bool(c.report_zero_lines);
    if (key == "stale_completion") return r.read_bool(c.stale_completion);
    if (key == "throw_in_capture") return r.read_bool(c.throw_in_capture);
    if (key == "stall_captures") {
      return r.read_array([&] {
        uint32_t n = 0;
        if (!read_int(r, n)) return false;
        c.stall_captures.push_back(n);
        return true;
      });
    }
    if (key == "signals") {
      return r.read_array([&] {
        SignalSpan span;
        if (!read_span(r, folder, span)) return false;
        c.signals.push_back(std::move(span));
        return true;
      });
    }
    return r.skip_value();
  });
}

std::shared_ptr<const Description> load_description(const std::wstring& source) {
  auto d = std::make_shared<Description>();
  d->source = source;
  d->epoch = qpc();
  auto bytes = read_whole_file(source, 1ull << 20);
  auto* text = std::get_if<std::string>(&bytes);
  if (!text) return d;
  json::Reader r(*text);
  const bool ok = r.read_object([&](const std::string& key) {
    if (key != "channels") return r.skip_value();
    return r.read_array([&] {
      ChannelDescription c;
      if (!read_channel(r, folder_of(source), c)) return false;
      d->channels.push_back(std::move(c));
      return true;
    });
  });
  if (!ok) d->channels.clear();
  return d;
}

std::mutex g_mutex;
std::shared_ptr<const Description> g_description;  // guarded by g_mutex

std::atomic<uint32_t> g_reused_buffers{0};
std::atomic<uint32_t> g_captures_started{0};
std::atomic<uint32_t> g_captures_completed{0};
std::atomic<uint32_t> g_p010_refusals{0};
std::atomic<uint32_t> g_open_channels{0};
std::atomic<uint32_t> g_capturing_channels{0};
std::atomic<uint32_t> g_in_flight{0};
std::atomic<uint32_t> g_closed_unstopped{0};
std::atomic<int64_t> g_last_line_at{0};

// The description GLASSHOUND_KARTE names, read again when it names another file.
std::shared_ptr<const Description> current_description() {
  const std::optional<std::wstring> source = environment_variable(L"GLASSHOUND_KARTE");
  std::lock_guard lock(g_mutex);
  if (!source) {
    g_description.reset();
  } else if (!g_description || g_description->source != *source) {
    g_description = load_description(*source);
  }
  return g_description;
}

const SignalSpan& span_at(const ChannelDescription& c, int64_t epoch, int64_t now) {
  static const SignalSpan none = [] {
    SignalSpan s;
    s.state = 0;
    return s;
  }();
  const int64_t ms = (now - epoch) * 1000 / qpc_frequency();
  const SignalSpan* found = &none;
  for (const SignalSpan& s : c.signals) {
    if (s.at_ms <= ms) found = &s;
  }
  return *found;
}

struct Request {
  BYTE* buffer = nullptr;
  size_t bytes = 0;
  uint32_t stride = 0;
  bool p010 = false;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t partial_lines = 0;
  int64_t frame_start = 0;  // counter when the frame began to arrive
  int64_t period = 0;
  const std::string* frames = nullptr;
  uint64_t content_index = 0;
  uint32_t written = 0;
  bool stalled = false;
};

struct Channel {
  std::shared_ptr<const Description> description;
  const ChannelDescription* card = nullptr;

  std::mutex mutex;
  HANDLE capture_event = nullptr;  // guarded by mutex
  HANDLE notify_event = nullptr;
  uint64_t notify_bits_wanted = 0;
  uint64_t notify_bits = 0;
  bool capturing = false;
  uint32_t capture_calls = 0;
  uint8_t buffering_index = 0;
  int64_t buffering_since = 0;
  std::optional<Request> request;
  bool completed = false;
  uint16_t lines = 0;
  int64_t capture_event_set_at = 0;  // with notify_every_ms
  std::vector<std::pair<BYTE*, size_t>> in_flight;  // stalled buffers the card may still write
  std::thread thread;
  std::atomic<bool> stop{false};

  const SignalSpan& signal_now() const { return span_at(*card, description->epoch, qpc()); }

  void notify(uint64_t bits) {
    notify_bits |= bits & notify_bits_wanted;
    if ((bits & notify_bits_wanted) && notify_event) SetEvent(notify_event);
  }

  void write_rows(Request& q, uint32_t from, uint32_t to) {
    const size_t frame_bytes = frame_byte_size(q.p010 ? PixelFormat::P010 : PixelFormat::Nv12, q.width, q.height);
    const bool have = q.frames && !q.frames->empty() && q.frames->size() % frame_bytes == 0;
    const auto* src = have ? reinterpret_cast<const BYTE*>(q.frames->data()) +
                                 (q.content_index % (q.frames->size() / frame_bytes)) * frame_bytes
                           : nullptr;
    const size_t row = q.stride;
    const size_t plane0 = row * q.height;
    const size_t src_row = q.p010 ? 2 * q.width : q.width;
    const size_t src_plane0 = src_row * q.height;
    for (uint32_t y = from; y < to; ++y) {
      if (src) {
        std::memcpy(q.buffer + y * row, src + y * src_row, src_row);
      } else {
        std::memset(q.buffer + y * row, 0x40, src_row);
      }
    }
    for (uint32_t c = from / 2; c < (to + 1) / 2; ++c) {
      if (src) {
        std::memcpy(q.buffer + plane0 + c * row, src + src_plane0 + c * src_row, src_row);
      } else {
        std::memset(q.buffer + plane0 + c * row, 0x80, src_row);
      }
    }
  }

  // The card's own clock: frames begin at whole periods of the counter.
  void run() {
    const SignalSpan* last = &signal_now();
    int64_t last_frame = -1;
    while (!stop.load()) {
      Sleep(1);
      const int64_t now = qpc();
      std::lock_guard lock(mutex);
      const SignalSpan& s = signal_now();
      if (&s != last) {
        uint64_t bits = 0;
        if (!s.same_signal(*last)) bits |= 0x20;
        if (s.hdr_eotf != last->hdr_eotf) bits |= 1ull << 42;
        last = &s;
        notify(bits);
        // A lost signal ends the transfer in progress without completing it.
        if (!s.valid()) request.reset();
      }
      if (!s.valid()) continue;
      const auto period = static_cast<int64_t>(static_cast<double>(qpc_frequency()) / s.fps);
      const int64_t frame = now / period;
      if (frame != last_frame) {
        last_frame = frame;
        buffering_index = static_cast<uint8_t>((buffering_index + 1) % 4);
        buffering_since = frame * period;
        notify(0x100);
      }
      if (request && !request->stalled) advance(*request, now);
      if (request && card->notify_every_ms && capture_event &&
          (now - capture_event_set_at) * 1000 >= int64_t{card->notify_every_ms} * qpc_frequency()) {
        capture_event_set_at = now;
        SetEvent(capture_event);
      }
    }
  }

  void advance(Request& q, int64_t now) {
    const int64_t elapsed = now - q.frame_start;
    const auto arrived = static_cast<uint32_t>(
        std::min<int64_t>(q.height, elapsed <= 0 ? 0 : elapsed * q.height / q.period));
    const uint32_t step = q.partial_lines ? q.partial_lines : q.height;
    uint32_t target = arrived == q.height ? q.height : arrived / step * step;
    if (target <= q.written) return;
    completed = false;  // a stale completion ends with the first lines
    write_rows(q, q.written, target);
    q.written = target;
    lines = static_cast<uint16_t>(target);
    if (target == q.height) {
      completed = true;
      g_last_line_at.store(qpc());
      ++g_captures_completed;
      request.reset();
    }
    if (capture_event) SetEvent(capture_event);
  }
};

// The capture call's exception, thrown from a function of its own: a
// compiler may take the extern "C" exports not to throw.
[[noreturn]] void throw_from_library() { throw std::runtime_error("the simulated card throws"); }

template <typename Fn, typename Declared>
constexpr bool declared_as = std::is_same_v<Fn, Declared>;

Channel* channel_of(mw::Channel h) { return static_cast<Channel*>(h); }

// The open channels, each owned here from its opening to its closing; the
// library hands out their addresses as the handles.
std::mutex g_channels_mutex;
std::map<mw::Channel, std::unique_ptr<Channel>> g_channels;  // guarded by g_channels_mutex

}  // namespace

extern "C" {

__declspec(dllexport) BOOL WINAPI MWCaptureInitInstance() {
#ifdef FAKE_CARD_INIT_FAILS
  return FALSE;
#else
  return TRUE;
#endif
}

__declspec(dllexport) mw::Result WINAPI MWRefreshDevice() {
  current_description();
  return 0;
}

__declspec(dllexport) int WINAPI MWGetChannelCount() {
  const auto d = current_description();
  return d ? static_cast<int>(d->channels.size()) : 0;
}

__declspec(dllexport) mw::Result WINAPI MWGetDevicePath(int index, WCHAR* path) {
  const auto d = current_description();
  if (!d || index < 0 || static_cast<size_t>(index) >= d->channels.size()) return 1;
  const std::wstring& p = d->channels[static_cast<size_t>(index)].path;
  const size_t n = std::min<size_t>(p.size(), 511);
  std::memcpy(path, p.data(), n * sizeof(WCHAR));
  path[n] = L'\0';
  return 0;
}

__declspec(dllexport) mw::Channel WINAPI MWOpenChannelByPath(const WCHAR* path) {
  const auto d = current_description();
  if (!d || !path) return nullptr;
  for (const ChannelDescription& c : d->channels) {
    if (c.path == path) {
      auto owned = std::make_unique<Channel>();
      Channel* channel = owned.get();
      channel->description = d;
      channel->card = &c;
      {
        std::lock_guard lock(g_channels_mutex);
        g_channels.emplace(channel, std::move(owned));
      }
      ++g_open_channels;
      return channel;
    }
  }
  return nullptr;
}

__declspec(dllexport) mw::Result WINAPI MWStopVideoCapture(mw::Channel h);

__declspec(dllexport) void WINAPI MWCloseChannel(mw::Channel h) {
  if (!h) return;
  {
    Channel* c = channel_of(h);
    std::lock_guard lock(c->mutex);
    if (c->capturing || c->notify_event) ++g_closed_unstopped;
  }
  MWStopVideoCapture(h);
  std::unique_ptr<Channel> closed;
  {
    std::lock_guard lock(g_channels_mutex);
    const auto it = g_channels.find(h);
    if (it == g_channels.end()) return;
    closed = std::move(it->second);
    g_channels.erase(it);
  }
  --g_open_channels;
}

__declspec(dllexport) mw::Result WINAPI MWGetVideoSignalStatus(mw::Channel h, BYTE* status) {
  if (!h || !status) return 1;
  const SignalSpan& s = channel_of(h)->signal_now();
  const auto put32 = [status](size_t offset, uint32_t v) { std::memcpy(status + offset, &v, 4); };
  put32(0, s.state);
  if (s.state != 0) {
    put32(12, s.width);
    put32(16, s.height);
    status[28] = s.interlaced ? 1 : 0;
    put32(29, s.fps > 0 ? static_cast<uint32_t>(std::lround(10'000'000.0 / s.fps)) : 0);
    put32(33, static_cast<uint32_t>(s.aspect_x));
    put32(37, static_cast<uint32_t>(s.aspect_y));
    put32(46, s.color_format);
  }
  return 0;
}

#ifndef FAKE_CARD_WITHOUT_CAPTURE_STATUS
__declspec(dllexport) mw::Result WINAPI MWGetVideoCaptureStatus(mw::Channel h, BYTE* status) {
  if (!h || !status) return 1;
  Channel* c = channel_of(h);
  std::lock_guard lock(c->mutex);
  status[21] = c->completed ? 1 : 0;
  std::memcpy(status + 22, &c->lines, 2);
  // A library that signals once more after the completion it reported.
  if (c->completed && c->card->stale_completion && c->capture_event) SetEvent(c->capture_event);
  return 0;
}
#endif

__declspec(dllexport) mw::Result WINAPI MWGetChannelInfo(mw::Channel h, BYTE* info) {
  if (!h || !info) return 1;
  std::memcpy(info, &channel_of(h)->card->family, 2);
  return 0;
}

__declspec(dllexport) mw::Result WINAPI MWGetHDMIInfoFrameValidFlag(mw::Channel h, DWORD* flags) {
  if (!h || !flags) return 1;
  const SignalSpan& s = channel_of(h)->signal_now();
  *flags = s.state == 3 && s.hdr_eotf ? 1u << 10 : 0u;
  return 0;
}

__declspec(dllexport) mw::Result WINAPI MWGetHDMIInfoFramePacket(mw::Channel h, int id, BYTE* packet) {
  if (!h || !packet || id != 10) return 1;
  const SignalSpan& s = channel_of(h)->signal_now();
  if (s.state != 3 || !s.hdr_eotf) return 1;
  packet[0] = 0x87;  // type, version and length of a Dynamic Range and Mastering InfoFrame
  packet[1] = 0x01;
  packet[2] = 26;
  packet[4] = *s.hdr_eotf;
  return 0;
}

__declspec(dllexport) mw::Result WINAPI MWStartVideoCapture(mw::Channel h, HANDLE capture_event) {
  if (!h || !capture_event) return 1;
  Channel* c = channel_of(h);
  {
    std::lock_guard lock(c->mutex);
    if (c->capturing) return 2;
    c->capturing = true;
    c->capture_event = capture_event;
  }
  ++g_capturing_channels;
  c->stop = false;
  c->thread = std::thread([c] { c->run(); });
  return 0;
}

__declspec(dllexport) mw::Result WINAPI MWStopVideoCapture(mw::Channel h) {
  if (!h) return 1;
  Channel* c = channel_of(h);
  c->stop = true;
  if (c->thread.joinable()) c->thread.join();
  std::lock_guard lock(c->mutex);
  if (c->capturing) --g_capturing_channels;
  c->capturing = false;
  c->capture_event = nullptr;
  c->request.reset();
  g_in_flight -= static_cast<uint32_t>(c->in_flight.size());
  c->in_flight.clear();  // the card writes no more
  return 0;
}

__declspec(dllexport) mw::Notify WINAPI MWRegisterNotify(mw::Channel h, HANDLE notify_event, ULONGLONG bits) {
  if (!h || !notify_event) return 0;
  Channel* c = channel_of(h);
  std::lock_guard lock(c->mutex);
  c->notify_event = notify_event;
  c->notify_bits_wanted = bits;
  return 1;
}

__declspec(dllexport) mw::Result WINAPI MWUnregisterNotify(mw::Channel h, mw::Notify notify) {
  if (!h || notify != 1) return 1;
  Channel* c = channel_of(h);
  std::lock_guard lock(c->mutex);
  c->notify_event = nullptr;
  c->notify_bits_wanted = 0;
  return 0;
}

__declspec(dllexport) mw::Result WINAPI MWGetNotifyStatus(mw::Channel h, mw::Notify notify, ULONGLONG* bits) {
  if (!h || notify != 1 || !bits) return 1;
  Channel* c = channel_of(h);
  std::lock_guard lock(c->mutex);
  *bits = c->notify_bits;
  c->notify_bits = 0;
  return 0;
}

__declspec(dllexport) mw::Result WINAPI MWGetVideoBufferInfo(mw::Channel h, BYTE* info) {
  if (!h || !info) return 1;
  Channel* c = channel_of(h);
  if (c->card->fail_buffer_info) return 10;
  std::lock_guard lock(c->mutex);
  info[4] = c->buffering_index;
  return 0;
}

__declspec(dllexport) mw::Result WINAPI MWGetVideoFrameInfo(mw::Channel h, BYTE index, BYTE* info) {
  if (!h || !info || index >= 4) return 1;
  info[6] = channel_of(h)->signal_now().bottom_field_first ? 0 : 1;
  return 0;
}

__declspec(dllexport) mw::Result WINAPI MWCaptureVideoFrameToVirtualAddressEx(
    mw::Channel h, int frame_index, BYTE* buffer, DWORD buffer_bytes, DWORD stride, BOOL bottom_up, ULONGLONG,
    DWORD fourcc, int width, int height, DWORD, int partial_lines, HANDLE, const RECT*, int, SHORT, SHORT, SHORT,
    SHORT, int, int, const RECT*, const RECT*, int, int, int, int, int) {
  if (!h || !buffer) return 1;
  Channel* c = channel_of(h);
  if (c->card->throw_in_capture) throw_from_library();
  std::lock_guard lock(c->mutex);
  const SignalSpan& s = c->signal_now();
  const bool p010 = fourcc == 0x30313050;
  if (!c->capturing || !s.valid() || bottom_up || frame_index != c->buffering_index) return 3;
  if (fourcc != 0x3231564E && !p010) return 4;
  if (p010 && c->card->refuse_p010) {
    ++g_p010_refusals;
    return 5;
  }
  if (!p010 && c->card->refuse_nv12) return 9;
  if (static_cast<uint32_t>(width) != s.width || static_cast<uint32_t>(height) != s.height) return 6;
  const uint32_t row = p010 ? 2 * s.width : s.width;
  if (stride < row || buffer_bytes < static_cast<size_t>(stride) * s.height * 3 / 2) return 7;
  if (c->request && !c->request->stalled) return 8;  // one transfer at a time
  for (const auto& [start, bytes] : c->in_flight) {
    if (buffer < start + bytes && start < buffer + buffer_bytes) ++g_reused_buffers;
  }
  ++c->capture_calls;
  ++g_captures_started;
  Request q;
  q.buffer = buffer;
  q.bytes = buffer_bytes;
  q.stride = stride;
  q.p010 = p010;
  q.width = s.width;
  q.height = s.height;
  q.partial_lines = partial_lines > 0 ? static_cast<uint32_t>(partial_lines) : 0;
  q.period = static_cast<int64_t>(static_cast<double>(qpc_frequency()) / s.fps);
  q.frame_start = c->buffering_since;
  q.frames = p010 ? &s.p010_frames : &s.nv12_frames;
  q.content_index = static_cast<uint64_t>(c->buffering_since / q.period);
  q.stalled = std::find(c->card->stall_captures.begin(), c->card->stall_captures.end(), c->capture_calls) !=
                  c->card->stall_captures.end() ||
              (c->card->stall_every && c->capture_calls % c->card->stall_every == 0) || c->card->report_zero_lines;
  if (q.stalled) {
    c->in_flight.emplace_back(buffer, buffer_bytes);
    ++g_in_flight;
  }
  if (!c->card->stale_completion) c->completed = false;
  c->lines = 0;
  c->capture_event_set_at = qpc();
  c->request = q;
  return 0;
}

// Not part of the card's library: what the tests read back.
__declspec(dllexport) void WINAPI GlasshoundFakeCardStats(gh::test::FakeCardStats* out) {
  out->reused_buffers = g_reused_buffers.load();
  out->captures_started = g_captures_started.load();
  out->captures_completed = g_captures_completed.load();
  out->p010_refusals = g_p010_refusals.load();
  out->open_channels = g_open_channels.load();
  out->capturing_channels = g_capturing_channels.load();
  out->in_flight = g_in_flight.load();
  out->closed_unstopped = g_closed_unstopped.load();
  out->last_line_at = g_last_line_at.load();
}

}  // extern "C"

// The exports have exactly the program's declarations.
static_assert(declared_as<decltype(&MWCaptureInitInstance), mw::CaptureInitInstanceFn>);
static_assert(declared_as<decltype(&MWRefreshDevice), mw::RefreshDeviceFn>);
static_assert(declared_as<decltype(&MWGetChannelCount), mw::GetChannelCountFn>);
static_assert(declared_as<decltype(&MWGetDevicePath), mw::GetDevicePathFn>);
static_assert(declared_as<decltype(&MWOpenChannelByPath), mw::OpenChannelByPathFn>);
static_assert(declared_as<decltype(&MWCloseChannel), mw::CloseChannelFn>);
static_assert(declared_as<decltype(&MWGetVideoSignalStatus), mw::GetVideoSignalStatusFn>);
static_assert(declared_as<decltype(&MWGetChannelInfo), mw::GetChannelInfoFn>);
static_assert(declared_as<decltype(&MWGetHDMIInfoFrameValidFlag), mw::GetHdmiInfoFrameValidFlagFn>);
static_assert(declared_as<decltype(&MWGetHDMIInfoFramePacket), mw::GetHdmiInfoFramePacketFn>);
static_assert(declared_as<decltype(&MWStartVideoCapture), mw::StartVideoCaptureFn>);
static_assert(declared_as<decltype(&MWStopVideoCapture), mw::StopVideoCaptureFn>);
static_assert(declared_as<decltype(&MWRegisterNotify), mw::RegisterNotifyFn>);
static_assert(declared_as<decltype(&MWUnregisterNotify), mw::UnregisterNotifyFn>);
static_assert(declared_as<decltype(&MWGetNotifyStatus), mw::GetNotifyStatusFn>);
static_assert(declared_as<decltype(&MWGetVideoBufferInfo), mw::GetVideoBufferInfoFn>);
static_assert(declared_as<decltype(&MWGetVideoFrameInfo), mw::GetVideoFrameInfoFn>);
static_assert(declared_as<decltype(&MWCaptureVideoFrameToVirtualAddressEx),
                          mw::CaptureVideoFrameToVirtualAddressExFn>);
#ifndef FAKE_CARD_WITHOUT_CAPTURE_STATUS
static_assert(declared_as<decltype(&MWGetVideoCaptureStatus), mw::GetVideoCaptureStatusFn>);
#endif
