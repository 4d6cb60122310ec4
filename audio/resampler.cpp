#include "audio/resampler.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>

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
  return resampler;
}

bool Resampler::apply(double ratio) {
  // The library's fraction is input over output.
  const int result = speex_resampler_set_rate_frac(state_.get(), kRatioScale, ratio_units(ratio), format_.rate_hz,
                                                   format_.rate_hz);
  if (result != RESAMPLER_ERR_SUCCESS) return false;
  ratio_ = ratio;
  return true;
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
