#include "audio/drift_control.h"

#include <algorithm>
#include <cmath>

namespace gh {
namespace {

// Smoothing of the queued figure: a first-order low pass over this much input.
constexpr double kLevelTimeConstantMs = 1000.0;
// Per second of input: ratio deviation for each second of queue error, and
// the integral's growth for each second of error. A critically damped loop
// around 0.25 rad/s: it settles in seconds, and a 10 ms step of the figure
// moves the ratio by far less than the limit.
constexpr double kProportionalPerS = 0.2;
constexpr double kIntegralPerS2 = 0.01;
// The fastest the ratio may move, per second of input: a full swing of the
// range takes a second, a slow glide rather than a jump in pitch.
constexpr double kDeviationPerS = kDriftMaxDeviation;
// Longer gaps between bursts (a stall) are not taken as one long step.
constexpr double kLongestStepMs = 100.0;

double clamp_deviation(double d) { return std::clamp(d, -kDriftMaxDeviation, kDriftMaxDeviation); }

}  // namespace

double DriftControl::update(float queued_ms, float input_ms) {
  const double step_ms = std::clamp(static_cast<double>(input_ms), 0.0, kLongestStepMs);
  if (!started_) {
    level_ms_ = queued_ms;
    started_ = true;
  } else {
    const double weight = std::min(1.0, step_ms / kLevelTimeConstantMs);
    level_ms_ += (static_cast<double>(queued_ms) - level_ms_) * weight;
  }
  const double error_s = (static_cast<double>(target_ms_) - level_ms_) / 1000.0;
  // While the proportional part alone asks for more than the limit (a queue
  // far from its target, say after a larger target), the integral waits:
  // it would otherwise overshoot once the queue gets there.
  const double proportional = kProportionalPerS * error_s;
  if (std::fabs(proportional) < kDriftMaxDeviation)
    integral_ = clamp_deviation(integral_ + kIntegralPerS2 * error_s * step_ms / 1000.0);
  const double wanted = clamp_deviation(proportional + integral_);
  const double most = kDeviationPerS * step_ms / 1000.0;
  deviation_ += std::clamp(wanted - deviation_, -most, most);
  return ratio();
}

}  // namespace gh
