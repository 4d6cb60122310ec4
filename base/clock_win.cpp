/*
 * Reads the Windows performance counter.
 */
#include "base/clock.h"

#include <windows.h>

namespace gh {

int64_t perf_counter_now() {
  LARGE_INTEGER v;
  QueryPerformanceCounter(&v);
  return v.QuadPart;
}
int64_t perf_counter_frequency() {
  // Fixed from system boot, so one query serves all later calls.
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  return frequency;
}

}  // namespace gh
