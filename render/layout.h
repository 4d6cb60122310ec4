#pragma once
// Where the picture goes in the back buffer: inside a display aspect ratio
// (bars around it), over the whole buffer (stretch), or covering it with the
// overflow cut away (fill).
#include <cstdint>

#include "render/convert_params.h"
#include "render/picture_rect.h"

namespace gh {

// The display aspect ratio of a picture for an aspect mode (automatic and fill
// from the picture's size and pixel shape; stretch keeps none and gives the
// automatic one). 32-bit float arithmetic throughout.
float display_aspect(const ConvertParams& params, uint32_t picture_width, uint32_t picture_height);

// The destination rectangle in whole pixels; x and y may be negative and the
// size larger than the back buffer (fill).
PictureRect layout_picture(uint32_t width, uint32_t height, const ConvertParams& params, uint32_t picture_width,
                           uint32_t picture_height);

}  // namespace gh
