#pragma once
// Reads back what the screen shows inside a window's client area, the way a
// user would see it: the presented picture with the overlay over it.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace gh::test {

struct ScreenPixels {
  int width = 0;
  int height = 0;
  // Top-down rows, one 0xAARRGGBB value per pixel (B in the low byte).
  std::vector<uint32_t> bgra;
  uint32_t at(int x, int y) const {
    return bgra[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// The pixels of the window's client rectangle as the screen shows them now;
// none when the window has no client area or a GDI call fails.
std::optional<ScreenPixels> capture_client(HWND window);

}  // namespace gh::test
