#include "capture/capture_world_win.h"

#include <mfapi.h>

#include "capture/device_list_win.h"
#include "capture/magewell_library_win.h"
#include "capture/native_formats_win.h"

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

DirectStart WindowsCaptureWorld::start_direct(CaptureShared&, const CaptureDevice& device,
                                              const Sender<CaptureEvent>& events) {
  return DirectCapture::start(magewell_library(), shared_, device, events, direct_);
}

void WindowsCaptureWorld::stop_direct() { direct_.reset(); }

// The formats the card offers on the Windows side, read through a plain
// source reader that is shut down again at once. Failures give no formats.
std::vector<FormatEntry> WindowsCaptureWorld::list_formats(const CaptureDevice& device) {
  if (is_test_source(device)) return test_source_formats();
  auto created = create_device_source(device);
  auto* source = std::get_if<Microsoft::WRL::ComPtr<IMFMediaSource>>(&created);
  if (!source) return {};
  std::vector<FormatEntry> formats;
  Microsoft::WRL::ComPtr<IMFSourceReader> reader;
  if (SUCCEEDED(MFCreateSourceReaderFromMediaSource(source->Get(), nullptr, &reader)) && reader) {
    formats = list_native_formats(reader.Get());
  }
  reader.Reset();
  (*source)->Shutdown();
  return formats;
}

SignalProbe WindowsCaptureWorld::probe_signal(const std::string& link) {
  return gh::probe_signal(magewell_library(), link);
}

}  // namespace gh
