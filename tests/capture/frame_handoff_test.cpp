/*
 * Follows frames and their buffers through the hand-off in CaptureShared, mostly on one thread. A
 * frame goes in with publish_frame and out with take_frame; spare buffers leave the pool with
 * take_buffer and return with recycle_buffer, or when a newer frame replaces one nobody took.
 * Moving a vector keeps its storage, so the tests note a buffer's data() address before the move
 * and look for it afterwards. Each fixture test builds its own shared state and so starts with an
 * empty slot and pool. The layout test at the end uses no shared state and checks plane and total
 * byte sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "base/event.h"
#include "capture/capture_shared.h"
#include "capture/frame.h"

namespace gh {
namespace {

class FrameHandoff : public testing::Test {
 protected:
  FrameHandoff() : shared_(std::make_shared<CaptureShared>(AutoResetEvent::create())) {}

  // A frame whose buffer is recognisable by its address.
  static Frame frame(int64_t captured_at, std::vector<uint8_t> data) {
    Frame f;
    f.captured_at = captured_at;
    f.width = 4;
    f.height = 2;
    f.format = PixelFormat::Bgra;
    f.data = std::move(data);
    // An empty vector grows here to 4 * 2 * 4 = 32 zeroed bytes. A buffer that already has 32
    // bytes is not reallocated, so its address stays the one the caller noted.
    f.data.resize(frame_byte_size(f.format, f.width, f.height));
    return f;
  }

  size_t pool_size() {
    std::lock_guard lock(shared_->pool_mutex);
    return shared_->pool.size();
  }
  // Lists the addresses in pool order, so comparing with an expected vector checks the order of
  // the buffers as well as which ones are there.
  std::vector<const uint8_t*> pool_addresses() {
    std::lock_guard lock(shared_->pool_mutex);
    std::vector<const uint8_t*> out;
    for (const auto& b : shared_->pool) out.push_back(b.data());
    return out;
  }
  bool slot_full() {
    std::lock_guard lock(shared_->slot_mutex);
    return shared_->slot.has_value();
  }

  std::shared_ptr<CaptureShared> shared_;
};

TEST_F(FrameHandoff, NewestWinsAndTheReplacedBufferGoesToThePool) {
  Frame first = frame(100, {});
  Frame second = frame(200, {});
  // Both addresses must be read before the moves below, because a moved-from frame no longer owns
  // its storage.
  const uint8_t* first_data = first.data.data();
  const uint8_t* second_data = second.data.data();

  publish_frame(*shared_, std::move(first));
  publish_frame(*shared_, std::move(second));

  auto taken = take_frame(*shared_);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->captured_at, 200);
  EXPECT_EQ(taken->data.data(), second_data);
  EXPECT_EQ(pool_addresses(), std::vector<const uint8_t*>{first_data});
  EXPECT_FALSE(take_frame(*shared_));
}

TEST_F(FrameHandoff, TakeFrameOnAnEmptySlotGivesNothingAndLeavesItEmpty) {
  EXPECT_FALSE(take_frame(*shared_));
  EXPECT_FALSE(slot_full());
  publish_frame(*shared_, frame(1, {}));
  EXPECT_TRUE(take_frame(*shared_));
  EXPECT_FALSE(take_frame(*shared_));
  EXPECT_FALSE(slot_full());
}

TEST_F(FrameHandoff, PoolKeepsThreeBuffersAndFreesAFourth) {
  std::vector<const uint8_t*> kept;
  for (int i = 0; i < 4; ++i) {
    std::vector<uint8_t> b(64);
    // Only the first three addresses are expected to stay: a buffer that arrives at a full pool is
    // dropped and does not push out an older one.
    if (i < 3) kept.push_back(b.data());
    recycle_buffer(*shared_, std::move(b));
  }
  EXPECT_EQ(pool_addresses(), kept);

  // A replaced frame whose buffer finds the pool full is freed too.
  publish_frame(*shared_, frame(1, {}));
  publish_frame(*shared_, frame(2, {}));
  EXPECT_EQ(pool_addresses(), kept);
}

TEST_F(FrameHandoff, TakeBufferReturnsTheLastPooledBufferWithItsCapacity) {
  EXPECT_EQ(take_buffer(*shared_).capacity(), 0u);  // empty pool: a new, empty buffer

  // Two different sizes, returned in the order a, b. The pool gives back the newest first, so b
  // comes out and a is the one buffer left.
  std::vector<uint8_t> a(1000), b(2000);
  const uint8_t* b_data = b.data();
  recycle_buffer(*shared_, std::move(a));
  recycle_buffer(*shared_, std::move(b));

  std::vector<uint8_t> got = take_buffer(*shared_);
  EXPECT_EQ(got.data(), b_data);
  EXPECT_GE(got.capacity(), 2000u);
  EXPECT_EQ(pool_size(), 1u);
}

TEST_F(FrameHandoff, BuffersCirculateWithoutNewStorage) {
  // Fill the pool, then run publish/take/recycle cycles: every buffer a
  // producer gets is one of the three it started with.
  std::vector<const uint8_t*> known;
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> b(frame_byte_size(PixelFormat::Bgra, 4, 2));
    known.push_back(b.data());
    recycle_buffer(*shared_, std::move(b));
  }
  // The pool never runs dry. At i = 0 the frame stays in the slot and two buffers remain pooled; i
  // = 1 takes one of them, its publish sends the buffer of frame 0 back, and its recycle brings
  // the pool to three again.
  for (int i = 0; i < 20; ++i) {
    std::vector<uint8_t> b = take_buffer(*shared_);
    // An address outside the known set would mean that the pool was empty and the producer got a
    // new buffer.
    ASSERT_NE(std::find(known.begin(), known.end(), b.data()), known.end()) << i;
    publish_frame(*shared_, frame(i, std::move(b)));
    if (i % 3 == 0) continue;  // sometimes the consumer is late and the frame is replaced
    auto f = take_frame(*shared_);
    ASSERT_TRUE(f);
    recycle_buffer(*shared_, std::move(f->data));
  }
}

TEST_F(FrameHandoff, PublishSetsTheFrameReadyEventOncePerWait) {
  EXPECT_EQ(shared_->frame_ready->wait(0), WaitResult::TimedOut);
  publish_frame(*shared_, frame(1, {}));
  // The event holds one signal and does not count, so two publishes before a wait give a single
  // wake. A consumer therefore cannot expect one wake per frame.
  publish_frame(*shared_, frame(2, {}));
  EXPECT_EQ(shared_->frame_ready->wait(0), WaitResult::Signalled);
  EXPECT_EQ(shared_->frame_ready->wait(0), WaitResult::TimedOut);
  // A wake finds only the newest frame.
  auto f = take_frame(*shared_);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->captured_at, 2);
}

TEST_F(FrameHandoff, FrameTimeFollowsTheLastPublishedFrame) {
  // Zero stands for no frame published yet.
  EXPECT_EQ(read_frame_time(*shared_), 0);
  publish_frame(*shared_, frame(123456789, {}));
  EXPECT_EQ(read_frame_time(*shared_), 123456789);
  publish_frame(*shared_, frame(987654321, {}));
  EXPECT_EQ(read_frame_time(*shared_), 987654321);
  // Taking the frame does not change the time; liveness is judged from it.
  (void)take_frame(*shared_);
  EXPECT_EQ(read_frame_time(*shared_), 987654321);
}

TEST_F(FrameHandoff, FramePublishedBeforeAStopIsStillTaken) {
  // The lambda copies the shared_ptr, so the thread holds its own share of the state. The join
  // below orders the publish before the reads that follow it.
  std::thread producer([shared = shared_] { publish_frame(*shared, frame(42, {})); });
  producer.join();  // the route has stopped and its thread is gone
  EXPECT_EQ(read_frame_time(*shared_), 42);
  auto f = take_frame(*shared_);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->captured_at, 42);
  EXPECT_EQ(read_frame_time(*shared_), 42);
}

TEST_F(FrameHandoff, FrameKeepsItsDescriptionAndPixels) {
  Frame f = frame(7, {});
  f.color.matrix = Matrix::Bt2020;
  f.color.hdr = Transfer::Pq;
  f.color.interlaced = Interlacing::BottomFirst;
  f.color.pixel_aspect = {8, 9};
  // The 32 bytes get the values 0 to 31, so a lost or shifted byte would show in the comparison.
  for (size_t i = 0; i < f.data.size(); ++i) f.data[i] = static_cast<uint8_t>(i);
  // A deep copy taken before the move, since f gives up its pixels when it is published.
  const Frame copy = f;
  publish_frame(*shared_, std::move(f));
  auto got = take_frame(*shared_);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->color, copy.color);
  EXPECT_EQ(got->data, copy.data);
  EXPECT_EQ(got->width, copy.width);
  EXPECT_EQ(got->height, copy.height);
  EXPECT_EQ(got->format, copy.format);
}

// Expected sizes in bytes: plane0 covers the first plane and total the whole frame. For the packed
// formats, which have one plane, the two are equal.
struct LayoutCase {
  PixelFormat format;
  uint32_t width, height;
  size_t plane0, total;
};

TEST(FrameLayout, SizesOfEveryLayout) {
  // Chroma sizes round up for odd dimensions. Nv12 at 3x3 has 9 luma bytes plus 2 * 2 pairs of 2
  // bytes, 17 in all; P010 uses two bytes per sample and doubles that to 34. A Yuy2 row of 1365
  // pixels takes 683 groups of 4 bytes, 2732, and three rows make 8196. A zero width gives zero
  // bytes whatever the height.
  const LayoutCase cases[] = {
      // cw = 683, ch = 384: 767 * 1366 + 384 * 1366.
      {PixelFormat::Nv12, 1366, 767, 1047722, 1572266},
      {PixelFormat::Nv12, 1920, 1080, 2073600, 3110400},
      {PixelFormat::Nv12, 1, 1, 1, 3},
      {PixelFormat::Nv12, 3, 3, 9, 17},  // cw = 2, ch = 2
      {PixelFormat::P010, 1920, 1080, 4147200, 6220800},
      {PixelFormat::P010, 1366, 767, 2095444, 3144532},
      {PixelFormat::P010, 3, 3, 18, 34},
      {PixelFormat::Yuy2, 1920, 1080, 8294400 / 2, 8294400 / 2},
      {PixelFormat::Yuy2, 1366, 767, 2095444, 2095444},
      {PixelFormat::Yuy2, 1365, 3, 8196, 8196},  // cw = 683
      {PixelFormat::Uyvy, 1365, 3, 8196, 8196},
      {PixelFormat::Uyvy, 720, 576, 829440, 829440},
      {PixelFormat::Bgra, 1366, 767, 4190888, 4190888},
      {PixelFormat::Bgra, 1, 1, 4, 4},
      {PixelFormat::Nv12, 0, 0, 0, 0},
      {PixelFormat::Bgra, 0, 1080, 0, 0},
      {PixelFormat::Nv12, 8192, 8192, 67108864, 100663296},
  };
  for (const LayoutCase& c : cases) {
    EXPECT_EQ(frame_plane0_size(c.format, c.width, c.height), c.plane0)
        << int(c.format) << " " << c.width << "x" << c.height;
    EXPECT_EQ(frame_byte_size(c.format, c.width, c.height), c.total)
        << int(c.format) << " " << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace gh
