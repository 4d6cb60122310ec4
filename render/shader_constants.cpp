#include "render/shader_constants.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace gh {
namespace {

struct RangeConstants {
  float y_off, y_scale, c_scale, c_mid;
};

// Each quotient of two exactly representable floats is rounded once, to the
// nearest float. P010 carries its 10 bits in the high bits of 16.
RangeConstants range_constants(PixelFormat format, bool full_range) {
  const bool sixteen_bit = format == PixelFormat::P010;
  if (sixteen_bit) {
    if (full_range) return {0.0f, 65535.0f / 65472.0f, 65535.0f / 65472.0f, 32768.0f / 65535.0f};
    return {4096.0f / 65535.0f, 65535.0f / 56064.0f, 65535.0f / 57344.0f, 32768.0f / 65535.0f};
  }
  if (full_range) return {0.0f, 1.0f, 1.0f, 128.0f / 255.0f};
  return {16.0f / 255.0f, 255.0f / 219.0f, 255.0f / 224.0f, 128.0f / 255.0f};
}

}  // namespace

bool is_hdr_transfer(Transfer transfer) { return transfer == Transfer::Pq || transfer == Transfer::Hlg; }

float matrix_id(Matrix matrix) {
  switch (matrix) {
    case Matrix::Bt601:
      return 0.0f;
    case Matrix::Bt2020:
      return 2.0f;
    case Matrix::Bt709:
    case Matrix::Auto:
      break;
  }
  return 1.0f;
}

ShaderConstants conversion_constants(PixelFormat format, const ConvertParams& params, uint32_t width,
                                     uint32_t height, int field) {
  const RangeConstants range = range_constants(format, params.full_range);
  ShaderConstants c;
  c.yOff = range.y_off;
  c.yScale = range.y_scale;
  c.cScale = range.c_scale;
  c.cMid = range.c_mid;
  c.matrixId = matrix_id(params.matrix);
  c.srcSize[0] = static_cast<float>(width);
  c.srcSize[1] = static_cast<float>(height);
  c.field = field < 0 ? -1.0f : static_cast<float>(field);
  return c;
}

float scale_lod(float src_w, float src_h, float rect_w, float rect_h, uint32_t mip_levels) {
  // fmax and fmin return the other operand when one is NaN.
  const float ratio = std::fmax(src_w / rect_w, src_h / rect_h);
  if (!(ratio > 1.001f)) return 0.0f;
  const float limit = static_cast<float>(mip_levels) - 1.0f;
  return std::fmin(std::log2(ratio), limit);
}

ShaderConstants scale_constants(uint32_t src_w, uint32_t src_h, const PictureRect& rect, float lod,
                                int output_mode, bool sharp, Transfer transfer) {
  ShaderConstants c;
  c.srcSize[0] = static_cast<float>(src_w);
  c.srcSize[1] = static_cast<float>(src_h);
  c.dstSize[0] = rect.width;
  c.dstSize[1] = rect.height;
  c.lod = lod;
  c.sharp = sharp ? 1.0f : 0.0f;
  c.field = 0.0f;
  c.outMode = static_cast<float>(output_mode);
  c.transfer = transfer == Transfer::Hlg ? 2.0f : 1.0f;
  c.peak = kHdrPeak;
  return c;
}

int output_mode_for(Transfer transfer, bool hdr_output) {
  if (!is_hdr_transfer(transfer)) return kOutputAsIs;
  return hdr_output ? kOutputScRgb : kOutputHdrToSdr;
}

bool is_one_to_one(const PictureRect& rect, uint32_t src_w, uint32_t src_h) {
  return rect.width == static_cast<float>(src_w) && rect.height == static_cast<float>(src_h) &&
         rect.x == std::floor(rect.x) && rect.y == std::floor(rect.y);
}

bool covers_target(const PictureRect& rect, uint32_t target_w, uint32_t target_h) {
  return rect.x <= 0.0f && rect.y <= 0.0f && rect.x + rect.width >= static_cast<float>(target_w) &&
         rect.y + rect.height >= static_cast<float>(target_h);
}

ShaderConstants direct_constants(const ShaderConstants& conversion, const PictureRect& rect) {
  ShaderConstants c = conversion;
  c.dstOrigin[0] = rect.x;
  c.dstOrigin[1] = rect.y;
  return c;
}

uint32_t mip_levels_sampled(float lod, uint32_t mip_levels) {
  if (!(lod > 0.0f)) return 1;
  // A whole lod reads its own level only; between two levels both.
  const float levels = std::ceil(lod) + 1.0f;
  return static_cast<uint32_t>(std::fmin(levels, static_cast<float>(std::max(mip_levels, 1u))));
}

uint32_t full_mip_levels(uint32_t width, uint32_t height) {
  return static_cast<uint32_t>(std::bit_width(std::max(width, height)));
}

}  // namespace gh
