#pragma once
// A Direct3D 11 device for pixel tests, and read-back of textures.
#include <d3d11.h>
#include <wrl/client.h>

#include <cstdint>
#include <vector>

#include "render/d3d_resources_win.h"

namespace gh::test {

struct D3dTestDevice {
  Microsoft::WRL::ComPtr<ID3D11Device> device;
  Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
  D3D_DRIVER_TYPE driver = D3D_DRIVER_TYPE_UNKNOWN;
};

// The hardware driver (a software rasteriser under Wine), else WARP.
HRESULT make_test_device(D3dTestDevice& out);

// A w x h render-target texture and its view, as the program makes them.
using gh::make_render_target;

// The texels of one mip level, rows tightly packed.
struct Readback {
  uint32_t width = 0;
  uint32_t height = 0;
  DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
  uint32_t texel_bytes = 0;
  std::vector<uint8_t> bytes;
  const uint8_t* texel(uint32_t x, uint32_t y) const {
    return bytes.data() + (static_cast<size_t>(y) * width + x) * texel_bytes;
  }
  // RGBA of a texel as floats, for R8G8B8A8_UNORM, B8G8R8A8_UNORM,
  // R10G10B10A2_UNORM and R16G16B16A16_FLOAT.
  void rgba(uint32_t x, uint32_t y, float out[4]) const;
};

// Copies mip level `mip` of texture through a staging texture.
HRESULT read_texture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture, uint32_t mip,
                     Readback& out);

float half_to_float(uint16_t h);

}  // namespace gh::test
