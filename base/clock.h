#pragma once
// Time sources. Frame times are raw performance-counter values; intervals and
// timeouts use the monotonic clock.
#include <chrono>
#include <cstdint>

namespace gh {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// QueryPerformanceCounter on Windows; a nanosecond monotonic counter elsewhere.
int64_t perf_counter_now();
int64_t perf_counter_frequency();

// Milliseconds between two counter values.
inline double perf_counter_ms(int64_t from, int64_t to, int64_t frequency) {
  return frequency > 0 ? static_cast<double>(to - from) * 1000.0 / static_cast<double>(frequency) : 0.0;
}

}  // namespace gh
