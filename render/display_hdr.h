#pragma once
// Whether the monitor showing the window is in HDR mode. Reading the
// descriptions of the outputs means making a DXGI factory, which can take
// a tenth of a second and more; the descriptions a factory gives stay valid
// as long as it reports itself current, so they are read again only when it
// no longer does. Render thread only.
#include <cstdint>
#include <optional>
#include <vector>

namespace gh {

// One output as its description gives it: its monitor and whether that is
// in HDR mode (the PQ colour space with BT.2020 primaries).
struct OutputColour {
  uintptr_t monitor = 0;
  bool hdr = false;
};

// Where the descriptions come from: DXGI in the program, a fake in tests.
class OutputDescriptions {
 public:
  virtual ~OutputDescriptions() = default;
  // Whether the descriptions last read still hold; false before the first read.
  virtual bool current() = 0;
  // Reads the descriptions of every output of every adapter anew; false when
  // they could not be read.
  virtual bool read(std::vector<OutputColour>& outputs) = 0;
};

class HdrDisplayCheck {
 public:
  explicit HdrDisplayCheck(OutputDescriptions& source) : source_(source) {}

  // Whether the monitor is in HDR mode; false for an unknown monitor (0 included)
  // and when the descriptions cannot be read, which are then tried again at
  // the next check.
  bool is_hdr(uintptr_t monitor);

 private:
  OutputDescriptions& source_;
  std::optional<std::vector<OutputColour>> outputs_;  // as last read
};

}  // namespace gh
