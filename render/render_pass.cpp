#include "render/render_pass.h"

#include <algorithm>
#include <chrono>

namespace gh {

uint32_t wait_timeout_ms(Instant now, const std::optional<Instant>& second_field_deadline) {
  if (!second_field_deadline) return kIdleWaitMs;
  if (*second_field_deadline <= now) return 0;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*second_field_deadline - now).count();
  return static_cast<uint32_t>(std::min<int64_t>(left, kIdleWaitMs));
}

double second_field_rate_hz(const std::optional<FormatEntry>& format) {
  double rate = format ? frame_rate(*format) : 0.0;
  if (!(rate > 0.0)) rate = 30.0;
  return std::clamp(rate, 10.0, 120.0);
}

Clock::duration second_field_delay(const std::optional<FormatEntry>& format) {
  const std::chrono::duration<double> half_period(0.5 / second_field_rate_hz(format));
  return std::chrono::duration_cast<Clock::duration>(half_period);
}

bool wants_hdr_output(bool display_is_hdr, const std::optional<ConvertParams>& picture) {
  return display_is_hdr && picture && picture->transfer != Transfer::Sdr;
}

bool present_with_tearing(bool tearing_setting, bool fullscreen, bool tearing_supported) {
  return tearing_setting && fullscreen && tearing_supported;
}

}  // namespace gh
