#pragma once
// What the capture side shares with the render thread, the user-interface
// thread and the diagnostic modes: the newest-frame slot with its buffer pool
// and frame-ready event, the capture status and the per-card format choices.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/event.h"
#include "capture/capture_status.h"
#include "capture/frame.h"
#include "settings/settings.h"

namespace gh {

struct CaptureShared {
  // The pool's room is made here, so that returning a buffer never grows
  // (allocates and frees) the list while its lock is held.
  explicit CaptureShared(std::shared_ptr<AutoResetEvent> ready) : frame_ready(std::move(ready)) {
    pool.reserve(kMaxPooledBuffers);
  }

  // Newest frame not yet taken. Producers (reader callback, direct thread) and
  // consumers (render thread, comparison) hold the lock only for a move.
  std::mutex slot_mutex;
  std::optional<Frame> slot;  // guarded by slot_mutex

  // Spare pixel buffers, never more than kMaxPooledBuffers. Producers take
  // them; consumers and publish_frame give them back.
  std::mutex pool_mutex;
  std::vector<std::vector<uint8_t>> pool;  // guarded by pool_mutex

  // Written by the capture thread, the reader callback and the direct thread;
  // read (copied) by everyone else.
  std::mutex status_mutex;
  CaptureStatus status;  // guarded by status_mutex

  // captured_at of the most recently published frame. Written by producers
  // in publish_frame; copied by the render thread and the comparison.
  std::mutex frame_time_mutex;
  int64_t frame_time = 0;  // guarded by frame_time_mutex

  // Set after every published frame; kept for the record's whole life.
  const std::shared_ptr<AutoResetEvent> frame_ready;

  // Per-card fixed formats, key: symbolic link in ASCII lower case. Handed over
  // at thread start, changed by the capture thread on a set-mode command.
  std::mutex mode_mutex;
  std::map<std::string, ModeChoice> modes;  // guarded by mode_mutex

  static constexpr size_t kMaxPooledBuffers = 3;
};

// The hand-off of frames through the slot.
std::vector<uint8_t> take_buffer(CaptureShared& shared);
void publish_frame(CaptureShared& shared, Frame frame);
std::optional<Frame> take_frame(CaptureShared& shared);
void recycle_buffer(CaptureShared& shared, std::vector<uint8_t> buffer);
int64_t read_frame_time(CaptureShared& shared);

// A copy of the status, taken under its lock.
CaptureStatus copy_status(CaptureShared& shared);
// Only the status's format, for a reader that needs nothing else: a copy of
// it allocates nothing.
std::optional<FormatEntry> copy_status_format(CaptureShared& shared);

}  // namespace gh
