#include "audio/audio_loop.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

#include "audio/endpoint_pairing.h"
#include "base/hresult_text.h"

namespace gh {
namespace {

using std::chrono::milliseconds;

class Loop {
 public:
  Loop(AudioShared& shared, AudioDevices& devices, AudioTiming& timing, AudioLoopStart start)
      : shared_(shared),
        devices_(devices),
        timing_(timing),
        video_name_(std::move(start.video_name)),
        source_(std::move(start.source)),
        output_id_(std::move(start.output_id)),
        next_attempt_(timing.now()) {}

  void run(Receiver<AudioCommand>& commands) {
    for (;;) {
      follow_endpoint_changes();
      std::optional<std::variant<AudioCommand, RecvError>> early;
      if (!streams_) {
        if (timing_.now() >= next_attempt_) {
          next_attempt_ = timing_.now() + milliseconds(kAudioRetryAfterAttemptMs);
          attempt();
        }
        if (!streams_) early = timing_.idle_wait(commands, kAudioIdleMs);
      }
      if (streams_) play();
      if (early && !handle(std::move(*early))) break;
      if (!handle_waiting(commands)) break;
    }
    streams_.reset();
  }

 private:
  // A reported change may have moved the default output, or taken away ours.
  void follow_endpoint_changes() {
    if (!devices_.take_endpoints_changed()) return;
    if (streams_) {
      const std::optional<std::string> now_id = devices_.resolve_output(output_id_);
      if (now_id && *now_id == streams_->output_id()) return;
      streams_.reset();
    }
    next_attempt_ = timing_.now();
  }

  // The device calls run without the lock: the overlay reads AudioShared in
  // every drawn pass, and an open can take a long time. Readers see the
  // previous state until the outcome is stored in one step.
  void attempt() {
    const std::vector<AudioEndpoint> inputs = devices_.list_inputs();
    const std::optional<AudioEndpoint> input = choose_input(source_, video_name_, inputs);
    if (source_.kind == AudioSource::Kind::Off || !input) {
      const AudioStatus::Kind kind = source_.kind == AudioSource::Kind::Off
                                         ? AudioStatus::Kind::Off
                                         : AudioStatus::Kind::NoMatchingInput;
      silent_ = false;
      std::lock_guard lock(shared_.mutex);
      shared_.status = AudioStatus{kind, {}};
      shared_.input.reset();
      return;
    }
    AudioDevices::Opened opened = devices_.open(*input, output_id_, sound_delay_ms_);
    std::lock_guard lock(shared_.mutex);
    shared_.input = *input;
    if (opened.streams) {
      // An input that has been silent stays so until sound comes from it.
      shared_.status = AudioStatus{silent_ ? AudioStatus::Kind::Silent : AudioStatus::Kind::Playing, {}};
      shared_.output = std::move(opened.output);
      shared_.sound_delay_ms = sound_delay_ms_;
      streams_ = std::move(opened.streams);
      last_sound_at_ = timing_.now();
    } else {
      silent_ = false;
      shared_.status = AudioStatus{AudioStatus::Kind::Error, hresult_text(opened.hresult)};
    }
  }

  AudioStreams::Burst wait_and_copy() {
    const AudioStreams::Waited waited = streams_->wait_for_packets(kAudioPacketWaitMs);
    switch (waited.wait) {
      case AudioStreams::Wait::Packet:
        return streams_->copy_burst(shared_);
      case AudioStreams::Wait::TimedOut:
        // A stream whose device has gone may simply stop signalling.
        return streams_->check_streams();
      case AudioStreams::Wait::Failed:
        break;
    }
    return AudioStreams::Burst{waited.hresult, false, 0.0f, 0};
  }

  void play() {
    const AudioStreams::Burst burst = wait_and_copy();
    const Instant now = timing_.now();
    if (burst.captured_frames > 0) last_sound_at_ = now;
    const bool stalled = burst.ok && now - last_sound_at_ >= milliseconds(kAudioStalledMs);
    // Closing takes tens of milliseconds (both streams stop and release):
    // never under the lock, which the overlay and the menu wait for.
    std::unique_ptr<AudioStreams> closing;
    {
      std::lock_guard lock(shared_.mutex);
      if (burst.ok && !stalled) {
        shared_.buffer_ms = burst.buffer_ms;
        if (burst.captured_frames > 0 && silent_) {
          silent_ = false;
          shared_.status = AudioStatus{AudioStatus::Kind::Playing, {}};
        }
        return;
      }
      shared_.status = stalled ? AudioStatus{AudioStatus::Kind::Silent, {}}
                               : AudioStatus{AudioStatus::Kind::Error, hresult_text(burst.hresult)};
      closing = std::move(streams_);
    }
    silent_ = stalled;
    // A silent input is opened again at the rhythm of the attempts, counted
    // from the last opening; failing streams soon.
    if (!stalled) next_attempt_ = now + milliseconds(kAudioRetryAfterFailureMs);
  }

  bool handle_waiting(Receiver<AudioCommand>& commands) {
    for (;;) {
      auto received = commands.try_recv();
      if (std::holds_alternative<RecvError>(received) &&
          std::get<RecvError>(received) == RecvError::Timeout)
        return true;
      if (!handle(std::move(received))) return false;
    }
  }

  // False when the loop is to end.
  bool handle(std::variant<AudioCommand, RecvError> received) {
    if (std::holds_alternative<RecvError>(received))
      return std::get<RecvError>(received) == RecvError::Timeout;
    AudioCommand& command = std::get<AudioCommand>(received);
    switch (command.kind) {
      case AudioCommand::Kind::Quit:
        return false;
      case AudioCommand::Kind::SetOutput:
        if (same_output(command.output_id, output_id_)) return true;
        output_id_ = std::move(command.output_id);
        break;
      case AudioCommand::Kind::SetSource:
        if (same_source(command.source, command.video_name, source_, video_name_)) return true;
        source_ = std::move(command.source);
        video_name_ = std::move(command.video_name);
        break;
      case AudioCommand::Kind::SetSoundDelay: {
        const uint32_t delay_ms = std::min(command.sound_delay_ms, kMaxSoundDelayMs);
        if (delay_ms == sound_delay_ms_) return true;
        sound_delay_ms_ = delay_ms;
        // Running streams take it as they are: reopening would move the
        // output's own delay, which differs from one opening to the next.
        if (streams_ && streams_->set_sound_delay(delay_ms)) {
          std::lock_guard lock(shared_.mutex);
          shared_.sound_delay_ms = delay_ms;
          return true;
        }
        break;
      }
    }
    streams_.reset();
    next_attempt_ = timing_.now();
    return true;
  }

  AudioShared& shared_;
  AudioDevices& devices_;
  AudioTiming& timing_;
  std::string video_name_;
  AudioSource source_;
  std::optional<std::string> output_id_;
  Instant next_attempt_;
  std::unique_ptr<AudioStreams> streams_;
  Instant last_sound_at_;  // the last burst that captured sound, or the opening
  uint32_t sound_delay_ms_ = 0;  // how much later the sound plays than it comes
  bool silent_ = false;          // the last streams delivered no sound
};

}  // namespace

bool same_output(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a == b;
}

bool same_source(const AudioSource& a, std::string_view a_video_name, const AudioSource& b,
                 std::string_view b_video_name) {
  if (a.kind != b.kind) return false;
  if (a.kind == AudioSource::Kind::Id && a.id != b.id) return false;
  return a_video_name == b_video_name;
}

void run_audio_loop(Receiver<AudioCommand>& commands, AudioShared& shared, AudioDevices& devices,
                    AudioTiming& timing, AudioLoopStart start) {
  Loop loop(shared, devices, timing, std::move(start));
  loop.run(commands);
}

}  // namespace gh
