// Cost of handing a frame from a capture route to the render thread: the
// time from publish_frame until a consumer waiting on the frame-ready event
// holds the frame, and how many allocations a frame costs once the buffers
// circulate (there must be none). Two paces: back to back, where the next
// frame often comes while the consumer is still awake, and the live pace of
// a 60 Hz source, where the consumer sleeps between frames and every frame
// has to wake it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <chrono>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/event.h"
#include "capture/capture_shared.h"
#include "capture/frame.h"

// Every allocation of the program is counted, whichever thread makes it.
namespace {
std::atomic<uint64_t> g_allocations{0};

void* counted_alloc(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace gh {
namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;
constexpr PixelFormat kFormat = PixelFormat::Nv12;
constexpr int kWarmUpFrames = 200;
// At the live pace a few frames make the pool's buffers.
constexpr int kLiveWarmUpFrames = 10;
constexpr std::chrono::nanoseconds kFramePeriod60Hz{16'666'667};

Frame make_frame(std::vector<uint8_t> buffer) {
  Frame frame;
  buffer.resize(frame_byte_size(kFormat, kWidth, kHeight));  // no-op for a recycled buffer
  frame.data = std::move(buffer);
  frame.width = kWidth;
  frame.height = kHeight;
  frame.format = kFormat;
  return frame;
}

// The render thread's part: wait for the event, take the newest frame, note
// how long it took since publication, give the buffer back.
class Consumer {
 public:
  Consumer(CaptureShared& shared, size_t capacity) : shared_(shared) {
    latencies_ns_.reserve(capacity);
    thread_ = std::thread([this] { run(); });
  }
  ~Consumer() {
    stop_.store(true);
    shared_.frame_ready->set();
    thread_.join();
  }
  Consumer(const Consumer&) = delete;
  Consumer& operator=(const Consumer&) = delete;

  uint64_t taken() const { return taken_.load(std::memory_order_acquire); }
  // Only after the frames counted by taken() were all taken.
  std::vector<int64_t>& latencies_ns() { return latencies_ns_; }

 private:
  void run() {
    const int64_t frequency = perf_counter_frequency();
    while (!stop_.load()) {
      if (shared_.frame_ready->wait(100) != WaitResult::Signalled) continue;
      std::optional<Frame> frame = take_frame(shared_);
      if (!frame) continue;
      const int64_t now = perf_counter_now();
      if (latencies_ns_.size() < latencies_ns_.capacity()) {
        latencies_ns_.push_back((now - frame->captured_at) * 1'000'000'000 / frequency);
      }
      recycle_buffer(shared_, std::move(frame->data));
      taken_.fetch_add(1, std::memory_order_release);
    }
  }

  CaptureShared& shared_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> taken_{0};
  std::vector<int64_t> latencies_ns_;  // consumer thread only, until it is read after taken()
  std::thread thread_;
};

double percentile_us(std::vector<int64_t> values, double fraction) {
  if (values.empty()) return 0.0;
  const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
  return static_cast<double>(values[index]) / 1000.0;
}

void report_latencies(benchmark::State& state, const std::vector<int64_t>& all, size_t warm_up) {
  std::vector<int64_t> steady(all.begin() + static_cast<std::ptrdiff_t>(warm_up), all.end());
  state.counters["median_us"] = percentile_us(steady, 0.5);
  state.counters["p99_us"] = percentile_us(steady, 0.99);
  state.counters["max_us"] = percentile_us(steady, 1.0);
}

void report_allocations(benchmark::State& state, uint64_t warm_up, uint64_t steady) {
  // The first frames create their buffers; this shows that the count works.
  state.counters["warm_up_allocs"] = static_cast<double>(warm_up);
  state.counters["allocs_per_frame"] =
      static_cast<double>(steady) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

// One frame at a time: publish, then wait until the consumer has taken it and
// returned its buffer, so that each iteration measures one whole hand-off.
void BM_PublishToConsumer(benchmark::State& state) {
  CaptureShared shared(AutoResetEvent::create());
  Consumer consumer(shared, static_cast<size_t>(state.max_iterations) + kWarmUpFrames);
  uint64_t published = 0;
  auto hand_off_one = [&] {
    Frame frame = make_frame(take_buffer(shared));
    frame.captured_at = perf_counter_now();
    publish_frame(shared, std::move(frame));
    ++published;
    while (consumer.taken() != published) {
    }
  };
  const uint64_t allocations_at_start = g_allocations.load();
  for (int i = 0; i < kWarmUpFrames; ++i) hand_off_one();

  const uint64_t allocations_before = g_allocations.load();
  for (auto _ : state) hand_off_one();
  const uint64_t allocations = g_allocations.load() - allocations_before;

  report_latencies(state, consumer.latencies_ns(), kWarmUpFrames);
  report_allocations(state, allocations_before - allocations_at_start, allocations);
}
BENCHMARK(BM_PublishToConsumer)->UseRealTime()->Iterations(20000)->Repetitions(3)->DisplayAggregatesOnly(false);

// The live pace: a frame every 16.7 ms. The producer sleeps until each frame
// is due, as a capture route waits for the card, and the consumer has long
// been asleep in its wait when the frame comes. A frame the consumer has not
// taken by the time the next one is due is counted as late (the producer then
// waits for it, so that every frame is measured).
void BM_PublishToSleepingConsumer60Hz(benchmark::State& state) {
  CaptureShared shared(AutoResetEvent::create());
  Consumer consumer(shared, static_cast<size_t>(state.max_iterations) + kLiveWarmUpFrames);
  uint64_t published = 0, late = 0;
  Instant due = Clock::now();
  auto hand_off_one = [&] {
    due += kFramePeriod60Hz;
    std::this_thread::sleep_until(due);
    if (consumer.taken() != published) {
      ++late;
      while (consumer.taken() != published) std::this_thread::yield();
    }
    Frame frame = make_frame(take_buffer(shared));
    frame.captured_at = perf_counter_now();
    publish_frame(shared, std::move(frame));
    ++published;
  };
  const uint64_t allocations_at_start = g_allocations.load();
  for (int i = 0; i < kLiveWarmUpFrames; ++i) hand_off_one();

  const uint64_t allocations_before = g_allocations.load();
  for (auto _ : state) hand_off_one();
  const uint64_t allocations = g_allocations.load() - allocations_before;
  while (consumer.taken() != published) std::this_thread::yield();

  report_latencies(state, consumer.latencies_ns(), kLiveWarmUpFrames);
  report_allocations(state, allocations_before - allocations_at_start, allocations);
  state.counters["late_frames"] = static_cast<double>(late);
}
// Ten seconds of frames.
BENCHMARK(BM_PublishToSleepingConsumer60Hz)->UseRealTime()->Iterations(600);

// The locked part alone, on one thread: take a buffer, publish, take the
// frame, return the buffer.
void BM_CycleUncontended(benchmark::State& state) {
  CaptureShared shared(AutoResetEvent::create());
  auto cycle = [&] {
    publish_frame(shared, make_frame(take_buffer(shared)));
    std::optional<Frame> frame = take_frame(shared);
    recycle_buffer(shared, std::move(frame->data));
  };
  for (int i = 0; i < kWarmUpFrames; ++i) cycle();
  const uint64_t allocations_before = g_allocations.load();
  for (auto _ : state) cycle();
  state.counters["allocs_per_frame"] = static_cast<double>(g_allocations.load() - allocations_before) /
                                       static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_CycleUncontended);

// A consumer that has fallen behind: every publication replaces the waiting
// frame and sends its buffer back to the pool.
void BM_PublishReplacing(benchmark::State& state) {
  CaptureShared shared(AutoResetEvent::create());
  for (int i = 0; i < kWarmUpFrames; ++i) publish_frame(shared, make_frame(take_buffer(shared)));
  const uint64_t allocations_before = g_allocations.load();
  for (auto _ : state) publish_frame(shared, make_frame(take_buffer(shared)));
  state.counters["allocs_per_frame"] = static_cast<double>(g_allocations.load() - allocations_before) /
                                       static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_PublishReplacing);

}  // namespace
}  // namespace gh
