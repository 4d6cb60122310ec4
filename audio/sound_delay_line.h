#pragma once
// Holding the sound back by a fixed number of frames, ahead of the output.
//
// The delay is held here rather than as a longer queue on the output: an
// output stream opened with a longer buffer may add latency of its own in
// proportion (the audio server behind it sizes its buffers from it), so the
// sound came later than asked. A line of our own delays by exactly its
// length, whatever the output does.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gh {

class SoundDelayLine {
 public:
  SoundDelayLine() = default;  // no delay
  // For frames of frame_bytes bytes, holding delay_frames frames, silence at
  // first. Allocates here and nowhere else.
  SoundDelayLine(size_t frame_bytes, uint32_t delay_frames);

  // Passes count frames through in place: what comes out is what went in
  // delay_frames() frames earlier (the silence it started with, first).
  void pass(uint8_t* frames, uint32_t count);

  uint32_t delay_frames() const { return delay_frames_; }

  // The same sound held back by delay_frames from now on: a longer line
  // starts with that much more silence ahead of what is held (a gap in the
  // sound), a shorter one lets go of the oldest frames (a skip). Allocates.
  SoundDelayLine resized(uint32_t delay_frames) const;

 private:
  std::vector<uint8_t> held_;  // a ring of delay_frames_ frames
  size_t next_ = 0;            // byte offset of the oldest frame held
  size_t frame_bytes_ = 0;
  uint32_t delay_frames_ = 0;
};

}  // namespace gh
