#include "capture/direct_capture_win.h"

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/handle_win.h"
#include "base/utf_win.h"
#include "capture/color_rules.h"
#include "capture/direct_rules.h"
#include "capture/magewell_records.h"

namespace gh {
namespace {

// Lines between the card's partial notifications.
constexpr int kPartialLines = 64;
// Lost frames in a row before the route gives up.
constexpr uint32_t kMaxFailures = 30;
constexpr DWORD kIdleWaitMs = 100;
constexpr DWORD kTransferWaitMs = 250;
// Buffers of timed-out transfers held until the capture stops. A card that
// keeps timing out would otherwise pile them up without end (each success
// resets the failure count): past this many the route gives up, and the
// stop at its end lets the card release them.
constexpr size_t kMaxKeptAside = 4;

std::string system_error_text(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  return message.empty() ? std::to_string(code) : to_utf8(message);
}

// Everything the thread owns. Only the direct thread touches it after start.
class DirectThread {
 public:
  DirectThread(const MagewellLibrary& library, std::shared_ptr<CaptureShared> shared, CaptureDevice device,
               std::shared_ptr<std::atomic<bool>> stop, Sender<DirectStart> report, Sender<CaptureEvent> events)
      : lib_(library), shared_(std::move(shared)), device_(std::move(device)), stop_(std::move(stop)),
        report_(std::move(report)), events_(std::move(events)) {}

  void run() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    EndGuard end(*this);
    const std::optional<DirectStatus> refusal = start_up();
    if (refusal) {
      report_->send(DirectStart{false, *refusal});
      end.told();
      return;
    }
    report_->send(DirectStart{true, DirectStatus::of(DirectStatus::Kind::Direct)});
    report_.reset();
    capture_loop();
    end.told();
  }

 private:
  // Holds for every way out of run(), an exception included: the capture is
  // stopped and everything the thread opened is closed, and when the thread
  // has not told its end yet, the waiting side hears that it failed instead
  // of taking a silent route for a running one.
  class EndGuard {
   public:
    explicit EndGuard(DirectThread& thread) : thread_(thread) {}
    EndGuard(const EndGuard&) = delete;
    EndGuard& operator=(const EndGuard&) = delete;
    ~EndGuard() {
      if (!told_) thread_.tell_unexpected_end();
      thread_.finish();
    }
    void told() { told_ = true; }

   private:
    DirectThread& thread_;
    bool told_ = false;
  };

  void tell_unexpected_end() noexcept {
    try {
      if (report_) {
        report_->send(DirectStart{false, DirectStatus::failed(kDirectFailedException)});
      } else {
        events_.send(CaptureEvent{CaptureEvent::Kind::Failed, 0, kDirectFailedException});
      }
    } catch (...) {
      // Nothing more can be told; the closed channels still end the waits.
    }
  }

  std::optional<DirectStatus> start_up() {
    if (!lib_.present || !lib_.capture) return DirectStatus::no(DirectNoReason::NoLibrary);
    std::optional<MagewellChannel> channel = open_channel_for(lib_, device_.link);
    if (!channel) return DirectStatus::no(DirectNoReason::NotFound);
    channel_ = std::move(*channel);
    ChannelInfoBuffer info{};
    if (lib_.get_channel_info(channel_.get(), info.data()) != 0) {
      channel_.reset();
      return DirectStatus::no(DirectNoReason::NotFound);
    }
    const uint16_t family = read_channel_family(info);
    if (family != kFamilyProCapture) {
      channel_.reset();
      return DirectStatus::no(family == kFamilyEcoCapture ? DirectNoReason::Eco : DirectNoReason::Other);
    }
    auto signal = read_signal();
    if (auto* reason = std::get_if<DirectNoReason>(&signal)) {
      channel_.reset();
      return DirectStatus::no(*reason);
    }
    signal_ = std::get<DirectSignal>(signal);
    capture_event_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    notify_event_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!capture_event_ || !notify_event_) {
      channel_.reset();
      return DirectStatus::failed("event");
    }
    const mw::Result started = lib_.start_video_capture(channel_.get(), capture_event_.get());
    if (started != 0) {
      channel_.reset();
      return DirectStatus::failed(std::to_string(started));
    }
    capturing_ = true;
    notify_ = lib_.register_notify(channel_.get(), notify_event_.get(), kNotifyBits);
    if (notify_ == 0) {
      lib_.stop_video_capture(channel_.get());
      capturing_ = false;
      channel_.reset();
      return DirectStatus::failed("-1");
    }
    publish_signal(true);
    stats_since_ = perf_counter_now();
    return std::nullopt;
  }

  std::variant<DirectSignal, DirectNoReason> read_signal() {
    SignalStatusBuffer status{};
    if (lib_.get_video_signal_status(channel_.get(), status.data()) != 0) return DirectNoReason::NoSignal;
    DWORD flags = 0;
    std::optional<InfoFramePacket> packet;
    if (lib_.get_hdmi_infoframe_valid_flag(channel_.get(), &flags) != 0) flags = 0;
    if (flags & (1u << kHdrInfoFrameId)) {
      InfoFramePacket bytes{};
      if (lib_.get_hdmi_infoframe_packet(channel_.get(), static_cast<int>(kHdrInfoFrameId), bytes.data()) == 0) {
        packet = bytes;
      }
    }
    return direct_signal_from(read_signal_status(status), hdr_eotf_of_infoframe(flags, packet));
  }

  // Device, format, signal and colour of the current signal, as the layout
  // in force captures it.
  void publish_signal(bool opening) {
    const FormatEntry format = direct_format_entry(signal_, direct_output_layout(signal_, nv12_fallback_));
    std::lock_guard lock(shared_->status_mutex);
    CaptureStatus& s = shared_->status;
    s.device = DeviceRef{device_.name, device_.link};
    s.format = format;
    s.signal = direct_public_signal(signal_);
    s.color = direct_signal_color(signal_);
    s.converted = false;
    s.direct = DirectStatus::of(DirectStatus::Kind::Direct);
    s.latency_ms.reset();
    if (opening) s.measured_rate = 0.0;
  }

  void capture_loop() {
    // The stop flag is looked at on every pass, not only after an idle wait:
    // a card that keeps notifying while every capture fails must not keep
    // the thread from ending.
    while (!stop_->load()) {
      if (WaitForSingleObject(notify_event_.get(), kIdleWaitMs) != WAIT_OBJECT_0) continue;
      ULONGLONG bits = 0;
      lib_.get_notify_status(channel_.get(), notify_, &bits);
      if (signal_may_have_changed(bits)) {
        auto signal = read_signal();
        if (!std::holds_alternative<DirectSignal>(signal)) {
          events_.send(CaptureEvent{CaptureEvent::Kind::Ended, 0, {}});
          return;
        }
        if (!(std::get<DirectSignal>(signal) == signal_)) {
          signal_ = std::get<DirectSignal>(signal);
          publish_signal(false);
        }
      }
      if (frame_is_buffering(bits) && !capture_frame()) return;
    }
  }

  // False when the route gives up.
  bool count_failure(std::string text) {
    if (++failures_ < kMaxFailures) return true;
    events_.send(CaptureEvent{CaptureEvent::Kind::Failed, 0, std::move(text)});
    return false;
  }

  bool capture_frame() {
    VideoBufferInfoBuffer buffering{};
    if (lib_.get_video_buffer_info(channel_.get(), buffering.data()) != 0) return true;
    const uint8_t index = read_newest_buffering(buffering);
    const PixelFormat layout = direct_output_layout(signal_, nv12_fallback_);
    const DirectCaptureLayout args = direct_capture_layout(signal_, layout);
    // Held by the thread, not by this call, from before the card may write
    // into it: an exception leaves it to finish(), after the stop.
    transfer_ = take_buffer(*shared_);
    transfer_->resize(args.frame_bytes);
    VideoFrameInfoBuffer frame_info{};
    std::optional<bool> top_field_first;
    if (lib_.get_video_frame_info(channel_.get(), index, frame_info.data()) == 0) {
      top_field_first = read_top_field_first(frame_info);
    }
    // A completion the library still reports from the previous transfer
    // must not pass for this one's.
    ResetEvent(capture_event_.get());
    const mw::Result result = lib_.capture_video_frame_to_virtual_address_ex(
        channel_.get(), index, transfer_->data(), static_cast<DWORD>(transfer_->size()), args.stride, FALSE, 0,
        args.fourcc, static_cast<int>(signal_.width), static_cast<int>(signal_.height), 0, kPartialLines, nullptr,
        nullptr, 0, 100, 0, 100, 0, 0, 0, nullptr, nullptr, 0, 0, args.color_format, 2, 2);
    if (result != 0) {
      recycle_buffer(*shared_, take_transfer());
      if (layout == PixelFormat::P010) {
        nv12_fallback_ = true;
        publish_signal(false);
        return true;
      }
      return count_failure(std::to_string(result));
    }
    std::optional<LineMark> earlier;
    std::optional<LineMark> later;
    for (;;) {
      VideoCaptureStatusBuffer status{};
      const bool signalled = WaitForSingleObject(capture_event_.get(), kTransferWaitMs) == WAIT_OBJECT_0;
      // A card may keep setting the event without ever completing: the stop
      // is looked at after every wait.
      if (stop_->load()) {
        keep_transfer_aside();
        return true;
      }
      if (!signalled || lib_.get_video_capture_status(channel_.get(), status.data()) != 0) {
        keep_transfer_aside();
        if (kept_aside_.size() > kMaxKeptAside) {
          events_.send(CaptureEvent{CaptureEvent::Kind::Failed, 0, kDirectFailedKeptAside});
          return false;
        }
        return count_failure("timeout");
      }
      const CaptureProgress progress = read_capture_status(status);
      if (progress.completed) break;
      if (!later || progress.lines > later->lines) {
        earlier = later;
        later = LineMark{perf_counter_now(), progress.lines};
      }
    }
    const int64_t completed_at = perf_counter_now();
    const int64_t frequency = perf_counter_frequency();
    if (const auto delay = direct_delay_ms(earlier, later, completed_at, signal_.height, signal_.interlaced,
                                           frequency)) {
      delay_sum_ms_ += *delay;
      ++delay_count_;
    }
    Frame frame;
    frame.data = take_transfer();
    frame.captured_at = completed_at;
    frame.color = direct_signal_color(signal_);
    frame.color.interlaced = interlacing_of_direct_frame(signal_.interlaced, top_field_first);
    frame.width = signal_.width;
    frame.height = signal_.height;
    frame.format = layout;
    count_frame(completed_at, frequency, frame.color);
    publish_frame(*shared_, std::move(frame));
    failures_ = 0;
    return true;
  }

  std::vector<uint8_t> take_transfer() {
    std::vector<uint8_t> buffer = std::move(*transfer_);
    transfer_.reset();
    return buffer;
  }

  // The card may still write into the buffer of a transfer that did not
  // complete: it stays aside until the capture is stopped.
  void keep_transfer_aside() { kept_aside_.push_back(take_transfer()); }

  void count_frame(int64_t now, int64_t frequency, const ColorInfo& color) {
    ++frames_;
    if (now - stats_since_ < frequency) return;
    const double rate = frames_ * static_cast<double>(frequency) / static_cast<double>(now - stats_since_);
    std::optional<float> latency;
    if (delay_count_ > 0) latency = static_cast<float>(delay_sum_ms_ / delay_count_);
    {
      std::lock_guard lock(shared_->status_mutex);
      shared_->status.measured_rate = rate;
      shared_->status.color = color;
      shared_->status.latency_ms = latency;
    }
    stats_since_ = now;
    frames_ = 0;
    delay_sum_ms_ = 0.0;
    delay_count_ = 0;
  }

  // Undoes whatever of the start-up was done, in reverse; the buffers kept
  // aside go only once the card has stopped writing.
  void finish() {
    if (notify_ != 0) lib_.unregister_notify(channel_.get(), notify_);
    notify_ = 0;
    if (capturing_) lib_.stop_video_capture(channel_.get());
    capturing_ = false;
    channel_.reset();
    transfer_.reset();
    kept_aside_.clear();
    capture_event_.reset();
    notify_event_.reset();
  }

  const MagewellLibrary& lib_;
  const std::shared_ptr<CaptureShared> shared_;
  const CaptureDevice device_;
  const std::shared_ptr<std::atomic<bool>> stop_;  // set by the capture thread
  std::optional<Sender<DirectStart>> report_;      // until the first report
  Sender<CaptureEvent> events_;

  MagewellChannel channel_;
  UniqueHandle capture_event_;
  UniqueHandle notify_event_;
  mw::Notify notify_ = 0;
  bool capturing_ = false;  // between a successful MWStartVideoCapture and its stop
  DirectSignal signal_;
  bool nv12_fallback_ = false;
  uint32_t failures_ = 0;  // in a row
  std::optional<std::vector<uint8_t>> transfer_;  // the buffer the card is writing into
  std::vector<std::vector<uint8_t>> kept_aside_;
  int64_t stats_since_ = 0;
  uint32_t frames_ = 0;
  double delay_sum_ms_ = 0.0;
  uint32_t delay_count_ = 0;
};

}  // namespace

DirectStart DirectCapture::start(const MagewellLibrary& library, std::shared_ptr<CaptureShared> shared,
                                 const CaptureDevice& device, const Sender<CaptureEvent>& events,
                                 std::unique_ptr<DirectCapture>& running) {
  running.reset();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto [report_tx, report_rx] = make_channel<DirectStart>();
  auto body = std::make_shared<DirectThread>(library, std::move(shared), device, stop, std::move(report_tx), events);
  DWORD error = 0;
  WorkerThread thread = WorkerThread::start(L"aufnahme-direkt", [body] { body->run(); }, error);
  if (!thread.running()) {
    return DirectStart{false, DirectStatus::failed(system_error_text(error))};
  }
  body.reset();  // the thread's copy is the only one now
  auto received = report_rx.recv();
  auto* report = std::get_if<DirectStart>(&received);
  if (!report) {
    thread.join();
    return DirectStart{false, DirectStatus::failed("thread")};
  }
  if (!report->started) {
    thread.join();
    return *report;
  }
  running = std::make_unique<DirectCapture>(std::move(stop), std::move(thread));
  return *report;
}

DirectCapture::~DirectCapture() {
  stop_->store(true);
  thread_.join();
}

}  // namespace gh
