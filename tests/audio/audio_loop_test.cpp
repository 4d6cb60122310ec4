#include "audio/audio_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace gh {

[[maybe_unused]] static void PrintTo(const AudioStatus& s, std::ostream* os) {
  *os << "{" << static_cast<int>(s.kind) << ", \"" << s.text << "\"}";
}
[[maybe_unused]] static void PrintTo(const AudioEndpoint& e, std::ostream* os) {
  *os << "{\"" << e.id << "\", \"" << e.name << "\"}";
}

namespace {

using std::chrono::milliseconds;

// The loop against a sound system and a clock of the test's own. Every wait
// advances the clock by its timeout (a packet wait by 10 ms) and then lets
// the test's script act at that moment.
class LoopWorld {
 public:
  struct Streams final : AudioStreams {
    Streams(LoopWorld& w, std::string id) : world(w), output(std::move(id)) {}
    ~Streams() override { world.log("close"); }
    Waited wait_for_packets(uint32_t timeout_ms) override {
      if (world.wait_fails_with != 0) {
        world.advance(timeout_ms);
        return {Wait::Failed, world.wait_fails_with};
      }
      if (world.packets_stop) {
        world.advance(timeout_ms);
        return Wait::TimedOut;
      }
      world.advance(10);
      return Wait::Packet;
    }
    Burst copy_burst(const AudioShared& audio) override {
      world.last_volume = audio.volume.load();
      if (world.burst_fails) return {world.burst_fails_with, false, 0.0f, 0};
      ++world.bursts;
      return {0, true, 12.5f, world.packets_empty ? 0u : 480u};
    }
    Burst check_streams() override {
      world.log("check");
      if (world.burst_fails) return {world.burst_fails_with, false, 0.0f, 0};
      return {0, true, 7.5f, 0};
    }
    bool set_sound_delay(uint32_t sound_delay_ms) override {
      world.log("delay " + std::to_string(sound_delay_ms));
      return world.delay_taken_live;
    }
    const std::string& output_id() const override { return output; }
    LoopWorld& world;
    std::string output;
  };

  struct Devices final : AudioDevices {
    explicit Devices(LoopWorld& w) : world(w) {}
    std::vector<AudioEndpoint> list_inputs() override {
      world.log("list");
      return world.inputs;
    }
    Opened open(const AudioEndpoint& input, const std::optional<std::string>& output_id,
                uint32_t sound_delay_ms) override {
      world.log("open " + input.id + " -> " + output_id.value_or("default"));
      world.opened_delays_ms.push_back(sound_delay_ms);
      Opened o;
      if (world.open_fails_with != 0) {
        o.hresult = world.open_fails_with;
        return o;
      }
      const std::string id = output_id.value_or(world.default_output);
      o.output = AudioEndpoint{id, "Out " + id};
      o.streams = std::make_unique<Streams>(world, id);
      return o;
    }
    std::optional<std::string> resolve_output(const std::optional<std::string>& output_id) override {
      return output_id.value_or(world.default_output);
    }
    bool take_endpoints_changed() override { return std::exchange(world.changed, false); }
    LoopWorld& world;
  };

  struct Timing final : AudioTiming {
    explicit Timing(LoopWorld& w) : world(w) {}
    Instant now() override { return world.now; }
    std::variant<AudioCommand, RecvError> idle_wait(Receiver<AudioCommand>& commands,
                                                    uint32_t timeout_ms) override {
      world.advance(timeout_ms);
      return commands.try_recv();
    }
    LoopWorld& world;
  };

  LoopWorld() : channel(make_channel<AudioCommand>()) {}

  // Runs the loop until the script sends quit (at the latest after a minute).
  void run(AudioLoopStart start, std::function<void(int64_t ms)> script) {
    script_ = std::move(script);
    Devices devices(*this);
    Timing timing(*this);
    run_audio_loop(channel.second, shared, devices, timing, std::move(start));
  }

  void send(AudioCommand c) { channel.first.send(std::move(c)); }
  void quit() { send(AudioCommand{AudioCommand::Kind::Quit, {}, {}, {}}); }
  int64_t ms() const {
    return std::chrono::duration_cast<milliseconds>(now - Instant{}).count();
  }
  void log(const std::string& what) { events.push_back(std::to_string(ms()) + " " + what); }
  // The times of the events that start with the text.
  std::vector<int64_t> times_of(const std::string& prefix) const {
    std::vector<int64_t> t;
    for (const std::string& e : events) {
      const size_t space = e.find(' ');
      if (e.compare(space + 1, prefix.size(), prefix) == 0) t.push_back(std::stoll(e.substr(0, space)));
    }
    return t;
  }
  AudioStatus status() {
    std::lock_guard lock(shared.mutex);
    return shared.status;
  }

  std::vector<AudioEndpoint> inputs = {{"in-a", "Line In (Testquelle)"}, {"in-b", "Realtek"}};
  std::string default_output = "out-default";
  int32_t open_fails_with = 0;
  bool burst_fails = false;
  bool packets_stop = false;   // the capture side stops signalling
  bool packets_empty = false;  // it signals but delivers nothing
  int32_t burst_fails_with = static_cast<int32_t>(0x88890004u);
  int32_t wait_fails_with = 0;
  std::vector<uint32_t> opened_delays_ms;  // of every open
  bool delay_taken_live = true;            // running streams take a new delay
  bool changed = false;
  int bursts = 0;
  float last_volume = -1.0f;
  std::vector<std::string> events;
  AudioShared shared{0.5f, false};
  std::pair<Sender<AudioCommand>, Receiver<AudioCommand>> channel;

 private:
  void advance(uint32_t step_ms) {
    now += milliseconds(step_ms);
    if (ms() > 60000) quit();
    if (script_) script_(ms());
  }
  Instant now{};
  std::function<void(int64_t)> script_;
};

AudioLoopStart auto_start(std::string video_name = "USB Grabber (Testquelle)") {
  return AudioLoopStart{std::move(video_name), AudioSource{}, std::nullopt};
}

AudioCommand set_source(AudioSource source, std::string video_name) {
  return AudioCommand{AudioCommand::Kind::SetSource, std::move(video_name), std::move(source), {}};
}
AudioCommand set_output(std::optional<std::string> id) {
  return AudioCommand{AudioCommand::Kind::SetOutput, {}, {}, std::move(id)};
}

TEST(AudioLoop, PlaysThePairedInputOnTheDefaultOutput) {
  LoopWorld w;
  AudioStatus during;
  w.run(auto_start(), [&](int64_t ms) {
    if (ms == 100) during = w.status();
    if (ms == 200) w.quit();
  });
  EXPECT_EQ(during.kind, AudioStatus::Kind::Playing);
  EXPECT_EQ(w.times_of("open in-a -> default"), std::vector<int64_t>{0});
  std::lock_guard lock(w.shared.mutex);
  EXPECT_EQ(w.shared.input, (AudioEndpoint{"in-a", "Line In (Testquelle)"}));
  EXPECT_EQ(w.shared.output, (AudioEndpoint{"out-default", "Out out-default"}));
  EXPECT_FLOAT_EQ(w.shared.buffer_ms, 12.5f);
  EXPECT_GT(w.bursts, 10);
  EXPECT_FLOAT_EQ(w.last_volume, 0.5f);
  // Quit closes the streams.
  EXPECT_EQ(w.times_of("close"), std::vector<int64_t>{200});
}

TEST(AudioLoop, AttemptsWithoutStreamsEveryTwoSeconds) {
  struct Case {
    const char* label;
    AudioSource source;
    std::vector<AudioEndpoint> inputs;
    int32_t open_fails_with;
    AudioStatus status;
  };
  const Case cases[] = {
      {"no matching input", {AudioSource::Kind::Id, "gone"}, {{"in-a", "A"}}, 0,
       {AudioStatus::Kind::NoMatchingInput, ""}},
      {"no inputs at all", {}, {}, 0, {AudioStatus::Kind::NoMatchingInput, ""}},
      {"off", {AudioSource::Kind::Off, ""}, {{"in-a", "A"}}, 0, {AudioStatus::Kind::Off, ""}},
      {"failed open", {}, {{"in-a", "Cam Sound"}}, static_cast<int32_t>(0x88890004u),
       {AudioStatus::Kind::Error, "0x88890004"}},
  };
  for (const Case& c : cases) {
    LoopWorld w;
    w.inputs = c.inputs;
    w.open_fails_with = c.open_fails_with;
    w.run(AudioLoopStart{"Cam", c.source, std::nullopt}, [&](int64_t ms) {
      if (ms >= 5000) w.quit();
    });
    EXPECT_EQ(w.times_of("list"), (std::vector<int64_t>{0, 2000, 4000})) << c.label;
    EXPECT_EQ(w.status(), c.status) << c.label;
    std::lock_guard lock(w.shared.mutex);
    if (c.open_fails_with != 0) {
      EXPECT_EQ(w.shared.input, c.inputs.front()) << c.label << ": the input stays with an error";
    } else {
      EXPECT_EQ(w.shared.input, std::nullopt) << c.label;
    }
    EXPECT_EQ(w.shared.output, std::nullopt) << c.label;
  }
}

TEST(AudioLoop, FailingStreamsReopenHalfASecondLater) {
  LoopWorld w;
  AudioStatus after_failure;
  w.run(auto_start(), [&](int64_t ms) {
    if (ms == 100) w.burst_fails = true;
    if (ms == 350) {
      after_failure = w.status();
      w.burst_fails = false;
    }
    if (ms >= 1000) w.quit();
  });
  EXPECT_EQ(after_failure, (AudioStatus{AudioStatus::Kind::Error, "0x88890004"}));
  // The failing burst ran at 100 ms; the next attempt is due at 600 ms, the
  // second idle step after it (not 2 s later as after a failed attempt).
  EXPECT_EQ(w.times_of("close").front(), 100);
  EXPECT_EQ(w.times_of("open"), (std::vector<int64_t>{0, 600}));
  EXPECT_EQ(w.status().kind, AudioStatus::Kind::Playing);
}

TEST(AudioLoop, UnpluggedInputComesBackByItself) {
  LoopWorld w;
  std::vector<AudioStatus::Kind> seen;
  w.run(AudioLoopStart{"Cam", {AudioSource::Kind::Id, "in-a"}, std::nullopt}, [&](int64_t ms) {
    const AudioStatus::Kind kind = w.status().kind;
    if (seen.empty() || seen.back() != kind) seen.push_back(kind);
    if (ms == 1000) {  // unplugged: the capture calls fail and the input is gone
      w.burst_fails = true;
      w.inputs = {{"in-b", "Realtek"}};
    }
    if (ms == 3000) {
      w.burst_fails = false;
      w.inputs = {{"in-b", "Realtek"}, {"in-a", "Line In (Testquelle)"}};
    }
    if (ms >= 7000) w.quit();
  });
  EXPECT_EQ(seen, (std::vector<AudioStatus::Kind>{AudioStatus::Kind::Playing, AudioStatus::Kind::Error,
                                                  AudioStatus::Kind::NoMatchingInput,
                                                  AudioStatus::Kind::Playing}));
  // Burst failure at 1000, attempt at 1500 finds nothing, then 3500 plays.
  EXPECT_EQ(w.times_of("list"), (std::vector<int64_t>{0, 1500, 3500}));
}

TEST(AudioLoop, StreamThatStopsSignalling) {
  struct Case {
    const char* label;
    bool calls_fail;  // whether the stream's own calls tell
    bool still_signals;  // the event comes, but no sound with it
    int64_t closed_at;
    std::vector<int64_t> opens;
    AudioStatus status;
  };
  const AudioStatus failed{AudioStatus::Kind::Error, "0x88890004"};
  const AudioStatus silent{AudioStatus::Kind::Silent, ""};
  const Case cases[] = {
      // At once, then every 0.5 s: each new stream fails at its first check.
      {"calls fail", true, false, 100, {0, 600, 1150}, failed},
      // After a second without sound; opened again 2 s after the last opening.
      {"calls succeed", false, false, 1100, {0}, silent},
      {"empty packets", false, true, 1090, {0}, silent},  // the last sound came at 90
  };
  for (const Case& c : cases) {
    LoopWorld w;
    w.run(auto_start(), [&](int64_t ms) {
      if (ms == 100) {  // the device goes: no more sound
        w.packets_stop = !c.still_signals;
        w.packets_empty = c.still_signals;
        w.burst_fails = c.calls_fail;
      }
      if (ms >= 1300) w.quit();
    });
    ASSERT_FALSE(w.times_of("close").empty()) << c.label;
    EXPECT_EQ(w.times_of("close").front(), c.closed_at) << c.label;
    EXPECT_EQ(w.times_of("open"), c.opens) << c.label;
    EXPECT_EQ(w.status(), c.status) << c.label;
  }
}

// A card without a signal may stop its sound clock: its input opens but
// delivers nothing. The status stays the same while it stays silent, the
// input is opened again every 2 s, and the first sound brings back Playing.
TEST(AudioLoop, SilentInputKeepsAStatusAndRetriesEveryTwoSeconds) {
  LoopWorld w;
  std::vector<std::pair<int64_t, AudioStatus::Kind>> seen;
  w.run(auto_start(), [&](int64_t ms) {
    if (ms == 100) w.packets_empty = true;
    if (ms == 8500) w.packets_empty = false;
    const AudioStatus::Kind kind = w.status().kind;
    if (seen.empty() || seen.back().second != kind) seen.emplace_back(ms, kind);
    if (ms >= 9000) w.quit();
  });
  // The last sound came with the burst at 90: silent at 1090, seen at the
  // next idle step. The openings follow at the 2 s rhythm of the attempts,
  // each on the first idle step when it is due (1090 + 4 × 250 = 2090).
  using K = AudioStatus::Kind;
  EXPECT_EQ(seen, (std::vector<std::pair<int64_t, K>>{{10, K::Playing}, {1340, K::Silent}, {8510, K::Playing}}));
  EXPECT_EQ(w.times_of("open"), (std::vector<int64_t>{0, 2090, 4090, 6090, 8090}));
  std::lock_guard lock(w.shared.mutex);
  EXPECT_EQ(w.shared.input, (AudioEndpoint{"in-a", "Line In (Testquelle)"}));
}

TEST(AudioLoop, FailedWaitReportsItsCode) {
  LoopWorld w;
  AudioStatus after_failure;
  w.run(auto_start(), [&](int64_t ms) {
    if (ms == 100) w.wait_fails_with = static_cast<int32_t>(0x80070006u);  // invalid handle
    if (ms == 400) {  // the failed wait ended at 150; idle steps follow
      after_failure = w.status();
      w.wait_fails_with = 0;
    }
    if (ms >= 1000) w.quit();
  });
  EXPECT_EQ(after_failure, (AudioStatus{AudioStatus::Kind::Error, "0x80070006"}));
  EXPECT_EQ(w.times_of("open"), (std::vector<int64_t>{0, 650}));
}

TEST(AudioLoop, QuietStreamReportsItsQueue) {
  LoopWorld w;
  w.run(auto_start(), [&](int64_t ms) {
    if (ms == 100) w.packets_stop = true;
    if (ms >= 500) w.quit();
  });
  EXPECT_EQ(w.times_of("check").size(), 8u);  // 150, 200 ... 500
  std::lock_guard lock(w.shared.mutex);
  EXPECT_EQ(w.shared.status.kind, AudioStatus::Kind::Playing);
  EXPECT_FLOAT_EQ(w.shared.buffer_ms, 7.5f);
}

struct CommandCase {
  const char* label;
  AudioLoopStart start;
  AudioCommand command;
  bool reopens;
  const char* open_after;  // the second open, when it reopens
};

class AudioLoopCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(AudioLoopCommand, ReopensOnlyOnAChange) {
  const CommandCase& c = GetParam();
  LoopWorld w;
  w.run(c.start, [&](int64_t ms) {
    if (ms == 500) w.send(c.command);
    if (ms >= 1500) w.quit();
  });
  if (c.reopens) {
    EXPECT_EQ(w.times_of("close"), (std::vector<int64_t>{500, 1500}));
    EXPECT_EQ(w.times_of("open"), (std::vector<int64_t>{0, 500}));
    EXPECT_EQ(w.events.size() >= 2 ? w.events[w.events.size() - 2] : "", std::string("500 ") + c.open_after);
  } else {
    EXPECT_EQ(w.times_of("close"), std::vector<int64_t>{1500});
    EXPECT_EQ(w.times_of("open"), std::vector<int64_t>{0});
  }
}

const AudioLoopStart kWithOutput{"USB Grabber (Testquelle)", {}, "out-2"};
const AudioLoopStart kWithId{"Cam", {AudioSource::Kind::Id, "in-b"}, std::nullopt};

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioLoopCommand,
    testing::Values(
        CommandCase{"SameOutput", kWithOutput, set_output("out-2"), false, ""},
        CommandCase{"BothDefault", auto_start(), set_output(std::nullopt), false, ""},
        CommandCase{"OtherOutput", kWithOutput, set_output("out-3"), true, "open in-a -> out-3"},
        CommandCase{"BackToDefault", kWithOutput, set_output(std::nullopt), true, "open in-a -> default"},
        CommandCase{"SameIdAndName", kWithId, set_source({AudioSource::Kind::Id, "in-b"}, "Cam"), false, ""},
        CommandCase{"SameAutoAndName", auto_start(), set_source({}, "USB Grabber (Testquelle)"), false, ""},
        CommandCase{"OtherName", kWithId, set_source({AudioSource::Kind::Id, "in-b"}, "Cam 2"), true,
                    "open in-b -> default"},
        CommandCase{"OtherId", kWithId, set_source({AudioSource::Kind::Id, "in-a"}, "Cam"), true,
                    "open in-a -> default"},
        CommandCase{"IdToAuto", kWithId, set_source({}, "Testquelle"), true, "open in-a -> default"}),
    [](const testing::TestParamInfo<CommandCase>& param) { return std::string(param.param.label); });

AudioCommand set_sound_delay(uint32_t ms) {
  AudioCommand c;
  c.kind = AudioCommand::Kind::SetSoundDelay;
  c.sound_delay_ms = ms;
  return c;
}

// The opening of both scripts below: 120 ms at 0.5 s (the delay shown read
// back at 0.7 s), the same again at 0.8 s, 1000 ms at 1 s.
void first_delay_steps(LoopWorld& w, int64_t ms, uint32_t& shown_at_700) {
    if (ms == 500) w.send(set_sound_delay(120));
    if (ms == 700) {
      std::lock_guard lock(w.shared.mutex);
      shown_at_700 = w.shared.sound_delay_ms;
    }
    if (ms == 800) w.send(set_sound_delay(120));
    if (ms == 1000) w.send(set_sound_delay(1000));
}

// Running streams take a new delay as they are, without opening anew (which
// would move the output's own delay); the same one changes nothing, and more
// than 300 ms is taken as 300. Streams opened later get the delay in force.
TEST(AudioLoop, SoundDelayReachesTheRunningStreams) {
  LoopWorld w;
  uint32_t shown_at_700 = 0;
  w.run(auto_start(), [&](int64_t ms) {
    first_delay_steps(w, ms, shown_at_700);
    if (ms == 1200) w.burst_fails = true;  // closed, opened again 0.5 s later
    if (ms == 1700) {  // when the failed streams are to be opened again
      w.burst_fails = false;
      w.send(set_sound_delay(200));  // while closed: for the next opening
    }
    if (ms >= 1900) w.quit();
  });
  EXPECT_EQ(w.times_of("delay"), (std::vector<int64_t>{500, 1000}));
  EXPECT_EQ(w.times_of("open"), (std::vector<int64_t>{0, 1700}));
  EXPECT_EQ(w.opened_delays_ms, (std::vector<uint32_t>{0, 200}));
  EXPECT_EQ(std::count(w.events.begin(), w.events.end(), "1000 delay 300"), 1);
  EXPECT_EQ(shown_at_700, 120u);
  std::lock_guard lock(w.shared.mutex);
  EXPECT_EQ(w.shared.sound_delay_ms, 200u);
  EXPECT_EQ(w.shared.status.kind, AudioStatus::Kind::Playing);
}

// Streams that cannot take a new delay are opened anew with it at once.
TEST(AudioLoop, SoundDelayReopensStreamsThatCannotTakeIt) {
  LoopWorld w;
  w.delay_taken_live = false;
  uint32_t shown_at_700 = 0;
  w.run(auto_start(), [&](int64_t ms) {
    first_delay_steps(w, ms, shown_at_700);
    if (ms == 1200) w.send(set_sound_delay(300));
    if (ms == 1400) w.send(set_sound_delay(0));
    if (ms >= 1500) w.quit();
  });
  EXPECT_EQ(w.times_of("open"), (std::vector<int64_t>{0, 500, 1000, 1400}));
  EXPECT_EQ(w.opened_delays_ms, (std::vector<uint32_t>{0, 120, 300, 0}));
  EXPECT_EQ(shown_at_700, 120u);
  std::lock_guard lock(w.shared.mutex);
  EXPECT_EQ(w.shared.sound_delay_ms, 0u);
  EXPECT_EQ(w.shared.status.kind, AudioStatus::Kind::Playing);
}

TEST(AudioLoop, CommandWhileIdleActsAtOnce) {
  LoopWorld w;
  w.run(AudioLoopStart{"Cam", {AudioSource::Kind::Off, ""}, std::nullopt}, [&](int64_t ms) {
    if (ms == 500) w.send(set_source({}, "USB Grabber (Testquelle)"));
    if (ms >= 1000) w.quit();
  });
  EXPECT_EQ(w.times_of("list"), (std::vector<int64_t>{0, 500}));
  EXPECT_EQ(w.times_of("open"), std::vector<int64_t>{500});
}

TEST(AudioLoop, EndpointChanges) {
  struct Case {
    const char* label;
    bool playing;              // streams open when the change comes
    const char* new_default;   // the default output after the change
    std::vector<int64_t> lists;
    std::vector<int64_t> closes;
  };
  const Case cases[] = {
      // Without streams the next attempt comes at once instead of at 2000.
      {"idle", false, "out-default", {0, 500, 2500}, {}},
      {"same output", true, "out-default", {0}, {1000}},
      {"default moved", true, "out-other", {0, 500}, {500, 1000}},
  };
  for (const Case& c : cases) {
    LoopWorld w;
    if (!c.playing) w.inputs.clear();
    w.run(auto_start(), [&](int64_t ms) {
      if (ms == 500) {
        w.default_output = c.new_default;
        w.changed = true;
      }
      if (ms >= 1000 && c.playing) w.quit();
      if (ms >= 3000) w.quit();
    });
    EXPECT_EQ(w.times_of("list"), c.lists) << c.label;
    EXPECT_EQ(w.times_of("close"), c.closes) << c.label;
  }
}

TEST(AudioLoop, EndsWhenTheChannelCloses) {
  LoopWorld w;
  w.run(auto_start(), [&](int64_t ms) {
    if (ms == 300) w.channel.first = Sender<AudioCommand>();
  });
  EXPECT_EQ(w.times_of("close"), std::vector<int64_t>{300});
}

}  // namespace
}  // namespace gh
