// The capture thread's state machine against a scripted world with its own
// clock: every wait for a command moves the clock on by 250 ms.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "capture/capture_supervisor.h"

namespace gh {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

const CaptureDevice kWebcam{"Integrated Webcam", "\\\\?\\usb#vid_0c45&pid_6713"};
const CaptureDevice kCard{"USB Video", "\\\\?\\usb#vid_534d&pid_2109"};
const CaptureDevice kMagewell{"00-00 Pro Capture HDMI 4K", "\\\\?\\pci#ven_1cd7&dev_0051"};
const CaptureDevice kMagewell2{"01-00 Pro Capture HDMI", "\\\\?\\pci#ven_1cd7&dev_0010"};

class FakeWorld : public CaptureWorld {
 public:
  // Scripted behaviour.
  std::vector<CaptureDevice> devices;
  std::function<OpenResult(const CaptureDevice&)> open = [](const CaptureDevice&) {
    return OpenResult{OpenResult::Kind::Opened, {}};
  };
  DirectStart direct{false, DirectStatus::no(DirectNoReason::NoLibrary)};
  SignalProbe probe;                           // for every card not in probes
  std::map<std::string, SignalProbe> probes;  // key: link
  std::function<void()> on_close;              // what a closing route still does
  std::multimap<Ms, std::function<void()>> schedule;
  Ms end = 10s;

  // What happened.
  std::vector<std::pair<Ms, std::string>> calls;
  std::vector<std::optional<ModeChoice>> open_modes;
  std::optional<Sender<CaptureEvent>> events;
  Ms t{0};

  std::vector<CaptureDevice> enumerate_devices() override {
    log("enumerate");
    return devices;
  }
  OpenResult open_windows_route(CaptureShared& shared, const CaptureDevice& device,
                                const std::optional<ModeChoice>& mode, const std::optional<Signal>& signal, double,
                                const Sender<CaptureEvent>& ev) override {
    log("open " + device.name);
    open_modes.push_back(mode);
    events = ev;
    const OpenResult r = open(device);
    if (r.kind == OpenResult::Kind::Opened) {
      // Like the real route: the signal is written only when one is given.
      std::lock_guard lock(shared.status_mutex);
      shared.status.device = DeviceRef{device.name, device.link};
      if (signal) shared.status.signal = signal;
    }
    return r;
  }
  void close_windows_route() override {
    log("close");
    if (on_close) on_close();
  }
  DirectStart start_direct(CaptureShared&, const CaptureDevice& device, const Sender<CaptureEvent>& ev) override {
    log("direct " + device.name);
    events = ev;
    return direct;
  }
  void stop_direct() override { log("stop direct"); }
  std::vector<FormatEntry> list_formats(const CaptureDevice&) override { return {}; }
  SignalProbe probe_signal(const std::string& link) override {
    const auto it = probes.find(link);
    return it == probes.end() ? probe : it->second;
  }
  Instant now() override { return Instant{} + t; }
  std::variant<CaptureCommand, RecvError> wait_command(Receiver<CaptureCommand>& rx, uint32_t timeout_ms) override {
    for (;;) {
      run_due();
      auto r = rx.try_recv();
      if (std::holds_alternative<CaptureCommand>(r)) return r;
      if (t >= end) return RecvError::Closed;
      t += Ms(timeout_ms);
      return RecvError::Timeout;
    }
  }

  std::vector<Ms> times_of(const std::string& call) const {
    std::vector<Ms> r;
    for (const auto& [at, c] : calls) {
      if (c == call) r.push_back(at);
    }
    return r;
  }

 private:
  void log(std::string c) { calls.emplace_back(t, std::move(c)); }
  void run_due() {
    while (!schedule.empty() && schedule.begin()->first <= t) {
      auto action = std::move(schedule.begin()->second);
      schedule.erase(schedule.begin());
      action();
    }
  }
};

class Supervisor : public testing::Test {
 protected:
  void run(SupervisorStart start = {}) {
    auto [tx, rx] = make_channel<CaptureCommand>();
    commands = std::move(tx);
    receiver.emplace(std::move(rx));
    run_capture_supervisor(shared, *receiver, start, world);
  }
  // Sends a command at a point of the world's time.
  void at(Ms when, CaptureCommand c) {
    world.schedule.emplace(when, [this, c] { commands.send(c); });
  }
  void at(Ms when, std::function<void()> action) { world.schedule.emplace(when, std::move(action)); }
  CaptureStatus status() { return copy_status(shared); }
  void record_state_at(Ms when, CaptureState* out) {
    at(when, [this, out] { *out = status().state; });
  }

  CaptureShared shared{AutoResetEvent::create()};
  FakeWorld world;
  Sender<CaptureCommand> commands;
  std::optional<Receiver<CaptureCommand>> receiver;
};

TEST_F(Supervisor, NoCardIsNoDeviceAndIsLookedForEveryTwoSeconds) {
  world.end = 5s;
  CaptureState at_1s;
  record_state_at(1s, &at_1s);
  run();
  EXPECT_EQ(at_1s.kind, CaptureState::Kind::NoDevice);
  EXPECT_EQ(world.times_of("enumerate"), (std::vector<Ms>{0ms, 2000ms, 4000ms}));
  EXPECT_FALSE(status().device.has_value());
  EXPECT_FALSE(status().direct.has_value());
}

TEST_F(Supervisor, OnlyWebcamsAndVirtualCamerasGiveNoDevice) {
  world.devices = {kWebcam, CaptureDevice{"OBS Virtual Camera", "x"}};
  world.end = 1s;
  run();
  EXPECT_EQ(status().state.kind, CaptureState::Kind::NoDevice);
  EXPECT_TRUE(world.times_of("open " + kWebcam.name).empty());
}

TEST_F(Supervisor, ACardThatAppearsIsOpenedWithinTwoSeconds) {
  world.end = 6s;
  at(3s, [this] { world.devices = {kWebcam, kCard}; });
  run();
  const auto opens = world.times_of("open USB Video");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_LE(opens[0], 3s + 2250ms);
  EXPECT_EQ(status().state.kind, CaptureState::Kind::Running);
  ASSERT_TRUE(status().direct.has_value());
  EXPECT_EQ(status().direct->kind, DirectStatus::Kind::OtherCard);
  // While the capture runs the card list is not read again; at the end it is closed.
  EXPECT_EQ(world.times_of("enumerate").back(), opens[0]);
  EXPECT_EQ(world.calls.back().second, "close");
}

TEST_F(Supervisor, BusyAndFailedOpeningsAreRetriedEveryTwoSeconds) {
  world.devices = {kCard};
  int attempts = 0;
  world.open = [&](const CaptureDevice&) {
    ++attempts;
    if (attempts == 1) return OpenResult{OpenResult::Kind::Busy, {}};
    if (attempts == 2) return OpenResult{OpenResult::Kind::Failed, "0xc00d36b4"};
    return OpenResult{OpenResult::Kind::Opened, {}};
  };
  CaptureState after_first, after_second;
  record_state_at(1s, &after_first);
  record_state_at(3s, &after_second);
  world.end = 6s;
  run();
  EXPECT_EQ(after_first.kind, CaptureState::Kind::Busy);
  EXPECT_EQ(after_second, (CaptureState{CaptureState::Kind::Failed, "0xc00d36b4"}));
  ASSERT_TRUE(status().device.has_value());
  EXPECT_EQ(status().device->link, kCard.link);
  EXPECT_EQ(world.times_of("open USB Video"), (std::vector<Ms>{0ms, 2000ms, 4000ms}));
  EXPECT_EQ(status().state.kind, CaptureState::Kind::Running);
}

TEST_F(Supervisor, ErrorEventsStopTheCaptureAndRetryHalfASecondLater) {
  world.devices = {kCard};
  world.end = 5s;
  CaptureState after_busy_error, after_other_error;
  at(1s, [this] { world.events->send(CaptureEvent{CaptureEvent::Kind::Error, static_cast<int32_t>(0xC00D3EA3u), {}}); });
  record_state_at(1250ms, &after_busy_error);
  at(3s, [this] { world.events->send(CaptureEvent{CaptureEvent::Kind::Error, static_cast<int32_t>(0x887A0005u), {}}); });
  record_state_at(3250ms, &after_other_error);
  run();
  EXPECT_EQ(after_busy_error.kind, CaptureState::Kind::Busy);
  EXPECT_EQ(after_other_error, (CaptureState{CaptureState::Kind::Failed, "0x887a0005"}));
  // Each event is taken after the command wait in which it arrived.
  EXPECT_EQ(world.times_of("close").front(), 1250ms);
  EXPECT_EQ(world.times_of("open USB Video"), (std::vector<Ms>{0ms, 1750ms, 3750ms}));
}

TEST_F(Supervisor, EndedKeepsTheStateUntilTheRetry) {
  world.devices = {kCard};
  world.end = 3s;
  CaptureState right_after;
  at(1s, [this] { world.events->send(CaptureEvent{CaptureEvent::Kind::Ended, 0, {}}); });
  record_state_at(1250ms, &right_after);
  run();
  EXPECT_EQ(right_after.kind, CaptureState::Kind::Running);
  EXPECT_EQ(world.times_of("open USB Video"), (std::vector<Ms>{0ms, 1750ms}));
}

TEST_F(Supervisor, CommandsRestartAtOnce) {
  world.devices = {kCard, kMagewell};
  world.end = 4s;
  CaptureCommand select{CaptureCommand::Kind::SelectDevice, std::string("\\\\?\\USB#VID_534D&PID_2109"), {}, {}, Route::Automatic};
  at(1s, select);
  CaptureCommand set_mode{CaptureCommand::Kind::SetMode, {}, kCard.link, ModeChoice{1280, 720, 60.0, "NV12"}, Route::Automatic};
  at(2s, set_mode);
  CaptureCommand route{CaptureCommand::Kind::SetRoute, {}, {}, {}, Route::WindowsOnly};
  at(3s, route);
  run();
  // The Magewell card scores higher and is taken first; the selection switches at once.
  EXPECT_EQ(world.times_of("open " + kMagewell.name), (std::vector<Ms>{0ms}));
  EXPECT_EQ(world.times_of("open USB Video"), (std::vector<Ms>{1000ms, 2000ms, 3000ms}));
  ASSERT_EQ(world.open_modes.size(), 4u);
  EXPECT_FALSE(world.open_modes[1].has_value());
  ASSERT_TRUE(world.open_modes[2].has_value());
  EXPECT_EQ(world.open_modes[2]->width, 1280u);
  std::lock_guard lock(shared.mode_mutex);
  EXPECT_EQ(shared.modes.count(ascii_lower(kCard.link)), 1u);
}

TEST_F(Supervisor, SetModeWithoutAChoiceRemovesTheEntry) {
  {
    std::lock_guard lock(shared.mode_mutex);
    shared.modes[ascii_lower(kCard.link)] = ModeChoice{1920, 1080, 60.0, "NV12"};
  }
  world.devices = {kCard};
  world.end = 2s;
  at(1s, CaptureCommand{CaptureCommand::Kind::SetMode, {}, kCard.link, std::nullopt, Route::Automatic});
  run();
  ASSERT_EQ(world.open_modes.size(), 2u);
  EXPECT_TRUE(world.open_modes[0].has_value());
  EXPECT_FALSE(world.open_modes[1].has_value());
}

TEST_F(Supervisor, MagewellPciDecisions) {
  struct Case {
    Route route;
    bool fixed_mode;
    DirectStatus::Kind expected;
  } cases[] = {
      {Route::Automatic, false, DirectStatus::Kind::No},  // the library is missing
      {Route::WindowsOnly, false, DirectStatus::Kind::Off},
      {Route::Automatic, true, DirectStatus::Kind::FixedFormat},
  };
  for (const Case& c : cases) {
    CaptureShared s{AutoResetEvent::create()};
    if (c.fixed_mode) s.modes[ascii_lower(kMagewell.link)] = ModeChoice{1920, 1080, 60.0, "NV12"};
    FakeWorld w;
    w.devices = {kMagewell};
    w.end = 500ms;
    auto [tx, rx] = make_channel<CaptureCommand>();
    run_capture_supervisor(s, rx, SupervisorStart{std::nullopt, 60.0, c.route}, w);
    const CaptureStatus st = copy_status(s);
    ASSERT_TRUE(st.direct.has_value());
    EXPECT_EQ(st.direct->kind, c.expected);
    EXPECT_EQ(st.state.kind, CaptureState::Kind::Running);
    EXPECT_EQ(w.times_of("direct " + kMagewell.name).size(), c.expected == DirectStatus::Kind::No ? 1u : 0u);
  }
}

TEST_F(Supervisor, DirectOnlyWithoutDirectCaptureFailsWithTheDecision) {
  world.devices = {kMagewell};
  world.end = 500ms;
  run(SupervisorStart{std::nullopt, 60.0, Route::DirectOnly});
  EXPECT_EQ(status().state, (CaptureState{CaptureState::Kind::Failed, "No(NoLibrary)"}));
  EXPECT_TRUE(world.times_of("open " + kMagewell.name).empty());
}

TEST_F(Supervisor, AFailedDirectRouteIsRememberedUntilADeviceIsSelected) {
  world.devices = {kMagewell};
  world.direct = DirectStart{false, DirectStatus::failed("timeout")};
  world.end = 6s;
  at(1s, [this] { world.direct = DirectStart{true, {}}; });  // it would work now
  at(5s, CaptureCommand{CaptureCommand::Kind::SelectDevice, std::nullopt, {}, {}, Route::Automatic});
  at(1s, [this] { world.events->send(CaptureEvent{CaptureEvent::Kind::Ended, 0, {}}); });
  run();
  // Tried once; after the Windows route ended it is not tried again until the selection.
  EXPECT_EQ(world.times_of("direct " + kMagewell.name), (std::vector<Ms>{0ms, 5000ms}));
  EXPECT_EQ(world.times_of("open " + kMagewell.name), (std::vector<Ms>{0ms, 1750ms}));
}

TEST_F(Supervisor, ANewMagewellSignalReopensTheWindowsRoute) {
  world.devices = {kMagewell};
  world.probe = SignalProbe{true, 3, Signal{1920, 1080, 60.0, false}};
  world.end = 4s;
  at(2s, [this] { world.probe = SignalProbe{true, 3, Signal{1280, 720, 50.0, false}}; });
  run();
  const auto opens = world.times_of("open " + kMagewell.name);
  ASSERT_GE(opens.size(), 2u);
  EXPECT_EQ(opens[1], 3000ms);  // the once-a-second check after the change
  EXPECT_EQ(status().signal_state, 3);
  ASSERT_TRUE(status().signal.has_value());
  EXPECT_EQ(status().signal->width, 1280u);
}

TEST_F(Supervisor, AnUnavailableProbeClearsTheSignal) {
  world.devices = {kMagewell};
  world.end = 2s;
  run();
  EXPECT_EQ(status().signal_state, 255);
  EXPECT_FALSE(status().signal.has_value());
}

TEST_F(Supervisor, AnErrorOfTheClosedRouteLeavesTheReopenedOneAlone) {
  world.devices = {kMagewell};
  world.probe = SignalProbe{true, 3, Signal{1920, 1080, 60.0, false}};
  world.end = 5s;
  at(2s, [this] { world.probe = SignalProbe{true, 3, Signal{1280, 720, 50.0, false}}; });
  // The route closed for the new signal reports an error as it goes, after
  // this round's look at the events.
  world.on_close = [this] {
    world.events->send(CaptureEvent{CaptureEvent::Kind::Error, static_cast<int32_t>(0xC00D36B4u), {}});
  };
  std::vector<CaptureState> states;
  for (Ms when : {3250ms, 3500ms, 4000ms}) {
    at(when, [this, &states] { states.push_back(status().state); });
  }
  run();
  EXPECT_EQ(world.times_of("open " + kMagewell.name), (std::vector<Ms>{0ms, 3000ms}));
  EXPECT_EQ(world.times_of("close"), (std::vector<Ms>{3000ms, 5000ms}));
  for (const CaptureState& s : states) EXPECT_EQ(s.kind, CaptureState::Kind::Running);
}

TEST_F(Supervisor, AnotherCardAfterAMagewellCardCannotTellItsSignal) {
  struct Case {
    const char* name;
    SignalProbe magewell;
  } cases[] = {
      {"without signal", SignalProbe{true, 0, std::nullopt}},
      {"with signal", SignalProbe{true, 3, Signal{1920, 1080, 60.0, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureShared s{AutoResetEvent::create()};
    FakeWorld w;
    w.devices = {kMagewell, kCard};
    w.probes[kMagewell.link] = c.magewell;
    w.probe = SignalProbe{true, 3, Signal{3840, 2160, 30.0, false}};  // never asked for the other card
    w.end = 4s;
    auto [tx, rx] = make_channel<CaptureCommand>();
    uint8_t state_on_magewell = 0;
    w.schedule.emplace(1250ms, [&] {
      state_on_magewell = copy_status(s).signal_state;
      tx.send(CaptureCommand{CaptureCommand::Kind::SelectDevice, kCard.link, {}, {}, Route::Automatic});
    });
    // Right after the opening, before the next once-a-second check.
    CaptureStatus after_opening;
    w.schedule.emplace(1500ms, [&] { after_opening = copy_status(s); });
    run_capture_supervisor(s, rx, SupervisorStart{}, w);
    EXPECT_EQ(state_on_magewell, c.magewell.state);
    EXPECT_EQ(after_opening.signal_state, 255);
    EXPECT_FALSE(after_opening.signal.has_value());
    const CaptureStatus st = copy_status(s);
    ASSERT_TRUE(st.device.has_value());
    EXPECT_EQ(st.device->link, kCard.link);
    EXPECT_EQ(st.signal_state, 255);
    EXPECT_FALSE(st.signal.has_value());
  }
}

TEST_F(Supervisor, AnUnpluggedMagewellCardLeavesNoSignalBehind) {
  world.devices = {kMagewell};
  world.probe = SignalProbe{true, 3, Signal{1920, 1080, 60.0, false}};
  world.end = 4s;
  at(1250ms, [this] {
    world.devices.clear();
    world.events->send(CaptureEvent{CaptureEvent::Kind::Ended, 0, {}});
  });
  run();
  EXPECT_EQ(status().state.kind, CaptureState::Kind::NoDevice);
  EXPECT_EQ(status().signal_state, 255);
  EXPECT_FALSE(status().signal.has_value());
}

TEST_F(Supervisor, ASignalIsComparedWithTheLastProbeOfTheOpenCard) {
  // The first card's signal stays in the status; the second card has none
  // when it is opened and then shows the same mode as the first.
  const Signal hd{1920, 1080, 60.0, false};
  world.devices = {kMagewell, kMagewell2};
  world.probes[kMagewell.link] = SignalProbe{true, 3, hd};
  world.probes[kMagewell2.link] = SignalProbe{true, 0, std::nullopt};
  world.end = 3s;
  at(1250ms, CaptureCommand{CaptureCommand::Kind::SelectDevice, kMagewell2.link, {}, {}, Route::Automatic});
  at(1500ms, [this, hd] { world.probes[kMagewell2.link] = SignalProbe{true, 3, hd}; });
  run(SupervisorStart{kMagewell.link, 60.0, Route::Automatic});
  // Reopened at the first check after the signal came, for the format to be chosen for it.
  EXPECT_EQ(world.times_of("open " + kMagewell.name), (std::vector<Ms>{0ms}));
  EXPECT_EQ(world.times_of("open " + kMagewell2.name), (std::vector<Ms>{1250ms, 2000ms}));
}

TEST_F(Supervisor, AnExceptionStopsTheRunningCaptureOnTheWayOut) {
  world.devices = {kCard};
  at(1s, [] { throw std::runtime_error("kaputt"); });
  EXPECT_THROW(run(), std::runtime_error);
  ASSERT_FALSE(world.calls.empty());
  EXPECT_EQ(world.calls.back(), (std::pair<Ms, std::string>{1000ms, "close"}));
}

TEST_F(Supervisor, AStartThatCarriesOnKeepsTheCardAndRouteTheCommandsChose) {
  world.devices = {kMagewell, kCard};
  at(1s, CaptureCommand{CaptureCommand::Kind::SelectDevice, kCard.link, {}, {}, Route::Automatic});
  at(1250ms, CaptureCommand{CaptureCommand::Kind::SetRoute, {}, {}, {}, Route::WindowsOnly});
  at(2s, [] { throw std::runtime_error("kaputt"); });
  auto [tx, rx] = make_channel<CaptureCommand>();
  commands = std::move(tx);
  SupervisorStart resume{std::nullopt, 50.0, Route::Automatic};
  EXPECT_THROW(run_capture_supervisor(shared, rx, resume, world, &resume), std::runtime_error);
  EXPECT_EQ(resume.preferred_link, kCard.link);
  EXPECT_EQ(resume.route, Route::WindowsOnly);
  EXPECT_EQ(resume.refresh_hz, 50.0);
}

TEST_F(Supervisor, AfterAFailureTheFirstAttemptWaitsTheRetryIntervalAndCommandsStillWork) {
  world.devices = {kCard};
  world.end = 3s;
  report_capture_failure(shared, "kaputt");
  CaptureState before_retry;
  record_state_at(1750ms, &before_retry);
  run(SupervisorStart{std::nullopt, 60.0, Route::Automatic, kCaptureRestartDelay});
  EXPECT_EQ(before_retry, (CaptureState{CaptureState::Kind::Failed, "kaputt"}));
  EXPECT_EQ(world.times_of("enumerate"), (std::vector<Ms>{2000ms}));
  EXPECT_EQ(status().state.kind, CaptureState::Kind::Running);

  // A stop command during the wait ends the thread at once.
  FakeWorld w;
  w.devices = {kCard};
  auto [tx, rx] = make_channel<CaptureCommand>();
  w.schedule.emplace(500ms, [&tx = tx] {
    tx.send(CaptureCommand{CaptureCommand::Kind::Stop, {}, {}, {}, Route::Automatic});
  });
  run_capture_supervisor(shared, rx, SupervisorStart{std::nullopt, 60.0, Route::Automatic, kCaptureRestartDelay}, w);
  EXPECT_EQ(w.t, 500ms);
  EXPECT_TRUE(w.calls.empty());
}

TEST(BusyCodes, AndHresultText) {
  for (uint32_t code : {0x80070005u, 0x80070020u, 0xC00D3704u, 0xC00D3EA3u}) {
    EXPECT_TRUE(is_busy_code(static_cast<int32_t>(code)));
  }
  EXPECT_FALSE(is_busy_code(static_cast<int32_t>(0xC00D36B4u)));
  EXPECT_EQ(hresult_text(static_cast<int32_t>(0xC00D36B4u)), "0xc00d36b4");
  EXPECT_EQ(hresult_text(0x5), "0x00000005");
}

}  // namespace
}  // namespace gh
