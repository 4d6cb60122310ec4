#include "audio/sound_delay_line.h"

#include <algorithm>

namespace gh {

SoundDelayLine::SoundDelayLine(size_t frame_bytes, uint32_t delay_frames)
    : held_(frame_bytes * delay_frames, 0), frame_bytes_(frame_bytes), delay_frames_(delay_frames) {}

SoundDelayLine SoundDelayLine::resized(uint32_t delay_frames) const {
  SoundDelayLine line(frame_bytes_, delay_frames);
  if (held_.empty() || line.held_.empty()) return line;
  // What is held, oldest first, and the part of it that the new line keeps.
  std::vector<uint8_t> in_order(held_.begin() + static_cast<std::ptrdiff_t>(next_), held_.end());
  in_order.insert(in_order.end(), held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(next_));
  const size_t kept = std::min(in_order.size(), line.held_.size());
  std::copy(in_order.end() - static_cast<std::ptrdiff_t>(kept), in_order.end(),
            line.held_.end() - static_cast<std::ptrdiff_t>(kept));
  return line;
}

void SoundDelayLine::pass(uint8_t* frames, uint32_t count) {
  if (held_.empty()) return;
  size_t left = static_cast<size_t>(count) * frame_bytes_;
  // Each byte that goes in takes the place of the oldest one held, which
  // comes out in its stead.
  while (left > 0) {
    const size_t run = std::min(left, held_.size() - next_);
    std::swap_ranges(frames, frames + run, held_.begin() + static_cast<std::ptrdiff_t>(next_));
    frames += run;
    left -= run;
    next_ = (next_ + run) % held_.size();
  }
}

}  // namespace gh
