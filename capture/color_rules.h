#pragma once
// How each capture route turns what it can read about the signal into a
// ColorInfo. The rules work on plain values so that they can be checked
// without Media Foundation or a card; the Windows readers in
// color_media_type_win.h feed them from real media types and samples.
#include <array>
#include <cstdint>
#include <optional>

#include "capture/color_info.h"

namespace gh {

// Attribute values of a video media type; none where the type lacks the
// attribute or it could not be read.
struct MediaTypeColorValues {
  std::optional<uint64_t> pixel_aspect_ratio;  // MF_MT_PIXEL_ASPECT_RATIO: numerator << 32 | denominator
  std::optional<uint32_t> transfer_function;   // MF_MT_TRANSFER_FUNCTION
  std::optional<uint32_t> yuv_matrix;          // MF_MT_YUV_MATRIX
  std::optional<uint32_t> video_primaries;     // MF_MT_VIDEO_PRIMARIES
  std::optional<uint32_t> interlace_mode;      // MF_MT_INTERLACE_MODE
  std::optional<uint32_t> nominal_range;       // MF_MT_VIDEO_NOMINAL_RANGE
  std::optional<uint32_t> frame_height;        // low 32 bits of MF_MT_FRAME_SIZE
  bool rgb_source = false;                     // RGB32 or ARGB32 samples
};

// The colour description of a media type. per_sample: the type says "mixed
// interlaced or progressive", so each sample states its own field order.
struct MediaTypeColor {
  ColorInfo color;
  bool per_sample = false;
  friend bool operator==(const MediaTypeColor&, const MediaTypeColor&) = default;
};

MediaTypeColor color_from_type_values(const MediaTypeColorValues& values);

// Field order of one sample from MFSampleExtension_Interlaced and
// MFSampleExtension_BottomFieldFirst (none: missing or unreadable).
Interlacing interlacing_from_sample_values(std::optional<uint32_t> interlaced,
                                           std::optional<uint32_t> bottom_field_first);

// What the direct route reads from the card's signal status, and the EOTF
// byte of the HDR (Dynamic Range and Mastering) InfoFrame, present only when
// the card reports that InfoFrame valid.
struct SignalColorValues {
  uint32_t color_format = 0;  // 0 unknown, 1 RGB, 2 YUV601, 3 YUV709, 4 YUV2020, 5 YUV2020C
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t aspect_x = 0;  // display aspect; the card reports 0 when it does not know
  int32_t aspect_y = 0;
  bool interlaced = false;
  std::optional<uint8_t> hdr_eotf;
};

// The card's InfoFrame packet buffer.
using InfoFramePacket = std::array<uint8_t, 32>;
// Bit of the card's InfoFrame valid flags for the HDR (Dynamic Range and
// Mastering) InfoFrame; also the identifier its packet is asked for by.
constexpr uint32_t kHdrInfoFrameId = 10;

// The EOTF byte of the HDR InfoFrame: its first data byte, after the three
// header bytes and the checksum. None unless the valid flags mark the
// InfoFrame valid and its packet could be read.
std::optional<uint8_t> hdr_eotf_of_infoframe(uint32_t valid_flags,
                                             const std::optional<InfoFramePacket>& packet);

// The description of the signal as a whole: for an interlaced signal the top
// field first, until a frame's own information says otherwise.
ColorInfo color_from_signal(const SignalColorValues& values);

// Field order of one captured frame on the direct route. top_field_first is
// none when the card's frame information could not be read.
Interlacing interlacing_of_direct_frame(bool signal_interlaced, std::optional<bool> top_field_first);

// Pixel shape h*ax : w*ay in lowest terms; 1:1 when it cannot be formed.
PixelAspect pixel_aspect_from_display(uint32_t width, uint32_t height, int32_t aspect_x, int32_t aspect_y);

}  // namespace gh
