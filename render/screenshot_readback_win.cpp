#include "render/screenshot_readback_win.h"

#include <wrl/client.h>

#include <cstring>
#include <utility>

#include "render/render_pass.h"
#include "render/render_thread_win.h"
#include "render/shader_constants.h"

namespace gh {

using Microsoft::WRL::ComPtr;

namespace {

// Map/Unmap of a staging texture for one scope.
class ScopedRead {
 public:
  ScopedRead(ID3D11DeviceContext* context, ID3D11Resource* resource) : context_(context), resource_(resource) {
    hr_ = context_->Map(resource_, 0, D3D11_MAP_READ, 0, &mapped_);
  }
  ~ScopedRead() {
    if (SUCCEEDED(hr_)) context_->Unmap(resource_, 0);
  }
  ScopedRead(const ScopedRead&) = delete;
  ScopedRead& operator=(const ScopedRead&) = delete;
  HRESULT result() const { return hr_; }
  const D3D11_MAPPED_SUBRESOURCE& mapped() const { return mapped_; }

 private:
  ID3D11DeviceContext* context_;
  ID3D11Resource* resource_;
  D3D11_MAPPED_SUBRESOURCE mapped_{};
  HRESULT hr_ = E_FAIL;
};

D3D11_TEXTURE2D_DESC picture_texture(uint32_t width, uint32_t height) {
  D3D11_TEXTURE2D_DESC d{};
  d.Width = width;
  d.Height = height;
  d.MipLevels = 1;
  d.ArraySize = 1;
  d.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  d.SampleDesc.Count = 1;
  d.Usage = D3D11_USAGE_DEFAULT;
  d.BindFlags = D3D11_BIND_RENDER_TARGET;
  return d;
}

}  // namespace

HRESULT read_back_picture(ID3D11Device* device, ID3D11DeviceContext* context, PicturePasses& passes,
                          ScreenshotPixels& shot) {
  const std::optional<ConvertParams>& params = passes.params();
  if (!passes.intermediate() || !params) return S_FALSE;
  const uint32_t width = passes.picture_width(), height = passes.picture_height();

  D3D11_TEXTURE2D_DESC desc = picture_texture(width, height);
  ComPtr<ID3D11Texture2D> target;
  ComPtr<ID3D11RenderTargetView> target_view;
  HRESULT hr = device->CreateTexture2D(&desc, nullptr, &target);
  if (SUCCEEDED(hr)) hr = device->CreateRenderTargetView(target.Get(), nullptr, &target_view);
  if (FAILED(hr)) return hr;
  // At 1:1 the Catmull-Rom taps fall on texel centres and give the picture
  // back unchanged; HDR is mapped as for an SDR display whatever the window shows.
  const PictureRect whole{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
  passes.scale_picture(context, target_view.Get(), whole, output_mode_for(params->transfer, false), false);

  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ComPtr<ID3D11Texture2D> staging;
  hr = device->CreateTexture2D(&desc, nullptr, &staging);
  if (FAILED(hr)) return hr;
  context->CopyResource(staging.Get(), target.Get());

  const size_t row_bytes = size_t{4} * width;
  std::vector<uint8_t> pixels(row_bytes * height);
  {
    ScopedRead read(context, staging.Get());
    if (FAILED(read.result())) return read.result();
    const auto* rows = static_cast<const uint8_t*>(read.mapped().pData);
    // The driver chooses the row pitch; the worker gets the rows without gaps.
    for (uint32_t y = 0; y < height; ++y) {
      std::memcpy(pixels.data() + row_bytes * y, rows + size_t{read.mapped().RowPitch} * y, row_bytes);
    }
  }
  shot.bgra = std::move(pixels);
  shot.width = width;
  shot.height = height;
  return S_OK;
}

void capture_screenshot(ID3D11Device* device, ID3D11DeviceContext* context, PicturePasses& passes, HWND window,
                        const ScreenshotStart& start) {
  ScreenshotPixels shot;
  shot.window = window;
  if (read_back_picture(device, context, passes, shot) != S_OK) {
    PostMessageW(window, kScreenshotDone, 0, 0);
    return;
  }
  // A worker that cannot be started drops the screenshot.
  start(std::move(shot));
}

}  // namespace gh
