#pragma once
// A destination rectangle in pixels of a render target; may extend beyond it.

namespace gh {

struct PictureRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

}  // namespace gh
