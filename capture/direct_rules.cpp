#include "capture/direct_rules.h"

#include <algorithm>

#include "capture/color_rules.h"
#include "capture/guid.h"
#include "capture/rate_fraction.h"

namespace gh {

std::variant<DirectSignal, DirectNoReason> direct_signal_from(const SignalStatusFields& status,
                                                              std::optional<uint8_t> hdr_eotf) {
  if (!signal_in_range(status)) return DirectNoReason::NoSignal;
  if (status.width % 2 != 0 || status.height % 2 != 0) return DirectNoReason::OddSize;
  SignalColorValues values;
  values.color_format = status.color_format;
  values.width = status.width;
  values.height = status.height;
  values.aspect_x = status.aspect_x;
  values.aspect_y = status.aspect_y;
  values.interlaced = status.interlaced;
  values.hdr_eotf = hdr_eotf;
  const ColorInfo color = color_from_signal(values);
  DirectSignal signal;
  signal.fps = 10'000'000.0 / static_cast<double>(status.frame_duration_100ns);
  signal.pixel_aspect = color.pixel_aspect;
  signal.width = status.width;
  signal.height = status.height;
  signal.hdr = color.hdr;
  signal.matrix = color.matrix;
  signal.interlaced = status.interlaced;
  return signal;
}

PixelFormat direct_output_layout(const DirectSignal& signal, bool nv12_fallback) {
  const bool hdr = signal.hdr == Transfer::Pq || signal.hdr == Transfer::Hlg;
  return hdr && !nv12_fallback ? PixelFormat::P010 : PixelFormat::Nv12;
}

FormatEntry direct_format_entry(const DirectSignal& signal, PixelFormat layout) {
  const RateFraction rate = rate_fraction(signal.fps);
  const uint32_t code = layout == PixelFormat::P010 ? fourcc('P', '0', '1', '0') : fourcc('N', 'V', '1', '2');
  return FormatEntry{fourcc_guid(code), signal.width, signal.height, rate.num, rate.den, 0,
                     signal.hdr != Transfer::Sdr};
}

ColorInfo direct_signal_color(const DirectSignal& signal) {
  ColorInfo color;
  color.matrix = signal.matrix;
  color.full_range = false;  // the card is asked for limited range
  color.hdr = signal.hdr;
  color.interlaced = signal.interlaced ? Interlacing::TopFirst : Interlacing::Progressive;
  color.pixel_aspect = signal.pixel_aspect;
  return color;
}

Signal direct_public_signal(const DirectSignal& signal) {
  return Signal{signal.width, signal.height, signal.fps, signal.interlaced};
}

DirectCaptureLayout direct_capture_layout(const DirectSignal& signal, PixelFormat layout) {
  DirectCaptureLayout out;
  const bool p010 = layout == PixelFormat::P010;
  out.fourcc = p010 ? fourcc('P', '0', '1', '0') : fourcc('N', 'V', '1', '2');
  out.stride = p010 ? 2 * signal.width : signal.width;
  out.frame_bytes = frame_byte_size(layout, signal.width, signal.height);
  switch (signal.matrix) {
    case Matrix::Bt601:
      out.color_format = 2;
      break;
    case Matrix::Bt2020:
      out.color_format = 4;
      break;
    default:
      out.color_format = 3;
  }
  return out;
}

std::optional<double> direct_delay_ms(const std::optional<LineMark>& earlier, const std::optional<LineMark>& later,
                                      int64_t completed_at, uint32_t height, bool interlaced, int64_t frequency) {
  if (interlaced || !earlier || !later || frequency <= 0) return std::nullopt;
  const LineMark& m0 = *earlier;
  const LineMark& m1 = *later;
  if (m0.lines == 0 || m0.lines >= m1.lines || m1.lines >= height) return std::nullopt;
  const double ticks_per_line = static_cast<double>(m1.at - m0.at) / static_cast<double>(m1.lines - m0.lines);
  const double last_line_at = static_cast<double>(m1.at) + static_cast<double>(height - m1.lines) * ticks_per_line;
  const double delay = (static_cast<double>(completed_at) - last_line_at) * 1000.0 / static_cast<double>(frequency);
  return std::max(0.0, delay);
}

}  // namespace gh
