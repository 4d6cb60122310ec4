#pragma once
// The description of the picture in the intermediate texture, and how a
// frame's colour description and the card's picture settings combine into it.
#include <cstdint>

#include "app/view_shared.h"
#include "capture/color_info.h"
#include "settings/settings.h"

namespace gh {

struct ConvertParams {
  uint32_t pixel_aspect_num = 1;
  uint32_t pixel_aspect_den = 1;
  AspectChoice aspect = AspectChoice::Auto;
  Matrix matrix = Matrix::Bt709;
  Transfer transfer = Transfer::Sdr;
  bool full_range = false;
  bool sharp = false;
  friend bool operator==(const ConvertParams&, const ConvertParams&) = default;
};

// The settings override the signal where they are not automatic.
ConvertParams make_convert_params(const ColorInfo& color, const PictureOverrides& picture, bool sharp);

// Which source rows each conversion takes: progressive, or the parity of the
// first field and of the second one (0 = rows 0, 2, 4, ...).
struct FieldChoice {
  bool interlaced = false;
  int first_field = 0;
  int second_field = 1;
  friend bool operator==(const FieldChoice&, const FieldChoice&) = default;
};
FieldChoice choose_fields(DeinterlaceChoice setting, Interlacing signal);

}  // namespace gh
