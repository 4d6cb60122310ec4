// The audio thread opens its streams without holding the AudioShared lock:
// the overlay reads the record in every drawn pass and must not wait for a
// slow device.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "audio/audio_loop.h"

namespace gh {
namespace {

struct QuietStreams final : AudioStreams {
  Wait wait_for_packets(uint32_t) override { return Wait::Packet; }
  Burst copy_burst(const AudioShared&) override { return {0, true, 5.0f, 480}; }
  Burst check_streams() override { return {0, true, 5.0f, 0}; }
  const std::string& output_id() const override { return id; }
  std::string id = "out";
};

// Opening takes as long as another thread needs to read AudioShared.
struct SlowDevices final : AudioDevices {
  explicit SlowDevices(AudioShared& s) : shared(s) {}
  std::vector<AudioEndpoint> list_inputs() override { return {{"in", "Line In (Testquelle)"}}; }
  Opened open(const AudioEndpoint&, const std::optional<std::string>&) override {
    auto reader = std::async(std::launch::async, [this] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (std::chrono::steady_clock::now() < end) {
        std::unique_lock lock(shared.mutex, std::try_to_lock);
        if (lock.owns_lock()) {
          seen_during_open = shared.status.kind;
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return false;
    });
    read_during_open = reader.get();
    Opened o;
    o.streams = std::make_unique<QuietStreams>();
    o.output = AudioEndpoint{"out", "Speakers"};
    return o;
  }
  std::optional<std::string> resolve_output(const std::optional<std::string>&) override { return "out"; }
  bool take_endpoints_changed() override { return false; }

  AudioShared& shared;
  bool read_during_open = false;
  AudioStatus::Kind seen_during_open = AudioStatus::Kind::Off;
};

TEST(AudioLoopLock, OthersReadTheOldStateWhileStreamsOpen) {
  AudioShared shared(1.0f, false);
  SlowDevices devices(shared);
  SystemAudioTiming timing;
  auto [tx, rx] = make_channel<AudioCommand>();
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

}  // namespace
}  // namespace gh
