#include "capture/color_rules.h"

#include <limits>
#include <numeric>

namespace gh {
namespace {

// Media Foundation's enumeration values, as the attributes carry them.
constexpr uint32_t kTransferPq = 15;   // MFVideoTransFunc_2084
constexpr uint32_t kTransferHlg = 16;  // MFVideoTransFunc_HLG
constexpr uint32_t kMatrixBt709 = 1;
constexpr uint32_t kMatrixBt601 = 2;
constexpr uint32_t kMatrixSmpte240m = 3;
constexpr uint32_t kMatrixBt2020Ten = 4;
constexpr uint32_t kMatrixBt2020Twelve = 5;
constexpr uint32_t kPrimariesBt2020 = 9;
constexpr uint32_t kInterlaceUpperFirst = 3;  // field interleaved, upper field first
constexpr uint32_t kInterlaceLowerFirst = 4;  // field interleaved, lower field first
constexpr uint32_t kInterlaceMixed = 7;       // mixed interlaced or progressive
constexpr uint32_t kNominalRangeFull = 1;     // MFNominalRange_0_255

// The card's colour formats and the EOTF codes of CTA-861.
constexpr uint32_t kSignalYuv601 = 2;
constexpr uint32_t kSignalYuv709 = 3;
constexpr uint32_t kSignalYuv2020 = 4;
constexpr uint32_t kSignalYuv2020c = 5;
constexpr uint8_t kEotfPq = 2;
constexpr uint8_t kEotfHlg = 3;

// Below 720 lines a picture without a stated matrix is standard definition.
Matrix matrix_for_height(uint32_t height) { return height < 720 ? Matrix::Bt601 : Matrix::Bt709; }

bool is_hdr(Transfer t) { return t == Transfer::Pq || t == Transfer::Hlg; }

PixelAspect aspect_from_attribute(std::optional<uint64_t> packed) {
  if (!packed) return {};
  const auto num = static_cast<uint32_t>(*packed >> 32);
  const auto den = static_cast<uint32_t>(*packed & 0xFFFFFFFFu);
  if (num == 0 || den == 0) return {};
  return {num, den};
}

Transfer transfer_from_attribute(std::optional<uint32_t> value) {
  if (value == kTransferHlg) return Transfer::Hlg;
  if (value == kTransferPq) return Transfer::Pq;
  return Transfer::Sdr;
}

Matrix matrix_from_attributes(const MediaTypeColorValues& v, Transfer hdr) {
  switch (v.yuv_matrix.value_or(0)) {
    case kMatrixBt709:
      return Matrix::Bt709;
    case kMatrixBt601:
    case kMatrixSmpte240m:
      return Matrix::Bt601;
    case kMatrixBt2020Ten:
    case kMatrixBt2020Twelve:
      return Matrix::Bt2020;
    default:
      break;
  }
  if (v.video_primaries == kPrimariesBt2020 || is_hdr(hdr)) return Matrix::Bt2020;
  return matrix_for_height(v.frame_height.value_or(0));
}

Interlacing interlacing_from_mode(std::optional<uint32_t> mode) {
  if (mode == kInterlaceUpperFirst) return Interlacing::TopFirst;
  if (mode == kInterlaceLowerFirst) return Interlacing::BottomFirst;
  return Interlacing::Progressive;
}

Transfer transfer_from_eotf(std::optional<uint8_t> eotf) {
  if (eotf == kEotfPq) return Transfer::Pq;
  if (eotf == kEotfHlg) return Transfer::Hlg;
  return Transfer::Sdr;
}

Matrix matrix_from_signal(uint32_t color_format, uint32_t height, Transfer hdr) {
  if (is_hdr(hdr)) return Matrix::Bt2020;
  switch (color_format) {
    case kSignalYuv601:
      return Matrix::Bt601;
    case kSignalYuv709:
      return Matrix::Bt709;
    case kSignalYuv2020:
    case kSignalYuv2020c:
      return Matrix::Bt2020;
    default:
      return matrix_for_height(height);
  }
}

// The closest fraction to num/den whose terms both fit 32 bits: the last
// continued-fraction convergent that fits, saturated at the extremes. Only
// absurd aspect values from a card get here.
PixelAspect fit_to_32_bits(uint64_t num, uint64_t den) {
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  uint64_t p_prev = 0, q_prev = 1, p = 1, q = 0;
  for (uint64_t n = num, d = den; d != 0;) {
    const uint64_t a = n / d;
    if (p != 0 && a > (kMax - p_prev) / p) break;
    if (q != 0 && a > (kMax - q_prev) / q) break;
    const uint64_t p_next = a * p + p_prev, q_next = a * q + q_prev;
    p_prev = p, q_prev = q, p = p_next, q = q_next;
    const uint64_t r = n % d;
    n = d, d = r;
  }
  if (q == 0) return {static_cast<uint32_t>(kMax), 1};  // wider than 2^32 : 1
  if (p == 0) return {1, static_cast<uint32_t>(kMax)};  // narrower than 1 : 2^32
  return {static_cast<uint32_t>(p), static_cast<uint32_t>(q)};
}

}  // namespace

MediaTypeColor color_from_type_values(const MediaTypeColorValues& values) {
  MediaTypeColor out;
  out.color.pixel_aspect = aspect_from_attribute(values.pixel_aspect_ratio);
  out.color.hdr = transfer_from_attribute(values.transfer_function);
  out.color.matrix = matrix_from_attributes(values, out.color.hdr);
  out.color.interlaced = interlacing_from_mode(values.interlace_mode);
  out.per_sample = values.interlace_mode == kInterlaceMixed;
  out.color.full_range = values.rgb_source || values.nominal_range == kNominalRangeFull;
  return out;
}

Interlacing interlacing_from_sample_values(std::optional<uint32_t> interlaced,
                                           std::optional<uint32_t> bottom_field_first) {
  if (interlaced != 1u) return Interlacing::Progressive;
  return bottom_field_first == 1u ? Interlacing::BottomFirst : Interlacing::TopFirst;
}

PixelAspect pixel_aspect_from_display(uint32_t width, uint32_t height, int32_t aspect_x, int32_t aspect_y) {
  if (aspect_x < 1 || aspect_y < 1) return {};
  // Each product is below 2^32 * 2^31, so it fits 64 bits.
  const uint64_t num = uint64_t{height} * static_cast<uint64_t>(aspect_x);
  const uint64_t den = uint64_t{width} * static_cast<uint64_t>(aspect_y);
  // A zero size has no shape (and gcd(0, 0) would divide by zero).
  if (num == 0 || den == 0) return {};
  const uint64_t g = std::gcd(num, den);
  return fit_to_32_bits(num / g, den / g);
}

std::optional<uint8_t> hdr_eotf_of_infoframe(uint32_t valid_flags,
                                             const std::optional<InfoFramePacket>& packet) {
  constexpr size_t kEotfByte = 4;
  if ((valid_flags & (uint32_t{1} << kHdrInfoFrameId)) == 0 || !packet) return std::nullopt;
  return (*packet)[kEotfByte];
}

ColorInfo color_from_signal(const SignalColorValues& values) {
  ColorInfo color;
  color.hdr = transfer_from_eotf(values.hdr_eotf);
  color.matrix = matrix_from_signal(values.color_format, values.height, color.hdr);
  color.pixel_aspect = pixel_aspect_from_display(values.width, values.height, values.aspect_x, values.aspect_y);
  color.interlaced = values.interlaced ? Interlacing::TopFirst : Interlacing::Progressive;
  // The direct route asks the card for limited-range output.
  color.full_range = false;
  return color;
}

Interlacing interlacing_of_direct_frame(bool signal_interlaced, std::optional<bool> top_field_first) {
  if (!signal_interlaced) return Interlacing::Progressive;
  return top_field_first == false ? Interlacing::BottomFirst : Interlacing::TopFirst;
}

}  // namespace gh
