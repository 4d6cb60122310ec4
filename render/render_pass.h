#pragma once
// The small decisions of the render thread's pass that need no graphics
// objects: how long to wait, when the second field of an interlaced picture
// is due, whether the swap chain runs in scRGB and when to present with
// tearing.
#include <cstdint>
#include <optional>

#include "app/view_shared.h"
#include "base/clock.h"
#include "capture/capture_status.h"
#include "capture/color_info.h"
#include "render/convert_params.h"

namespace gh {

// The six settings a conversion depends on.
struct PictureSettings {
  bool sharp = false;
  PictureOverrides picture;
  friend bool operator==(const PictureSettings&, const PictureSettings&) = default;
};

// Without events the thread still wakes this often, for fades and status texts.
constexpr uint32_t kIdleWaitMs = 100;

// The wait's time-out: the idle interval, or the whole milliseconds left until
// the second-field deadline when that is sooner (rounded up, so that the
// thread does not wake just before it; 0 once it has passed).
uint32_t wait_timeout_ms(Instant now, const std::optional<Instant>& second_field_deadline);

// The frame rate that times the second field: the capture format's rate, 30
// when there is no format or it gives no rate, clamped to 10..120.
double second_field_rate_hz(const std::optional<FormatEntry>& format);

// Half a frame period at that rate.
Clock::duration second_field_delay(const std::optional<FormatEntry>& format);

// The swap chain runs in scRGB only for an HDR picture on an HDR display.
bool wants_hdr_output(bool display_is_hdr, const std::optional<ConvertParams>& picture);

// Tearing presentation only in full screen, when allowed and supported.
bool present_with_tearing(bool tearing_setting, bool fullscreen, bool tearing_supported);

}  // namespace gh
