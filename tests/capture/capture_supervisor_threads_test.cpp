// The capture thread with real threads around it: a producer publishing
// frames and reporting the end of its stream from its own thread, commands
// from another one.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "capture/capture_supervisor.h"
#include "support/windows_route_world.h"

namespace gh {
namespace {

class ThreadedWorld : public test::WindowsRouteWorld {
 public:
  std::atomic<int> opens{0};
  std::atomic<int> closes{0};

  std::vector<CaptureDevice> enumerate_devices() override { return {{"USB Video", "usb#vid_534d"}}; }
  OpenResult open_windows_route(CaptureShared& shared, const CaptureDevice&, const std::optional<ModeChoice>&,
                                const std::optional<Signal>&, double, const Sender<CaptureEvent>& events) override {
    ++opens;
    // Like a reader callback: frames from another thread, then the stream ends.
    producer_ = std::thread([&shared, events] {
      for (int i = 0; i < 20; ++i) {
        Frame f;
        f.data = take_buffer(shared);
        f.data.assign(64, static_cast<uint8_t>(i));
        f.width = 8;
        f.height = 8;
        f.format = PixelFormat::Bgra;
        publish_frame(shared, std::move(f));
        std::lock_guard lock(shared.status_mutex);
        shared.status.measured_rate = i;
      }
      events.send(CaptureEvent{CaptureEvent::Kind::Ended, 0, {}});
    });
    return {OpenResult::Kind::Opened, {}};
  }
  void close_windows_route() override {
    ++closes;
    if (producer_.joinable()) producer_.join();
  }
  std::variant<CaptureCommand, RecvError> wait_command(Receiver<CaptureCommand>& rx, uint32_t) override {
    return rx.recv_for(20);  // shorter than the product's wait: the test needs no quarter seconds
  }

 private:
  std::thread producer_;
};

TEST(SupervisorThreads, ReopensAfterEachEndAndStopsOnCommand) {
  CaptureShared shared{AutoResetEvent::create()};
  ThreadedWorld world;
  auto [tx, rx] = make_channel<CaptureCommand>();
  std::thread capture([&, r = std::move(rx)]() mutable { run_capture_supervisor(shared, r, {}, world); });
  // A consumer on a third thread takes frames as the render thread would.
  std::atomic<bool> done{false};
  std::thread consumer([&] {
    while (!done) {
      shared.frame_ready->wait(10);
      if (auto f = take_frame(shared)) recycle_buffer(shared, std::move(f->data));
      (void)copy_status(shared);
    }
  });
  while (world.opens < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  tx.send(CaptureCommand{CaptureCommand::Kind::Stop, {}, {}, {}, Route::Automatic});
  capture.join();
  done = true;
  consumer.join();
  EXPECT_EQ(world.opens.load(), world.closes.load());
  EXPECT_EQ(copy_status(shared).state.kind, CaptureState::Kind::Running);
}

TEST(SupervisorThreads, AClosedCommandChannelEndsTheThread) {
  CaptureShared shared{AutoResetEvent::create()};
  ThreadedWorld world;
  auto [tx, rx] = make_channel<CaptureCommand>();
  std::thread capture([&, r = std::move(rx)]() mutable { run_capture_supervisor(shared, r, {}, world); });
  while (world.opens < 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  tx = Sender<CaptureCommand>();
  capture.join();
  EXPECT_EQ(world.opens.load(), world.closes.load());
}

}  // namespace
}  // namespace gh
