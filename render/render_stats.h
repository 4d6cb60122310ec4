#pragma once
// The render thread's own timing: per one-second window the time spent
// waiting, preparing, drawing and presenting, the number of presented and
// skipped pictures; and the average delay from a frame's arrival to its
// Present, renewed every half second; on request also the delay of every
// shown picture, for measuring its spread. Times come from the caller, so
// that the figures can be checked with any clock. Render thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/log_line.h"
#include "base/clock.h"

namespace gh {

// The instants of one drawn pass.
struct PassTimes {
  Instant wait_end;       // the wait of the pass returned
  Instant draw_start;     // drawing began
  Instant present_start;  // Present was called
  Instant present_end;    // Present returned
};

// What the statistics line needs besides the accumulators.
struct ReportContext {
  std::string adapter_name;
  uint32_t client_width = 0;
  uint32_t client_height = 0;
  bool hdr_output = false;
};

class RenderStats {
 public:
  explicit RenderStats(Instant start) : report_start_(start), delay_start_(start) {}

  void add_wait(Clock::duration waited);
  // A frame was converted while the one before it still waited to be shown.
  void add_skipped() { ++skipped_; }
  // A successful Present; new_frame when it showed a newly captured frame.
  void add_present(const PassTimes& times, bool new_frame);
  // The delay of a newly captured frame at its Present, in ms.
  void add_delay(double delay_ms);

  // Whether every delay added is also kept one by one (off at the start):
  // the half-second means hide the spread between pictures. Each is kept
  // with the return of the Present last added, the one that showed it.
  void keep_each_delay(bool on) { keep_each_delay_ = on; }
  // The delays kept since the last call, in the order they were added.
  std::vector<PictureDelay> take_picture_delays();

  // More than 0.5 s after the last update: the average delay of the Presents
  // since then (0 when there were none), to be shown.
  std::optional<float> take_delay_update(Instant now);
  // The average delay last taken.
  float current_delay_ms() const { return current_delay_ms_; }

  // At least 1 s after the last report: the figures of the window, which
  // then starts again. shown_per_second is new frames per elapsed second.
  std::optional<StatisticsFigures> take_report(Instant now, const ReportContext& context);

 private:
  Instant report_start_;
  double wait_ms_ = 0.0;
  double prepare_ms_ = 0.0;
  double draw_ms_ = 0.0;
  double present_ms_ = 0.0;
  double longest_ms_ = 0.0;
  uint64_t passes_ = 0;
  uint64_t new_frames_ = 0;
  uint64_t skipped_ = 0;

  Instant delay_start_;
  double delay_sum_ms_ = 0.0;
  uint64_t delay_count_ = 0;
  float current_delay_ms_ = 0.0f;

  bool keep_each_delay_ = false;
  Instant last_present_end_{};
  std::vector<PictureDelay> picture_delays_;
};

}  // namespace gh
