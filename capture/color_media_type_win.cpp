#include "capture/color_media_type_win.h"

#include <mfapi.h>

namespace gh {
namespace {

std::optional<uint32_t> read_uint32(IMFAttributes* attributes, REFGUID key) {
  UINT32 value = 0;
  if (FAILED(attributes->GetUINT32(key, &value))) return std::nullopt;
  return value;
}

std::optional<uint64_t> read_uint64(IMFAttributes* attributes, REFGUID key) {
  UINT64 value = 0;
  if (FAILED(attributes->GetUINT64(key, &value))) return std::nullopt;
  return value;
}

}  // namespace

MediaTypeColor color_from_media_type(IMFMediaType* type, SourceFormat source) {
  MediaTypeColorValues values;
  values.pixel_aspect_ratio = read_uint64(type, MF_MT_PIXEL_ASPECT_RATIO);
  values.transfer_function = read_uint32(type, MF_MT_TRANSFER_FUNCTION);
  values.yuv_matrix = read_uint32(type, MF_MT_YUV_MATRIX);
  values.video_primaries = read_uint32(type, MF_MT_VIDEO_PRIMARIES);
  values.interlace_mode = read_uint32(type, MF_MT_INTERLACE_MODE);
  values.nominal_range = read_uint32(type, MF_MT_VIDEO_NOMINAL_RANGE);
  if (const auto size = read_uint64(type, MF_MT_FRAME_SIZE)) {
    values.frame_height = static_cast<uint32_t>(*size & 0xFFFFFFFFu);
  }
  values.rgb_source = source == SourceFormat::Rgb32;
  return color_from_type_values(values);
}

Interlacing interlacing_of_sample(IMFSample* sample) {
  return interlacing_from_sample_values(read_uint32(sample, MFSampleExtension_Interlaced),
                                        read_uint32(sample, MFSampleExtension_BottomFieldFirst));
}

}  // namespace gh
