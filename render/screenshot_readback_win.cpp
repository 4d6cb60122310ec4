#include "render/screenshot_readback_win.h"

#include <wrl/client.h>

#include <utility>

#include "render/d3d_resources_win.h"
#include "render/render_pass.h"
#include "render/render_thread_win.h"
#include "render/shader_constants.h"

namespace gh {

using Microsoft::WRL::ComPtr;

HRESULT read_back_picture(ID3D11Device* device, ID3D11DeviceContext* context, PicturePasses& passes,
                          ScreenshotPixels& shot) {
  const std::optional<ConvertParams>& params = passes.params();
  if (!params) return S_FALSE;
  const uint32_t width = passes.picture_width(), height = passes.picture_height();

  ComPtr<ID3D11Texture2D> target;
  ComPtr<ID3D11RenderTargetView> target_view;
  HRESULT hr = make_render_target(device, width, height, DXGI_FORMAT_B8G8R8A8_UNORM, target, target_view);
  if (FAILED(hr)) return hr;
  // At 1:1 the Catmull-Rom taps fall on texel centres and give the picture
  // back unchanged (an SDR picture's conversion goes straight into the
  // target); HDR is mapped as for an SDR display whatever the window shows.
  const PictureRect whole{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
  if (!passes.scale_picture(context, target_view.Get(), whole, output_mode_for(params->transfer, false), false))
    return E_FAIL;

  TextureLevel pixels;
  hr = read_texture_level(device, context, target.Get(), 0, 4 /* bytes a BGRA texel */, pixels);
  if (FAILED(hr)) return hr;
  shot.bgra = std::move(pixels.bytes);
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
