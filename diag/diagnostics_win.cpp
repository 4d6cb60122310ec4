#include "diag/diagnostics_win.h"

namespace gh {

// The probe report is not written yet; the mode ends at once without a window.
int run_probe(bool capture_frames) {
  (void)capture_frames;
  return 0;
}

}  // namespace gh
