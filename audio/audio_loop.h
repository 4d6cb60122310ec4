#pragma once
// The audio thread's work, apart from the sound interfaces it drives: which
// input to open and when, retries, commands and what it reports in
// AudioShared. The Windows layer (audio_thread_win.cpp) supplies the devices.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio/audio_shared.h"
#include "base/channel.h"
#include "base/clock.h"
#include "settings/settings.h"

namespace gh {

// A running capture and render stream pair.
class AudioStreams {
 public:
  virtual ~AudioStreams() = default;

  enum class Wait : uint8_t { Packet, TimedOut, Failed };
  struct Waited {
    // Implicit, so that a bare Wait is an outcome without an error code.
    Waited(Wait w, int32_t code = 0) : wait(w), hresult(code) {}
    Wait wait;
    int32_t hresult;  // with Failed: why
  };
  // Waits for the capture side to signal new packets.
  virtual Waited wait_for_packets(uint32_t timeout_ms) = 0;

  struct Burst {
    int32_t hresult = 0;  // the failing call's code; 0 when every call succeeded
    bool ok = true;
    float buffer_ms = 0.0f;     // held afterwards: queued on the output and in the delay line
    uint32_t captured_frames = 0;  // taken from the capture side
  };
  // Moves every waiting packet to the output, reading the volume and the mute
  // flag of audio for each packet.
  virtual Burst copy_burst(const AudioShared& audio) = 0;

  // Asks both streams whether they still work, after a wait without packets
  // (a stream whose device has gone may simply stop signalling); reports
  // what is queued on the output like a burst.
  virtual Burst check_streams() = 0;

  // Holds the sound back by sound_delay_ms from now on, without opening the
  // streams anew (the output's own delay stays as it is); false when the
  // streams cannot, and are to be opened anew for it.
  virtual bool set_sound_delay(uint32_t sound_delay_ms) = 0;

  // The identifier of the output it plays to.
  virtual const std::string& output_id() const = 0;
};

// The sound system as the loop needs it.
class AudioDevices {
 public:
  virtual ~AudioDevices() = default;

  virtual std::vector<AudioEndpoint> list_inputs() = 0;

  struct Opened {
    std::unique_ptr<AudioStreams> streams;  // none on failure
    AudioEndpoint output;                   // with streams
    int32_t hresult = 0;                    // without streams: why
  };
  // Opens input to play on the output with that identifier (none, unknown or
  // inactive: the default output), holding the sound back by sound_delay_ms.
  virtual Opened open(const AudioEndpoint& input, const std::optional<std::string>& output_id,
                      uint32_t sound_delay_ms) = 0;

  // The identifier of the output that output_id resolves to now; none on failure.
  virtual std::optional<std::string> resolve_output(const std::optional<std::string>& output_id) = 0;

  // Whether the system reported a change of its endpoints since the last call.
  virtual bool take_endpoints_changed() = 0;
};

// Time for the loop: the clock and the idle wait, which may return early with
// a command.
class AudioTiming {
 public:
  virtual ~AudioTiming() = default;
  virtual Instant now() = 0;
  virtual std::variant<AudioCommand, RecvError> idle_wait(Receiver<AudioCommand>& commands,
                                                          uint32_t timeout_ms) = 0;
};

// The real clock; the idle wait waits on the channel.
class SystemAudioTiming final : public AudioTiming {
 public:
  Instant now() override { return Clock::now(); }
  std::variant<AudioCommand, RecvError> idle_wait(Receiver<AudioCommand>& commands,
                                                  uint32_t timeout_ms) override {
    return commands.recv_for(timeout_ms);
  }
};

struct AudioLoopStart {
  std::string video_name;
  AudioSource source;
  std::optional<std::string> output_id;
};

// Intervals of the loop.
inline constexpr uint32_t kAudioIdleMs = 250;
inline constexpr uint32_t kAudioPacketWaitMs = 50;
inline constexpr uint32_t kAudioRetryAfterAttemptMs = 2000;
inline constexpr uint32_t kAudioRetryAfterFailureMs = 500;
// A shared-mode capture stream delivers sound every few milliseconds, silence
// included; one that has delivered nothing for this long is silent: its
// device has gone although its calls still succeed, or the card stopped its
// sound clock for want of a signal. It is reported as Silent and opened again
// at the rhythm of the attempts, until sound comes.
inline constexpr uint32_t kAudioStalledMs = 1000;

// Whether a command changes nothing: the same output (both default, or the
// same identifier), or the same source and byte-for-byte the same video name.
bool same_output(const std::optional<std::string>& a, const std::optional<std::string>& b);
bool same_source(const AudioSource& a, std::string_view a_video_name, const AudioSource& b,
                 std::string_view b_video_name);

// Runs until a quit command arrives or the channel closes. Closes the
// streams before it returns.
void run_audio_loop(Receiver<AudioCommand>& commands, AudioShared& shared, AudioDevices& devices,
                    AudioTiming& timing, AudioLoopStart start);

}  // namespace gh
