#include "render/picture_passes_win.h"

#include <d3dcompiler.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "render/d3d_resources_win.h"
#include "render/shader_constants.h"
#include "render/shader_source.h"

namespace gh {

using Microsoft::WRL::ComPtr;

namespace {

// One plane of a frame: texture format and size, and its rows in the buffer.
struct PlaneLayout {
  DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
  uint32_t width = 0;
  uint32_t height = 0;
  size_t row_pitch = 0;  // bytes per row in the frame's buffer
  size_t bytes() const { return row_pitch * height; }
};

struct SourceLayout {
  PlaneLayout planes[2];
  int plane_count = 1;
  size_t bytes() const { return planes[0].bytes() + (plane_count > 1 ? planes[1].bytes() : 0); }
};

SourceLayout source_layout(PixelFormat format, uint32_t w, uint32_t h) {
  const uint32_t cw = w - w / 2, ch = h - h / 2;
  SourceLayout l;
  switch (format) {
    case PixelFormat::Nv12:
      l.planes[0] = {DXGI_FORMAT_R8_UNORM, w, h, size_t{w}};
      l.planes[1] = {DXGI_FORMAT_R8G8_UNORM, cw, ch, size_t{2} * cw};
      l.plane_count = 2;
      break;
    case PixelFormat::P010:
      l.planes[0] = {DXGI_FORMAT_R16_UNORM, w, h, size_t{2} * w};
      l.planes[1] = {DXGI_FORMAT_R16G16_UNORM, cw, ch, size_t{4} * cw};
      l.plane_count = 2;
      break;
    case PixelFormat::Yuy2:
    case PixelFormat::Uyvy:
      l.planes[0] = {DXGI_FORMAT_R8G8B8A8_UNORM, cw, h, size_t{4} * cw};
      break;
    case PixelFormat::Bgra:
      l.planes[0] = {DXGI_FORMAT_B8G8R8A8_UNORM, w, h, size_t{4} * w};
      break;
  }
  return l;
}

// A failed Map only loses this pass's constants; the draw still goes ahead.
void write_constants(ID3D11DeviceContext* context, ID3D11Buffer* buffer, const ShaderConstants& c) {
  ScopedMap map(context, buffer, D3D11_MAP_WRITE_DISCARD);
  if (SUCCEEDED(map.result())) std::memcpy(map.mapped().pData, &c, sizeof c);
}

void report_compile_error(ID3DBlob* errors, HRESULT hr) {
  std::string message;
  if (errors) message.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
  while (!message.empty() && (message.back() == '\0' || message.back() == '\n' || message.back() == '\r'))
    message.pop_back();
  if (message.empty()) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(hr));
    message = code;
  }
  std::fprintf(stderr, "Shader: %s\n", message.c_str());
  std::fflush(stderr);
}

HRESULT make_pixel_shader(ID3D11Device* device, const char* entry, ComPtr<ID3D11PixelShader>& shader) {
  ComPtr<ID3DBlob> code;
  HRESULT hr = compile_shader(shader_source(), entry, "ps_4_0", code);
  if (FAILED(hr)) return hr;
  return device->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &shader);
}

HRESULT make_sampler(ID3D11Device* device, D3D11_FILTER filter, ComPtr<ID3D11SamplerState>& sampler) {
  D3D11_SAMPLER_DESC d{};
  d.Filter = filter;
  d.AddressU = d.AddressV = d.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
  d.MipLODBias = 0.0f;
  d.MaxAnisotropy = 1;
  d.ComparisonFunc = D3D11_COMPARISON_NEVER;
  d.MinLOD = 0.0f;
  d.MaxLOD = D3D11_FLOAT32_MAX;
  return device->CreateSamplerState(&d, &sampler);
}

}  // namespace

HRESULT compile_shader(std::string_view source, const char* entry, const char* target, ComPtr<ID3DBlob>& code) {
  ComPtr<ID3DBlob> errors;
  code.Reset();
  const HRESULT hr = D3DCompile(source.data(), source.size(), nullptr, nullptr, nullptr, entry, target,
                                D3DCOMPILE_ENABLE_STRICTNESS, 0, &code, &errors);
  if (FAILED(hr) || !code) {
    report_compile_error(errors.Get(), FAILED(hr) ? hr : E_FAIL);
    return FAILED(hr) ? hr : E_FAIL;
  }
  return S_OK;
}

HRESULT PicturePasses::create(ID3D11Device* device) {
  *this = PicturePasses();
  if (!device) return E_POINTER;
  device_ = device;
  device->GetImmediateContext(&immediate_);
  ComPtr<ID3DBlob> vs_code;
  HRESULT hr = compile_shader(shader_source(), "vs", "vs_4_0", vs_code);
  if (SUCCEEDED(hr)) hr = device->CreateVertexShader(vs_code->GetBufferPointer(), vs_code->GetBufferSize(), nullptr, &vs_);
  if (SUCCEEDED(hr)) hr = make_pixel_shader(device, "ps_nv12_progressive", nv12_.progressive);
  if (SUCCEEDED(hr)) hr = make_pixel_shader(device, "ps_nv12", nv12_.fields);
  if (SUCCEEDED(hr)) hr = make_pixel_shader(device, "ps_yuy2_progressive", yuy2_.progressive);
  if (SUCCEEDED(hr)) hr = make_pixel_shader(device, "ps_yuy2", yuy2_.fields);
  if (SUCCEEDED(hr)) hr = make_pixel_shader(device, "ps_uyvy_progressive", uyvy_.progressive);
  if (SUCCEEDED(hr)) hr = make_pixel_shader(device, "ps_uyvy", uyvy_.fields);
  if (SUCCEEDED(hr)) hr = make_pixel_shader(device, "ps_bgra_progressive", bgra_.progressive);
  if (SUCCEEDED(hr)) hr = make_pixel_shader(device, "ps_bgra", bgra_.fields);
  if (SUCCEEDED(hr)) hr = make_pixel_shader(device, "ps_scale", ps_scale_);
  if (SUCCEEDED(hr)) hr = make_sampler(device, D3D11_FILTER_MIN_MAG_MIP_LINEAR, linear_);
  if (SUCCEEDED(hr)) hr = make_sampler(device, D3D11_FILTER_MIN_MAG_MIP_POINT, point_);
  if (SUCCEEDED(hr)) {
    D3D11_BUFFER_DESC d{};
    d.ByteWidth = sizeof(ShaderConstants);
    d.Usage = D3D11_USAGE_DYNAMIC;
    d.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    d.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    hr = device->CreateBuffer(&d, nullptr, &constants_);
  }
  if (FAILED(hr)) *this = PicturePasses();
  return hr;
}

HRESULT PicturePasses::make_source_textures(const Frame& frame) {
  // Until the new textures exist there are none: stale ones of another
  // layout or size must not be converted with this frame's description.
  sources_changed_ = true;
  for (int i = 0; i < 2; ++i) {
    source_[i].Reset();
    source_view_[i].Reset();
  }
  source_width_ = source_height_ = 0;
  const SourceLayout layout = source_layout(frame.format, frame.width, frame.height);
  ComPtr<ID3D11Texture2D> textures[2];
  ComPtr<ID3D11ShaderResourceView> views[2];
  for (int i = 0; i < layout.plane_count; ++i) {
    D3D11_TEXTURE2D_DESC d{};
    d.Width = layout.planes[i].width;
    d.Height = layout.planes[i].height;
    d.MipLevels = 1;
    d.ArraySize = 1;
    d.Format = layout.planes[i].format;
    d.SampleDesc.Count = 1;
    d.Usage = D3D11_USAGE_DEFAULT;
    d.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    HRESULT hr = device_->CreateTexture2D(&d, nullptr, &textures[i]);
    if (SUCCEEDED(hr)) hr = device_->CreateShaderResourceView(textures[i].Get(), nullptr, &views[i]);
    if (FAILED(hr)) return hr;
  }
  for (int i = 0; i < 2; ++i) {
    source_[i] = std::move(textures[i]);
    source_view_[i] = std::move(views[i]);
  }
  source_format_ = frame.format;
  source_width_ = frame.width;
  source_height_ = frame.height;
  return S_OK;
}

HRESULT PicturePasses::upload_frame(ID3D11DeviceContext* context, const Frame& frame) {
  if (!device_) return E_UNEXPECTED;
  const SourceLayout layout = source_layout(frame.format, frame.width, frame.height);
  if (frame.data.size() < layout.bytes()) return E_INVALIDARG;
  if (!source_[0] || frame.format != source_format_ || frame.width != source_width_ ||
      frame.height != source_height_) {
    // The picture may still live only in the textures about to go: keep it.
    produce_intermediate(context);
    const HRESULT hr = make_source_textures(frame);
    if (FAILED(hr)) return hr;
  }
  size_t offset = 0;
  for (int i = 0; i < layout.plane_count; ++i) {
    const PlaneLayout& plane = layout.planes[i];
    context->UpdateSubresource(source_[i].Get(), 0, nullptr, frame.data.data() + offset,
                               static_cast<UINT>(plane.row_pitch), 0);
    offset += plane.bytes();
  }
  sources_changed_ = true;
  return S_OK;
}

HRESULT PicturePasses::make_intermediate(uint32_t width, uint32_t height, DXGI_FORMAT format) {
  // Made aside, so that a failure leaves the previous picture in place.
  D3D11_TEXTURE2D_DESC d{};
  d.Width = width;
  d.Height = height;
  d.MipLevels = full_mip_levels(width, height);
  d.ArraySize = 1;
  d.Format = format;
  d.SampleDesc.Count = 1;
  d.Usage = D3D11_USAGE_DEFAULT;
  d.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
  d.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
  ComPtr<ID3D11Texture2D> texture;
  ComPtr<ID3D11RenderTargetView> target;
  ComPtr<ID3D11ShaderResourceView> view;
  HRESULT hr = device_->CreateTexture2D(&d, nullptr, &texture);
  if (SUCCEEDED(hr)) hr = device_->CreateRenderTargetView(texture.Get(), nullptr, &target);
  if (SUCCEEDED(hr)) hr = device_->CreateShaderResourceView(texture.Get(), nullptr, &view);
  if (FAILED(hr)) return hr;
  intermediate_ = std::move(texture);
  intermediate_target_ = std::move(target);
  intermediate_view_ = std::move(view);
  for (ComPtr<ID3D11ShaderResourceView>& v : level_views_) v.Reset();
  intermediate_format_ = format;
  mip_levels_ = d.MipLevels;
  intermediate_width_ = width;
  intermediate_height_ = height;
  intermediate_current_ = false;
  return S_OK;
}

void PicturePasses::draw_fullscreen(ID3D11DeviceContext* context, ID3D11RenderTargetView* target,
                                    const D3D11_VIEWPORT& viewport, ID3D11PixelShader* shader,
                                    ID3D11ShaderResourceView* view0, ID3D11ShaderResourceView* view1) {
  ID3D11ShaderResourceView* const none[2] = {nullptr, nullptr};
  context->PSSetShaderResources(0, 2, none);
  context->OMSetRenderTargets(1, &target, nullptr);
  context->RSSetViewports(1, &viewport);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  context->IASetInputLayout(nullptr);
  context->VSSetShader(vs_.Get(), nullptr, 0);
  context->PSSetShader(shader, nullptr, 0);
  ID3D11Buffer* const buffers[1] = {constants_.Get()};
  context->PSSetConstantBuffers(0, 1, buffers);
  ID3D11SamplerState* const samplers[2] = {linear_.Get(), point_.Get()};
  context->PSSetSamplers(0, 2, samplers);
  ID3D11ShaderResourceView* const views[2] = {view0, view1};
  context->PSSetShaderResources(0, 2, views);
  context->Draw(3, 0);
  context->PSSetShaderResources(0, 2, none);
  context->OMSetRenderTargets(0, nullptr, nullptr);
}

HRESULT PicturePasses::convert_picture(ID3D11DeviceContext* context, const ConvertParams& params, bool deinterlace,
                                       int field) {
  (void)context;  // the conversion is drawn with the picture
  if (!source_[0]) return S_FALSE;
  const uint32_t w = source_width_, h = source_height_;
  const DXGI_FORMAT format =
      is_hdr_transfer(params.transfer) ? DXGI_FORMAT_R10G10B10A2_UNORM : DXGI_FORMAT_R8G8B8A8_UNORM;
  const ConversionPrograms* programs = &bgra_;
  switch (source_format_) {
    case PixelFormat::Nv12:
    case PixelFormat::P010:
      programs = &nv12_;
      break;
    case PixelFormat::Yuy2:
      programs = &yuy2_;
      break;
    case PixelFormat::Uyvy:
      programs = &uyvy_;
      break;
    case PixelFormat::Bgra:
      break;
  }
  // Without deinterlacing the field rows are the pixel's own row: the
  // progressive program gives the same pixels with less work.
  const bool progressive = fast_paths_ && !deinterlace;
  ID3D11PixelShader* shader = progressive ? programs->progressive.Get() : programs->fields.Get();
  const ShaderConstants constants = conversion_constants(source_format_, params, w, h, deinterlace ? field : -1);
  // Settings that only the scale pass reads (aspect, sharp) leave the
  // converted picture as it is.
  const bool same_picture = fast_paths_ && !sources_changed_ && params_ && shader == conversion_shader_ &&
                            format == picture_format_ &&
                            std::memcmp(&constants, &conversion_constants_, sizeof constants) == 0;
  params_ = params;
  if (same_picture) return S_OK;
  conversion_shader_ = shader;
  conversion_shader_progressive_ = progressive;
  conversion_constants_ = constants;
  picture_format_ = format;
  picture_width_ = w;
  picture_height_ = h;
  sources_changed_ = false;
  intermediate_current_ = false;
  levels_current_ = 0;
  return S_OK;
}

HRESULT PicturePasses::produce_intermediate(ID3D11DeviceContext* context) {
  if (!params_ || !conversion_shader_) return S_FALSE;
  if (intermediate_current_) return S_OK;
  if (!sources_hold_picture()) return S_FALSE;
  const uint32_t w = picture_width_, h = picture_height_;
  if (!intermediate_ || w != intermediate_width_ || h != intermediate_height_ ||
      picture_format_ != intermediate_format_) {
    const HRESULT hr = make_intermediate(w, h, picture_format_);
    if (FAILED(hr)) return hr;
  }
  write_constants(context, constants_.Get(), conversion_constants_);
  const D3D11_VIEWPORT viewport{0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f, 1.0f};
  draw_fullscreen(context, intermediate_target_.Get(), viewport, conversion_shader_, source_view_[0].Get(),
                  source_view_[1].Get());
  ++counts_.conversions;
  count_conversion_program();
  intermediate_current_ = true;
  levels_current_ = 1;
  return S_OK;
}

ID3D11Texture2D* PicturePasses::intermediate() {
  if (!immediate_ || produce_intermediate(immediate_.Get()) != S_OK) return nullptr;
  return intermediate_.Get();
}

// The one-pass draw must give the very bits of the two passes. At 1:1 the
// scale pass returns the intermediate's texels, so it does when the target
// stores them as the intermediate does: an 8-bit picture into an 8-bit
// target, shown as is. HDR pictures keep both passes: how a 10-bit store
// rounds is the graphics card's own (Mesa's software rasteriser truncates
// v * 1024), and the output stage magnifies one code into many levels.
bool PicturePasses::draws_directly(ID3D11RenderTargetView* target, const PictureRect& rect,
                                   int output_mode) const {
  if (!fast_paths_ || output_mode != kOutputAsIs || picture_format_ != DXGI_FORMAT_R8G8B8A8_UNORM ||
      !sources_hold_picture() || !is_one_to_one(rect, picture_width_, picture_height_))
    return false;
  D3D11_RENDER_TARGET_VIEW_DESC d{};
  target->GetDesc(&d);
  return d.Format == DXGI_FORMAT_R8G8B8A8_UNORM || d.Format == DXGI_FORMAT_B8G8R8A8_UNORM;
}

void PicturePasses::draw_direct(ID3D11DeviceContext* context, ID3D11RenderTargetView* target,
                                const PictureRect& rect) {
  write_constants(context, constants_.Get(), direct_constants(conversion_constants_, rect));
  const D3D11_VIEWPORT viewport{rect.x, rect.y, rect.width, rect.height, 0.0f, 1.0f};
  draw_fullscreen(context, target, viewport, conversion_shader_, source_view_[0].Get(), source_view_[1].Get());
  ++counts_.direct_draws;
  count_conversion_program();
}

ID3D11ShaderResourceView* PicturePasses::mip_view(ID3D11DeviceContext* context, uint32_t levels) {
  if (!fast_paths_) {
    context->GenerateMips(intermediate_view_.Get());
    ++counts_.mip_generations;
    counts_.last_mip_levels = mip_levels_;
    return intermediate_view_.Get();
  }
  ComPtr<ID3D11ShaderResourceView>& view = levels == mip_levels_ ? intermediate_view_ : level_views_[levels];
  if (!view) {
    D3D11_SHADER_RESOURCE_VIEW_DESC d{};
    d.Format = intermediate_format_;
    d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    d.Texture2D.MostDetailedMip = 0;
    d.Texture2D.MipLevels = levels;
    if (FAILED(device_->CreateShaderResourceView(intermediate_.Get(), &d, &view))) return nullptr;
  }
  // The levels made for an earlier draw of this picture still hold.
  if (levels_current_ < levels) {
    context->GenerateMips(view.Get());
    ++counts_.mip_generations;
    counts_.last_mip_levels = levels;
    levels_current_ = levels;
  }
  return view.Get();
}

bool PicturePasses::scale_picture(ID3D11DeviceContext* context, ID3D11RenderTargetView* target,
                                  const PictureRect& rect, int output_mode, bool sharp) {
  if (!params_ || !conversion_shader_ || !target) return false;
  if (draws_directly(target, rect, output_mode)) {
    draw_direct(context, target, rect);
    return true;
  }
  if (produce_intermediate(context) != S_OK) return false;
  const float w = static_cast<float>(picture_width_), h = static_cast<float>(picture_height_);
  const float lod = scale_lod(w, h, rect.width, rect.height, mip_levels_);
  ID3D11ShaderResourceView* view = intermediate_view_.Get();
  // The chain is only worth building when the picture shrinks.
  if (lod > 0.0f) view = mip_view(context, mip_levels_sampled(lod, mip_levels_));
  if (!view) return false;
  write_constants(context, constants_.Get(),
                  scale_constants(picture_width_, picture_height_, rect, lod, output_mode, sharp, params_->transfer));
  const D3D11_VIEWPORT viewport{rect.x, rect.y, rect.width, rect.height, 0.0f, 1.0f};
  draw_fullscreen(context, target, viewport, ps_scale_.Get(), view, nullptr);
  ++counts_.scale_draws;
  return true;
}

}  // namespace gh
