/*
 * Reads the steady clock in nanoseconds, hence the constant frequency of 1e9.
 */
#include "base/clock.h"

namespace gh {

int64_t perf_counter_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}
int64_t perf_counter_frequency() { return 1'000'000'000; }

}  // namespace gh
