// The capture thread "aufnahme" when its supervisor fails with an exception:
// the status says so, the thread carries on and opens the card again.
#include "capture/capture_thread_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>

#include "base/clock.h"
#include "support/windows_route_world.h"

namespace gh {
namespace {

using namespace std::chrono_literals;

class FailingOnceWorld : public test::WindowsRouteWorld {
 public:
  explicit FailingOnceWorld(std::atomic<int>& enumerations) : enumerations_(enumerations) {}
  std::vector<CaptureDevice> enumerate_devices() override {
    if (++enumerations_ == 1) throw std::runtime_error("Geräteliste kaputt");
    return {{"USB Video", "usb#vid_534d"}};
  }
  OpenResult open_windows_route(CaptureShared& shared, const CaptureDevice& device, const std::optional<ModeChoice>&,
                                const std::optional<Signal>&, double, const Sender<CaptureEvent>&) override {
    std::lock_guard lock(shared.status_mutex);
    shared.status.device = DeviceRef{device.name, device.link};
    return {OpenResult::Kind::Opened, {}};
  }
  void close_windows_route() override {}
  std::variant<CaptureCommand, RecvError> wait_command(Receiver<CaptureCommand>& commands,
                                                       uint32_t timeout_ms) override {
    return commands.recv_for(timeout_ms);
  }

 private:
  std::atomic<int>& enumerations_;
};

// Polls the status until pred holds or the time-out passes.
bool status_becomes(CaptureShared& shared, const std::function<bool(const CaptureStatus&)>& pred,
                    std::chrono::milliseconds timeout) {
  const Instant end = Clock::now() + timeout;
  while (Clock::now() < end) {
    if (pred(copy_status(shared))) return true;
    Sleep(10);
  }
  return pred(copy_status(shared));
}

TEST(CaptureThread, AFailedSupervisorIsReportedAndStartedAgainAfterTheRetryInterval) {
  auto shared = std::make_shared<CaptureShared>(AutoResetEvent::create());
  std::atomic<int> enumerations{0};
  CaptureStart start{shared, std::nullopt, {}, 60.0, Route::Automatic, {}};
  start.make_world = [&enumerations](std::shared_ptr<CaptureShared>) {
    return std::make_unique<FailingOnceWorld>(enumerations);
  };
  DWORD error = 0;
  const Instant started = Clock::now();
  std::optional<CaptureThreadHandle> capture = start_capture_thread(std::move(start), error);
  ASSERT_TRUE(capture.has_value()) << error;
  const CaptureState reported{CaptureState::Kind::Failed, "Geräteliste kaputt"};
  EXPECT_TRUE(status_becomes(*shared, [&](const CaptureStatus& s) { return s.state == reported; }, 1500ms));
  ASSERT_TRUE(status_becomes(
      *shared, [](const CaptureStatus& s) { return s.state.kind == CaptureState::Kind::Running; }, 5s));
  EXPECT_GE(Clock::now() - started, 1900ms);  // not before the retry interval
  EXPECT_EQ(enumerations.load(), 2);
  capture->stop();
  ASSERT_TRUE(copy_status(*shared).device.has_value());
}

}  // namespace
}  // namespace gh
