#include "capture/capture_world_win.h"

#include "capture/device_list_win.h"

namespace gh {

std::vector<CaptureDevice> WindowsCaptureWorld::enumerate_devices() { return gh::enumerate_devices(); }

OpenResult WindowsCaptureWorld::open_windows_route(CaptureShared& shared, const CaptureDevice& device,
                                                   const std::optional<ModeChoice>&, const std::optional<Signal>&,
                                                   double, const Sender<CaptureEvent>&) {
  if (is_test_source(device)) {
    auto started = TestSourcePlayer::start(shared, device);
    if (auto* error = std::get_if<std::string>(&started)) return {OpenResult::Kind::Failed, *error};
    test_source_ = std::move(std::get<std::unique_ptr<TestSourcePlayer>>(started));
    return {OpenResult::Kind::Opened, {}};
  }
  // Cards are opened through Media Foundation once the route is built in.
  return {OpenResult::Kind::Failed, "kein Format"};
}

void WindowsCaptureWorld::close_windows_route() { test_source_.reset(); }

// Without the card maker's library there is no direct capture.
DirectStart WindowsCaptureWorld::start_direct(CaptureShared&, const CaptureDevice&, const Sender<CaptureEvent>&) {
  return {false, DirectStatus::no(DirectNoReason::NoLibrary)};
}

void WindowsCaptureWorld::stop_direct() {}

std::vector<FormatEntry> WindowsCaptureWorld::list_formats(const CaptureDevice&) { return {}; }

SignalProbe WindowsCaptureWorld::probe_signal(const std::string&) { return SignalProbe{}; }

}  // namespace gh
