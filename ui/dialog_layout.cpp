#include "ui/dialog_layout.h"

namespace gh {

DialogLayout dialog_layout(uint32_t dpi) {
  const int32_t d = static_cast<int32_t>(dpi < 96 ? 96 : dpi);
  const auto px = [d](int32_t units) { return units * d / 96; };
  const auto rect = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t left = px(x), top = px(y);
    return IntRect{left, top, left + px(w), top + px(h)};
  };
  DialogLayout l;
  l.client = {px(440), px(132)};
  l.prompt = rect(14, 12, 412, 36);
  l.name_field = rect(14, 52, 412, 26);
  l.ok = rect(232, 92, 94, 28);
  l.cancel = rect(332, 92, 94, 28);
  return l;
}

IntRect dialog_position(const IntRect& main_window, const IntSize& outer) {
  const int32_t left = main_window.left + (main_window.width() - outer.width) / 2;
  const int32_t top = main_window.top + (main_window.height() - outer.height) / 3;
  return {left, top, left + outer.width, top + outer.height};
}

}  // namespace gh
