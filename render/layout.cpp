#include "render/layout.h"

#include <algorithm>
#include <cmath>

namespace gh {

float display_aspect(const ConvertParams& params, uint32_t picture_width, uint32_t picture_height) {
  switch (params.aspect) {
    case AspectChoice::Wide:
      return 16.0f / 9.0f;
    case AspectChoice::Classic:
      return 4.0f / 3.0f;
    case AspectChoice::Ultrawide:
      return 64.0f / 27.0f;
    case AspectChoice::Auto:
    case AspectChoice::Fill:
    case AspectChoice::Stretch:
      break;
  }
  const float num = static_cast<float>(params.pixel_aspect_num == 0 ? 1u : params.pixel_aspect_num);
  const float den = static_cast<float>(params.pixel_aspect_den == 0 ? 1u : params.pixel_aspect_den);
  return static_cast<float>(picture_width) * num / (static_cast<float>(picture_height) * den);
}

PictureRect layout_picture(uint32_t width, uint32_t height, const ConvertParams& params, uint32_t picture_width,
                           uint32_t picture_height) {
  const float w = static_cast<float>(width);
  const float h_buffer = static_cast<float>(height);
  const PictureRect whole{0.0f, 0.0f, w, h_buffer};
  if (params.aspect == AspectChoice::Stretch) return whole;

  const float a = display_aspect(params, picture_width, picture_height);
  // A picture without a height (or without any size) has no shape to keep;
  // it would otherwise give a rectangle of NaN or infinite size.
  if (!std::isfinite(a)) return whole;

  const float candidate = w / a;
  float h = h_buffer;
  if (!std::isnan(candidate)) {
    h = params.aspect == AspectChoice::Fill ? std::max(h_buffer, candidate) : std::min(h_buffer, candidate);
  }
  const float rw = std::round(a * h);
  const float rh = std::round(h);
  return PictureRect{std::floor((w - rw) / 2.0f), std::floor((h_buffer - rh) / 2.0f), rw, rh};
}

}  // namespace gh
