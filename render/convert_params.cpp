#include "render/convert_params.h"

namespace gh {
namespace {

// The override enumerations share their numbering with Matrix and Transfer,
// 0 meaning that the signal decides.
Matrix chosen_matrix(MatrixChoice choice, Matrix signal) {
  switch (choice) {
    case MatrixChoice::Bt601:
      return Matrix::Bt601;
    case MatrixChoice::Bt709:
      return Matrix::Bt709;
    case MatrixChoice::Bt2020:
      return Matrix::Bt2020;
    case MatrixChoice::Auto:
      break;
  }
  return signal;
}

Transfer chosen_transfer(HdrChoice choice, Transfer signal) {
  switch (choice) {
    case HdrChoice::Sdr:
      return Transfer::Sdr;
    case HdrChoice::Pq:
      return Transfer::Pq;
    case HdrChoice::Hlg:
      return Transfer::Hlg;
    case HdrChoice::Auto:
      break;
  }
  return signal;
}

bool chosen_full_range(RangeChoice choice, bool signal) {
  switch (choice) {
    case RangeChoice::Limited:
      return false;
    case RangeChoice::Full:
      return true;
    case RangeChoice::Auto:
      break;
  }
  return signal;
}

constexpr FieldChoice kProgressive{false, 0, 1};
constexpr FieldChoice kTopFirst{true, 0, 1};
constexpr FieldChoice kBottomFirst{true, 1, 0};

}  // namespace

ConvertParams make_convert_params(const ColorInfo& color, const PictureOverrides& picture, bool sharp) {
  ConvertParams p;
  p.pixel_aspect_num = color.pixel_aspect.num;
  p.pixel_aspect_den = color.pixel_aspect.den;
  p.aspect = picture.aspect;
  p.matrix = chosen_matrix(picture.matrix, color.matrix);
  p.transfer = chosen_transfer(picture.hdr, color.hdr);
  p.full_range = chosen_full_range(picture.range, color.full_range);
  p.sharp = sharp;
  return p;
}

FieldChoice choose_fields(DeinterlaceChoice setting, Interlacing signal) {
  switch (setting) {
    case DeinterlaceChoice::Off:
      return kProgressive;
    case DeinterlaceChoice::Top:
      return kTopFirst;
    case DeinterlaceChoice::Bottom:
      return kBottomFirst;
    case DeinterlaceChoice::Auto:
      break;
  }
  switch (signal) {
    case Interlacing::TopFirst:
      return kTopFirst;
    case Interlacing::BottomFirst:
      return kBottomFirst;
    case Interlacing::Progressive:
      break;
  }
  return kProgressive;
}

}  // namespace gh
