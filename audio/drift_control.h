#pragma once
// Keeping the output queue at a target level while the input's clock and the
// output's clock disagree: after every copy burst the queued figure goes in,
// and the ratio of output frames to input frames for the resampler comes out.
//
// The queued figure jumps in whole device periods (10 ms steps under Wine,
// and in shared mode on Windows too), so it is smoothed first; a
// proportional-integral step then turns the smoothed error into a ratio that
// moves slowly and stays within kDriftMaxDeviation of 1. The integral holds
// the steady difference of the two clocks, the proportional part pulls the
// queue back after a jump.
#include <cstdint>

namespace gh {

// The ratio never leaves 1 +/- this (0.5 %: a pitch change of under 9 cents).
inline constexpr double kDriftMaxDeviation = 0.005;
// The queue level aimed at (the figure right after a burst) when no extra
// sound delay is asked for. The output takes whole 10 ms periods, so the
// queue swings between this and 10 ms less; 25 ms puts that swing in the
// middle of the room between running dry and the 40 ms cap, 15 ms from
// either for late wake-ups.
inline constexpr float kDriftTargetMs = 25.0f;

class DriftControl {
 public:
  explicit DriftControl(float target_ms = kDriftTargetMs) : target_ms_(target_ms) {}

  // Takes the queue after a burst (queued_ms) and the length of the input
  // that burst carried (input_ms: its frames over the input rate, the time
  // base of the filter, so that no clock is needed); returns the new ratio.
  double update(float queued_ms, float input_ms);

  // Output frames per input frame: above 1 when the queue is to grow.
  double ratio() const { return 1.0 + deviation_; }
  float target_ms() const { return target_ms_; }
  void set_target_ms(float target_ms) { target_ms_ = target_ms; }
  // The smoothed queue level; the target before the first update.
  float level_ms() const { return started_ ? static_cast<float>(level_ms_) : target_ms_; }

 private:
  float target_ms_;
  bool started_ = false;
  double level_ms_ = 0.0;   // the queued figure, smoothed
  double integral_ = 0.0;   // the clocks' steady difference as a ratio deviation
  double deviation_ = 0.0;  // ratio - 1
};

}  // namespace gh
