/*
 * Draws the bar picture of a test case in the byte layout of its pixel format and holds the table
 * of colours expected on the display. For a YUV format each column goes from the bar pattern,
 * scaled by the case's level, through the matrix to integer codes, which are then laid out as
 * planes or packed pairs; BGRA skips the matrix. The expected colours are literals and are not
 * computed from the encoder here, so the two can disagree when one of them is changed alone.
 */
#include "support/colour_bars.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gh::test {
namespace {

// One row a bar, as R, G, B switched on or off. The order must match that of the shown colours in
// the table, since both are indexed by bar number.
constexpr std::array<std::array<double, 3>, kBarCount> kPattern = {
    {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}}};

// Sample values at the chosen depth, not yet shifted into place. They are wider than a byte
// because 10-bit codes reach 1023.
struct Codes {
  uint32_t y, cb, cr;
};

// Y = Kr R + Kg G + Kb B, Cb = (B - Y) / (2 (1 - Kb)), Cr = (R - Y) / (2 (1 - Kr)),
// quantised at the given depth and range.
Codes encode(const std::array<double, 3>& rgb, Matrix matrix, bool full_range, int bits) {
  // The BT.709 weights stand unless the matrix is one of the two below. Kg is not stored: it is
  // what Kr and Kb leave of 1, so white has Y equal to the level and no chroma.
  double kr = 0.2126, kb = 0.0722;
  if (matrix == Matrix::Bt601) kr = 0.299, kb = 0.114;
  if (matrix == Matrix::Bt2020) kr = 0.2627, kb = 0.0593;
  const double y = kr * rgb[0] + (1.0 - kr - kb) * rgb[1] + kb * rgb[2];
  const double cb = (rgb[2] - y) / (2.0 * (1.0 - kb)), cr = (rgb[0] - y) / (2.0 * (1.0 - kr));
  const double top = static_cast<double>((1 << bits) - 1), mid = static_cast<double>(1 << (bits - 1));
  // Limited range is defined in 8-bit steps; at 10 bits each of them is 4 codes.
  const double step = static_cast<double>(1 << (bits - 8));
  // Rounds to the nearest code, halves upwards. The clamp matters for full-range chroma: at level
  // 1 and 8 bits, blue has Cb 0.5, which gives 128 + 127.5 = 255.5 and would round to 256.
  auto code = [&](double v) { return static_cast<uint32_t>(std::clamp(std::floor(v + 0.5), 0.0, top)); };
  if (full_range) return {code(y * top), code(mid + cb * top), code(mid + cr * top)};
  // White at level 0.75 and 8 bits gives Y = 16 + 164.25, rounded to 180, with both chroma codes
  // at 128. In full range the same white gives 191.
  return {code((16.0 + 219.0 * y) * step), code((128.0 + 224.0 * cb) * step), code((128.0 + 224.0 * cr) * step)};
}

// Stores the low byte first. The position counts bytes, not samples, so callers multiply by the
// sample size themselves.
void put16(Frame& f, size_t at, uint32_t v) {
  f.data[at] = static_cast<uint8_t>(v & 0xFF);
  f.data[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

const std::vector<BarCase>& bar_cases() {
  // Rounding to codes shifts some colours by a step. Yellow in the first case has a signal of
  // 0.75, or 191.25 of 255, but its codes are Y 162, Cb 44 and Cr 142, which decode to 192, 192,
  // 1. The table holds such results and not the ideal colours.
  static const std::vector<BarCase> cases = {
    {"YUY2 BT.601 limited SDR", PixelFormat::Yuy2, Matrix::Bt601, false, Transfer::Sdr, 0.75f,
     {{{191, 191, 191}, {192, 192, 1}, {0, 191, 190}, {0, 191, 0},
       {191, 0, 192}, {191, 0, 1}, {0, 1, 192}, {0, 0, 0}}}},
    {"YUY2 BT.601 full SDR", PixelFormat::Yuy2, Matrix::Bt601, true, Transfer::Sdr, 0.75f,
     {{{191, 191, 191}, {191, 191, 0}, {0, 192, 191}, {0, 191, 0},
       {191, 0, 191}, {192, 0, 0}, {0, 0, 192}, {0, 0, 0}}}},
    {"NV12 BT.709 limited SDR", PixelFormat::Nv12, Matrix::Bt709, false, Transfer::Sdr, 0.75f,
     {{{191, 191, 191}, {191, 191, 0}, {0, 191, 190}, {0, 191, 0},
       {191, 0, 192}, {191, 0, 1}, {0, 0, 191}, {0, 0, 0}}}},
    {"NV12 BT.709 full SDR", PixelFormat::Nv12, Matrix::Bt709, true, Transfer::Sdr, 0.75f,
     {{{191, 191, 191}, {191, 191, 0}, {0, 192, 192}, {0, 192, 0},
       {191, 0, 191}, {192, 0, 0}, {0, 0, 192}, {0, 0, 0}}}},
    {"UYVY BT.2020 limited SDR", PixelFormat::Uyvy, Matrix::Bt2020, false, Transfer::Sdr, 0.75f,
     {{{191, 191, 191}, {192, 192, 1}, {0, 191, 190}, {0, 191, 0},
       {191, 0, 192}, {191, 0, 1}, {0, 0, 192}, {0, 0, 0}}}},
    {"UYVY BT.2020 full SDR", PixelFormat::Uyvy, Matrix::Bt2020, true, Transfer::Sdr, 0.75f,
     {{{191, 191, 191}, {192, 191, 0}, {0, 191, 192}, {0, 192, 0},
       {192, 0, 192}, {192, 0, 0}, {0, 0, 192}, {0, 0, 0}}}},
    {"P010 BT.601 limited PQ", PixelFormat::P010, Matrix::Bt601, false, Transfer::Pq, 0.58f,
     {{{189, 189, 189}, {197, 192, 0}, {0, 205, 197}, {0, 209, 0},
       {255, 65, 217}, {255, 74, 74}, {18, 18, 255}, {0, 0, 0}}}},
    {"P010 BT.601 full PQ", PixelFormat::P010, Matrix::Bt601, true, Transfer::Pq, 0.58f,
     {{{189, 189, 189}, {197, 192, 0}, {0, 205, 195}, {0, 209, 0},
       {255, 63, 219}, {255, 73, 73}, {18, 18, 255}, {0, 0, 0}}}},
    {"P010 BT.709 limited PQ", PixelFormat::P010, Matrix::Bt709, false, Transfer::Pq, 0.58f,
     {{{189, 189, 189}, {197, 192, 0}, {0, 205, 197}, {0, 209, 0},
       {255, 65, 217}, {255, 74, 74}, {18, 18, 255}, {0, 0, 0}}}},
    {"P010 BT.709 full PQ", PixelFormat::P010, Matrix::Bt709, true, Transfer::Pq, 0.58f,
     {{{189, 189, 189}, {198, 192, 0}, {0, 205, 196}, {0, 209, 0},
       {255, 63, 219}, {255, 74, 74}, {18, 18, 255}, {0, 0, 0}}}},
    {"P010 BT.2020 limited PQ", PixelFormat::P010, Matrix::Bt2020, false, Transfer::Pq, 0.58f,
     {{{189, 189, 189}, {199, 192, 0}, {0, 205, 197}, {0, 209, 0},
       {255, 65, 217}, {255, 73, 73}, {18, 18, 255}, {0, 0, 0}}}},
    {"P010 BT.2020 full PQ", PixelFormat::P010, Matrix::Bt2020, true, Transfer::Pq, 0.58f,
     {{{189, 189, 189}, {197, 192, 0}, {0, 205, 196}, {0, 209, 0},
       {255, 65, 218}, {255, 74, 74}, {18, 18, 255}, {0, 0, 0}}}},
    {"P010 BT.601 limited HLG", PixelFormat::P010, Matrix::Bt601, false, Transfer::Hlg, 0.75f,
     {{{189, 189, 189}, {198, 192, 0}, {0, 202, 193}, {0, 205, 0},
       {250, 0, 213}, {255, 18, 18}, {0, 0, 203}, {0, 0, 0}}}},
    {"P010 BT.601 full HLG", PixelFormat::P010, Matrix::Bt601, true, Transfer::Hlg, 0.75f,
     {{{189, 189, 189}, {197, 192, 0}, {0, 202, 193}, {0, 205, 0},
       {251, 0, 212}, {255, 18, 18}, {0, 0, 203}, {0, 0, 0}}}},
    {"P010 BT.709 limited HLG", PixelFormat::P010, Matrix::Bt709, false, Transfer::Hlg, 0.75f,
     {{{189, 189, 189}, {197, 192, 0}, {0, 202, 193}, {0, 205, 0},
       {251, 0, 212}, {255, 21, 21}, {0, 0, 203}, {0, 0, 0}}}},
    {"P010 BT.709 full HLG", PixelFormat::P010, Matrix::Bt709, true, Transfer::Hlg, 0.75f,
     {{{189, 189, 189}, {197, 192, 0}, {0, 202, 193}, {0, 205, 0},
       {251, 0, 213}, {255, 21, 21}, {0, 0, 204}, {0, 0, 0}}}},
    {"P010 BT.2020 limited HLG", PixelFormat::P010, Matrix::Bt2020, false, Transfer::Hlg, 0.75f,
     {{{189, 189, 189}, {197, 192, 0}, {0, 202, 193}, {0, 205, 0},
       {251, 0, 212}, {255, 21, 21}, {0, 0, 203}, {0, 0, 0}}}},
    {"P010 BT.2020 full HLG", PixelFormat::P010, Matrix::Bt2020, true, Transfer::Hlg, 0.75f,
     {{{189, 189, 189}, {198, 192, 0}, {0, 202, 193}, {0, 205, 0},
       {251, 0, 212}, {255, 21, 21}, {0, 0, 203}, {0, 0, 0}}}},
    {"BGRA full SDR", PixelFormat::Bgra, Matrix::Bt709, true, Transfer::Sdr, 0.75f,
     {{{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
       {191, 0, 191}, {191, 0, 0}, {0, 0, 191}, {0, 0, 0}}}},
  };
  return cases;
}

const BarCase& bar_case(const char* name) {
  // Compares the characters, as the caller's name is a different pointer from the table's. The
  // reference returned stays valid, because the table is a static that is never changed.
  for (const BarCase& c : bar_cases()) {
    if (std::strcmp(c.name, name) == 0) return c;
  }
  return bar_cases().front();
}

int bar_tolerance(const BarCase& c) {
  switch (c.transfer) {
    case Transfer::Pq: return 2;
    case Transfer::Hlg: return 4;
    default: return 1;
  }
}

// Uses the same whole-number bar width as the frame, so both agree on where a bar lies: bar 3 of a
// picture 64 wide starts at 24 and has its middle at 28.
uint32_t bar_middle(uint32_t i, uint32_t width) { return i * (width / kBarCount) + width / (2 * kBarCount); }

Frame colour_bars_frame(const BarCase& c, uint32_t width, uint32_t height) {
  Frame f;
  f.width = width;
  f.height = height;
  f.format = c.format;
  f.color.matrix = c.matrix;
  f.color.full_range = c.full_range;
  f.color.hdr = c.transfer;
  f.data.assign(frame_byte_size(c.format, width, height), 0);
  // The width must be at least 8, or this becomes 0 and the lookup below divides by it.
  const uint32_t bar_width = width / kBarCount;
  auto signal = [&](uint32_t x) {
    // Columns left over when the width is not a multiple of 8 go to the last bar. At width 50 the
    // bars are 6 wide, and columns 48 and 49 would otherwise ask for a bar 8 that does not exist.
    std::array<double, 3> rgb = kPattern[std::min(x / bar_width, kBarCount - 1)];
    // The level scales the encoded signal, not the light, so no transfer curve is applied here.
    for (double& v : rgb) v *= c.level;
    return rgb;
  };
  const int bits = c.format == PixelFormat::P010 ? 10 : 8;
  auto codes = [&](uint32_t x) { return encode(signal(x), c.matrix, c.full_range, bits); };
  const size_t plane0 = frame_plane0_size(c.format, width, height);
  // Half the size rounded up, so an odd last column or row still has a chroma sample: 5 columns
  // need 3.
  const uint32_t cw = width - width / 2, ch = height - height / 2;
  switch (c.format) {
    case PixelFormat::Nv12:
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
          f.data[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(codes(x).y);
        }
      for (uint32_t y = 0; y < ch; ++y) {
        for (uint32_t x = 0; x < cw; ++x) {
          // Chroma is taken from the even column of each pair without averaging. The row plays no
          // part, since the bars look the same at every height.
          const Codes v = codes(2 * x);
          const size_t at = plane0 + 2 * (static_cast<size_t>(y) * cw + x);
          f.data[at] = static_cast<uint8_t>(v.cb);
          f.data[at + 1] = static_cast<uint8_t>(v.cr);
        }
      }
      break;
    case PixelFormat::P010:
      // Ten significant bits in the high bits of each 16-bit sample.
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) put16(f, 2 * (static_cast<size_t>(y) * width + x), codes(x).y << 6);
      for (uint32_t y = 0; y < ch; ++y) {
        for (uint32_t x = 0; x < cw; ++x) {
          const Codes v = codes(2 * x);
          // A chroma pair takes 4 bytes here, two for each sample, against 2 bytes in NV12.
          const size_t at = plane0 + 4 * (static_cast<size_t>(y) * cw + x);
          put16(f, at, v.cb << 6);
          put16(f, at + 2, v.cr << 6);
        }
      }
      break;
    case PixelFormat::Yuy2:
    case PixelFormat::Uyvy: {
      // Y0 Cb Y1 Cr per pair of pixels (Cb Y0 Cr Y1 for UYVY), chroma of the even pixel.
      const bool uyvy = c.format == PixelFormat::Uyvy;
      for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t tx = 0; tx < cw; ++tx) {
          // With an odd width the last pair has no second pixel, so it repeats the last column.
          const Codes a = codes(2 * tx), b = codes(std::min(2 * tx + 1, width - 1));
          const uint8_t yuy2[4] = {static_cast<uint8_t>(a.y), static_cast<uint8_t>(a.cb), static_cast<uint8_t>(b.y),
                                   static_cast<uint8_t>(a.cr)};
          uint8_t* p = &f.data[(static_cast<size_t>(y) * cw + tx) * 4];
          // Flipping the lowest bit of the index swaps the neighbours 0 and 1, and 2 and 3, which
          // turns Y0 Cb Y1 Cr into Cb Y0 Cr Y1.
          for (int k = 0; k < 4; ++k) p[k] = yuy2[uyvy ? k ^ 1 : k];
        }
      }
      break;
    }
    case PixelFormat::Bgra:
      for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
          const std::array<double, 3> rgb = signal(x);
          uint8_t* p = &f.data[(static_cast<size_t>(y) * width + x) * 4];
          // The pattern is R, G, B and the bytes are B, G, R, hence the reversed index. A
          // component at level 0.75 is 191.25 and is stored as 191.
          for (size_t k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::floor(rgb[2 - k] * 255.0 + 0.5));
          p[3] = 255;
        }
      }
      break;
  }
  return f;
}

}  // namespace gh::test
