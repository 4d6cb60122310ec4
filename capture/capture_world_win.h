#pragma once
// The capture thread's outside world on Windows: Media Foundation's devices
// and the Windows route, the card maker's library, and the test source.
#include <memory>

#include "capture/capture_supervisor.h"
#include "capture/direct_capture_win.h"
#include "capture/test_source_win.h"
#include "capture/windows_route_win.h"

namespace gh {

class WindowsCaptureWorld : public CaptureWorld {
 public:
  // The reader callback keeps the record alive while a read may still run.
  explicit WindowsCaptureWorld(std::shared_ptr<CaptureShared> shared) : shared_(std::move(shared)) {}

  std::vector<CaptureDevice> enumerate_devices() override;
  OpenResult open_windows_route(CaptureShared& shared, const CaptureDevice& device,
                                const std::optional<ModeChoice>& mode, const std::optional<Signal>& signal,
                                double refresh_hz, const Sender<CaptureEvent>& events) override;
  void close_windows_route() override;
  DirectStart start_direct(CaptureShared& shared, const CaptureDevice& device,
                           const Sender<CaptureEvent>& events) override;
  void stop_direct() override;
  std::vector<FormatEntry> list_formats(const CaptureDevice& device) override;
  SignalProbe probe_signal(const std::string& link) override;
  Instant now() override { return Clock::now(); }
  std::variant<CaptureCommand, RecvError> wait_command(Receiver<CaptureCommand>& commands,
                                                       uint32_t timeout_ms) override {
    return commands.recv_for(timeout_ms);
  }

 private:
  std::shared_ptr<CaptureShared> shared_;
  std::optional<WindowsCapture> route_;
  std::unique_ptr<TestSourcePlayer> test_source_;
  std::unique_ptr<DirectCapture> direct_;
};

}  // namespace gh
