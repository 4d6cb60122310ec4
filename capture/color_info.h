#pragma once
// The colour description of a picture: matrix, range, transfer, field order
// and pixel shape.
#include <cstdint>
#include <optional>

namespace gh {

enum class Matrix : uint8_t { Auto = 0, Bt601 = 1, Bt709 = 2, Bt2020 = 3 };
enum class Transfer : uint8_t { Auto = 0, Sdr = 1, Pq = 2, Hlg = 3 };

// Field order of an interlaced picture, one byte in memory.
enum class Interlacing : uint8_t { BottomFirst = 0, TopFirst = 1, Progressive = 2 };

struct PixelAspect {
  uint32_t num = 1;
  uint32_t den = 1;
  friend bool operator==(const PixelAspect&, const PixelAspect&) = default;
};

struct ColorInfo {
  Matrix matrix = Matrix::Bt709;
  bool full_range = false;
  Transfer hdr = Transfer::Sdr;
  Interlacing interlaced = Interlacing::Progressive;
  PixelAspect pixel_aspect;
  friend bool operator==(const ColorInfo&, const ColorInfo&) = default;
};

}  // namespace gh
