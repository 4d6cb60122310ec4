#pragma once
// The input signal as the card maker's library reports it.
#include <cstdint>
#include <optional>

namespace gh {

struct Signal {
  uint32_t width = 0;
  uint32_t height = 0;
  double fps = 0.0;
  bool interlaced = false;
  friend bool operator==(const Signal&, const Signal&) = default;
};

// Result of asking the library about a card's input: unavailable (no library,
// channel not found) or the state (0 none, 1 unsupported, 2 locking, 3 locked)
// with the signal when it is valid.
struct SignalProbe {
  bool available = false;
  uint8_t state = 255;
  std::optional<Signal> signal;
};

}  // namespace gh
