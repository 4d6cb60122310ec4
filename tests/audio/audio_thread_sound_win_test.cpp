// The audio thread against real sound devices: a tone written into the
// test's pipe source must come out of the chosen null sink at the level the
// volume asks for.
#include "audio/audio_thread_win.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "audio/endpoints_win.h"
#include "audio/sound_devices_win.h"
#include "support/test_files_win.h"
#include "support/wait_until_win.h"

namespace gh::test {
namespace {

constexpr int kAmplitude = 16000;
// A sine of peak A has the root mean square A / sqrt(2).
const double kFullRms = kAmplitude / std::sqrt(2.0);
constexpr size_t kWindowSamples = 4800;  // 50 ms of stereo at 48 kHz

bool wait_until(const std::function<bool()>& done, DWORD timeout_ms) {
  return test::wait_until(done, timeout_ms, 20);
}

class AudioThreadPlaying : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(d.ready());
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const std::optional<AudioEndpoint> in = named(list_endpoints(eCapture), d.source_name);
    const std::optional<AudioEndpoint> out_a = named(list_endpoints(eRender), d.sink_a_name);
    const std::optional<AudioEndpoint> out_b = named(list_endpoints(eRender), d.sink_b_name);
    ASSERT_TRUE(in && out_a && out_b);
    input = *in;
    output_a = *out_a;
    output_b = *out_b;
    // A tone for the whole test; the pipe source plays silence without one.
    tone = write_tone(d.fifo, 1000.0, kAmplitude, 30.0);
    ASSERT_TRUE(tone);
  }
  void TearDown() override {
    if (thread) thread->stop();
    CoUninitialize();
  }

  void start(AudioSource source, std::string video_name, std::optional<std::string> output_id) {
    DWORD error = 0;
    thread = start_audio_thread(AudioStart{shared, std::move(video_name), std::move(output_id), std::move(source)},
                                error);
    ASSERT_TRUE(thread) << error;
  }
  AudioStatus status() {
    std::lock_guard lock(shared->mutex);
    return shared->status;
  }
  bool playing_on(const std::string& output_id) {
    std::lock_guard lock(shared->mutex);
    return shared->status.kind == AudioStatus::Kind::Playing && shared->output && shared->output->id == output_id;
  }
  // The loudest 50 ms of what the sink plays in the next seconds, counted
  // from when the recorder has started delivering.
  double recorded_rms(const std::string& sink, double seconds) {
    const SinkRecording recording = record_next(sink, seconds);
    EXPECT_TRUE(recording.started);
    if (!recording.started) return -1.0;
    EXPECT_TRUE(recording.delivered) << "the recorder of " << sink << " delivers nothing";
    EXPECT_GT(recording.samples.size(), kWindowSamples * 4) << "too little recorded from " << sink;
    return loudest_rms(recording.samples, kWindowSamples);
  }
  void send(AudioCommand command) { thread->commands.send(std::move(command)); }

  SoundDevices& d = sound_devices();
  std::shared_ptr<AudioShared> shared = std::make_shared<AudioShared>(1.0f, false);
  std::optional<AudioThreadHandle> thread;
  std::optional<UnixJob> tone;
  AudioEndpoint input, output_a, output_b;
};

TEST_F(AudioThreadPlaying, PairedInputAtTheVolumesLevel) {
  start(AudioSource{}, "USB Grabber (Testquelle " + d.tag + ")", output_a.id);
  ASSERT_TRUE(wait_until([&] { return playing_on(output_a.id); }, 5000)) << status().text;
  {
    std::lock_guard lock(shared->mutex);
    EXPECT_EQ(shared->input, input);
    EXPECT_EQ(shared->output, output_a);
  }
  struct Case {
    const char* label;
    float volume;
    bool muted;
    double rms;  // expected
  };
  const Case cases[] = {
      {"100 %", 1.0f, false, kFullRms},
      {"50 % is -12 dB", 0.5f, false, kFullRms * std::pow(10.0, -12.0412 / 20.0)},
      {"muted", 0.8f, true, 0.0},
  };
  for (const Case& c : cases) {
    shared->volume.store(c.volume);
    shared->muted.store(c.muted);
    Sleep(300);  // what was queued at the old level has played by then
    const double rms = recorded_rms(d.sink_a, 1.5);
    if (c.rms > 0.0) {
      EXPECT_NEAR(20.0 * std::log10(rms / kFullRms), 20.0 * std::log10(c.rms / kFullRms), 0.5)
          << c.label << ": rms " << rms;
    } else {
      EXPECT_LT(rms, 2.0) << c.label;
    }
  }
  std::lock_guard lock(shared->mutex);
  EXPECT_GT(shared->buffer_ms, 0.0f);
  EXPECT_LE(shared->buffer_ms, 40.0f);
}

TEST_F(AudioThreadPlaying, SetOutputMovesTheSound) {
  start(AudioSource{AudioSource::Kind::Id, input.id}, "", output_a.id);
  ASSERT_TRUE(wait_until([&] { return playing_on(output_a.id); }, 5000)) << status().text;
  send(AudioCommand{AudioCommand::Kind::SetOutput, {}, {}, output_b.id});
  ASSERT_TRUE(wait_until([&] { return playing_on(output_b.id); }, 3000)) << status().text;
  Sleep(300);
  EXPECT_GT(recorded_rms(d.sink_b, 1.0), kFullRms * 0.8);
  EXPECT_LT(recorded_rms(d.sink_a, 1.0), 2.0);
  // The output in use once more: it keeps playing there.
  send(AudioCommand{AudioCommand::Kind::SetOutput, {}, {}, output_b.id});
  EXPECT_GT(recorded_rms(d.sink_b, 1.0), kFullRms * 0.8);
  EXPECT_TRUE(playing_on(output_b.id));
}

TEST_F(AudioThreadPlaying, RemovedInputGivesAnErrorAndComesBack) {
  start(AudioSource{AudioSource::Kind::Id, input.id}, "", output_a.id);
  ASSERT_TRUE(wait_until([&] { return playing_on(output_a.id); }, 5000)) << status().text;
  ASSERT_TRUE(d.source_module->unload());
  EXPECT_TRUE(wait_until([&] { return status().kind == AudioStatus::Kind::Error; }, 5000))
      << static_cast<int>(status().kind);
  EXPECT_EQ(status().text.substr(0, 2), "0x");
  ASSERT_TRUE(d.source_module->reload());
  tone = write_tone(d.fifo, 1000.0, kAmplitude, 30.0);
  ASSERT_TRUE(tone);
  EXPECT_TRUE(wait_until([&] { return playing_on(output_a.id); }, 6000)) << status().text;
  Sleep(300);
  EXPECT_GT(recorded_rms(d.sink_a, 1.0), kFullRms * 0.8);
}

}  // namespace
}  // namespace gh::test
