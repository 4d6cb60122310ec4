#pragma once
// Reads a PNG file back through the Windows Imaging Component, for checking
// the pixels of saved screenshots.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gh::test {

struct DecodedPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bgr;  // 24-bit B, G, R, rows top to bottom, 3 * width bytes each
  const uint8_t* pixel(uint32_t x, uint32_t y) const { return bgr.data() + (size_t{y} * width + x) * 3; }
};

// The first frame of the file as 24-bit BGR; none when it is no readable
// PNG. The calling thread must have joined a COM apartment.
std::optional<DecodedPicture> read_png(const std::wstring& path);

}  // namespace gh::test
