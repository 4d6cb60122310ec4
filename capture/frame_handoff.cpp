// The newest-frame slot: producers never wait for the consumer, a consumer
// that falls behind gets only the latest picture, and pixel buffers circulate
// through a small pool so that steady capture allocates nothing.
// Each lock covers one member and only a move or a copy; nothing inside a lock
// can fail (moves, and a push into room the pool reserved at creation), and
// memory is freed and the event set only after the lock is released.
#include <utility>

#include "capture/capture_shared.h"

namespace gh {

std::vector<uint8_t> take_buffer(CaptureShared& shared) {
  std::vector<uint8_t> buffer;
  {
    std::lock_guard lock(shared.pool_mutex);
    if (!shared.pool.empty()) {
      buffer = std::move(shared.pool.back());
      shared.pool.pop_back();
    }
  }
  return buffer;
}

void recycle_buffer(CaptureShared& shared, std::vector<uint8_t> buffer) {
  {
    std::lock_guard lock(shared.pool_mutex);
    if (shared.pool.size() < CaptureShared::kMaxPooledBuffers) {
      shared.pool.push_back(std::move(buffer));
      return;
    }
  }
  // A fourth spare buffer is freed here, outside the lock.
}

void publish_frame(CaptureShared& shared, Frame frame) {
  const int64_t captured_at = frame.captured_at;
  std::optional<Frame> replaced;
  {
    std::lock_guard lock(shared.slot_mutex);
    replaced = std::exchange(shared.slot, std::move(frame));
  }
  if (replaced) recycle_buffer(shared, std::move(replaced->data));
  {
    std::lock_guard lock(shared.frame_time_mutex);
    shared.frame_time = captured_at;
  }
  shared.frame_ready->set();
}

std::optional<Frame> take_frame(CaptureShared& shared) {
  std::lock_guard lock(shared.slot_mutex);
  return std::exchange(shared.slot, std::nullopt);
}

int64_t read_frame_time(CaptureShared& shared) {
  std::lock_guard lock(shared.frame_time_mutex);
  return shared.frame_time;
}

CaptureStatus copy_status(CaptureShared& shared) {
  std::lock_guard lock(shared.status_mutex);
  return shared.status;
}

std::optional<FormatEntry> copy_status_format(CaptureShared& shared) {
  std::lock_guard lock(shared.status_mutex);
  return shared.status.format;
}

}  // namespace gh
