#pragma once
// The direct route's decisions that need no card: whether a signal can be
// captured, what the route publishes for it, what it asks the card to write,
// and how late the last line was.
#include <cstdint>
#include <optional>
#include <variant>

#include "capture/color_info.h"
#include "capture/direct_status.h"
#include "capture/format_entry.h"
#include "capture/frame.h"
#include "capture/magewell_records.h"
#include "capture/signal.h"

namespace gh {

// The signal as the direct thread reads it.
struct DirectSignal {
  double fps = 0.0;
  PixelAspect pixel_aspect;
  uint32_t width = 0;
  uint32_t height = 0;
  Transfer hdr = Transfer::Sdr;
  Matrix matrix = Matrix::Bt709;
  bool interlaced = false;
  friend bool operator==(const DirectSignal&, const DirectSignal&) = default;
};

// The signal, or why it cannot be captured: NoSignal, or OddSize for a valid
// size with an odd width or height. hdr_eotf: the EOTF byte of a valid HDR
// InfoFrame.
std::variant<DirectSignal, DirectNoReason> direct_signal_from(const SignalStatusFields& status,
                                                              std::optional<uint8_t> hdr_eotf);

// The layout the card is asked to write: P010 for HDR signals unless the card
// refused it once (nv12_fallback), else NV12.
PixelFormat direct_output_layout(const DirectSignal& signal, bool nv12_fallback);

// The format entry published for the signal in that layout.
FormatEntry direct_format_entry(const DirectSignal& signal, PixelFormat layout);
// The colour description of the signal as a whole (top field first).
ColorInfo direct_signal_color(const DirectSignal& signal);
Signal direct_public_signal(const DirectSignal& signal);

// What the capture call is given for one frame.
struct DirectCaptureLayout {
  uint32_t fourcc = 0;
  uint32_t stride = 0;       // bytes of one luma row
  size_t frame_bytes = 0;    // the whole picture
  int32_t color_format = 0;  // 2 BT.601, 3 BT.709, 4 BT.2020
};
DirectCaptureLayout direct_capture_layout(const DirectSignal& signal, PixelFormat layout);

// One point of the transfer's progress: counter time and lines completed.
struct LineMark {
  int64_t at = 0;
  uint32_t lines = 0;
};

// How long after the estimated arrival of the last line on the input the frame
// was complete in memory, from the last two partial notifications; none when
// they cannot tell.
std::optional<double> direct_delay_ms(const std::optional<LineMark>& earlier, const std::optional<LineMark>& later,
                                      int64_t completed_at, uint32_t height, bool interlaced, int64_t frequency);

}  // namespace gh
