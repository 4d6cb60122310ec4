#pragma once
// Small pieces for Direct3D 11 resources: a render-target texture, Map/Unmap
// for one scope, and a texture level read back into memory.
#include <d3d11.h>
#include <wrl/client.h>

#include <cstdint>
#include <vector>

namespace gh {

// A w x h render-target texture of format (one level, no sampling) and its view.
HRESULT make_render_target(ID3D11Device* device, uint32_t width, uint32_t height, DXGI_FORMAT format,
                           Microsoft::WRL::ComPtr<ID3D11Texture2D>& texture,
                           Microsoft::WRL::ComPtr<ID3D11RenderTargetView>& view);

// Map/Unmap of subresource 0 for one scope.
class ScopedMap {
 public:
  ScopedMap(ID3D11DeviceContext* context, ID3D11Resource* resource, D3D11_MAP type)
      : context_(context), resource_(resource) {
    hr_ = context_->Map(resource_, 0, type, 0, &mapped_);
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

// One level of a texture in memory, rows without gaps.
struct TextureLevel {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bytes;  // height rows of width * texel_bytes
};

// Copies level mip of texture through a staging texture into out; texel_bytes
// is the size of one texel of the texture's format. E_INVALIDARG for a level
// the texture does not have; out is left as it is on failure.
HRESULT read_texture_level(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture,
                           uint32_t mip, uint32_t texel_bytes, TextureLevel& out);

}  // namespace gh
