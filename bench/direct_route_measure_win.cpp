// Measures the direct route with the simulated card library at 1080p60: the
// time from the card writing a frame's last line to a consumer holding the
// frame (a thread that waits on the frame-ready event and takes the frame as
// the render thread does), the route's own delay figure, and the allocations
// per frame in steady state. Run it under Wine from the build folder, where
// the simulated library sits next to it:
//   ./dev exec wine build/windows/tests/direct_route_measure.exe [seconds]
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "capture/direct_capture_win.h"
#include "measure_support_win.h"
#include "support/fake_card_win.h"

namespace {

// Rounds to the nearest rank in the sorted copy, so the caller's samples keep their order: of 600
// values, q 0.99 gives 0.99 * 599 + 0.5 = 593.51, thus index 593. A q of 1.0 gives the largest
// value, and an empty list gives 0.
double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

}  // namespace

int wmain(int argc, wchar_t** argv);
int wmain(int argc, wchar_t** argv) {
  using namespace gh;
  // Text that is no number parses as 0 and is raised to the minimum of 2 seconds.
  const int seconds = argc > 1 ? std::max(2, static_cast<int>(std::wcstol(argv[1], nullptr, 10))) : 10;
  test::FakeCard card;
  card.describe(test::fake_channel(R"([{"state": 3, "width": 1920, "height": 1080, "fps": 60}])"));
  auto shared = std::make_shared<CaptureShared>(AutoResetEvent::create());
  auto [events_tx, events_rx] = make_channel<CaptureEvent>();
  std::unique_ptr<DirectCapture> running;
  const DirectStart started = DirectCapture::start(magewell_library(), shared,
                                                   CaptureDevice{"Pro Capture", test::kFakeCardLink}, events_tx,
                                                   running);
  if (!started.started) {
    std::printf("direct route did not start: %s\n", direct_status_debug(started.status).c_str());
    return 1;
  }
  const int64_t frequency = perf_counter_frequency();
  std::vector<double> to_consumer_ms;
  std::vector<double> to_publish_ms;
  // Room for 70 frames a second, above the 60 that come, keeps push_back from allocating while the
  // allocations are being counted: 10 s reserve 700 places for about 600 samples.
  to_consumer_ms.reserve(static_cast<size_t>(seconds) * 70);
  to_publish_ms.reserve(static_cast<size_t>(seconds) * 70);
  std::vector<float> latency_figures;
  latency_figures.reserve(static_cast<size_t>(seconds) + 2);
  uint64_t frames = 0;
  uint64_t allocations_at_start = 0;
  // The first second is left out of the results, so that the buffers made while the route starts
  // don't count as steady state.
  const int64_t warm_up_end = perf_counter_now() + frequency;
  const int64_t end = warm_up_end + frequency * seconds;
  bool measuring = false;
  int64_t next_figure = warm_up_end + frequency;
  std::thread consumer([&] {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);  // as the render thread
    while (perf_counter_now() < end) {
      // The timeout brings the loop back to its end check at least every 100 ms, even when no
      // frames arrive.
      if (shared->frame_ready->wait(100) != WaitResult::Signalled) continue;
      std::optional<Frame> frame = take_frame(*shared);
      if (!frame) continue;
      // Read before the card's statistics are fetched, so that the cost of that call stays out of
      // the measured time.
      const int64_t held = perf_counter_now();
      const test::FakeCardStats stats = test::fake_card_stats();
      // The baseline is taken at the first frame held after the warm-up, on this thread, and that
      // frame is already measured. If none comes, it stays 0 and so does the frame count.
      if (!measuring && held >= warm_up_end) {
        measuring = true;
        allocations_at_start = bench::process_allocations();
      }
      if (measuring) {
        ++frames;
        to_consumer_ms.push_back(perf_counter_ms(stats.last_line_at, held, frequency));
        to_publish_ms.push_back(perf_counter_ms(stats.last_line_at, frame->captured_at, frequency));
        if (held >= next_figure) {
          // Advances by a whole second from the previous due time rather than from held, so a late
          // frame doesn't shift the later readings.
          next_figure += frequency;
          // The status is shared with the capture side, so it is read under its mutex.
          std::lock_guard lock(shared->status_mutex);
          if (shared->status.latency_ms) latency_figures.push_back(*shared->status.latency_ms);
        }
      }
      // Returning the buffer lets it circulate; dropping it here would make the route allocate for
      // later frames and spoil the count.
      recycle_buffer(*shared, std::move(frame->data));
    }
  });
  // After the join the sample lists and counters belong to this thread alone and need no lock.
  consumer.join();
  // Taken before the route is torn down and before the lists are copied for the percentiles, since
  // those steps may allocate too.
  const uint64_t allocations = bench::process_allocations() - allocations_at_start;
  running.reset();
  std::vector<double> figures(latency_figures.begin(), latency_figures.end());
  std::printf("frames measured: %llu in %d s\n", static_cast<unsigned long long>(frames), seconds);
  std::printf("last line written -> frame held by the consumer: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
              percentile(to_consumer_ms, 0.5), percentile(to_consumer_ms, 0.99), percentile(to_consumer_ms, 1.0));
  std::printf("last line written -> captured_at (published):     median %.3f ms, p99 %.3f ms\n",
              percentile(to_publish_ms, 0.5), percentile(to_publish_ms, 0.99));
  std::printf("route's own delay figure (once a second):         median %.3f ms, max %.3f ms (%zu figures)\n",
              percentile(figures, 0.5), percentile(figures, 1.0), figures.size());
  // Without any measured frame the average is printed as 0 instead of dividing by zero.
  std::printf("allocations per frame in steady state: %.3f (%llu in all; %llu before, while starting)\n",
              frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0,
              static_cast<unsigned long long>(allocations), static_cast<unsigned long long>(allocations_at_start));
  return 0;
}
