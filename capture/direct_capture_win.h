#pragma once
// The direct route: the thread "aufnahme-direkt" lets a Pro Capture card write
// each picture straight into a pooled buffer while the card is still receiving
// it, follows the transfer through partial notifications and publishes the
// frame the moment its last line is in memory.
#include <atomic>
#include <memory>

#include "base/channel.h"
#include "base/worker_thread_win.h"
#include "capture/capture_shared.h"
#include "capture/capture_supervisor.h"
#include "capture/device_choice.h"
#include "capture/magewell_library_win.h"

namespace gh {

class DirectCapture {
 public:
  // Starts the thread and waits for its first report. running holds the
  // thread when the route started; otherwise the thread has ended.
  static DirectStart start(const MagewellLibrary& library, std::shared_ptr<CaptureShared> shared,
                           const CaptureDevice& device, const Sender<CaptureEvent>& events,
                           std::unique_ptr<DirectCapture>& running);

  // Sets the stop flag and waits for the thread: it notices within 100 ms
  // while idle, and after the next wait (at most 250 ms) during a transfer.
  ~DirectCapture();
  DirectCapture(const DirectCapture&) = delete;
  DirectCapture& operator=(const DirectCapture&) = delete;

  DirectCapture(std::shared_ptr<std::atomic<bool>> stop, WorkerThread thread)
      : stop_(std::move(stop)), thread_(std::move(thread)) {}

 private:
  std::shared_ptr<std::atomic<bool>> stop_;
  WorkerThread thread_;
};

}  // namespace gh
