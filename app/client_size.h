#pragma once
// Where a window goes when its client area is set to a given size: made
// smaller (never larger) to fit the monitor's work area, and kept inside it.
#include <cstdint>

#include "app/window_geometry.h"

namespace gh {

// `window` is the outer rectangle now, extra_w/extra_h the outer minus the
// client size. Returns the new outer rectangle for a client area of
// width × height, scaled down to fit `work_area`.
IntRect fit_client_size(const IntRect& window, int32_t width, int32_t height, int32_t extra_w,
                        int32_t extra_h, const IntRect& work_area);

}  // namespace gh
