#include "app/client_size.h"

#include <algorithm>

namespace gh {

IntRect fit_client_size(const IntRect& window, int32_t width, int32_t height, int32_t extra_w,
                        int32_t extra_h, const IntRect& work) {
  const double w = width > 0 ? width : 1, h = height > 0 ? height : 1;
  const double scale = std::min({static_cast<double>(work.width() - extra_w) / w,
                                 static_cast<double>(work.height() - extra_h) / h, 1.0});
  const int32_t outer_w = round_to_int32(scale * w) + extra_w;
  const int32_t outer_h = round_to_int32(scale * h) + extra_h;
  int32_t left = window.left, top = window.top;
  // First keep the right and bottom edges inside, then the left and top.
  if (left + outer_w > work.right) left = work.right - outer_w;
  if (top + outer_h > work.bottom) top = work.bottom - outer_h;
  if (left < work.left) left = work.left;
  if (top < work.top) top = work.top;
  return {left, top, left + outer_w, top + outer_h};
}

}  // namespace gh
