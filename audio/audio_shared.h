#pragma once
// What the audio thread shares with the menu, the overlay and the
// user-interface thread.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "settings/settings.h"

namespace gh {

struct AudioEndpoint {
  std::string id;    // IMMDevice::GetId
  std::string name;  // friendly name
  friend bool operator==(const AudioEndpoint&, const AudioEndpoint&) = default;
};

struct AudioStatus {
  // Silent: the input opens but delivers no sound (a card without a signal
  // may stop its sound clock); it is opened again every few seconds.
  enum class Kind : uint8_t { Starting, Playing, NoMatchingInput, Off, Error, Silent };
  Kind kind = Kind::Starting;
  std::string text;  // with Error: "0x" and eight lower-case hex digits
  friend bool operator==(const AudioStatus&, const AudioStatus&) = default;
};

struct AudioShared {
  AudioShared(float initial_volume, bool initial_muted) : volume(initial_volume), muted(initial_muted) {}

  // Held only for a copy or a store. The audio thread opens its streams
  // without it and stores the outcome in one step, and closes them only
  // after letting it go.
  std::mutex mutex;
  // Written by the audio thread only.
  std::optional<AudioEndpoint> input;   // guarded by mutex; kept with an Error status
  std::optional<AudioEndpoint> output;  // guarded by mutex; of the last streams opened
  AudioStatus status;                   // guarded by mutex
  float buffer_ms = 0.0f;               // guarded by mutex; queued after the last burst
  uint32_t sound_delay_ms = 0;          // guarded by mutex; held back by the running streams

  // Written by the user-interface thread, read by the audio thread per packet.
  std::atomic<float> volume;
  std::atomic<bool> muted;
};

// user-interface thread -> audio thread
struct AudioCommand {
  enum class Kind : uint8_t { SetSource, SetOutput, Quit, SetSoundDelay };
  Kind kind = Kind::Quit;
  std::string video_name;               // with SetSource
  AudioSource source;                   // with SetSource
  std::optional<std::string> output_id; // with SetOutput
  uint32_t sound_delay_ms = 0;          // with SetSoundDelay
};

// The longest sound delay: longer values are taken as this one.
inline constexpr uint32_t kMaxSoundDelayMs = 300;

}  // namespace gh
