#include "render/d3d_resources_win.h"

#include <cstring>
#include <utility>

namespace gh {

using Microsoft::WRL::ComPtr;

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

HRESULT read_texture_level(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture,
                           uint32_t mip, uint32_t texel_bytes, TextureLevel& out) {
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
  ScopedMap map(context, staging.Get(), D3D11_MAP_READ);
  if (FAILED(map.result())) return map.result();
  const size_t row_bytes = size_t{texel_bytes} * width;
  std::vector<uint8_t> bytes(row_bytes * height);
  const auto* rows = static_cast<const uint8_t*>(map.mapped().pData);
  // The driver chooses the row pitch; the copy has the rows without gaps.
  for (uint32_t y = 0; y < height; ++y) {
    std::memcpy(bytes.data() + row_bytes * y, rows + size_t{map.mapped().RowPitch} * y, row_bytes);
  }
  out.width = width;
  out.height = height;
  out.bytes = std::move(bytes);
  return S_OK;
}

}  // namespace gh
