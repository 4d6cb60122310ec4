#pragma once
// Window placement arithmetic: the default size at start, whether a saved
// rectangle is still usable, the frameless hit test and aspect snapping.
#include <array>
#include <cstdint>
#include <optional>

namespace gh {

struct IntRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  friend bool operator==(const IntRect&, const IntRect&) = default;
};

struct IntSize {
  int32_t width = 0, height = 0;
  friend bool operator==(const IntSize&, const IntSize&) = default;
};

// Client size of a new window: 70 % of the work area, at most 1280 px at
// 96 DPI, 16:9.
IntSize default_client_size(int32_t work_width, int32_t work_height, uint32_t dpi);

// The saved setting `window` (left, top, width, height) as a rectangle; none
// when it is smaller than 200 x 120 or its right or bottom edge lies beyond
// the 32-bit coordinates of the window placement functions.
std::optional<IntRect> saved_window_rect(const std::array<int32_t, 4>& window);

// A saved window rectangle is restored only when it is large enough and
// still sits well on the monitor whose work area is given.
bool saved_rect_fits(const IntRect& rect, const IntRect& work_area);

// The outer rectangle centred in the work area.
IntRect centred(const IntSize& outer, const IntRect& work_area);

// Hit-test codes of the frameless window (values of the Win32 HT* codes).
enum class FramelessHit : int32_t {
  Caption = 2, Left = 10, Right = 11, Top = 12, TopLeft = 13, TopRight = 14,
  Bottom = 15, BottomLeft = 16, BottomRight = 17
};
FramelessHit frameless_hit_test(const IntRect& window, int32_t x, int32_t y, uint32_t dpi, bool maximized);

// Which edge of the window is dragged (WMSZ_* values).
enum class SizingEdge : int32_t {
  Left = 1, Right = 2, Top = 3, TopLeft = 4, TopRight = 5, Bottom = 6, BottomLeft = 7, BottomRight = 8
};
// Keeps the client area at aspect ratio a while the window is resized;
// extra_w/extra_h are outer minus client size.
IntRect snap_to_aspect(IntRect proposed, SizingEdge edge, float aspect, int32_t extra_w, int32_t extra_h);

// Nearest integer, halves away from zero; out of 32-bit range gives
// 2147483647 and not-a-number gives 0.
int32_t round_to_int32(double v);

}  // namespace gh
