#include "shot/screenshot_pixels.h"

#include <cstring>

namespace gh {
namespace {

constexpr size_t kDibHeaderBytes = 40;

// Little-endian stores, as the bitmap header is laid out on every Windows machine.
void put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// One row of width pixels from B, G, R, A to B, G, R.
void drop_alpha(const uint8_t* from, uint32_t width, uint8_t* to) {
  for (uint32_t x = 0; x < width; ++x, from += 4, to += 3) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
  }
}

}  // namespace

std::vector<uint8_t> bgra_to_bgr(const uint8_t* bgra, uint32_t width, uint32_t height) {
  const size_t row_bytes = size_t{3} * width;
  std::vector<uint8_t> bgr(row_bytes * height);
  for (uint32_t y = 0; y < height; ++y) {
    drop_alpha(bgra + size_t{4} * width * y, width, bgr.data() + row_bytes * y);
  }
  return bgr;
}

size_t dib_stride(uint32_t width) {
  return (size_t{3} * width + 3) / 4 * 4;
}

size_t clipboard_dib_size(uint32_t width, uint32_t height) {
  return kDibHeaderBytes + dib_stride(width) * height;
}

void write_clipboard_dib(const uint8_t* bgra, uint32_t width, uint32_t height, uint8_t* out) {
  const size_t stride = dib_stride(width);
  std::memset(out, 0, kDibHeaderBytes);
  put32(out + 0, static_cast<uint32_t>(kDibHeaderBytes));
  put32(out + 4, width);
  put32(out + 8, height);
  put16(out + 12, 1);
  put16(out + 14, 24);
  put32(out + 16, 0);
  put32(out + 20, static_cast<uint32_t>(stride * height));
  uint8_t* rows = out + kDibHeaderBytes;
  const size_t pixel_bytes = size_t{3} * width;
  for (uint32_t y = 0; y < height; ++y) {
    // Bottom-up: the picture's last row comes first.
    uint8_t* row = rows + stride * (height - 1 - y);
    drop_alpha(bgra + size_t{4} * width * y, width, row);
    std::memset(row + pixel_bytes, 0, stride - pixel_bytes);
  }
}

}  // namespace gh
