#pragma once
// Sample-rate conversion by a ratio close to 1 (the SpeexDSP resampler), for
// the drift control: the ratio may change between calls without a glitch.
// Everything it needs is allocated when it is made; converting allocates
// nothing.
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

 private:
  struct Destroy {
    void operator()(SpeexResamplerState_* state) const;
  };
  Resampler(std::unique_ptr<SpeexResamplerState_, Destroy> state, const SampleFormat& format,
            double max_deviation)
      : state_(std::move(state)), format_(format), max_deviation_(max_deviation) {}
  bool apply(double ratio);

  std::unique_ptr<SpeexResamplerState_, Destroy> state_;
  SampleFormat format_;
  double max_deviation_ = 0.0;
  double ratio_ = 1.0;
};

}  // namespace gh
