#include "app/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gh {

IntSize default_client_size(int32_t work_width, int32_t work_height, uint32_t dpi) {
  const int32_t d = static_cast<int32_t>(dpi < 97 ? 96 : dpi);
  int32_t width = std::min(work_width * 7 / 10, 1280 * d / 96);
  int32_t height = width * 9 / 16;
  const int32_t max_height = work_height * 7 / 10;
  if (height > max_height) {
    height = max_height;
    width = height * 16 / 9;
  }
  return {width, height};
}

std::optional<IntRect> saved_window_rect(const std::array<int32_t, 4>& window) {
  const int64_t left = window[0], top = window[1], width = window[2], height = window[3];
  if (width < 200 || height < 120) return std::nullopt;
  const int64_t right = left + width, bottom = top + height;
  if (right > std::numeric_limits<int32_t>::max() || bottom > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return IntRect{window[0], window[1], static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
}

bool saved_rect_fits(const IntRect& r, const IntRect& work) {
  // In 64 bits: a rectangle from the file may span the whole 32-bit range.
  const int64_t left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  if (right - left < 200 || bottom - top < 120) return false;
  const int64_t overlap_x = std::min<int64_t>(right, work.right) - std::max<int64_t>(left, work.left);
  const int64_t overlap_y = std::min<int64_t>(bottom, work.bottom) - std::max<int64_t>(top, work.top);
  return overlap_x >= 160 && top < int64_t{work.bottom} - 40 && top >= int64_t{work.top} - 8 &&
         overlap_y >= 120;
}

IntRect centred(const IntSize& outer, const IntRect& work) {
  const int32_t left = work.left + (work.width() - outer.width) / 2;
  const int32_t top = work.top + (work.height() - outer.height) / 2;
  return {left, top, left + outer.width, top + outer.height};
}

FramelessHit frameless_hit_test(const IntRect& w, int32_t x, int32_t y, uint32_t dpi, bool maximized) {
  if (maximized) return FramelessHit::Caption;
  const int32_t b = 8 * static_cast<int32_t>(dpi < 97 ? 96 : dpi) / 96;
  const bool left = x < w.left + b, right = x >= w.right - b;
  const bool top = y < w.top + b, bottom = y >= w.bottom - b;
  if (left) return top ? FramelessHit::TopLeft : bottom ? FramelessHit::BottomLeft : FramelessHit::Left;
  if (right && top) return FramelessHit::TopRight;
  if (top) return FramelessHit::Top;
  if (right && bottom) return FramelessHit::BottomRight;
  if (bottom) return FramelessHit::Bottom;
  if (right) return FramelessHit::Right;
  return FramelessHit::Caption;
}

int32_t round_to_int32(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r > 2147483647.0 || r < -2147483648.0) return 2147483647;
  return static_cast<int32_t>(r);
}

IntRect snap_to_aspect(IntRect p, SizingEdge edge, float a, int32_t ex, int32_t ey) {
  const double aspect = a;
  const double cw = static_cast<double>(p.right) - p.left - ex;
  switch (edge) {
    case SizingEdge::TopLeft:
    case SizingEdge::TopRight:
      p.top = p.bottom - ey - round_to_int32(cw / aspect);
      break;
    case SizingEdge::Top:
    case SizingEdge::Bottom:
      p.right = p.left + ex + round_to_int32(aspect * (static_cast<double>(p.bottom) - p.top - ey));
      break;
    default:
      p.bottom = p.top + ey + round_to_int32(cw / aspect);
      break;
  }
  return p;
}

}  // namespace gh
