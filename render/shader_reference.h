#pragma once
// The shader program's arithmetic on the CPU, in 32-bit floats, so that the
// pixels the graphics card produces can be checked against it.
#include <cstdint>
#include <vector>

#include "capture/frame.h"
#include "render/shader_constants.h"

namespace gh {

struct Rgb {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
};

// A picture of normalised RGB values, top row first.
struct RgbImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<Rgb> pixels;
  // Texel with clamp addressing, as the samplers do.
  Rgb at(int x, int y) const;
};

// --- Conversion pass -------------------------------------------------------

// Offset, scale and matrix of c applied to one Y, Cb, Cr triple of texel
// values (0..1); every component clamped to 0..1.
Rgb yuv_to_rgb(float y, float cb, float cr, const ShaderConstants& c);

// The layout's pixel function at (x, y) of a tightly packed frame: 4:2:0
// chroma co-sited with the even columns and centred between two rows, 4:2:2
// chroma interpolated for odd columns (the last one keeps its own), BGRA with
// the range applied.
Rgb reference_pixel(const Frame& frame, const ShaderConstants& c, int x, int y);

// One pixel of the intermediate picture: reference_pixel, or for a row of the
// missing field the mean of the rows above and below (only one at an edge).
Rgb reference_conversion(const Frame& frame, const ShaderConstants& c, int x, int y);

// --- Scale pass ------------------------------------------------------------

// Bilinear sample at normalised (u, v), clamp addressing.
Rgb sample_linear(const RgbImage& image, float u, float v);

// Catmull-Rom over the 4 x 4 texels around (u, v), clamped to 0..1.
Rgb catmull_rom(const RgbImage& image, float u, float v);

// "Sharp bilinear": integer-looking enlargement with a narrow blend at texel
// edges; scale is destination size over source size per axis.
Rgb sharp_bilinear(const RgbImage& image, float u, float v, float scale_x, float scale_y);

// The next mip level: means of 2 x 2 texels.
RgbImage half_size(const RgbImage& image);
std::vector<RgbImage> mip_chain(const RgbImage& image);
Rgb sample_trilinear(const std::vector<RgbImage>& mips, float u, float v, float lod);

// SMPTE ST 2084 code value to nits.
float pq_nits(float e);
Rgb pq_nits(const Rgb& e);
// BT.2100 HLG signal to nits on a 1000-nit display.
Rgb hlg_nits(const Rgb& e);
// BT.2020 primaries to BT.709, unclipped.
Rgb bt2020_to_bt709(const Rgb& nits);
// Linear nits relative to the 203-nit reference white, negatives cut.
Rgb relative_to_white(const Rgb& nits);
// The SDR mapping of linear BT.709 nits: luminance tone curve with white
// point peak, grey blend of channels above 1, gamma 1/2.2.
Rgb map_to_sdr(const Rgb& nits, float peak);
// Linear nits as scRGB, where 1.0 is 80 nits.
Rgb scrgb(const Rgb& nits);
// The output stage of the scale pass for outMode, transfer and peak of c.
Rgb output(const Rgb& colour, const ShaderConstants& c);

// One pixel of the scale pass at normalised (u, v) of the rectangle; mips[0]
// is the intermediate picture.
Rgb reference_scale(const std::vector<RgbImage>& mips, const ShaderConstants& c, float u, float v);

}  // namespace gh
