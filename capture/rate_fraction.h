#pragma once
// A frame rate as the fraction cards and Media Foundation use: whole rates
// over 1, the NTSC family (59.94, 29.97, 23.976 ...) in 1001ths.
#include <cstdint>

namespace gh {

struct RateFraction {
  uint32_t num = 0;
  uint32_t den = 1;
  friend bool operator==(const RateFraction&, const RateFraction&) = default;
};

// (rate rounded, 1) when the rate lies within 0.02 of a whole number, else
// (rate x 1001 rounded, 1001). Halves round away from zero; the numerator is
// clamped to 0 ... 4294967295 (a rate that is not a number gives 0).
RateFraction rate_fraction(double fps);

}  // namespace gh
