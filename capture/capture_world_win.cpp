#include "capture/capture_world_win.h"

#include "capture/device_list_win.h"

namespace gh {

std::vector<CaptureDevice> WindowsCaptureWorld::enumerate_devices() { return gh::enumerate_devices(); }

OpenResult WindowsCaptureWorld::open_windows_route(CaptureShared& shared, const CaptureDevice& device,
                                                   const std::optional<ModeChoice>& mode,
                                                   const std::optional<Signal>& signal, double refresh_hz,
                                                   const Sender<CaptureEvent>& events) {
  if (is_test_source(device)) {
    auto started = TestSourcePlayer::start(shared, device);
    if (auto* error = std::get_if<std::string>(&started)) return {OpenResult::Kind::Failed, *error};
    test_source_ = std::move(std::get<std::unique_ptr<TestSourcePlayer>>(started));
    return {OpenResult::Kind::Opened, {}};
  }
  auto opened = gh::open_windows_route(shared_, device, mode, signal, refresh_hz, events);
  if (auto* error = std::get_if<OpenError>(&opened)) {
    return {error->busy ? OpenResult::Kind::Busy : OpenResult::Kind::Failed, error->text};
  }
  route_ = std::move(std::get<WindowsCapture>(opened));
  return {OpenResult::Kind::Opened, {}};
}

void WindowsCaptureWorld::close_windows_route() {
  if (route_) gh::close_windows_route(*route_);
  route_.reset();
  test_source_.reset();
}

// Without the card maker's library there is no direct capture.
DirectStart WindowsCaptureWorld::start_direct(CaptureShared&, const CaptureDevice&, const Sender<CaptureEvent>&) {
  return {false, DirectStatus::no(DirectNoReason::NoLibrary)};
}

void WindowsCaptureWorld::stop_direct() {}

std::vector<FormatEntry> WindowsCaptureWorld::list_formats(const CaptureDevice&) { return {}; }

SignalProbe WindowsCaptureWorld::probe_signal(const std::string&) { return SignalProbe{}; }

}  // namespace gh
