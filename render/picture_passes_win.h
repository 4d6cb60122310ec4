#pragma once
// The two drawing passes of a picture: the frame's planes are uploaded and
// converted once, at the frame's own size, into an intermediate RGB texture;
// the scale pass draws that texture into a rectangle of a render target with
// the chosen filter and output mode. Steps that cannot change a pixel are
// left out: an SDR picture shown pixel for pixel is converted straight into
// an 8-bit target (no intermediate at all), a progressive picture is
// converted by a program without the field rows, a shrunk one gets only the
// mip levels its sample reads, and an intermediate or mip levels that are
// still current are not made again. Render thread only.
#include <d3d11.h>
#include <wrl/client.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "capture/frame.h"
#include "render/convert_params.h"
#include "render/picture_rect.h"
#include "render/shader_constants.h"

namespace gh {

// Compiles one entry point of source with D3DCompile (no source name, macros
// or includes, strict). A failure writes "Shader: {message}" to stderr.
HRESULT compile_shader(std::string_view source, const char* entry, const char* target,
                       Microsoft::WRL::ComPtr<ID3DBlob>& code);

// What the passes have done since create(): which way pictures were drawn.
struct PassCounts {
  uint64_t direct_draws = 0;    // conversions drawn straight into a target
  uint64_t conversions = 0;     // conversions into the intermediate texture
  uint64_t scale_draws = 0;     // scale passes from the intermediate texture
  uint64_t mip_generations = 0;
  uint32_t last_mip_levels = 0;  // levels of the last generation, level 0 included
  // Conversions (direct or into the intermediate) drawn with the program for
  // progressive pictures, which has no field rows to choose.
  uint64_t progressive_conversions = 0;
};

class PicturePasses {
 public:
  // Compiles the embedded shader program and makes the samplers and the
  // constant buffer. A compile failure writes "Shader: {message}" to stderr.
  HRESULT create(ID3D11Device* device);

  // Makes or keeps the source textures and copies each plane with one
  // UpdateSubresource. A buffer shorter than its planes is refused. The
  // picture converted so far is kept only where it is in the intermediate
  // texture (made for it here when the textures must be made anew), so a
  // successful upload wants its convert_picture before the next draw.
  HRESULT upload_frame(ID3D11DeviceContext* context, const Frame& frame);

  // Makes the uploaded frame the picture, converted with params; field is
  // the parity of the rows taken from the source, ignored without
  // deinterlace. The conversion itself is drawn when the picture is: into
  // the intermediate texture, or straight into the target at 1:1. S_FALSE
  // when no frame has been uploaded.
  HRESULT convert_picture(ID3D11DeviceContext* context, const ConvertParams& params, bool deinterlace,
                          int field);

  // Draws the picture into rect of target. output_mode: 0 as is, 1 HDR
  // mapped to SDR, 2 HDR as scRGB. Does nothing without a picture, or when
  // the intermediate texture it needs cannot be made; true when it drew.
  bool scale_picture(ID3D11DeviceContext* context, ID3D11RenderTargetView* target,
                     const PictureRect& rect, int output_mode, bool sharp);

  // The picture; none before the first conversion.
  const std::optional<ConvertParams>& params() const { return params_; }
  uint32_t picture_width() const { return picture_width_; }
  uint32_t picture_height() const { return picture_height_; }
  // The intermediate texture holding the picture, converted into it now if
  // it is not there yet (on the device's immediate context); null without a
  // picture or when it cannot be made.
  ID3D11Texture2D* intermediate();

  // Off: every conversion is drawn into the intermediate, by the program
  // that can deinterlace, and every picture scaled from it, with its whole
  // mip chain made for every shrunk draw. The program keeps them on; the
  // full path is there to compare the two.
  void set_fast_paths(bool enabled) { fast_paths_ = enabled; }
  const PassCounts& counts() const { return counts_; }

 private:
  HRESULT make_source_textures(const Frame& frame);
  HRESULT make_intermediate(uint32_t width, uint32_t height, DXGI_FORMAT format);
  // Draws the picture's conversion into the intermediate unless it is there.
  HRESULT produce_intermediate(ID3D11DeviceContext* context);
  bool sources_hold_picture() const { return source_[0] && !sources_changed_; }
  bool draws_directly(ID3D11RenderTargetView* target, const PictureRect& rect, int output_mode) const;
  void draw_direct(ID3D11DeviceContext* context, ID3D11RenderTargetView* target, const PictureRect& rect);
  // The view to sample for levels 0 .. levels - 1, mips generated for them.
  ID3D11ShaderResourceView* mip_view(ID3D11DeviceContext* context, uint32_t levels);
  void count_conversion_program() {
    if (conversion_shader_progressive_) ++counts_.progressive_conversions;
  }
  void draw_fullscreen(ID3D11DeviceContext* context, ID3D11RenderTargetView* target,
                       const D3D11_VIEWPORT& viewport, ID3D11PixelShader* shader,
                       ID3D11ShaderResourceView* view0, ID3D11ShaderResourceView* view1);

  Microsoft::WRL::ComPtr<ID3D11Device> device_;
  Microsoft::WRL::ComPtr<ID3D11DeviceContext> immediate_;
  Microsoft::WRL::ComPtr<ID3D11VertexShader> vs_;
  // The conversion programs of each layout: for progressive pictures, and
  // for any picture (the field rows chosen in the shader).
  struct ConversionPrograms {
    Microsoft::WRL::ComPtr<ID3D11PixelShader> progressive, fields;
  };
  ConversionPrograms nv12_, yuy2_, uyvy_, bgra_;
  Microsoft::WRL::ComPtr<ID3D11PixelShader> ps_scale_;
  Microsoft::WRL::ComPtr<ID3D11SamplerState> linear_, point_;
  Microsoft::WRL::ComPtr<ID3D11Buffer> constants_;
  // Source textures of the last uploaded layout and size.
  Microsoft::WRL::ComPtr<ID3D11Texture2D> source_[2];
  Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> source_view_[2];
  PixelFormat source_format_ = PixelFormat::Nv12;
  uint32_t source_width_ = 0, source_height_ = 0;
  bool sources_changed_ = false;  // uploaded since the picture's conversion was chosen
  // The picture: its conversion, drawn when needed.
  ID3D11PixelShader* conversion_shader_ = nullptr;  // one of the conversion programs above
  bool conversion_shader_progressive_ = false;
  ShaderConstants conversion_constants_;
  DXGI_FORMAT picture_format_ = DXGI_FORMAT_UNKNOWN;  // of its intermediate
  uint32_t picture_width_ = 0, picture_height_ = 0;
  std::optional<ConvertParams> params_;
  // The intermediate texture, made when first needed, with room for a full
  // mip chain; views of levels 0 .. n - 1 for a shrunk draw are made on demand.
  Microsoft::WRL::ComPtr<ID3D11Texture2D> intermediate_;
  Microsoft::WRL::ComPtr<ID3D11RenderTargetView> intermediate_target_;
  Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> intermediate_view_;
  Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> level_views_[D3D11_REQ_MIP_LEVELS + 1];
  DXGI_FORMAT intermediate_format_ = DXGI_FORMAT_UNKNOWN;
  uint32_t mip_levels_ = 0;
  uint32_t intermediate_width_ = 0, intermediate_height_ = 0;
  bool intermediate_current_ = false;  // holds the picture's conversion
  uint32_t levels_current_ = 0;        // levels of the picture's mip chain made, level 0 included
  bool fast_paths_ = true;
  PassCounts counts_;
};

}  // namespace gh
