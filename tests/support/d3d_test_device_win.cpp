// Every test program links tests/support, the native ones too; this helper
// exists only in the Windows build.
#if defined(_WIN32)
#include "support/d3d_test_device_win.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace gh::test {

using Microsoft::WRL::ComPtr;

namespace {

uint32_t texel_bytes_of(DXGI_FORMAT format) {
  switch (format) {
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
      return 8;
    case DXGI_FORMAT_R8_UNORM:
      return 1;
    case DXGI_FORMAT_R8G8_UNORM:
    case DXGI_FORMAT_R16_UNORM:
      return 2;
    default:
      return 4;
  }
}

class ScopedMap {
 public:
  ScopedMap(ID3D11DeviceContext* context, ID3D11Resource* resource) : context_(context), resource_(resource) {
    hr_ = context_->Map(resource_, 0, D3D11_MAP_READ, 0, &mapped_);
  }
  ~ScopedMap() {
    if (SUCCEEDED(hr_)) context_->Unmap(resource_, 0);
  }
  ScopedMap(const ScopedMap&) = delete;
  ScopedMap& operator=(const ScopedMap&) = delete;
  HRESULT result() const { return hr_; }
  const D3D11_MAPPED_SUBRESOURCE& mapped() const { return mapped_; }

 private:
  ID3D11DeviceContext* context_;
  ID3D11Resource* resource_;
  D3D11_MAPPED_SUBRESOURCE mapped_{};
  HRESULT hr_ = E_FAIL;
};

}  // namespace

HRESULT make_test_device(D3dTestDevice& out) {
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                      D3D_FEATURE_LEVEL_10_0};
  HRESULT hr = E_FAIL;
  for (D3D_DRIVER_TYPE driver : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
    hr = D3D11CreateDevice(nullptr, driver, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels,
                           static_cast<UINT>(std::size(levels)), D3D11_SDK_VERSION, &out.device, nullptr,
                           &out.context);
    if (SUCCEEDED(hr)) {
      out.driver = driver;
      return hr;
    }
  }
  return hr;
}

HRESULT make_render_target(ID3D11Device* device, uint32_t width, uint32_t height, DXGI_FORMAT format,
                           ComPtr<ID3D11Texture2D>& texture, ComPtr<ID3D11RenderTargetView>& view) {
  D3D11_TEXTURE2D_DESC d{};
  d.Width = width;
  d.Height = height;
  d.MipLevels = 1;
  d.ArraySize = 1;
  d.Format = format;
  d.SampleDesc.Count = 1;
  d.Usage = D3D11_USAGE_DEFAULT;
  d.BindFlags = D3D11_BIND_RENDER_TARGET;
  HRESULT hr = device->CreateTexture2D(&d, nullptr, &texture);
  if (SUCCEEDED(hr)) hr = device->CreateRenderTargetView(texture.Get(), nullptr, &view);
  return hr;
}

HRESULT read_texture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture, uint32_t mip,
                     Readback& out) {
  D3D11_TEXTURE2D_DESC d{};
  texture->GetDesc(&d);
  if (mip >= d.MipLevels) return E_INVALIDARG;
  const uint32_t width = d.Width >> mip ? d.Width >> mip : 1;
  const uint32_t height = d.Height >> mip ? d.Height >> mip : 1;
  D3D11_TEXTURE2D_DESC s{};
  s.Width = width;
  s.Height = height;
  s.MipLevels = 1;
  s.ArraySize = 1;
  s.Format = d.Format;
  s.SampleDesc.Count = 1;
  s.Usage = D3D11_USAGE_STAGING;
  s.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ComPtr<ID3D11Texture2D> staging;
  HRESULT hr = device->CreateTexture2D(&s, nullptr, &staging);
  if (FAILED(hr)) return hr;
  context->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, texture, D3D11CalcSubresource(mip, 0, d.MipLevels),
                                 nullptr);
  ScopedMap map(context, staging.Get());
  if (FAILED(map.result())) return map.result();
  out.width = width;
  out.height = height;
  out.format = d.Format;
  out.texel_bytes = texel_bytes_of(d.Format);
  const size_t row = static_cast<size_t>(width) * out.texel_bytes;
  out.bytes.resize(row * height);
  const auto* src = static_cast<const uint8_t*>(map.mapped().pData);
  for (uint32_t y = 0; y < height; ++y) std::memcpy(&out.bytes[row * y], src + map.mapped().RowPitch * y, row);
  return S_OK;
}

void Readback::rgba(uint32_t x, uint32_t y, float out[4]) const {
  const uint8_t* p = texel(x, y);
  switch (format) {
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
      for (int i = 0; i < 4; ++i) out[i] = half_to_float(static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
      return;
    case DXGI_FORMAT_R10G10B10A2_UNORM: {
      uint32_t v = 0;
      std::memcpy(&v, p, 4);
      for (int i = 0; i < 3; ++i) out[i] = static_cast<float>((v >> (10 * i)) & 1023u) / 1023.0f;
      out[3] = static_cast<float>(v >> 30) / 3.0f;
      return;
    }
    case DXGI_FORMAT_B8G8R8A8_UNORM:
      out[0] = p[2] / 255.0f;
      out[1] = p[1] / 255.0f;
      out[2] = p[0] / 255.0f;
      out[3] = p[3] / 255.0f;
      return;
    default:
      for (int i = 0; i < 4; ++i) out[i] = p[i] / 255.0f;
      return;
  }
}

float half_to_float(uint16_t h) {
  const int sign = (h >> 15) ? -1 : 1;
  const int exponent = (h >> 10) & 31;
  const int mantissa = h & 1023;
  if (exponent == 0) return static_cast<float>(sign) * std::ldexp(static_cast<float>(mantissa), -24);
  if (exponent == 31) return mantissa ? NAN : static_cast<float>(sign) * INFINITY;
  return static_cast<float>(sign) * std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
}

}  // namespace gh::test
#endif
