#pragma once
// The constant block that both picture passes hand to the shader program, and
// the choices that fill it: range constants, mip level, output mode.
#include <cstdint>

#include "capture/color_info.h"
#include "capture/frame.h"
#include "render/convert_params.h"
#include "render/picture_rect.h"

namespace gh {

// Mirrors cbuffer C of the shader program, float for float; both passes
// write all sixteen values every time.
struct ShaderConstants {
  float yOff = 0.0f;      // subtracted from luma (and from RGB of BGRA pictures)
  float yScale = 0.0f;    // applied after yOff
  float cScale = 0.0f;    // applied to chroma after removing cMid
  float matrixId = 0.0f;  // 0 BT.601, 1 BT.709, 2 BT.2020
  float srcSize[2] = {0.0f, 0.0f};
  float dstSize[2] = {0.0f, 0.0f};
  float lod = 0.0f;       // mip level to sample, 0 = none
  float sharp = 0.0f;     // 1 sharp bilinear, 0 Catmull-Rom
  float field = 0.0f;     // row parity taken when deinterlacing, -1 = none
  float outMode = 0.0f;   // 0 as is, 1 HDR mapped to SDR, 2 HDR as scRGB
  float transfer = 0.0f;  // 1 PQ, 2 HLG
  float peak = 0.0f;      // mastering peak relative to reference white
  float cMid = 0.0f;      // chroma zero level
  float pad = 0.0f;
  // Where the picture's pixel (0, 0) lands in the target of a conversion
  // drawn straight into the window (0, 0 into the intermediate).
  float dstOrigin[2] = {0.0f, 0.0f};
  float pad2[2] = {0.0f, 0.0f};
};
static_assert(sizeof(ShaderConstants) == 80, "cbuffer C is twenty floats");

// Output modes of the scale pass.
constexpr int kOutputAsIs = 0;
constexpr int kOutputHdrToSdr = 1;
constexpr int kOutputScRgb = 2;

// Reference white of 203 nits against a 1000-nit mastering peak.
constexpr float kHdrPeak = 1000.0f / 203.0f;

// PQ and HLG pictures; everything else is treated as SDR gamma.
bool is_hdr_transfer(Transfer transfer);

// 0 BT.601, 1 BT.709, 2 BT.2020.
float matrix_id(Matrix matrix);

// Constants of the conversion pass. field is the row parity kept when
// deinterlacing, or -1.
ShaderConstants conversion_constants(PixelFormat format, const ConvertParams& params, uint32_t width,
                                     uint32_t height, int field);

// Mip level the scale pass samples for a picture of src_w x src_h drawn into
// a rectangle of rect_w x rect_h; 0 unless it shrinks by more than 0.1 %.
float scale_lod(float src_w, float src_h, float rect_w, float rect_h, uint32_t mip_levels);

// Constants of the scale pass.
ShaderConstants scale_constants(uint32_t src_w, uint32_t src_h, const PictureRect& rect, float lod,
                                int output_mode, bool sharp, Transfer transfer);

// The scale pass's output mode for a picture's transfer and the swap chain's
// mode: as is for SDR, HDR mapped to SDR, or HDR passed on as scRGB.
int output_mode_for(Transfer transfer, bool hdr_output);

// Whether rect shows a src_w x src_h picture pixel for pixel: the same size
// at a whole-pixel position. There every filter of the scale pass gives the
// texels back unchanged (Catmull-Rom weights 0, 1, 0, 0; sharp bilinear
// at texel centres; no mips).
bool is_one_to_one(const PictureRect& rect, uint32_t src_w, uint32_t src_h);

// Whether a draw into rect sets every pixel of a target_w x target_h target.
bool covers_target(const PictureRect& rect, uint32_t target_w, uint32_t target_h);

// The conversion constants moved to draw straight into rect of a target.
ShaderConstants direct_constants(const ShaderConstants& conversion, const PictureRect& rect);

// How many levels, from level 0, a trilinear sample at lod reads: up to
// ceil(lod) (a whole lod reads only its own level), at most mip_levels; 1
// when nothing is shrunk.
uint32_t mip_levels_sampled(float lod, uint32_t mip_levels);

// Levels of a full mip chain: floor(log2(max(w, h))) + 1.
uint32_t full_mip_levels(uint32_t width, uint32_t height);

}  // namespace gh
