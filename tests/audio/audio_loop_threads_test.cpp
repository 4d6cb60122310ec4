// The audio thread opens and closes its streams without holding the
// AudioShared lock: the overlay reads the record in every drawn pass and must
// not wait for a slow device.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "audio/audio_loop.h"

namespace gh {
namespace {

// Whether another thread gets the lock within a generous deadline.
bool reader_gets_lock(AudioShared& shared, AudioStatus::Kind* seen = nullptr) {
  // The attempt needs a thread of its own: the caller may be the loop thread, and trying a
  // std::mutex that the same thread already holds is undefined. std::launch::async rules out a
  // deferred run on the caller.
  auto reader = std::async(std::launch::async, [&shared, seen] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      // Only tries the lock. If the caller holds it while waiting in get() below, a blocking lock
      // would never return; this way the reader gives up after 2 s and reports false.
      std::unique_lock lock(shared.mutex, std::try_to_lock);
      if (lock.owns_lock()) {
        if (seen) *seen = shared.status.kind;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  });
  return reader.get();
}

// Each wait returns at once and each burst carries sound, so the loop can reach Playing without
// real time having to pass.
struct QuietStreams final : AudioStreams {
  Waited wait_for_packets(uint32_t) override { return Wait::Packet; }
  Burst copy_burst(const AudioShared&) override { return {0, true, 5.0f, 480}; }
  Burst check_streams() override { return {0, true, 5.0f, 0}; }
  bool set_sound_delay(uint32_t) override { return true; }
  const std::string& output_id() const override { return id; }
  std::string id = "out";
};

// Opening takes as long as another thread needs to read AudioShared.
struct SlowDevices final : AudioDevices {
  explicit SlowDevices(AudioShared& s) : shared(s) {}
  std::vector<AudioEndpoint> list_inputs() override { return {{"in", "Line In (Testquelle)"}}; }
  Opened open(const AudioEndpoint&, const std::optional<std::string>&, uint32_t) override {
    // Runs on the loop thread in the middle of the opening. A lock held around open() would stay
    // held until the reader gives up, which leaves false here.
    read_during_open = reader_gets_lock(shared, &seen_during_open);
    Opened o;
    o.streams = std::make_unique<QuietStreams>();
    o.output = AudioEndpoint{"out", "Speakers"};
    return o;
  }
  std::optional<std::string> resolve_output(const std::optional<std::string>&) override { return "out"; }
  bool take_endpoints_changed() override { return false; }

  AudioShared& shared;
  // Written by the loop thread and read by the test after join(), so they need no lock. The
  // initial values fail both expectations if open() is never called.
  bool read_during_open = false;
  AudioStatus::Kind seen_during_open = AudioStatus::Kind::Off;
};

TEST(AudioLoopLock, OthersReadTheOldStateWhileStreamsOpen) {
  AudioShared shared(1.0f, false);
  SlowDevices devices(shared);
  SystemAudioTiming timing;
  auto [tx, rx] = make_channel<AudioCommand>();
  // The receiver moves into the thread while the sender stays with the test; mutable lets the loop
  // take it by non-const reference.
  std::thread loop([&, receiver = std::move(rx)]() mutable {
    run_audio_loop(receiver, shared, devices, timing, AudioLoopStart{"USB Grabber (Testquelle)", {}, {}});
  });
  // Until it plays, then quit.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    {
      std::lock_guard lock(shared.mutex);
      if (shared.status.kind == AudioStatus::Kind::Playing) break;
    }
    // Leaves the loop instead of asserting: returning with the thread still joinable would
    // terminate the program. The status check after join() reports the failure.
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  tx.send(AudioCommand{AudioCommand::Kind::Quit, {}, {}, {}});
  loop.join();
  EXPECT_TRUE(devices.read_during_open) << "the lock was held while the streams opened";
  EXPECT_EQ(devices.seen_during_open, AudioStatus::Kind::Starting);
  std::lock_guard lock(shared.mutex);
  EXPECT_EQ(shared.status.kind, AudioStatus::Kind::Playing);
  EXPECT_EQ(shared.input, (AudioEndpoint{"in", "Line In (Testquelle)"}));
}

// Streams that end in one of the ways that close them from the loop's own
// playing step. Closing them takes as long as another thread needs to read
// AudioShared.
enum class Ending : uint8_t { BurstFails, WaitFails, StaysSilent };

struct EndingStreams final : AudioStreams {
  EndingStreams(AudioShared& s, Ending e, std::promise<bool> read) : shared(s), ending(e), read_during_close(std::move(read)) {}
  // The destructor runs on whichever thread drops the streams, so the reader meets the lock
  // exactly as the loop holds it while closing.
  ~EndingStreams() override { read_during_close.set_value(reader_gets_lock(shared)); }
  Waited wait_for_packets(uint32_t) override {
    // Fails at the first wait, before any burst is copied.
    if (ending == Ending::WaitFails) return {Wait::Failed, static_cast<int32_t>(0x80070006u)};
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // paces the packets
    return Wait::Packet;
  }
  Burst copy_burst(const AudioShared&) override {
    if (ending == Ending::BurstFails) return {static_cast<int32_t>(0x88890004u), false, 0.0f, 0};
    // A successful burst with a count of 0: packets keep coming, but none brings sound, which
    // leads to the silent ending.
    return {0, true, 5.0f, 0};  // nothing captured
  }
  Burst check_streams() override { return {0, true, 5.0f, 0}; }
  bool set_sound_delay(uint32_t) override { return true; }
  const std::string& output_id() const override { return id; }
  AudioShared& shared;
  Ending ending;
  std::promise<bool> read_during_close;
  std::string id = "out";
};

struct EndingDevices final : AudioDevices {
  EndingDevices(AudioShared& s, Ending e) : shared(s), ending(e) {}
  std::vector<AudioEndpoint> list_inputs() override { return {{"in", "Line In (Testquelle)"}}; }
  Opened open(const AudioEndpoint&, const std::optional<std::string>&, uint32_t) override {
    Opened o;
    // The promise went to the first streams. A second set would hold an empty one, and set_value()
    // would throw out of its destructor.
    if (opened) {
      o.hresult = static_cast<int32_t>(0x88890004u);  // only one stream to close
      return o;
    }
    opened = true;
    o.streams = std::make_unique<EndingStreams>(shared, ending, std::move(read_during_close));
    o.output = AudioEndpoint{"out", "Speakers"};
    return o;
  }
  std::optional<std::string> resolve_output(const std::optional<std::string>&) override { return "out"; }
  bool take_endpoints_changed() override { return false; }
  AudioShared& shared;
  Ending ending;
  bool opened = false;
  std::promise<bool> read_during_close;
};

TEST(AudioLoopLock, StreamsCloseAfterTheLockIsFreed) {
  for (const Ending ending : {Ending::BurstFails, Ending::WaitFails, Ending::StaysSilent}) {
    SCOPED_TRACE(static_cast<int>(ending));
    AudioShared shared(1.0f, false);
    EndingDevices devices(shared, ending);
    // Taken before the loop starts, because open() moves the promise away. The future stays tied
    // to the moved promise's state.
    std::future<bool> read_during_close = devices.read_during_close.get_future();
    SystemAudioTiming timing;
    auto [tx, rx] = make_channel<AudioCommand>();
    std::thread loop([&, receiver = std::move(rx)]() mutable {
      run_audio_loop(receiver, shared, devices, timing, AudioLoopStart{"USB Grabber (Testquelle)", {}, {}});
    });
    // A silent stream is closed after a second; allow for a busy machine.
    const bool closed = read_during_close.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Quit and join come before the assertion so that a failure cannot leave the thread running.
    // Quit also destroys streams that are still open and so fulfils the promise, but closed was
    // settled before that and stays false.
    tx.send(AudioCommand{AudioCommand::Kind::Quit, {}, {}, {}, 0});
    loop.join();
    ASSERT_TRUE(closed) << "the streams were not closed";
    EXPECT_TRUE(read_during_close.get()) << "the lock was held while the streams closed";
  }
}

}  // namespace
}  // namespace gh
