#pragma once
// What the simulated card library tells the tests about itself, through its
// one export that the real library does not have.
#include <cstdint>

namespace gh::test {

struct FakeCardStats {
  uint32_t reused_buffers = 0;      // capture calls into a buffer the card might still be writing
  uint32_t captures_started = 0;
  uint32_t captures_completed = 0;
  uint32_t p010_refusals = 0;
  uint32_t open_channels = 0;
  uint32_t capturing_channels = 0;  // started and not yet stopped
  uint32_t in_flight = 0;           // buffers of transfers that never completed, until the capture stops
  uint32_t closed_unstopped = 0;    // channels closed while capturing or with a notification registered
  int64_t last_line_at = 0;         // performance counter when the last line of a frame was written
};

}  // namespace gh::test
