#include "audio/resampler.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gh {
namespace {

// The ratio is handed over as a fraction over this denominator: steps of
// 17 parts in a million, far below what can be heard. The library rescales
// its position when the fraction changes with 32-bit products of two
// denominators and fails beyond 2^32, so both must stay below 65536.
constexpr uint32_t kRatioScale = 60000;
// Quality 5 of 10: about 100 dB stop band, 80 taps (under 1 ms of delay).
constexpr int kQuality = 5;

uint32_t ratio_units(double ratio) {
  return static_cast<uint32_t>(std::lround(ratio * kRatioScale));
}

// Frames at the end of the data whose samples are all zero (both zeros of a
// float count); null data is silence throughout.
template <typename T>
uint32_t trailing_silent_frames(const uint8_t* data, uint32_t frames, uint32_t channels) {
  if (data == nullptr) return frames;
  const size_t samples = static_cast<size_t>(frames) * channels;
  size_t i = samples;
  for (; i > 0; --i) {
    T sample;
    std::memcpy(&sample, data + (i - 1) * sizeof(T), sizeof(T));
    if (sample != T(0)) break;
  }
  // A frame counts only when every one of its samples is zero.
  return static_cast<uint32_t>((samples - i) / channels);
}

}  // namespace

void Resampler::Destroy::operator()(SpeexResamplerState_* state) const {
  speex_resampler_destroy(state);
}

std::optional<Resampler> Resampler::create(const SampleFormat& format, double max_deviation) {
  if (format.channels == 0 || format.rate_hz == 0 || !(max_deviation >= 0.0 && max_deviation <= 0.05))
    return std::nullopt;
  int error = 0;
  std::unique_ptr<SpeexResamplerState_, Destroy> state(
      speex_resampler_init_frac(format.channels, kRatioScale, kRatioScale, format.rate_hz, format.rate_hz,
                                kQuality, &error));
  if (!state || error != RESAMPLER_ERR_SUCCESS) return std::nullopt;
  Resampler resampler(std::move(state), format, max_deviation);
  // The library grows its tables when a ratio first needs more; both ends of
  // the range now, so that later changes find them big enough.
  if (!resampler.apply(1.0 - max_deviation) || !resampler.apply(1.0 + max_deviation) || !resampler.apply(1.0))
    return std::nullopt;
  speex_resampler_reset_mem(resampler.state_.get());
  // Made from rest: all the filter holds is silence.
  resampler.quiet_frames_ = resampler.quiet_after_frames_;
  return resampler;
}

bool Resampler::apply(double ratio) {
  // The library's fraction is input over output.
  const int result = speex_resampler_set_rate_frac(state_.get(), kRatioScale, ratio_units(ratio), format_.rate_hz,
                                                   format_.rate_hz);
  if (result != RESAMPLER_ERR_SUCCESS) return false;
  ratio_ = ratio;
  note_filter_length();
  return true;
}

// The filter gets longer when it shrinks the rate; the longest it has been
// made counts.
void Resampler::note_filter_length() {
  const auto length = static_cast<uint32_t>(2 * speex_resampler_get_input_latency(state_.get()));
  quiet_after_frames_ = std::max(quiet_after_frames_, length + 1);
}

// Zeros for in_frames silent frames at the ratio in force, the fraction of a
// frame carried over, as the filter would have made them.
uint32_t Resampler::rest_frames(uint32_t in_frames) {
  const uint64_t total = rest_remainder_ + static_cast<uint64_t>(in_frames) * ratio_units(ratio_);
  rest_remainder_ = total % kRatioScale;
  return static_cast<uint32_t>(total / kRatioScale);
}

void Resampler::set_ratio(double ratio) {
  const double clamped = std::clamp(ratio, 1.0 - max_deviation_, 1.0 + max_deviation_);
  if (ratio_units(clamped) == ratio_units(ratio_)) return;
  apply(clamped);
}

uint32_t Resampler::max_output_frames(uint32_t in_frames) const {
  return static_cast<uint32_t>(std::ceil(static_cast<double>(in_frames) * (1.0 + max_deviation_))) + 2;
}

uint32_t Resampler::process(const uint8_t* in, uint32_t in_frames, uint8_t* out) {
  const uint32_t silent_tail = format_.type == SampleType::Int16
                                   ? trailing_silent_frames<int16_t>(in, in_frames, format_.channels)
                                   : trailing_silent_frames<float>(in, in_frames, format_.channels);
  if (silent_tail == in_frames && quiet_frames_ >= quiet_after_frames_) {
    // Everything the filter holds is silence, and silence comes: what it would
    // make is zeros.
    if (!at_rest_) rest_remainder_ = 0;
    at_rest_ = true;
    const uint32_t produced = rest_frames(in_frames);
    std::memset(out, 0, static_cast<size_t>(produced) * bytes_per_frame(format_));
    return produced;
  }
  if (at_rest_) {
    // From rest: the history is silence, as it was when the filter stopped.
    speex_resampler_reset_mem(state_.get());
    at_rest_ = false;
  }
  quiet_frames_ = silent_tail == in_frames ? quiet_frames_ + in_frames : silent_tail;
  spx_uint32_t in_len = in_frames;
  spx_uint32_t out_len = max_output_frames(in_frames);
  if (format_.type == SampleType::Int16) {
    speex_resampler_process_interleaved_int(state_.get(), reinterpret_cast<const spx_int16_t*>(in), &in_len,
                                            reinterpret_cast<spx_int16_t*>(out), &out_len);
  } else {
    speex_resampler_process_interleaved_float(state_.get(), reinterpret_cast<const float*>(in), &in_len,
                                              reinterpret_cast<float*>(out), &out_len);
  }
  return out_len;
}

}  // namespace gh
