#pragma once
// The two drawing passes of a picture: the frame's planes are uploaded and
// converted once, at the frame's own size, into an intermediate RGB texture;
// the scale pass draws that texture into a rectangle of a render target with
// the chosen filter and output mode. Render thread only.
#include <d3d11.h>
#include <wrl/client.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "capture/frame.h"
#include "render/convert_params.h"
#include "render/picture_rect.h"

namespace gh {

// Compiles one entry point of source with D3DCompile (no source name, macros
// or includes, strict). A failure writes "Shader: {message}" to stderr.
HRESULT compile_shader(std::string_view source, const char* entry, const char* target,
                       Microsoft::WRL::ComPtr<ID3DBlob>& code);

class PicturePasses {
 public:
  // Compiles the embedded shader program and makes the samplers and the
  // constant buffer. A compile failure writes "Shader: {message}" to stderr.
  HRESULT create(ID3D11Device* device);

  // Makes or keeps the source textures and copies each plane with one
  // UpdateSubresource. A buffer shorter than its planes is refused.
  HRESULT upload_frame(ID3D11DeviceContext* context, const Frame& frame);

  // Renders the source textures into the intermediate texture; field is the
  // parity of the rows taken from the source, ignored without deinterlace.
  // S_FALSE when no frame has been uploaded. A failure to make the
  // intermediate texture keeps the previous picture.
  HRESULT convert_picture(ID3D11DeviceContext* context, const ConvertParams& params, bool deinterlace,
                          int field);

  // Draws the intermediate texture into rect of target. output_mode: 0 as is,
  // 1 HDR mapped to SDR, 2 HDR as scRGB. Does nothing without a picture.
  void scale_picture(ID3D11DeviceContext* context, ID3D11RenderTargetView* target,
                     const PictureRect& rect, int output_mode, bool sharp);

  // The picture now in the intermediate texture; none before the first conversion.
  const std::optional<ConvertParams>& params() const { return params_; }
  uint32_t picture_width() const { return picture_width_; }
  uint32_t picture_height() const { return picture_height_; }
  ID3D11Texture2D* intermediate() const { return intermediate_.Get(); }

 private:
  HRESULT make_source_textures(const Frame& frame);
  HRESULT make_intermediate(uint32_t width, uint32_t height, DXGI_FORMAT format);
  void draw_fullscreen(ID3D11DeviceContext* context, ID3D11RenderTargetView* target,
                       const D3D11_VIEWPORT& viewport, ID3D11PixelShader* shader,
                       ID3D11ShaderResourceView* view0, ID3D11ShaderResourceView* view1);

  Microsoft::WRL::ComPtr<ID3D11Device> device_;
  Microsoft::WRL::ComPtr<ID3D11VertexShader> vs_;
  Microsoft::WRL::ComPtr<ID3D11PixelShader> ps_nv12_, ps_yuy2_, ps_uyvy_, ps_bgra_, ps_scale_;
  Microsoft::WRL::ComPtr<ID3D11SamplerState> linear_, point_;
  Microsoft::WRL::ComPtr<ID3D11Buffer> constants_;
  // Source textures of the last uploaded layout and size.
  Microsoft::WRL::ComPtr<ID3D11Texture2D> source_[2];
  Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> source_view_[2];
  PixelFormat source_format_ = PixelFormat::Nv12;
  uint32_t source_width_ = 0, source_height_ = 0;
  // The intermediate picture, with its full mip chain.
  Microsoft::WRL::ComPtr<ID3D11Texture2D> intermediate_;
  Microsoft::WRL::ComPtr<ID3D11RenderTargetView> intermediate_target_;
  Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> intermediate_view_;
  DXGI_FORMAT intermediate_format_ = DXGI_FORMAT_UNKNOWN;
  uint32_t mip_levels_ = 0;
  uint32_t picture_width_ = 0, picture_height_ = 0;
  std::optional<ConvertParams> params_;
};

}  // namespace gh
