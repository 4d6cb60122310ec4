#pragma once
// The sound devices every test of the sound test program shares, made in the
// environment's PulseAudio server before the program first asks Windows for
// endpoints (Wine lists them once per process) and removed at its end.
#include <optional>
#include <string>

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

}  // namespace gh::test
