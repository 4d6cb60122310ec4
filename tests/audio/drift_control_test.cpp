#include "audio/drift_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>

namespace gh {
namespace {

// An input clock and an output clock of their own: the input delivers 10 ms
// packets of 480 frames by its clock, each goes through the ratio (the
// fraction carried on, like a resampler does) onto the output queue under a
// cap; the output takes 48 frames a millisecond by its clock, either
// continuously or in whole 10 ms periods, and the queue figure the
// controller sees is whatever is queued right after the write.
struct ClockPair {
  double input_speed = 1.0;  // input frames per output frame of time
  bool periods = false;      // the output takes 480 frames every 10 ms
  double target_ms = 20.0;
  double cap_ms = 40.0;

  static constexpr double kFramesPerMs = 48.0;
  static constexpr double kPacketFrames = 480.0;

  struct Step {
    double time_ms;
    double reported_ms;  // the figure the controller gets
    double queue_ms;     // the queue were the output taking frames continuously
    double ratio;
  };

  double now_ms = 0.0;
  double next_packet_ms = 0.0;
  double next_period_ms = 3.3;  // the output's periods are not in step with the input's
  double queued_frames = 480.0;  // the 10 ms of silence the streams start with
  double carried = 0.0;          // the fraction of a frame the ratio left over
  double dropped_frames = 0.0;
  double missing_frames = 0.0;

  // Runs until until_ms; every step after from_ms is passed to judge.
  template <typename Judge>
  void run(DriftControl& control, double until_ms, double from_ms, Judge judge) {
    while (next_packet_ms < until_ms) {
      if (periods && next_period_ms <= next_packet_ms) {
        take(next_period_ms, kPacketFrames);
        next_period_ms += 10.0;
        continue;
      }
      if (!periods) take(next_packet_ms, (next_packet_ms - now_ms) * kFramesPerMs);
      now_ms = next_packet_ms;
      const double made = kPacketFrames * control.ratio() + carried;
      const double whole = std::floor(made);
      carried = made - whole;
      const double room = std::max(0.0, cap_ms * kFramesPerMs - queued_frames);
      dropped_frames += std::max(0.0, whole - room);
      queued_frames += std::min(whole, room);
      const double reported_ms = queued_frames / kFramesPerMs;
      // What is still to play of the period taken last counts for a
      // continuous output, not yet taken.
      const double queue_ms =
          periods ? reported_ms - (10.0 - (next_period_ms - now_ms)) : reported_ms;
      control.update(static_cast<float>(reported_ms), 10.0f);
      if (now_ms >= from_ms) judge(Step{now_ms, reported_ms, queue_ms, control.ratio()});
      next_packet_ms += 10.0 / input_speed;
    }
  }

  void take(double at_ms, double frames) {
    now_ms = std::max(now_ms, at_ms);
    if (frames > queued_frames) missing_frames += frames - queued_frames;
    queued_frames = std::max(0.0, queued_frames - frames);
  }
};

// The running one-second mean of a figure, with its lowest and highest value.
struct SecondMean {
  std::deque<double> values;
  double sum = 0.0;
  double lowest = 1e9, highest = -1e9;
  void add(double v) {
    values.push_back(v);
    sum += v;
    if (values.size() > 100) {
      sum -= values.front();
      values.pop_front();
    }
    if (values.size() == 100) {
      lowest = std::min(lowest, sum / 100.0);
      highest = std::max(highest, sum / 100.0);
    }
  }
};

struct DriftCase {
  std::string name;
  double input_speed;
  double later_speed;  // from 120 s on
  bool periods;
  double target_ms;
  double cap_ms;
  double tolerance_ms;  // of the queue's one-second mean around the target
  double settle_ms = 30000;
};

class DriftControlClocks : public testing::TestWithParam<DriftCase> {};

// After 30 s of settling (a minute when a sound delay makes the queue grow
// from 10 to 120 ms at the ratio's limit) (and 30 s after a change of the input clock) the
// queue stays near the target, nothing is dropped at the cap, the output
// never runs dry, and the ratio stays within 0.5 % of 1.
TEST_P(DriftControlClocks, HoldsTheQueueAtItsTarget) {
  const DriftCase& c = GetParam();
  DriftControl control(static_cast<float>(c.target_ms));
  ClockPair clocks;
  clocks.input_speed = c.input_speed;
  clocks.periods = c.periods;
  clocks.target_ms = c.target_ms;
  clocks.cap_ms = c.cap_ms;
  SecondMean reported, queue;
  double lowest_ratio = 2.0, highest_ratio = 0.0, largest_ratio_step = 0.0, last_ratio = 1.0;
  const auto judge = [&](const ClockPair::Step& s) {
    if (s.time_ms < 150000 && s.time_ms > 120000) {  // settling again after the change
      last_ratio = s.ratio;
      return;
    }
    (c.periods ? reported : queue).add(c.periods ? s.reported_ms : s.queue_ms);
    lowest_ratio = std::min(lowest_ratio, s.ratio);
    highest_ratio = std::max(highest_ratio, s.ratio);
    largest_ratio_step = std::max(largest_ratio_step, std::fabs(s.ratio - last_ratio));
    last_ratio = s.ratio;
  };
  clocks.run(control, c.settle_ms, 1e12, judge);
  last_ratio = control.ratio();
  const double dropped_settling = clocks.dropped_frames;
  clocks.run(control, 120000, c.settle_ms, judge);
  clocks.input_speed = c.later_speed;
  clocks.run(control, 300000, c.settle_ms, judge);
  const SecondMean& judged = c.periods ? reported : queue;
  EXPECT_GE(judged.lowest, c.target_ms - c.tolerance_ms);
  EXPECT_LE(judged.highest, c.target_ms + c.tolerance_ms);
  EXPECT_GE(lowest_ratio, 0.995);
  EXPECT_LE(highest_ratio, 1.005);
  // Smooth: no step of the ratio from one 10 ms packet to the next above
  // 0.01 % (a 0.5 % change takes at least half a second).
  EXPECT_LT(largest_ratio_step, 0.0001);
  EXPECT_EQ(clocks.dropped_frames - dropped_settling, 0.0) << "dropped at the cap";
  EXPECT_EQ(clocks.missing_frames, 0.0) << "the output ran dry";
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, DriftControlClocks,
    testing::Values(DriftCase{"exact", 1.0, 1.0, false, 20.0, 40.0, 5.0},
                    DriftCase{"fast", 1.001, 1.001, false, 20.0, 40.0, 5.0},
                    DriftCase{"slow", 0.999, 0.999, false, 20.0, 40.0, 5.0},
                    DriftCase{"slightly_fast", 1.0001, 1.0001, false, 20.0, 40.0, 5.0},
                    DriftCase{"fast_then_slow", 1.001, 0.999, false, 20.0, 40.0, 5.0},
                    DriftCase{"periods_fast", 1.001, 1.001, true, 20.0, 40.0, 10.0},
                    DriftCase{"periods_slow", 0.999, 0.999, true, 20.0, 40.0, 10.0},
                    DriftCase{"periods_slightly_slow", 0.9999, 0.9999, true, 20.0, 40.0, 10.0},
                    DriftCase{"periods_slow_then_fast", 0.999, 1.001, true, 20.0, 40.0, 10.0},
                    // A sound delay of 100 ms moves target and cap alike.
                    DriftCase{"delayed_fast", 1.001, 1.001, true, 120.0, 140.0, 10.0, 60000}),
    [](const testing::TestParamInfo<DriftCase>& param_info) { return param_info.param.name; });

// A queue far from the target (after start or after a stall) is pulled back
// at no more than 0.5 %: 20 ms take several seconds, not one packet.
TEST(DriftControl, PullsBackAFarQueueSlowly) {
  DriftControl control(20.0f);
  control.update(40.0f, 10.0f);
  EXPECT_GE(control.ratio(), 0.995);
  EXPECT_LT(control.ratio(), 1.0);
  for (int i = 0; i < 1000; ++i) control.update(40.0f, 10.0f);
  EXPECT_DOUBLE_EQ(control.ratio(), 0.995) << "held at the limit";
  control = DriftControl(20.0f);
  for (int i = 0; i < 1000; ++i) control.update(0.0f, 10.0f);
  EXPECT_DOUBLE_EQ(control.ratio(), 1.005);
}

}  // namespace
}  // namespace gh
