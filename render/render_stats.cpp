#include "render/render_stats.h"

#include <algorithm>
#include <chrono>

namespace gh {
namespace {

double to_ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

void RenderStats::add_wait(Clock::duration waited) { wait_ms_ += to_ms(waited); }

void RenderStats::add_present(const PassTimes& t, bool new_frame) {
  prepare_ms_ += to_ms(t.draw_start - t.wait_end);
  draw_ms_ += to_ms(t.present_end - t.draw_start);
  present_ms_ += to_ms(t.present_end - t.present_start);
  longest_ms_ = std::max(longest_ms_, to_ms(t.present_end - t.wait_end));
  ++passes_;
  if (new_frame) ++new_frames_;
  last_present_end_ = t.present_end;
}

void RenderStats::add_delay(double delay_ms) {
  delay_sum_ms_ += delay_ms;
  ++delay_count_;
  if (keep_each_delay_) picture_delays_.push_back({to_ms(last_present_end_.time_since_epoch()), delay_ms});
}

std::vector<PictureDelay> RenderStats::take_picture_delays() {
  std::vector<PictureDelay> taken;
  taken.swap(picture_delays_);
  // Room for a second of pictures, so that adding one rarely allocates.
  if (keep_each_delay_) picture_delays_.reserve(std::max<size_t>(taken.size(), 128));
  return taken;
}

std::optional<float> RenderStats::take_delay_update(Instant now) {
  if (now - delay_start_ <= std::chrono::milliseconds(500)) return std::nullopt;
  current_delay_ms_ = delay_count_ == 0 ? 0.0f : static_cast<float>(delay_sum_ms_ / static_cast<double>(delay_count_));
  delay_start_ = now;
  delay_sum_ms_ = 0.0;
  delay_count_ = 0;
  return current_delay_ms_;
}

std::optional<StatisticsFigures> RenderStats::take_report(Instant now, const ReportContext& context) {
  const Clock::duration elapsed = now - report_start_;
  if (elapsed < std::chrono::seconds(1)) return std::nullopt;
  const double n = static_cast<double>(std::max<uint64_t>(passes_, 1));
  StatisticsFigures f;
  f.adapter_name = context.adapter_name;
  f.shown_per_second = static_cast<double>(new_frames_) / std::chrono::duration<double>(elapsed).count();
  f.skipped = skipped_;
  f.passes = passes_;
  f.wait_ms = wait_ms_ / n;
  f.prepare_ms = prepare_ms_ / n;
  f.draw_ms = draw_ms_ / n;
  f.present_ms = present_ms_ / n;
  f.longest_pass_ms = longest_ms_;
  f.client_width = context.client_width;
  f.client_height = context.client_height;
  f.hdr_output = context.hdr_output;
  f.delay_ms = current_delay_ms_;

  report_start_ = now;
  wait_ms_ = prepare_ms_ = draw_ms_ = present_ms_ = longest_ms_ = 0.0;
  passes_ = new_frames_ = skipped_ = 0;
  return f;
}

}  // namespace gh
