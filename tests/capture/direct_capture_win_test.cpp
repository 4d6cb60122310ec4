// The direct route's thread against the simulated card library, in real time.
#include "capture/direct_capture_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "base/clock.h"
#include "capture/guid.h"
#include "support/fake_card_win.h"

namespace gh {
namespace {

std::string span(uint32_t w, uint32_t h, double fps, const std::string& more = "") {
  return R"({"state": 3, "width": )" + std::to_string(w) + R"(, "height": )" + std::to_string(h) + R"(, "fps": )" +
         std::to_string(fps) + more + "}";
}

class DirectRoute : public testing::Test {
 protected:
  DirectRoute() {
    auto [tx, rx] = make_channel<CaptureEvent>();
    events_tx = std::move(tx);
    events_rx.emplace(std::move(rx));
  }
  ~DirectRoute() override { running.reset(); }

  DirectStart start() {
    return DirectCapture::start(magewell_library(), shared, CaptureDevice{"Pro Capture", test::kFakeCardLink},
                                events_tx, running);
  }

  // The next frame published within timeout_ms.
  std::optional<Frame> next_frame(uint32_t timeout_ms = 2000) {
    const int64_t until = perf_counter_now() + perf_counter_frequency() * timeout_ms / 1000;
    while (perf_counter_now() < until) {
      shared->frame_ready->wait(100);
      if (auto f = take_frame(*shared)) return f;
    }
    return std::nullopt;
  }

  std::optional<CaptureEvent> next_event(uint32_t timeout_ms) {
    auto got = events_rx->recv_for(timeout_ms);
    if (auto* e = std::get_if<CaptureEvent>(&got)) return *e;
    return std::nullopt;
  }

  test::FakeCard card;
  std::shared_ptr<CaptureShared> shared = std::make_shared<CaptureShared>(AutoResetEvent::create());
  Sender<CaptureEvent> events_tx;
  std::optional<Receiver<CaptureEvent>> events_rx;
  std::unique_ptr<DirectCapture> running;
};

TEST_F(DirectRoute, RefusesWhatItCannotCapture) {
  struct Case {
    const char* name;
    std::string description;
    DirectStatus expected;
  } cases[] = {
      {"Eco Capture", test::fake_channel("[" + span(1920, 1080, 60) + "]", 1), DirectStatus::no(DirectNoReason::Eco)},
      {"another family", test::fake_channel("[" + span(1920, 1080, 60) + "]", 9),
       DirectStatus::no(DirectNoReason::Other)},
      {"no signal", test::fake_channel(R"([{"state": 0}])"), DirectStatus::no(DirectNoReason::NoSignal)},
      {"odd size", test::fake_channel("[" + span(1366, 767, 60) + "]"), DirectStatus::no(DirectNoReason::OddSize)},
      {"no such card", R"({"channels": []})", DirectStatus::no(DirectNoReason::NotFound)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeCard scoped;
    scoped.describe(c.description);
    const DirectStart got = start();
    EXPECT_FALSE(got.started);
    EXPECT_EQ(direct_status_debug(got.status), direct_status_debug(c.expected));
    EXPECT_EQ(running, nullptr);
    EXPECT_EQ(test::fake_card_stats().open_channels, 0u);
  }
}

TEST_F(DirectRoute, PublishesTheSignalAtTheStart) {
  card.describe(test::fake_channel("[" + span(1280, 720, 50, R"(, "color_format": 2, "aspect": [16, 9])") + "]"));
  const DirectStart got = start();
  ASSERT_TRUE(got.started);
  EXPECT_EQ(got.status.kind, DirectStatus::Kind::Direct);
  const CaptureStatus s = copy_status(*shared);
  ASSERT_TRUE(s.device);
  EXPECT_EQ(s.device->link, test::kFakeCardLink);
  ASSERT_TRUE(s.format);
  EXPECT_EQ(s.format->subtype, fourcc_guid(fourcc('N', 'V', '1', '2')));
  EXPECT_EQ(s.format->width, 1280u);
  EXPECT_EQ(s.format->height, 720u);
  EXPECT_EQ(s.format->rate_num, 50u);
  EXPECT_EQ(s.format->rate_den, 1u);
  ASSERT_TRUE(s.signal);
  EXPECT_EQ(s.signal->width, 1280u);
  ASSERT_TRUE(s.color);
  EXPECT_EQ(s.color->matrix, Matrix::Bt601);
  ASSERT_TRUE(s.direct);
  EXPECT_EQ(s.direct->kind, DirectStatus::Kind::Direct);
}

// Ten frames a second leave time to read the card's own record of the last
// line before the next frame completes.
TEST_F(DirectRoute, FramesArriveByteExactAfterTheirLastLine) {
  constexpr uint32_t kW = 320, kH = 180;
  const size_t frame_bytes = frame_byte_size(PixelFormat::Nv12, kW, kH);
  const std::string frames = test::pattern_frames(frame_bytes, 3);
  card.write("bild.nv12", frames);
  card.describe(test::fake_channel("[" + span(kW, kH, 10, R"(, "nv12": "bild.nv12")") + "]"));
  ASSERT_TRUE(start().started);
  const int64_t frequency = perf_counter_frequency();
  const int64_t period = frequency / 10;
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    const auto frame = next_frame();
    ASSERT_TRUE(frame);
    const test::FakeCardStats stats = test::fake_card_stats();
    EXPECT_EQ(frame->width, kW);
    EXPECT_EQ(frame->height, kH);
    EXPECT_EQ(frame->format, PixelFormat::Nv12);
    EXPECT_EQ(frame->color.interlaced, Interlacing::Progressive);
    EXPECT_FALSE(frame->color.full_range);
    ASSERT_EQ(frame->data.size(), frame_bytes);
    // The card's last line came after the frame's period ended, and the frame
    // was complete after it, without another frame in between.
    EXPECT_LE(stats.last_line_at, frame->captured_at);
    EXPECT_LT(frame->captured_at - stats.last_line_at, period / 2);
    // The picture on the input is the one due when the frame began.
    const int64_t began = stats.last_line_at / period - 1;
    const size_t index = static_cast<size_t>(began % 3);
    EXPECT_EQ(std::memcmp(frame->data.data(), frames.data() + index * frame_bytes, frame_bytes), 0)
        << "frame " << index;
    recycle_buffer(*shared, std::move(frame->data));
  }
}

TEST_F(DirectRoute, HdrComesAsP010UnlessTheCardRefusesIt) {
  struct Case {
    bool refuse;
    PixelFormat layout;
    uint32_t fourcc;
  } cases[] = {
      {false, PixelFormat::P010, fourcc('P', '0', '1', '0')},
      {true, PixelFormat::Nv12, fourcc('N', 'V', '1', '2')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refuse);
    test::FakeCard scoped;
    scoped.describe(test::fake_channel("[" + span(640, 360, 60, R"(, "hdr_eotf": 2)") + "]", 0,
                                       c.refuse ? R"(, "refuse_p010": true)" : ""));
    ASSERT_TRUE(start().started);
    EXPECT_EQ(copy_status(*shared).format->subtype, fourcc_guid(fourcc('P', '0', '1', '0')));
    for (int n = 0; n < 3; ++n) {
      const auto frame = next_frame();
      ASSERT_TRUE(frame);
      EXPECT_EQ(frame->format, c.layout);
      EXPECT_EQ(frame->color.hdr, Transfer::Pq);
      EXPECT_EQ(frame->color.matrix, Matrix::Bt2020);
      EXPECT_EQ(frame->data.size(), frame_byte_size(c.layout, 640, 360));
    }
    const CaptureStatus s = copy_status(*shared);
    EXPECT_EQ(s.format->subtype, fourcc_guid(c.fourcc));
    EXPECT_TRUE(s.format->hdr);
    running.reset();
    take_frame(*shared);
  }
}

TEST_F(DirectRoute, FollowsASignalChangeDuringCapture) {
  card.describe(test::fake_channel("[" + span(1920, 1080, 60) + "," +
                                   span(1280, 720, 50, R"(, "at_ms": 700)") + "]"));
  ASSERT_TRUE(start().started);
  const auto first = next_frame();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, 1920u);
  std::optional<Frame> later;
  for (int n = 0; n < 200 && !(later && later->width == 1280); ++n) later = next_frame();
  ASSERT_TRUE(later);
  EXPECT_EQ(later->width, 1280u);
  EXPECT_EQ(later->height, 720u);
  EXPECT_EQ(later->data.size(), frame_byte_size(PixelFormat::Nv12, 1280, 720));
  const CaptureStatus s = copy_status(*shared);
  EXPECT_EQ(s.format->width, 1280u);
  EXPECT_EQ(s.format->rate_num, 50u);
  EXPECT_EQ(s.signal->height, 720u);
  EXPECT_FALSE(next_event(0));  // the route goes on
}

TEST_F(DirectRoute, APulledCableEndsTheRoute) {
  card.describe(test::fake_channel("[" + span(1280, 720, 60) + R"(, {"at_ms": 500, "state": 0}])"));
  ASSERT_TRUE(start().started);
  const auto event = next_event(3000);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->kind, CaptureEvent::Kind::Ended);
  running.reset();
  EXPECT_EQ(test::fake_card_stats().open_channels, 0u);
}

TEST_F(DirectRoute, GivesUpAfterThirtyRefusedCapturesInARow) {
  card.describe(test::fake_channel("[" + span(640, 360, 60) + "]", 0, R"(, "refuse_nv12": true)"));
  ASSERT_TRUE(start().started);
  const auto event = next_event(5000);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->kind, CaptureEvent::Kind::Failed);
  EXPECT_EQ(event->text, "9");  // the simulated card's result code for a refused NV12 capture
  EXPECT_FALSE(next_frame(200));
}

TEST_F(DirectRoute, KeepsTimedOutBuffersAsideUntilTheCaptureStops) {
  card.describe(test::fake_channel("[" + span(640, 360, 60) + "]", 0, R"(, "stall_captures": [2, 4, 5, 7])"));
  const uint32_t reused_before = test::fake_card_stats().reused_buffers;
  ASSERT_TRUE(start().started);
  // Give the pool every buffer it can hold, so that a buffer handed back
  // too early would be taken again at once.
  int frames = 0;
  for (int n = 0; n < 40; ++n) {
    if (auto f = next_frame()) {
      ++frames;
      recycle_buffer(*shared, std::move(f->data));
    }
  }
  EXPECT_GE(frames, 20);
  EXPECT_GE(test::fake_card_stats().captures_started, 10u);
  EXPECT_EQ(test::fake_card_stats().reused_buffers, reused_before);
}

TEST_F(DirectRoute, AStopDuringATransferEndsWithinTheTransferWait) {
  card.describe(test::fake_channel("[" + span(640, 360, 60) + "]", 0, R"(, "stall_captures": [3])"));
  const uint32_t started_before = test::fake_card_stats().captures_started;
  ASSERT_TRUE(start().started);
  while (test::fake_card_stats().captures_started < started_before + 3) Sleep(1);
  const int64_t t0 = perf_counter_now();
  running.reset();
  const double ms = perf_counter_ms(t0, perf_counter_now(), perf_counter_frequency());
  // At most one 250 ms wait for the stalled transfer, then the stop is seen.
  EXPECT_LT(ms, 1000.0);
  EXPECT_EQ(test::fake_card_stats().open_channels, 0u);
}

// The card notifies every frame but no capture can begin: there is never an
// idle wait nor a published frame, and the stop must still be seen.
TEST_F(DirectRoute, AStopIsSeenWhileTheCardKeepsNotifying) {
  card.describe(test::fake_channel("[" + span(640, 360, 60) + "]", 0, R"(, "fail_buffer_info": true)"));
  ASSERT_TRUE(start().started);
  Sleep(300);
  std::atomic<bool> ended{false};
  std::thread stopper([&] {
    running.reset();
    ended = true;
  });
  for (int waited = 0; waited < 2000 && !ended; waited += 10) Sleep(10);
  EXPECT_TRUE(ended) << "the direct thread did not end";
  if (ended) {
    stopper.join();
  } else {
    stopper.detach();  // still waiting for a thread that never ends
  }
}

// Polls cond every 10 ms for up to timeout_ms; whether it came true.
template <typename Cond>
bool wait_for(Cond cond, int timeout_ms) {
  const int64_t until = perf_counter_now() + perf_counter_frequency() * timeout_ms / 1000;
  while (!cond()) {
    if (perf_counter_now() >= until) return false;
    Sleep(10);
  }
  return true;
}

// The card sets the capture event every 5 ms while a transfer is open, but
// no line ever arrives: the thread is never idle, never times out, never
// completes a frame, and must still see the stop.
TEST_F(DirectRoute, AStopIsSeenWhileATransferSignalsWithoutLines) {
  card.describe(test::fake_channel("[" + span(640, 360, 60) + "]", 0,
                                   R"(, "notify_every_ms": 5, "report_zero_lines": true)"));
  const uint32_t started_before = test::fake_card_stats().captures_started;
  ASSERT_TRUE(start().started);
  ASSERT_TRUE(wait_for([&] { return test::fake_card_stats().captures_started > started_before; }, 5000));
  std::atomic<bool> ended{false};
  std::thread stopper([&] {
    running.reset();
    ended = true;
  });
  EXPECT_TRUE(wait_for([&] { return ended.load(); }, 3000)) << "the direct thread did not end";
  if (ended) {
    stopper.join();
    EXPECT_EQ(test::fake_card_stats().capturing_channels, 0u);
    EXPECT_EQ(test::fake_card_stats().in_flight, 0u);
  } else {
    stopper.detach();  // still waiting for a thread that never ends
  }
  EXPECT_FALSE(take_frame(*shared)) << "a frame without lines was published";
}

// Every second capture never completes, and each success in between resets
// the count of failures in a row: the buffers kept aside for the card must
// not pile up. Past four the route gives up, and the card is stopped before
// they go.
TEST_F(DirectRoute, GivesUpPastFourBuffersKeptAside) {
  card.describe(test::fake_channel("[" + span(640, 360, 60) + "]", 0, R"(, "stall_every": 2)"));
  const test::FakeCardStats before = test::fake_card_stats();
  ASSERT_TRUE(start().started);
  const auto event = next_event(15000);
  ASSERT_TRUE(event) << "the route went on keeping buffers aside";
  EXPECT_EQ(event->kind, CaptureEvent::Kind::Failed);
  EXPECT_EQ(event->text, kDirectFailedKeptAside);
  running.reset();
  const test::FakeCardStats after = test::fake_card_stats();
  // Five transfers that never completed (the fifth is one past four), with
  // completed ones in between.
  const uint32_t completed = after.captures_completed - before.captures_completed;
  EXPECT_EQ(after.captures_started - before.captures_started - completed, 5u);
  EXPECT_GE(completed, 4u);
  EXPECT_EQ(after.capturing_channels, 0u);
  EXPECT_EQ(after.in_flight, 0u);
  EXPECT_EQ(after.reused_buffers, before.reused_buffers) << "a buffer the card might write was used again";
}

// After each completion the library sets the capture event once more and
// still reports the finished transfer as completed when the next capture
// is called. Only frames the card has written may be published.
TEST_F(DirectRoute, AStaleCompletionPublishesNoUnwrittenBuffer) {
  constexpr uint32_t kW = 320, kH = 180;
  const size_t frame_bytes = frame_byte_size(PixelFormat::Nv12, kW, kH);
  constexpr int kFrames = 5;
  const std::string frames = test::pattern_frames(frame_bytes, kFrames);
  card.write("bild.nv12", frames);
  card.describe(test::fake_channel("[" + span(kW, kH, 30, R"(, "nv12": "bild.nv12")") + "]", 0,
                                   R"(, "stale_completion": true)"));
  ASSERT_TRUE(start().started);
  for (int n = 0; n < 12; ++n) {
    SCOPED_TRACE(n);
    const auto frame = next_frame();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->data.size(), frame_bytes);
    bool written = false;
    for (int k = 0; k < kFrames && !written; ++k) {
      written = std::memcmp(frame->data.data(), frames.data() + k * frame_bytes, frame_bytes) == 0;
    }
    EXPECT_TRUE(written) << "a frame the card had not written";
  }
}

// A library call that throws ends the thread; on the way out the capture is
// stopped, the channel closed and the failure told, so that the supervisor
// does not keep a route that delivers nothing.
TEST_F(DirectRoute, AnExceptionInACaptureStopsTheCardAndTellsTheFailure) {
  card.describe(test::fake_channel("[" + span(640, 360, 60) + "]", 0, R"(, "throw_in_capture": true)"));
  const uint32_t unstopped_before = test::fake_card_stats().closed_unstopped;
  ASSERT_TRUE(start().started);
  const auto event = next_event(5000);
  ASSERT_TRUE(event) << "the thread ended without a word";
  EXPECT_EQ(event->kind, CaptureEvent::Kind::Failed);
  EXPECT_EQ(event->text, kDirectFailedException);
  // The thread has ended by itself: everything is closed before the stop.
  EXPECT_TRUE(wait_for([] { return test::fake_card_stats().open_channels == 0; }, 3000));
  EXPECT_EQ(test::fake_card_stats().capturing_channels, 0u);
  // Stopped and unregistered before the channel was closed.
  EXPECT_EQ(test::fake_card_stats().closed_unstopped, unstopped_before);
  running.reset();
}

TEST_F(DirectRoute, DelayFigureForProgressiveSignalsOnly) {
  struct Case {
    const char* name;
    std::string more;
    bool figure;
    Interlacing interlaced;
  } cases[] = {
      {"1080p60", "", true, Interlacing::Progressive},
      {"1080i, top field first", R"(, "interlaced": true)", false, Interlacing::TopFirst},
      {"1080i, bottom field first", R"(, "interlaced": true, "bottom_field_first": true)", false,
       Interlacing::BottomFirst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeCard scoped;
    scoped.describe(test::fake_channel("[" + span(1920, 1080, 60, c.more) + "]"));
    ASSERT_TRUE(start().started);
    std::optional<Frame> frame;
    for (int n = 0; n < 300; ++n) {
      frame = next_frame();
      ASSERT_TRUE(frame);
      if (copy_status(*shared).measured_rate > 0) break;
      recycle_buffer(*shared, std::move(frame->data));
    }
    EXPECT_EQ(frame->color.interlaced, c.interlaced);
    const CaptureStatus s = copy_status(*shared);
    EXPECT_GT(s.measured_rate, 20.0);
    EXPECT_LT(s.measured_rate, 70.0);
    EXPECT_EQ(s.latency_ms.has_value(), c.figure);
    if (s.latency_ms) {
      EXPECT_GE(*s.latency_ms, 0.0f);
      // Published at completion: well under a few frame periods even on a busy machine.
      EXPECT_LT(*s.latency_ms, 3 * 1000.0f / 60);
    }
    running.reset();
    take_frame(*shared);
  }
}

}  // namespace
}  // namespace gh
