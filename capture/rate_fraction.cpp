#include "capture/rate_fraction.h"

#include <cmath>

namespace gh {
namespace {

constexpr double kWholeRateTolerance = 0.02;

uint32_t clamp_round(double v) {
  const double r = std::round(v);
  if (!(r > 0.0)) return 0;  // also NaN
  if (r >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(r);
}

}  // namespace

RateFraction rate_fraction(double fps) {
  if (std::fabs(fps - std::round(fps)) <= kWholeRateTolerance) return {clamp_round(fps), 1};
  return {clamp_round(fps * 1001.0), 1001};
}

}  // namespace gh
