#include "render/shader_reference.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gh {
namespace {

Rgb operator+(const Rgb& a, const Rgb& b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator-(const Rgb& a, const Rgb& b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
Rgb operator*(const Rgb& a, float s) { return {a.r * s, a.g * s, a.b * s}; }
Rgb clamp01(const Rgb& a) {
  return {std::clamp(a.r, 0.0f, 1.0f), std::clamp(a.g, 0.0f, 1.0f), std::clamp(a.b, 0.0f, 1.0f)};
}
Rgb lerp(const Rgb& a, const Rgb& b, float t) { return a + (b - a) * t; }

// --- Frame planes, read like the textures of the conversion pass ---------

struct Chroma {
  float cb = 0.0f;
  float cr = 0.0f;
};

uint32_t half_up(uint32_t n) { return n - n / 2; }

float unorm8(uint8_t v) { return static_cast<float>(v) / 255.0f; }
float unorm16(const uint8_t* p) {
  return static_cast<float>(static_cast<uint16_t>(p[0] | (p[1] << 8))) / 65535.0f;
}

float luma_texel(const Frame& f, int x, int y) {
  const size_t i = static_cast<size_t>(y) * f.width + static_cast<size_t>(x);
  if (f.format == PixelFormat::P010) return unorm16(&f.data[2 * i]);
  return unorm8(f.data[i]);
}

Chroma chroma_texel(const Frame& f, int x, int y) {
  const uint32_t cw = half_up(f.width), ch = half_up(f.height);
  x = std::clamp(x, 0, static_cast<int>(cw) - 1);
  y = std::clamp(y, 0, static_cast<int>(ch) - 1);
  const size_t i = static_cast<size_t>(y) * cw + static_cast<size_t>(x);
  const size_t plane1 = frame_plane0_size(f.format, f.width, f.height);
  if (f.format == PixelFormat::P010) {
    const uint8_t* p = &f.data[plane1 + 4 * i];
    return {unorm16(p), unorm16(p + 2)};
  }
  const uint8_t* p = &f.data[plane1 + 2 * i];
  return {unorm8(p[0]), unorm8(p[1])};
}

// Bilinear chroma at texel-space (tx, ty), where integers are texel centres.
Chroma chroma_bilinear(const Frame& f, float tx, float ty) {
  const float x0 = std::floor(tx), y0 = std::floor(ty);
  const float fx = tx - x0, fy = ty - y0;
  const int ix = static_cast<int>(x0), iy = static_cast<int>(y0);
  const Chroma a = chroma_texel(f, ix, iy), b = chroma_texel(f, ix + 1, iy);
  const Chroma c = chroma_texel(f, ix, iy + 1), d = chroma_texel(f, ix + 1, iy + 1);
  auto mix = [&](float va, float vb, float vc, float vd) {
    const float top = va + (vb - va) * fx, bottom = vc + (vd - vc) * fx;
    return top + (bottom - top) * fy;
  };
  return {mix(a.cb, b.cb, c.cb, d.cb), mix(a.cr, b.cr, c.cr, d.cr)};
}

Rgb px_nv12(const Frame& f, const ShaderConstants& c, int x, int y) {
  // Luma column 2i carries chroma sample i; chroma sample j sits half-way
  // between luma rows 2j and 2j + 1.
  const Chroma ch = chroma_bilinear(f, static_cast<float>(x) * 0.5f, static_cast<float>(y) * 0.5f - 0.25f);
  return yuv_to_rgb(luma_texel(f, x, y), ch.cb, ch.cr, c);
}

// One 4:2:2 texel as Y0 Cb Y1 Cr.
std::array<float, 4> packed_texel(const Frame& f, int tx, int y) {
  const uint8_t* p = &f.data[(static_cast<size_t>(y) * half_up(f.width) + static_cast<size_t>(tx)) * 4];
  if (f.format == PixelFormat::Uyvy) return {unorm8(p[1]), unorm8(p[0]), unorm8(p[3]), unorm8(p[2])};
  return {unorm8(p[0]), unorm8(p[1]), unorm8(p[2]), unorm8(p[3])};
}

Rgb px_422(const Frame& f, const ShaderConstants& c, int x, int y) {
  const int tx = x / 2;
  const std::array<float, 4> t = packed_texel(f, tx, y);
  const bool odd = (x & 1) != 0;
  float cb = t[1], cr = t[3];
  if (odd) {
    const int next = std::min(tx + 1, static_cast<int>(half_up(f.width)) - 1);
    const std::array<float, 4> n = packed_texel(f, next, y);
    cb = (cb + n[1]) * 0.5f;
    cr = (cr + n[3]) * 0.5f;
  }
  return yuv_to_rgb(odd ? t[2] : t[0], cb, cr, c);
}

Rgb px_bgra(const Frame& f, const ShaderConstants& c, int x, int y) {
  const uint8_t* p = &f.data[(static_cast<size_t>(y) * f.width + static_cast<size_t>(x)) * 4];
  const Rgb rgb{unorm8(p[2]), unorm8(p[1]), unorm8(p[0])};
  return clamp01((rgb - Rgb{c.yOff, c.yOff, c.yOff}) * c.yScale);
}

// --- Scale pass ---------------------------------------------------------

// The Catmull-Rom kernel (a = -0.5) at distance d.
float catmull_weight(float d) {
  d = std::fabs(d);
  if (d < 1.0f) return 1.5f * d * d * d - 2.5f * d * d + 1.0f;
  if (d < 2.0f) return -0.5f * d * d * d + 2.5f * d * d - 4.0f * d + 2.0f;
  return 0.0f;
}

float sharp_axis(float t, float scale) {
  const float fl = std::floor(t);
  const float d = (t - fl) - 0.5f;
  const float s = std::max(scale, 1.0f);
  const float r = 0.5f - 0.5f / s;
  return fl + (d - std::clamp(d, -r, r)) * s + 0.5f;
}

float luminance_709(const Rgb& x) { return 0.2126f * x.r + 0.7152f * x.g + 0.0722f * x.b; }

}  // namespace

Rgb RgbImage::at(int x, int y) const {
  x = std::clamp(x, 0, static_cast<int>(width) - 1);
  y = std::clamp(y, 0, static_cast<int>(height) - 1);
  return pixels[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
}

Rgb yuv_to_rgb(float y, float cb, float cr, const ShaderConstants& c) {
  const float yy = (y - c.yOff) * c.yScale;
  const float u = (cb - c.cMid) * c.cScale;
  const float v = (cr - c.cMid) * c.cScale;
  Rgb rgb;
  if (c.matrixId < 0.5f) {
    rgb = {yy + 1.402f * v, yy - 0.344136f * u - 0.714136f * v, yy + 1.772f * u};
  } else if (c.matrixId < 1.5f) {
    rgb = {yy + 1.5748f * v, yy - 0.1873f * u - 0.4681f * v, yy + 1.8556f * u};
  } else {
    rgb = {yy + 1.4746f * v, yy - 0.16455f * u - 0.57135f * v, yy + 1.8814f * u};
  }
  return clamp01(rgb);
}

Rgb reference_pixel(const Frame& frame, const ShaderConstants& c, int x, int y) {
  switch (frame.format) {
    case PixelFormat::Nv12:
    case PixelFormat::P010:
      return px_nv12(frame, c, x, y);
    case PixelFormat::Yuy2:
    case PixelFormat::Uyvy:
      return px_422(frame, c, x, y);
    case PixelFormat::Bgra:
      break;
  }
  return px_bgra(frame, c, x, y);
}

Rgb reference_conversion(const Frame& frame, const ShaderConstants& c, int x, int y) {
  if (c.field >= 0.0f && (y & 1) != static_cast<int>(c.field)) {
    int a = y - 1, b = y + 1;
    if (a < 0) a = b;
    if (b >= static_cast<int>(frame.height)) b = a;
    return (reference_pixel(frame, c, x, a) + reference_pixel(frame, c, x, b)) * 0.5f;
  }
  return reference_pixel(frame, c, x, y);
}

Rgb sample_linear(const RgbImage& image, float u, float v) {
  const float x = u * static_cast<float>(image.width) - 0.5f;
  const float y = v * static_cast<float>(image.height) - 0.5f;
  const float x0 = std::floor(x), y0 = std::floor(y);
  const int ix = static_cast<int>(x0), iy = static_cast<int>(y0);
  const Rgb top = lerp(image.at(ix, iy), image.at(ix + 1, iy), x - x0);
  const Rgb bottom = lerp(image.at(ix, iy + 1), image.at(ix + 1, iy + 1), x - x0);
  return lerp(top, bottom, y - y0);
}

Rgb catmull_rom(const RgbImage& image, float u, float v) {
  // Texel space with integers at texel centres.
  const float x = u * static_cast<float>(image.width) - 0.5f;
  const float y = v * static_cast<float>(image.height) - 0.5f;
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  Rgb sum;
  for (int j = -1; j <= 2; ++j) {
    const float wy = catmull_weight(y - static_cast<float>(iy + j));
    for (int i = -1; i <= 2; ++i) {
      const float wx = catmull_weight(x - static_cast<float>(ix + i));
      sum = sum + image.at(ix + i, iy + j) * (wx * wy);
    }
  }
  return clamp01(sum);
}

Rgb sharp_bilinear(const RgbImage& image, float u, float v, float scale_x, float scale_y) {
  const float tx = sharp_axis(u * static_cast<float>(image.width), scale_x);
  const float ty = sharp_axis(v * static_cast<float>(image.height), scale_y);
  return sample_linear(image, tx / static_cast<float>(image.width), ty / static_cast<float>(image.height));
}

RgbImage half_size(const RgbImage& image) {
  RgbImage half;
  half.width = std::max(image.width / 2, 1u);
  half.height = std::max(image.height / 2, 1u);
  half.pixels.resize(static_cast<size_t>(half.width) * half.height);
  for (uint32_t y = 0; y < half.height; ++y) {
    for (uint32_t x = 0; x < half.width; ++x) {
      const int sx = static_cast<int>(2 * x), sy = static_cast<int>(2 * y);
      const Rgb sum = image.at(sx, sy) + image.at(sx + 1, sy) + image.at(sx, sy + 1) + image.at(sx + 1, sy + 1);
      half.pixels[static_cast<size_t>(y) * half.width + x] = sum * 0.25f;
    }
  }
  return half;
}

std::vector<RgbImage> mip_chain(const RgbImage& image) {
  std::vector<RgbImage> mips{image};
  while (mips.back().width > 1 || mips.back().height > 1) mips.push_back(half_size(mips.back()));
  return mips;
}

Rgb sample_trilinear(const std::vector<RgbImage>& mips, float u, float v, float lod) {
  const float top = static_cast<float>(mips.size() - 1);
  lod = std::clamp(lod, 0.0f, top);
  const float l0 = std::floor(lod);
  const size_t i0 = static_cast<size_t>(l0), i1 = std::min(i0 + 1, mips.size() - 1);
  return lerp(sample_linear(mips[i0], u, v), sample_linear(mips[i1], u, v), lod - l0);
}

float pq_nits(float e) {
  const float m1 = 0.1593017578125f, m2 = 78.84375f;
  const float c1 = 0.8359375f, c2 = 18.8515625f, c3 = 18.6875f;
  const float p = std::pow(std::max(e, 0.0f), 1.0f / m2);
  return 10000.0f * std::pow(std::max(p - c1, 0.0f) / (c2 - c3 * p), 1.0f / m1);
}

Rgb pq_nits(const Rgb& e) { return {pq_nits(e.r), pq_nits(e.g), pq_nits(e.b)}; }

Rgb hlg_nits(const Rgb& e) {
  const float a = 0.17883277f, b = 0.28466892f, c = 0.55991073f;
  auto inverse_oetf = [&](float v) {
    return v <= 0.5f ? v * v / 3.0f : (std::exp((v - c) / a) + b) / 12.0f;
  };
  const Rgb lin{inverse_oetf(e.r), inverse_oetf(e.g), inverse_oetf(e.b)};
  const float ys = 0.2627f * lin.r + 0.6780f * lin.g + 0.0593f * lin.b;
  return lin * (1000.0f * std::pow(std::max(ys, 0.000001f), 0.2f));
}

Rgb bt2020_to_bt709(const Rgb& n) {
  return {1.6605f * n.r - 0.5876f * n.g - 0.0728f * n.b, -0.1246f * n.r + 1.1329f * n.g - 0.0083f * n.b,
          -0.0182f * n.r - 0.1006f * n.g + 1.1187f * n.b};
}

Rgb relative_to_white(const Rgb& nits) {
  return {std::max(nits.r / 203.0f, 0.0f), std::max(nits.g / 203.0f, 0.0f), std::max(nits.b / 203.0f, 0.0f)};
}

Rgb map_to_sdr(const Rgb& nits, float peak) {
  Rgb x = relative_to_white(nits);
  const float l = luminance_709(x);
  const float lm = l * (1.0f + l / (peak * peak)) / (1.0f + l);
  if (l > 0.0f) x = x * (lm / l);
  const float mx = std::max({x.r, x.g, x.b});
  if (mx > 1.0f) {
    const Rgb grey{lm, lm, lm};
    x = grey + (x - grey) * std::clamp((1.0f - lm) / std::max(mx - lm, 0.0001f), 0.0f, 1.0f);
  }
  x = clamp01(x);
  const float g = 1.0f / 2.2f;
  return {std::pow(x.r, g), std::pow(x.g, g), std::pow(x.b, g)};
}

Rgb scrgb(const Rgb& nits) { return {nits.r / 80.0f, nits.g / 80.0f, nits.b / 80.0f}; }

Rgb output(const Rgb& colour, const ShaderConstants& c) {
  if (c.outMode < 0.5f) return colour;
  const Rgb nits = c.transfer < 1.5f ? pq_nits(colour) : hlg_nits(colour);
  const Rgb lin = bt2020_to_bt709(nits);
  if (c.outMode > 1.5f) return scrgb(lin);
  return map_to_sdr(lin, c.peak);
}

Rgb reference_scale(const std::vector<RgbImage>& mips, const ShaderConstants& c, float u, float v) {
  const RgbImage& source = mips.front();
  Rgb colour;
  if (c.lod > 0.001f) {
    colour = sample_trilinear(mips, u, v, c.lod);
  } else if (c.sharp > 0.5f) {
    colour = sharp_bilinear(source, u, v, c.dstSize[0] / c.srcSize[0], c.dstSize[1] / c.srcSize[1]);
  } else {
    colour = catmull_rom(source, u, v);
  }
  return output(colour, c);
}

}  // namespace gh
