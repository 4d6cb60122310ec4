// Every test program links tests/support, the native ones too; this helper
// exists only in the Windows build.
#if defined(_WIN32)
#include "support/d3d_test_device_win.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

namespace gh::test {

using Microsoft::WRL::ComPtr;

namespace {

// The default covers the 32-bit formats, such as BGRA8 and R10G10B10A2. A format of another size
// needs a case of its own, because the read-back relies on this number.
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

}  // namespace

HRESULT make_test_device(D3dTestDevice& out) {
  // Direct3D tries the levels in this order, so the highest one available is taken.
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                      D3D_FEATURE_LEVEL_10_0};
  HRESULT hr = E_FAIL;
  // WARP, the software renderer, is the second choice, for machines without a usable graphics
  // card. If both fail, the caller gets the error of WARP.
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

HRESULT read_texture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture, uint32_t mip,
                     Readback& out) {
  D3D11_TEXTURE2D_DESC d{};
  texture->GetDesc(&d);
  const uint32_t texel_bytes = texel_bytes_of(d.Format);
  // Filled first, so that a failed read leaves the caller's result as it was. The size is taken
  // from it as well, since the description gives the size of mip 0.
  TextureLevel level;
  const HRESULT hr = read_texture_level(device, context, texture, mip, texel_bytes, level);
  if (FAILED(hr)) return hr;
  out.width = level.width;
  out.height = level.height;
  out.format = d.Format;
  out.texel_bytes = texel_bytes;
  out.bytes = std::move(level.bytes);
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
      // Red sits in the lowest ten bits, then green and blue, with alpha in the top two:
      // 0xC00003FF reads as red 1, green 0, blue 0, alpha 1.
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
  // Zero and the subnormal numbers have no hidden leading one; the smallest step is 2 to the power
  // of -24.
  if (exponent == 0) return static_cast<float>(sign) * std::ldexp(static_cast<float>(mantissa), -24);
  if (exponent == 31) return mantissa ? NAN : static_cast<float>(sign) * INFINITY;
  // Adding 1024 restores the hidden leading one, and 25 is the bias of 15 plus the 10 mantissa
  // bits. 0x3C00 has exponent 15 and mantissa 0, which gives 1024 / 1024 = 1.
  return static_cast<float>(sign) * std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
}

}  // namespace gh::test
#endif
