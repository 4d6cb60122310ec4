#pragma once
// Sample-rate conversion by a ratio close to 1 (the SpeexDSP resampler), for
// the drift control: the ratio may change between calls without a glitch.
// Everything it needs is allocated when it is made; converting allocates
// nothing. Digital silence costs nothing once the filter holds only silence:
// it comes out as zeros of the right length without the filter, which starts
// again from rest with the next sound.
#include <cstdint>
#include <memory>
#include <optional>

#include "audio/packet_copy.h"

struct SpeexResamplerState_;

namespace gh {

class Resampler {
 public:
  // For interleaved frames of format, the ratio (output frames per input
  // frame) kept within 1 +/- max_deviation. None when the library refuses.
  static std::optional<Resampler> create(const SampleFormat& format, double max_deviation);

  // Clamped to the range given at creation. Takes effect with the next call
  // of process; allocates nothing.
  void set_ratio(double ratio);
  double ratio() const { return ratio_; }

  // The most frames process can make of in_frames input frames.
  uint32_t max_output_frames(uint32_t in_frames) const;

  // Converts in_frames frames at in (null: silence) into out, which has room
  // for max_output_frames(in_frames); returns the frames written. All input
  // is taken: what the filter still needs is kept inside.
  uint32_t process(const uint8_t* in, uint32_t in_frames, uint8_t* out);

  // Whether the filter is at rest: the last call was silence after enough
  // silence that the filter held nothing else.
  bool at_rest() const { return at_rest_; }

 private:
  struct Destroy {
    void operator()(SpeexResamplerState_* state) const;
  };
  Resampler(std::unique_ptr<SpeexResamplerState_, Destroy> state, const SampleFormat& format,
            double max_deviation)
      : state_(std::move(state)), format_(format), max_deviation_(max_deviation) {}
  bool apply(double ratio);
  uint32_t rest_frames(uint32_t in_frames);
  void note_filter_length();

  std::unique_ptr<SpeexResamplerState_, Destroy> state_;
  SampleFormat format_;
  double max_deviation_ = 0.0;
  double ratio_ = 1.0;
  // Silent frames in a row fed to the filter, and how many it takes until the
  // filter holds silence only (its length at the widest ratio).
  uint64_t quiet_frames_ = 0;
  uint32_t quiet_after_frames_ = 0;
  bool at_rest_ = false;        // the library's state was left behind: reset before the next sound
  uint64_t rest_remainder_ = 0;  // the fraction of a frame carried between silent calls at rest
};

}  // namespace gh
