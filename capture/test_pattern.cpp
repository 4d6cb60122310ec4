#include "capture/test_pattern.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace gh {
namespace {

using Rgb = std::array<double, 3>;

// White, yellow, cyan, green, magenta, red, blue, black.
constexpr std::array<Rgb, 8> kBars = {
    {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}}};

uint32_t even(uint32_t v) { return v & ~1u; }

struct Coefficients {
  double kr, kb;
};

Coefficients coefficients(Matrix m) {
  switch (m) {
    case Matrix::Bt601: return {0.299, 0.114};
    case Matrix::Bt2020: return {0.2627, 0.0593};
    default: return {0.2126, 0.0722};
  }
}

// Y, Cb and Cr of a gamma-coded colour as unrounded codes of the depth and range.
struct Levels {
  double y, cb, cr;
};

Levels encode(const Rgb& rgb, const ColorInfo& color, int bits) {
  const auto [kr, kb] = coefficients(color.matrix);
  const double y = kr * rgb[0] + (1.0 - kr - kb) * rgb[1] + kb * rgb[2];
  const double cb = (rgb[2] - y) / (2.0 * (1.0 - kb));
  const double cr = (rgb[0] - y) / (2.0 * (1.0 - kr));
  if (color.full_range) {
    const double top = static_cast<double>((1 << bits) - 1), mid = static_cast<double>(1 << (bits - 1));
    return {y * top, mid + cb * top, mid + cr * top};
  }
  const double step = static_cast<double>(1 << (bits - 8));
  return {(16.0 + 219.0 * y) * step, (128.0 + 224.0 * cb) * step, (128.0 + 224.0 * cr) * step};
}

uint16_t code(double v, int bits) {
  const double top = static_cast<double>((1 << bits) - 1);
  return static_cast<uint16_t>(std::clamp(std::floor(v + 0.5), 0.0, top));
}

int depth(PixelFormat f) { return f == PixelFormat::P010 ? 10 : 8; }

// One colour as the layout stores it.
struct Paint {
  uint16_t y = 0, cb = 0, cr = 0;  // YUV layouts
  uint8_t bgra[4] = {0, 0, 0, 255};
};

Paint paint_of(const Rgb& rgb, PixelFormat format, const ColorInfo& color) {
  Paint p;
  const int bits = depth(format);
  const Levels l = encode(rgb, color, bits);
  p.y = code(l.y, bits);
  p.cb = code(l.cb, bits);
  p.cr = code(l.cr, bits);
  for (size_t k = 0; k < 3; ++k) p.bgra[k] = static_cast<uint8_t>(code(rgb[2 - k] * 255.0, 8));
  return p;
}

void put16(uint8_t* at, uint16_t v) {
  // Ten significant bits in the high bits of each little-endian 16-bit sample.
  const uint16_t s = static_cast<uint16_t>(v << 6);
  at[0] = static_cast<uint8_t>(s & 0xFF);
  at[1] = static_cast<uint8_t>(s >> 8);
}

// Writes rectangles of one colour into a frame of the layout. A chroma sample
// takes the colour of its top-left pixel; rectangles on even coordinates keep
// every sample inside one of them.
class Painter {
 public:
  Painter(PixelFormat format, uint32_t width, uint32_t height, uint8_t* data)
      : format_(format), w_(width), h_(height), data_(data) {}

  void fill(PatternRect r, const Paint& p) const {
    const uint32_t x0 = std::min(r.x, w_), y0 = std::min(r.y, h_);
    const uint32_t x1 = std::min(w_, x0 + std::min(r.width, w_ - x0));
    const uint32_t y1 = std::min(h_, y0 + std::min(r.height, h_ - y0));
    if (x0 >= x1 || y0 >= y1) return;
    const size_t w = w_, cw = w_ - w_ / 2;
    const size_t plane0 = frame_plane0_size(format_, w_, h_);
    const uint32_t cx0 = (x0 + 1) / 2, cx1 = (x1 + 1) / 2, cy0 = (y0 + 1) / 2, cy1 = (y1 + 1) / 2;
    switch (format_) {
      case PixelFormat::Nv12:
        for (size_t y = y0; y < y1; ++y) std::memset(data_ + y * w + x0, p.y, x1 - x0);
        for (size_t cy = cy0; cy < cy1; ++cy) {
          for (size_t cx = cx0; cx < cx1; ++cx) {
            uint8_t* at = data_ + plane0 + 2 * (cy * cw + cx);
            at[0] = static_cast<uint8_t>(p.cb);
            at[1] = static_cast<uint8_t>(p.cr);
          }
        }
        break;
      case PixelFormat::P010:
        for (size_t y = y0; y < y1; ++y) {
          for (size_t x = x0; x < x1; ++x) put16(data_ + 2 * (y * w + x), p.y);
        }
        for (size_t cy = cy0; cy < cy1; ++cy) {
          for (size_t cx = cx0; cx < cx1; ++cx) {
            uint8_t* at = data_ + plane0 + 4 * (cy * cw + cx);
            put16(at, p.cb);
            put16(at + 2, p.cr);
          }
        }
        break;
      case PixelFormat::Yuy2:
      case PixelFormat::Uyvy: {
        // Y0 Cb Y1 Cr per pair of pixels; Cb Y0 Cr Y1 for UYVY.
        const size_t shift = format_ == PixelFormat::Uyvy ? 1 : 0;
        const bool odd_width = (w_ & 1) != 0;
        for (size_t y = y0; y < y1; ++y) {
          for (size_t x = x0; x < x1; ++x) {
            uint8_t* pair = data_ + (y * cw + x / 2) * 4;
            pair[(x & 1 ? 2 : 0) + shift] = static_cast<uint8_t>(p.y);
            if ((x & 1) == 0) {
              pair[1 - shift] = static_cast<uint8_t>(p.cb);
              pair[3 - shift] = static_cast<uint8_t>(p.cr);
              // The last pair of an odd width repeats its one pixel.
              if (odd_width && x + 1 == w_) pair[2 + shift] = static_cast<uint8_t>(p.y);
            }
          }
        }
        break;
      }
      case PixelFormat::Bgra:
        for (size_t y = y0; y < y1; ++y) {
          for (size_t x = x0; x < x1; ++x) std::memcpy(data_ + 4 * (y * w + x), p.bgra, 4);
        }
        break;
    }
  }

 private:
  PixelFormat format_;
  uint32_t w_, h_;
  uint8_t* data_;
};

// Seven-segment digits: segments a (top), b, c (right, top to bottom), d
// (bottom), e, f (left, bottom to top) and g (middle).
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Draws text of digits, ':' and '.' into the area; returns nothing when the
// area is too small for legible digits.
void draw_digits(const Painter& painter, PatternRect area, const std::string& text, const Paint& ink) {
  const uint32_t dh = even(area.height);
  if (dh < 10) return;
  const uint32_t t = std::max(2u, even(dh / 8)), dw = even(dh / 2), half = even(dh / 2);
  uint32_t x = area.x;
  const uint32_t y = area.y, right = area.x + area.width;
  for (const char ch : text) {
    if (ch >= '0' && ch <= '9') {
      if (x + dw > right) return;
      const uint8_t s = kSegments[ch - '0'];
      const PatternRect parts[7] = {{x, y, dw, t},
                                    {x + dw - t, y, t, half},
                                    {x + dw - t, y + half, t, dh - half},
                                    {x, y + dh - t, dw, t},
                                    {x, y + half, t, dh - half},
                                    {x, y, t, half},
                                    {x, even(y + half - t / 2), dw, t}};
      for (int k = 0; k < 7; ++k) {
        if (s & (1 << k)) painter.fill(parts[k], ink);
      }
      x += dw + 2 * t;
    } else if (ch == ':') {
      painter.fill({x, y + even(dh / 4), t, t}, ink);
      painter.fill({x, y + even(dh * 3 / 4) - t, t, t}, ink);
      x += 3 * t;
    } else if (ch == '.') {
      painter.fill({x, y + dh - t, t, t}, ink);
      x += 3 * t;
    } else {
      x += dw;
    }
  }
}

int64_t floor_mod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

std::string two(int64_t v) { return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10); }

// "frame number  hh:mm:ss.mmm" of the picture starting then.
std::string counter_text(const PatternTime& t) {
  const int64_t frame = floor_mod(t.start_ticks / t.period_ticks, 100'000'000);
  std::string number = std::to_string(frame);
  number.insert(0, 8 - number.size(), '0');
  const int64_t seconds = t.start_ticks / t.frequency;
  const int64_t ms = floor_mod(t.start_ticks, t.frequency) * 1000 / t.frequency;
  std::string millis = std::to_string(ms);
  millis.insert(0, 3 - millis.size(), '0');
  return number + "  " + two(seconds / 3600 % 100) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60) + "." +
         millis;
}

Rgb scaled(const Rgb& rgb, double level) { return {rgb[0] * level, rgb[1] * level, rgb[2] * level}; }

}  // namespace

double pattern_level(Transfer transfer) { return transfer == Transfer::Pq ? 0.58 : 0.75; }

bool pattern_flash_lit(const PatternTime& t) {
  const int64_t phase = floor_mod(t.start_ticks + t.period_ticks / 2, t.frequency);
  return phase < kFlashMs * t.frequency / 1000;
}

PatternGeometry pattern_geometry(uint32_t width, uint32_t height) {
  PatternGeometry g;
  g.bars_height = even(static_cast<uint32_t>(uint64_t{height} * 2 / 3));
  const uint32_t band = height - g.bars_height;
  const uint32_t lane = even(band / 2);
  g.mover_lane = {0, g.bars_height, width, lane};
  const uint32_t lower_y = g.bars_height + lane, lower = height - lower_y;
  const uint32_t flash_x = width > lower ? even(width - lower) : 0;
  g.flash = {flash_x, lower_y, width - flash_x, lower};
  // Digits half as tall as the lower strip, centred in it.
  const uint32_t digits_height = even(lower / 2), margin = even((lower - digits_height) / 2);
  const uint32_t digits_x = even(width / 32);
  g.digits = {digits_x, lower_y + margin, flash_x > digits_x + margin ? flash_x - digits_x - margin : 0,
              digits_height};
  return g;
}

uint32_t pattern_mover_place(const PatternTime& t) {
  return static_cast<uint32_t>(floor_mod(t.start_ticks / t.period_ticks, kMoverPlaces));
}

PatternRect pattern_mover_rect(uint32_t width, uint32_t height, uint32_t place) {
  const PatternGeometry g = pattern_geometry(width, height);
  const uint32_t x = even(static_cast<uint32_t>(uint64_t{width} * place / kMoverPlaces));
  const uint32_t w = std::max(2u, even(width / kMoverPlaces));
  return {x, g.mover_lane.y, std::min(w, width - std::min(x, width)), g.mover_lane.height};
}

TestPattern::TestPattern(PixelFormat format, uint32_t width, uint32_t height, const ColorInfo& color)
    : format_(format), width_(width), height_(height), color_(color), geometry_(pattern_geometry(width, height)) {
  background_.assign(frame_byte_size(format, width, height), 0);
  const Painter painter(format, width, height, background_.data());
  painter.fill({0, 0, width, height}, paint_of({0, 0, 0}, format, color));
  const double level = pattern_level(color.hdr);
  const uint32_t bar_width = width / 8;
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t x = i * bar_width, w = i == 7 ? width - x : bar_width;
    painter.fill({x, 0, w, geometry_.bars_height}, paint_of(scaled(kBars[i], level), format, color));
  }
}

void TestPattern::draw(const PatternTime& t, std::vector<uint8_t>& out) const {
  out.assign(background_.begin(), background_.end());
  const Painter painter(format_, width_, height_, out.data());
  const Paint white = paint_of(scaled({1, 1, 1}, pattern_level(color_.hdr)), format_, color_);
  painter.fill(pattern_mover_rect(width_, height_, pattern_mover_place(t)), white);
  draw_digits(painter, geometry_.digits, counter_text(t), white);
  // The flash is as bright as SDR white gets, and at the bars' level in HDR.
  const double flash_level = color_.hdr == Transfer::Sdr ? 1.0 : pattern_level(color_.hdr);
  if (pattern_flash_lit(t)) painter.fill(geometry_.flash, paint_of(scaled({1, 1, 1}, flash_level), format_, color_));
}

std::vector<uint8_t> convert_bgra_picture(const uint8_t* bgra, uint32_t width, uint32_t height, PixelFormat format,
                                          const ColorInfo& color) {
  std::vector<uint8_t> out(frame_byte_size(format, width, height), 0);
  if (format == PixelFormat::Bgra) {
    std::memcpy(out.data(), bgra, out.size());
    return out;
  }
  const int bits = depth(format);
  const size_t w = width, h = height, cw = w - w / 2, ch = h - h / 2;
  auto levels = [&](size_t x, size_t y) {
    const uint8_t* p = bgra + 4 * (y * w + x);
    return encode({p[2] / 255.0, p[1] / 255.0, p[0] / 255.0}, color, bits);
  };
  // The mean chroma of the pixels of the block at (bx, by), bw x bh pixels.
  auto chroma = [&](size_t bx, size_t by, size_t bw, size_t bh) {
    double cb = 0, cr = 0;
    size_t n = 0;
    for (size_t y = by; y < std::min(h, by + bh); ++y) {
      for (size_t x = bx; x < std::min(w, bx + bw); ++x) {
        const Levels l = levels(x, y);
        cb += l.cb;
        cr += l.cr;
        ++n;
      }
    }
    return std::pair<uint16_t, uint16_t>{code(cb / static_cast<double>(n), bits), code(cr / static_cast<double>(n), bits)};
  };
  const size_t plane0 = frame_plane0_size(format, width, height);
  switch (format) {
    case PixelFormat::Nv12:
    case PixelFormat::P010: {
      const bool p010 = format == PixelFormat::P010;
      for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
          const uint16_t v = code(levels(x, y).y, bits);
          if (p010) put16(&out[2 * (y * w + x)], v);
          else out[y * w + x] = static_cast<uint8_t>(v);
        }
      }
      for (size_t cy = 0; cy < ch; ++cy) {
        for (size_t cx = 0; cx < cw; ++cx) {
          const auto [cb, cr] = chroma(2 * cx, 2 * cy, 2, 2);
          if (p010) {
            put16(&out[plane0 + 4 * (cy * cw + cx)], cb);
            put16(&out[plane0 + 4 * (cy * cw + cx) + 2], cr);
          } else {
            out[plane0 + 2 * (cy * cw + cx)] = static_cast<uint8_t>(cb);
            out[plane0 + 2 * (cy * cw + cx) + 1] = static_cast<uint8_t>(cr);
          }
        }
      }
      break;
    }
    case PixelFormat::Yuy2:
    case PixelFormat::Uyvy: {
      const size_t shift = format == PixelFormat::Uyvy ? 1 : 0;
      for (size_t y = 0; y < h; ++y) {
        for (size_t tx = 0; tx < cw; ++tx) {
          uint8_t* pair = &out[(y * cw + tx) * 4];
          const auto [cb, cr] = chroma(2 * tx, y, 2, 1);
          pair[0 + shift] = static_cast<uint8_t>(code(levels(2 * tx, y).y, bits));
          pair[2 + shift] = static_cast<uint8_t>(code(levels(std::min(2 * tx + 1, w - 1), y).y, bits));
          pair[1 - shift] = static_cast<uint8_t>(cb);
          pair[3 - shift] = static_cast<uint8_t>(cr);
        }
      }
      break;
    }
    case PixelFormat::Bgra:
      break;
  }
  return out;
}

}  // namespace gh
