// The capture thread's choice between the direct and the Windows route, with
// the simulated card library and the test source standing for the same card.
#include <gtest/gtest.h>

#include <string>

#include "capture/capture_thread_win.h"
#include "capture/device_list_win.h"
#include "capture/guid.h"
#include "capture/test_source_win.h"
#include "support/fake_card_win.h"
#include "support/test_files_win.h"

namespace gh {
namespace {

// One JSON step of the simulated card's signal. The text in `more` goes inside the object before
// its closing brace, so it has to begin with a comma: span(640, 360, R"(, "at_ms": 1500)") ends in
// "fps": 60, "at_ms": 1500}.
std::string span(uint32_t w, uint32_t h, const std::string& more = "") {
  return R"({"state": 3, "width": )" + std::to_string(w) + R"(, "height": )" + std::to_string(h) +
         R"(, "fps": 60)" + more + "}";
}

// Offers one card by two routes that can be told apart by picture width: the test source delivers
// 64 pixels, the simulated card 640 in the tests that go direct. A test describes the card first,
// then calls start, then waits for a status.
class DirectChoice : public testing::Test {
 protected:
  void SetUp() override {
    set_extra_device_provider(test_source_devices);
    // The Windows route of the same card: 64 x 32 NV12 at 30 frames a second.
    ASSERT_TRUE(test::write_file(source_folder.path() + L"\\quelle.yuv", std::string(64 * 32 * 3 / 2, '\x50')));
    const std::wstring path = source_folder.path() + L"\\quelle.json";
    // The link is the simulated card's own, which makes both routes belong to the same card.
    // Without it the thread would have no Windows route to fall back to for that card.
    ASSERT_TRUE(test::write_file(path, R"({"name": "00-00 Pro Capture HDMI 4K", "link": ")" +
                                           test::json_escaped(test::kFakeCardLink) +
                                           R"(", "file": "quelle.yuv", "format": "NV12", "width": 64,
                                              "height": 32, "fps": 30})"));
    SetEnvironmentVariableW(L"GLASSHOUND_TESTQUELLE", path.c_str());
  }
  void TearDown() override {
    // The thread has to end before the variable and the provider are taken away, since it may
    // still be opening devices. This also covers a test that left early through a failed ASSERT.
    // The optional is empty if the test has already reset it.
    if (capture) capture->stop();
    SetEnvironmentVariableW(L"GLASSHOUND_TESTQUELLE", nullptr);
    set_extra_device_provider(nullptr);
  }

  void start(Route route = Route::Automatic) {
    DWORD error = 0;
    capture = start_capture_thread(CaptureStart{shared, std::nullopt, {}, 60.0, route}, error);
    ASSERT_TRUE(capture.has_value());
  }

  // The status once `done` holds for it, or the last one after timeout_ms.
  template <typename Done>
  CaptureStatus status_when(Done done, int timeout_ms = 5000) {
    // Polls every 20 ms, so the default of 5000 ms allows 250 looks. A timeout is not reported:
    // the last status comes back either way, and the caller has to test its condition again on the
    // result.
    CaptureStatus s;
    for (int waited = 0; waited < timeout_ms; waited += 20) {
      s = copy_status(*shared);
      if (done(s)) break;
      Sleep(20);
    }
    return s;
  }

  // Asks for the running state and the direct status together, because the route's verdict alone
  // does not show that capture has started. The optional is tested before it is read.
  static bool running_with(const CaptureStatus& s, const DirectStatus& direct) {
    return s.state.kind == CaptureState::Kind::Running && s.direct && *s.direct == direct;
  }

  // Members are destroyed in reverse order, so the thread handle goes first and the card and the
  // folder with the source file outlast it.
  test::TempFolder source_folder;
  test::FakeCard card;
  std::shared_ptr<CaptureShared> shared = std::make_shared<CaptureShared>(AutoResetEvent::create());
  std::optional<CaptureThreadHandle> capture;
};

TEST_F(DirectChoice, RefusedCardsRunOnTheWindowsRoute) {
  // The last two rows matter as a pair with the direct tests: 1366x767 is locked but has an odd
  // height, and WindowsOnly is given a perfectly good 1920x1080 signal, yet must report Off rather
  // than a reason for refusal.
  struct Case {
    const char* name;
    std::string description;
    Route route;
    DirectStatus expected;
  } cases[] = {
      {"no signal", test::fake_channel(R"([{"state": 0}])"), Route::Automatic,
       DirectStatus::no(DirectNoReason::NoSignal)},
      {"Eco Capture", test::fake_channel("[" + span(1920, 1080) + "]", 1), Route::Automatic,
       DirectStatus::no(DirectNoReason::Eco)},
      {"odd size", test::fake_channel("[" + span(1366, 767) + "]"), Route::Automatic,
       DirectStatus::no(DirectNoReason::OddSize)},
      {"switched off", test::fake_channel("[" + span(1920, 1080) + "]"), Route::WindowsOnly,
       DirectStatus::of(DirectStatus::Kind::Off)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Described before the start, because the thread makes its choice from what the card reports
    // when it is opened.
    test::FakeCard scoped;
    scoped.describe(c.description);
    start(c.route);
    const CaptureStatus s = status_when([&](const CaptureStatus& st) { return running_with(st, c.expected); });
    ASSERT_TRUE(running_with(s, c.expected)) << (s.direct ? direct_status_debug(*s.direct) : "none");
    // The test source's own format: the Windows route runs.
    ASSERT_TRUE(s.format);
    EXPECT_EQ(s.format->width, 64u);
    shared->frame_ready->wait(1000);
    const auto frame = take_frame(*shared);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 64u);
    // The thread must stop before `scoped` goes out of scope at the end of this round. Resetting
    // the handle then leaves `capture` empty for the next start and for TearDown.
    capture->stop();
    capture.reset();
  }
}

TEST_F(DirectChoice, ALockedSignalGoesDirect) {
  card.describe(test::fake_channel("[" + span(640, 360) + "]"));
  start();
  const DirectStatus direct = DirectStatus::of(DirectStatus::Kind::Direct);
  const CaptureStatus s = status_when([&](const CaptureStatus& st) { return running_with(st, direct); });
  ASSERT_TRUE(running_with(s, direct));
  ASSERT_TRUE(s.format);
  EXPECT_EQ(s.format->width, 640u);
  // The formats of the menu come from the Windows side of the card.
  ASSERT_EQ(s.formats.size(), 1u);
  EXPECT_EQ(s.formats[0].width, 64u);
  std::optional<Frame> frame;
  // Running can be published before the first picture is there, so this waits up to 20 * 200 ms =
  // 4 s and leaves at the first frame.
  for (int n = 0; n < 20 && !frame; ++n) {
    shared->frame_ready->wait(200);
    frame = take_frame(*shared);
  }
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 640u);
  // The once-a-second probe reads the same card.
  const CaptureStatus probed = status_when([](const CaptureStatus& st) { return st.signal_state == 3; });
  EXPECT_EQ(probed.signal_state, 3);
}

TEST_F(DirectChoice, APulledCableReopensOnTheWindowsRoute) {
  card.describe(test::fake_channel("[" + span(640, 360) + R"(, {"at_ms": 1500, "state": 0}])"));
  start();
  const DirectStatus direct = DirectStatus::of(DirectStatus::Kind::Direct);
  // The direct route has to be seen running before the signal drops at 1500 ms; without this step
  // the test would also pass for a thread that had never gone direct.
  ASSERT_TRUE(running_with(status_when([&](const CaptureStatus& st) { return running_with(st, direct); }), direct));
  const DirectStatus no_signal = DirectStatus::no(DirectNoReason::NoSignal);
  const CaptureStatus s = status_when([&](const CaptureStatus& st) { return running_with(st, no_signal); });
  ASSERT_TRUE(running_with(s, no_signal));
  EXPECT_EQ(s.format->width, 64u);
}

// The reverse of the pulled cable: no signal at first, then 640x360 from 1500 ms on. The first
// wait proves that the Windows route was running, so the later change to direct is a real switch.
TEST_F(DirectChoice, ASignalArrivingGoesDirect) {
  card.describe(test::fake_channel(R"([{"state": 0}, )" + span(640, 360, R"(, "at_ms": 1500)") + "]"));
  start();
  const DirectStatus no_signal = DirectStatus::no(DirectNoReason::NoSignal);
  ASSERT_TRUE(
      running_with(status_when([&](const CaptureStatus& st) { return running_with(st, no_signal); }), no_signal));
  // The once-a-second probe sees the new signal and the card is opened again.
  const DirectStatus direct = DirectStatus::of(DirectStatus::Kind::Direct);
  const CaptureStatus s = status_when([&](const CaptureStatus& st) { return running_with(st, direct); });
  ASSERT_TRUE(running_with(s, direct));
  EXPECT_EQ(s.format->width, 640u);
}

TEST_F(DirectChoice, AFailedDirectRouteIsRememberedForTheCard) {
  // The signal itself is good, so the refusal of NV12 shows up only once the direct route is
  // tried. That is why a failure is expected here and not one of the No reasons.
  card.describe(test::fake_channel("[" + span(640, 360) + "]", 0, R"(, "refuse_nv12": true)"));
  start();
  const DirectStatus failed = DirectStatus::failed("9");
  const CaptureStatus s = status_when([&](const CaptureStatus& st) { return running_with(st, failed); });
  ASSERT_TRUE(running_with(s, failed)) << (s.direct ? direct_status_debug(*s.direct) : "none");
  EXPECT_EQ(s.format->width, 64u);
  // Not tried again while the Windows route runs.
  const uint32_t started = test::fake_card_stats().captures_started;
  // Longer than the one second between probes, so at least one probe sees the locked signal in
  // this time. An unchanged count of started captures shows that it did not lead to another
  // attempt.
  Sleep(1500);
  EXPECT_EQ(test::fake_card_stats().captures_started, started);
  EXPECT_TRUE(running_with(copy_status(*shared), failed));
}

// A card that leaves transfers unfinished, and a direct thread ended by an
// exception, fall back to the Windows route with their reason; neither is
// tried again for the card.
TEST_F(DirectChoice, AFailingDirectThreadFallsBackWithItsReason) {
  struct Case {
    const char* name;
    const char* behaviour;
    DirectStatus failed;
  } cases[] = {
      {"transfers left unfinished", R"(, "stall_every": 2)", DirectStatus::failed(kDirectFailedKeptAside)},
      {"an exception", R"(, "throw_in_capture": true)", DirectStatus::failed(kDirectFailedException)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeCard scoped;
    scoped.describe(test::fake_channel("[" + span(640, 360) + "]", 0, c.behaviour));
    start();
    // Waits up to 15 s instead of the usual 5, as the failure shows only after the direct route
    // has started and been given up.
    const CaptureStatus s =
        status_when([&](const CaptureStatus& st) { return running_with(st, c.failed); }, 15000);
    ASSERT_TRUE(running_with(s, c.failed)) << (s.direct ? direct_status_debug(*s.direct) : "none");
    EXPECT_EQ(s.format->width, 64u);
    // The failed attempt must have let go of its channel by the time the Windows route runs.
    EXPECT_EQ(test::fake_card_stats().capturing_channels, 0u);
    capture->stop();
    capture.reset();
  }
}

TEST_F(DirectChoice, DirectOnlyNeverFallsBack) {
  card.describe(test::fake_channel(R"([{"state": 0}])"));
  start(Route::DirectOnly);
  const CaptureStatus s =
      status_when([](const CaptureStatus& st) { return st.state.kind == CaptureState::Kind::Failed; });
  // The reason for the refusal becomes the text of the failed state, since there is no other route
  // whose status could carry it. The missing frame below confirms that the test source was not
  // used.
  EXPECT_EQ(s.state, (CaptureState{CaptureState::Kind::Failed, "No(NoSignal)"}));
  EXPECT_FALSE(take_frame(*shared));
}

}  // namespace
}  // namespace gh
