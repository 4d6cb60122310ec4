// Several producers publish into one slot while a consumer waits on the
// frame-ready event. Each buffer carries its own number in its first bytes
// (addresses cannot serve: freed memory is handed out again), and every owner
// records when it takes or gives up a buffer, so that a buffer held by two
// owners, a frame seen twice or a buffer that vanished is caught.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/event.h"
#include "capture/capture_shared.h"
#include "capture/frame.h"

namespace gh {
namespace {

constexpr uint32_t kProducers = 4;
constexpr uint32_t kFramesEach = 2000;
constexpr uint32_t kWidth = 4, kHeight = 4;  // Bgra: 64 bytes
constexpr auto kStuckAfter = std::chrono::seconds(30);

enum Holder : uint8_t { Unborn, Handoff, Producer, Consumer };

// Who holds each buffer; touched by every thread through atomics only.
struct Ledger {
  explicit Ledger(size_t capacity) : holder(capacity) {}

  void move(uint32_t id, Holder from, Holder to) {
    if (id >= holder.size()) {
      faults.fetch_add(1);
      return;
    }
    uint8_t expected = from;
    if (!holder[id].compare_exchange_strong(expected, to)) faults.fetch_add(1);
  }

  std::vector<std::atomic<uint8_t>> holder;  // Holder per buffer number, Unborn at first
  std::atomic<uint32_t> created{0};
  std::atomic<uint32_t> faults{0};  // a buffer was not where its new owner expected it
  std::atomic<uint32_t> stuck{0};   // a producer waited in vain for a buffer
};

void stamp(std::vector<uint8_t>& buffer, uint32_t id, uint64_t serial) {
  std::memcpy(buffer.data(), &id, sizeof id);
  std::memcpy(buffer.data() + 8, &serial, sizeof serial);
}
uint32_t buffer_id(const std::vector<uint8_t>& buffer) {
  uint32_t id = UINT32_MAX;
  if (buffer.size() >= 16) std::memcpy(&id, buffer.data(), sizeof id);
  return id;
}
uint64_t buffer_serial(const std::vector<uint8_t>& buffer) {
  uint64_t serial = 0;
  std::memcpy(&serial, buffer.data() + 8, sizeof serial);
  return serial;
}
uint64_t serial_of(uint32_t producer, uint32_t seq) { return (uint64_t{producer} << 32) | seq; }

// A pooled buffer, or a new one while the budget allows; the producer retries
// when neither is to be had (the consumer will give one back).
std::vector<uint8_t> producer_buffer(CaptureShared& shared, Ledger& ledger, uint32_t budget, uint32_t& id) {
  const auto give_up = std::chrono::steady_clock::now() + kStuckAfter;
  for (;;) {
    std::vector<uint8_t> buffer = take_buffer(shared);
    if (!buffer.empty()) {
      id = buffer_id(buffer);
      ledger.move(id, Handoff, Producer);
      return buffer;
    }
    uint32_t n = ledger.created.load();
    if (n < budget && ledger.created.compare_exchange_strong(n, n + 1)) {
      id = n;
      ledger.move(id, Unborn, Producer);
      buffer.resize(frame_byte_size(PixelFormat::Bgra, kWidth, kHeight));
      return buffer;
    }
    if (std::chrono::steady_clock::now() > give_up) {
      ledger.stuck.fetch_add(1);
      return {};
    }
    std::this_thread::yield();
  }
}

void run_producer(CaptureShared& shared, Ledger& ledger, uint32_t budget, uint32_t producer) {
  for (uint32_t seq = 0; seq < kFramesEach; ++seq) {
    uint32_t id = 0;
    std::vector<uint8_t> buffer = producer_buffer(shared, ledger, budget, id);
    if (buffer.empty()) return;
    const uint64_t serial = serial_of(producer, seq);
    stamp(buffer, id, serial);
    Frame frame;
    frame.data = std::move(buffer);
    frame.captured_at = static_cast<int64_t>(serial) + 1;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.format = PixelFormat::Bgra;
    ledger.move(id, Producer, Handoff);
    publish_frame(shared, std::move(frame));
  }
}

// What the consumer found; read by the test thread after the join.
struct ConsumerReport {
  uint32_t frames = 0;
  uint32_t out_of_order = 0;  // a frame not newer than the last one of its producer
  uint32_t wrong_time = 0;
  size_t largest_pool = 0;
};

ConsumerReport run_consumer(CaptureShared& shared, Ledger& ledger, const std::atomic<bool>& producers_done) {
  ConsumerReport report;
  std::vector<int64_t> last_seq(kProducers, -1);
  // Stops as soon as the producers are done, so that their last frame is
  // usually still in the slot at the end.
  while (!producers_done.load()) {
    (void)shared.frame_ready->wait(20);
    std::optional<Frame> frame = take_frame(shared);
    if (!frame) continue;  // an earlier pass already took it
    const uint32_t id = buffer_id(frame->data);
    ledger.move(id, Handoff, Consumer);
    const uint64_t serial = buffer_serial(frame->data);
    const uint32_t producer = static_cast<uint32_t>(serial >> 32);
    const auto seq = static_cast<int64_t>(serial & 0xFFFFFFFFu);
    if (producer >= kProducers || seq <= last_seq[producer]) {
      ++report.out_of_order;
    } else {
      last_seq[producer] = seq;
    }
    if (frame->captured_at != static_cast<int64_t>(serial) + 1) ++report.wrong_time;
    ++report.frames;
    {
      std::lock_guard lock(shared.pool_mutex);
      report.largest_pool = std::max(report.largest_pool, shared.pool.size());
    }
    ledger.move(id, Consumer, Handoff);
    recycle_buffer(shared, std::move(frame->data));
  }
  return report;
}

// Budget: how many buffers the producers may create. With three, the pool can
// never be full while a fourth is returned, so nothing may be freed and every
// buffer must end in the pool or the slot. Without a limit buffers are freed
// when the pool is full; then the pool was full at the last free, and nothing
// leaves the hand-off afterwards, so at least three remain.
class FrameHandoffThreads : public testing::TestWithParam<uint32_t> {};

TEST_P(FrameHandoffThreads, NoFrameSeenTwiceAndNoBufferLost) {
  const uint32_t budget = GetParam();
  auto event = AutoResetEvent::create();
  ASSERT_NE(event, nullptr);
  CaptureShared shared(event);
  Ledger ledger(size_t{kProducers} * kFramesEach);

  std::atomic<bool> producers_done{false};
  ConsumerReport report;
  std::thread consumer([&] { report = run_consumer(shared, ledger, producers_done); });
  std::vector<std::thread> producers;
  for (uint32_t p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] { run_producer(shared, ledger, budget, p); });
  }
  for (auto& t : producers) t.join();
  producers_done.store(true);
  consumer.join();

  EXPECT_EQ(ledger.stuck.load(), 0u) << "a producer found no buffer: one was lost";
  EXPECT_EQ(ledger.faults.load(), 0u) << "a buffer was held by two owners at once";
  EXPECT_EQ(report.out_of_order, 0u);
  EXPECT_EQ(report.wrong_time, 0u);
  EXPECT_GT(report.frames, 0u);
  EXPECT_LE(report.largest_pool, CaptureShared::kMaxPooledBuffers);

  // Where each buffer ended.
  std::set<uint32_t> alive;
  size_t alive_count = 0;
  {
    std::lock_guard lock(shared.pool_mutex);
    EXPECT_LE(shared.pool.size(), CaptureShared::kMaxPooledBuffers);
    for (const auto& b : shared.pool) {
      alive.insert(buffer_id(b));
      ++alive_count;
    }
  }
  {
    std::lock_guard lock(shared.slot_mutex);
    if (shared.slot) {
      alive.insert(buffer_id(shared.slot->data));
      ++alive_count;
    }
  }
  const uint32_t created = ledger.created.load();
  EXPECT_EQ(alive.size(), alive_count) << "one buffer in two places";
  for (uint32_t id : alive) EXPECT_LT(id, created);
  for (uint32_t id = 0; id < created; ++id) EXPECT_EQ(ledger.holder[id].load(), Handoff) << id;

  const size_t freed = created - alive.size();
  if (budget <= CaptureShared::kMaxPooledBuffers) {
    EXPECT_EQ(freed, 0u) << "a buffer was freed although the pool had room";
  } else if (freed > 0) {
    EXPECT_GE(alive.size(), CaptureShared::kMaxPooledBuffers) << "a buffer was freed although the pool had room";
  }

  // The last time stored is one producer's last frame.
  const int64_t time = read_frame_time(shared);
  bool is_a_last_frame = false;
  for (uint32_t p = 0; p < kProducers; ++p) {
    is_a_last_frame |= time == static_cast<int64_t>(serial_of(p, kFramesEach - 1)) + 1;
  }
  EXPECT_TRUE(is_a_last_frame) << time;
}

INSTANTIATE_TEST_SUITE_P(Budgets, FrameHandoffThreads, testing::Values(3u, UINT32_MAX),
                         [](const auto& param_info) { return param_info.param == 3u ? std::string("ThreeBuffers") : "Unlimited"; });

}  // namespace
}  // namespace gh
