#include "render/display_hdr.h"

#include <utility>

namespace gh {

bool HdrDisplayCheck::is_hdr(uintptr_t monitor) {
  if (!outputs_ || !source_.current()) {
    std::vector<OutputColour> outputs;
    if (!source_.read(outputs)) {
      outputs_.reset();
      return false;
    }
    outputs_ = std::move(outputs);
  }
  if (monitor == 0) return false;
  for (const OutputColour& output : *outputs_) {
    if (output.monitor == monitor) return output.hdr;
  }
  return false;
}

}  // namespace gh
