#include "diag/diagnostics_win.h"

namespace gh {

// The reports are not written yet; both modes end at once without a window.
int run_probe(bool capture_frames) {
  (void)capture_frames;
  return 0;
}

int run_comparison() { return 0; }

}  // namespace gh
