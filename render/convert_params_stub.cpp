// Temporary stand-in until the passes land; delete on merge.
#include "render/convert_params.h"

namespace gh {

ConvertParams make_convert_params(const ColorInfo& color, const PictureOverrides& picture, bool sharp) {
  ConvertParams p;
  p.pixel_aspect_num = color.pixel_aspect.num;
  p.pixel_aspect_den = color.pixel_aspect.den;
  p.aspect = picture.aspect;
  p.matrix = picture.matrix == MatrixChoice::Auto ? color.matrix : static_cast<Matrix>(picture.matrix);
  p.transfer = picture.hdr == HdrChoice::Auto ? color.hdr : static_cast<Transfer>(picture.hdr);
  p.full_range = picture.range == RangeChoice::Auto ? color.full_range : picture.range == RangeChoice::Full;
  p.sharp = sharp;
  return p;
}

FieldChoice choose_fields(DeinterlaceChoice setting, Interlacing signal) {
  if (setting == DeinterlaceChoice::Auto) {
    if (signal == Interlacing::TopFirst) setting = DeinterlaceChoice::Top;
    if (signal == Interlacing::BottomFirst) setting = DeinterlaceChoice::Bottom;
  }
  if (setting == DeinterlaceChoice::Top) return FieldChoice{true, 0, 1};
  if (setting == DeinterlaceChoice::Bottom) return FieldChoice{true, 1, 0};
  return FieldChoice{};
}

}  // namespace gh
