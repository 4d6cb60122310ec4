#pragma once
// The sound devices every test of the sound test program shares, made in the
// environment's PulseAudio server before the program first asks Windows for
// endpoints (Wine lists them once per process) and removed at its end.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "audio/endpoints_win.h"
#include "support/unix_sound_win.h"

namespace gh::test {

struct SoundDevices {
  std::string tag;           // unique to this run, part of every name
  std::string sink_a;        // PulseAudio names
  std::string sink_b;
  std::string source;
  std::string fifo;          // feeds source
  std::string sink_a_name;   // friendly names as Windows shows them
  std::string sink_b_name;
  std::string source_name;   // "Line In (Testquelle <tag>)"
  std::optional<PulseModule> sink_a_module;
  std::optional<PulseModule> sink_b_module;
  std::optional<PulseModule> source_module;
  bool ready() const { return sink_a_module && sink_b_module && source_module; }
};

// The shared devices (made by the program's test environment).
SoundDevices& sound_devices();

// The endpoint of that friendly name in the list; a copy, the lists are temporaries.
inline std::optional<AudioEndpoint> named(const std::vector<AudioEndpoint>& list, const std::string& name) {
  const auto it = std::find_if(list.begin(), list.end(), [&](const AudioEndpoint& e) { return e.name == name; });
  if (it == list.end()) return std::nullopt;
  return *it;
}

}  // namespace gh::test
