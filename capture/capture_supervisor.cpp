#include "capture/capture_supervisor.h"

#include <map>
#include <memory>
#include <utility>

namespace gh {

bool is_busy_code(int32_t hresult) {
  switch (static_cast<uint32_t>(hresult)) {
    case 0x80070005u:  // access denied
    case 0x80070020u:  // sharing violation
    case 0xC00D3704u:  // hardware MFT failed to start streaming
    case 0xC00D3EA3u:  // recording device preempted
      return true;
    default:
      return false;
  }
}

namespace {

using namespace std::chrono_literals;

class Supervisor {
 public:
  Supervisor(CaptureShared& shared, const SupervisorStart& start, CaptureWorld& world, SupervisorStart* resume)
      : shared_(shared), world_(world), resume_(resume), preferred_(start.preferred_link), route_(start.route),
        refresh_hz_(start.refresh_hz) {
    last_check_ = world_.now();
    next_attempt_ = last_check_ + start.first_attempt_delay;
  }
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;
  // Also when an exception leaves run(): no route may outlive its supervisor.
  ~Supervisor() {
    stop_capture();
    if (resume_) {
      resume_->preferred_link = std::move(preferred_);
      resume_->route = route_;
    }
  }

  void run(Receiver<CaptureCommand>& commands) {
    for (;;) {
      if (running_ == Running::None && world_.now() >= next_attempt_) attempt();
      if (!handle_command(world_.wait_command(commands, 250))) break;
      handle_event();
      if (world_.now() - last_check_ >= 1s) check_signal();
    }
  }

 private:
  enum class Running { None, Windows, Direct };

  template <typename F>
  void with_status(F&& change) {
    std::lock_guard lock(shared_.status_mutex);
    change(shared_.status);
  }

  std::optional<ModeChoice> mode_for(const std::string& link) {
    std::lock_guard lock(shared_.mode_mutex);
    const auto it = shared_.modes.find(ascii_lower(link));
    if (it == shared_.modes.end()) return std::nullopt;
    return it->second;
  }

  void attempt() {
    const std::optional<CaptureDevice> device = choose_device(world_.enumerate_devices(), preferred_);
    if (!device) {
      with_status([](CaptureStatus& s) {
        s.state = CaptureState{CaptureState::Kind::NoDevice, {}};
        s.device.reset();
        s.direct.reset();
      });
      next_attempt_ = world_.now() + 2s;
      return;
    }
    with_status([](CaptureStatus& s) { s.state = CaptureState{CaptureState::Kind::Opening, {}}; });
    const std::optional<ModeChoice> mode = mode_for(device->link);
    probed_signal_.reset();
    const Sender<CaptureEvent> events = open_event_channel();
    const DirectStart direct = decide_direct(*device, mode, events);
    if (direct.started) {
      running_ = Running::Direct;
      with_status([](CaptureStatus& s) { s.state = CaptureState{CaptureState::Kind::Running, {}}; });
      std::vector<FormatEntry> formats = world_.list_formats(*device);
      with_status([&](CaptureStatus& s) { s.formats = std::move(formats); });
    } else if (route_ == Route::DirectOnly) {
      with_status([&](CaptureStatus& s) {
        s.direct = direct.status;
        s.device = DeviceRef{device->name, device->link};
        s.state = CaptureState{CaptureState::Kind::Failed, direct_status_debug(direct.status)};
      });
    } else {
      open_windows(*device, mode, direct.status, events);
    }
    if (running_ == Running::None) events_rx_.reset();
    next_attempt_ = world_.now() + 2s;
  }

  DirectStart decide_direct(const CaptureDevice& device, const std::optional<ModeChoice>& mode,
                            const Sender<CaptureEvent>& events) {
    if (!is_magewell_pci(device.link)) {
      return {false, DirectStatus::of(is_magewell_usb(device.link) ? DirectStatus::Kind::MagewellUsb
                                                                   : DirectStatus::Kind::OtherCard)};
    }
    if (route_ == Route::WindowsOnly) return {false, DirectStatus::of(DirectStatus::Kind::Off)};
    if (mode) return {false, DirectStatus::of(DirectStatus::Kind::FixedFormat)};
    const std::string key = ascii_lower(device.link);
    if (const auto it = failures_.find(key); it != failures_.end()) {
      return {false, DirectStatus::failed(it->second)};
    }
    DirectStart started = world_.start_direct(shared_, device, events);
    if (!started.started && started.status.kind == DirectStatus::Kind::Failed) {
      failures_[key] = started.status.text;
    }
    return started;
  }

  void open_windows(const CaptureDevice& device, const std::optional<ModeChoice>& mode, const DirectStatus& decision,
                    const Sender<CaptureEvent>& events) {
    std::optional<Signal> signal;
    if (is_maker_card(device.link)) signal = world_.probe_signal(device.link).signal;
    probed_signal_ = signal;
    const OpenResult result = world_.open_windows_route(shared_, device, mode, signal, refresh_hz_, events);
    if (result.kind == OpenResult::Kind::Opened) running_ = Running::Windows;
    with_status([&](CaptureStatus& s) {
      s.direct = decision;
      s.latency_ms.reset();
      if (!is_maker_card(device.link)) {
        // Nothing can tell about this card's signal; the last card's values go at once.
        s.signal_state = 255;
        s.signal.reset();
      }
      switch (result.kind) {
        case OpenResult::Kind::Opened:
          s.state = CaptureState{CaptureState::Kind::Running, {}};
          break;
        case OpenResult::Kind::Busy:
          s.device = DeviceRef{device.name, device.link};
          s.state = CaptureState{CaptureState::Kind::Busy, {}};
          break;
        case OpenResult::Kind::Failed:
          s.device = DeviceRef{device.name, device.link};
          s.state = CaptureState{CaptureState::Kind::Failed, result.text};
          break;
      }
    });
  }

  // False when the thread must end.
  bool handle_command(std::variant<CaptureCommand, RecvError> received) {
    if (auto* error = std::get_if<RecvError>(&received)) return *error != RecvError::Closed;
    CaptureCommand& command = std::get<CaptureCommand>(received);
    switch (command.kind) {
      case CaptureCommand::Kind::SelectDevice:
        preferred_ = command.link;
        failures_.clear();
        break;
      case CaptureCommand::Kind::SetMode: {
        std::lock_guard lock(shared_.mode_mutex);
        if (command.mode) {
          shared_.modes[ascii_lower(command.device_key)] = *command.mode;
        } else {
          shared_.modes.erase(ascii_lower(command.device_key));
        }
        break;
      }
      case CaptureCommand::Kind::SetRoute:
        route_ = command.route;
        failures_.clear();
        break;
      case CaptureCommand::Kind::Stop:
        return false;
    }
    stop_capture();
    next_attempt_ = world_.now();
    return true;
  }

  // Each opening gets a channel of its own, dropped when its capture stops:
  // what a closed route still reports can never act on a later opening.
  Sender<CaptureEvent> open_event_channel() {
    auto [tx, rx] = make_channel<CaptureEvent>();
    events_rx_ = std::make_unique<Receiver<CaptureEvent>>(std::move(rx));
    return std::move(tx);
  }

  void handle_event() {
    if (!events_rx_) return;
    auto received = events_rx_->try_recv();
    auto* event = std::get_if<CaptureEvent>(&received);
    if (!event) return;
    switch (event->kind) {
      case CaptureEvent::Kind::Error:
        with_status([&](CaptureStatus& s) {
          s.state = is_busy_code(event->hresult) ? CaptureState{CaptureState::Kind::Busy, {}}
                                                 : CaptureState{CaptureState::Kind::Failed, hresult_text(event->hresult)};
        });
        break;
      case CaptureEvent::Kind::Ended:
        break;
      case CaptureEvent::Kind::Failed: {
        std::optional<DeviceRef> device;
        with_status([&](CaptureStatus& s) { device = s.device; });
        if (device) failures_[ascii_lower(device->link)] = event->text;
        break;
      }
    }
    if (running_ != Running::None) {
      stop_capture();
      next_attempt_ = world_.now() + 500ms;
    }
  }

  void check_signal() {
    last_check_ = world_.now();
    std::optional<DeviceRef> device;
    with_status([&](CaptureStatus& s) { device = s.device; });
    // Only the maker's library can tell about a card's signal; for any other
    // card the previous card's values must not linger.
    const SignalProbe probe =
        device && is_maker_card(device->link) ? world_.probe_signal(device->link) : SignalProbe{};
    with_status([&](CaptureStatus& s) {
      s.signal_state = probe.available ? probe.state : 255;
      s.signal = probe.available ? probe.signal : std::nullopt;
    });
    if (!device) return;
    // Compared with what this thread last saw of the open card, not with the
    // status, which routes and earlier cards also write.
    const std::optional<Signal> before = std::exchange(probed_signal_, probe.signal);
    const bool changed = probe.signal && (!before || !(*before == *probe.signal));
    if (changed && running_ == Running::Windows && !mode_for(device->link)) {
      stop_capture();
      next_attempt_ = world_.now();
    }
  }

  void stop_capture() {
    if (running_ == Running::Windows) world_.close_windows_route();
    if (running_ == Running::Direct) world_.stop_direct();
    running_ = Running::None;
    events_rx_.reset();
  }

  static bool is_maker_card(const std::string& link) { return is_magewell_pci(link) || is_magewell_usb(link); }

  CaptureShared& shared_;
  CaptureWorld& world_;
  SupervisorStart* const resume_;
  std::optional<std::string> preferred_;
  Route route_;
  double refresh_hz_;
  Running running_ = Running::None;
  std::map<std::string, std::string> failures_;  // key: link in ASCII lower case
  Instant next_attempt_{};
  Instant last_check_{};
  std::optional<Signal> probed_signal_;  // the open card's signal as last probed here
  std::unique_ptr<Receiver<CaptureEvent>> events_rx_;  // of the running capture; none while none runs
};

}  // namespace

void run_capture_supervisor(CaptureShared& shared, Receiver<CaptureCommand>& commands,
                            const SupervisorStart& start, CaptureWorld& world, SupervisorStart* resume) {
  Supervisor(shared, start, world, resume).run(commands);
}

void report_capture_failure(CaptureShared& shared, const std::string& text) {
  std::lock_guard lock(shared.status_mutex);
  shared.status.state = CaptureState{CaptureState::Kind::Failed, text};
}

}  // namespace gh
