#pragma once
// The render thread's per-device objects: device, swap chain, the picture
// passes, the Direct2D context of the overlay and the views of the back
// buffer. They are made together and dropped together; after any graphics
// failure the render thread drops the whole bundle and makes a new one.
// Render thread only.
#include <windows.h>

#include <d2d1_1.h>
#include <d3d11.h>
#include <dwrite.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/handle_win.h"
#include "render/overlay_draw_win.h"
#include "render/picture_passes_win.h"

namespace gh {

struct Renderer {
  Renderer() = default;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  // Unbinds everything and flushes, so that the swap chain is really gone
  // before the next one is made for the same window.
  ~Renderer();

  std::string adapter_name;  // UTF-8; empty when it could not be read
  // The factory the swap chain was made with, kept until everything else is
  // gone: Wine's swap chain refers to that factory's outputs without holding
  // it, and restores the output's gamma from freed memory when it is released
  // after the factory (a crash at exit). Declared first so it goes last.
  Microsoft::WRL::ComPtr<IDXGIFactory2> factory;
  Microsoft::WRL::ComPtr<ID3D11Device> device;
  Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
  Microsoft::WRL::ComPtr<IDXGISwapChain1> swap_chain;
  // Signalled when the swap chain can take another frame. Null where the
  // system gives none (Wine); drawing then proceeds as if it were signalled.
  UniqueHandle latency_waitable;
  PicturePasses passes;
  Microsoft::WRL::ComPtr<ID2D1DeviceContext> d2d_context;  // 96 DPI: one unit is one pixel
  Microsoft::WRL::ComPtr<IDWriteFactory> dwrite;
  Microsoft::WRL::ComPtr<ID3D11RenderTargetView> back_buffer_view;  // absent after a failed resize
  Microsoft::WRL::ComPtr<ID2D1Bitmap1> overlay_target;              // absent when it cannot be made
  OverlayTextFormats text_formats;  // made lazily by the overlay for the window's DPI
  OverlayCache overlay_cache;       // the overlay's texts as last drawn
  uint32_t width = 0;   // back-buffer size
  uint32_t height = 0;
  bool hdr_output = false;  // scRGB: floating-point buffers, linear colour space
  bool tearing_supported = false;
  UINT swap_chain_flags = 0;  // as at creation; ResizeBuffers needs the same
};

// Makes the whole bundle for the window's swap chain at width x height (each
// at least 1). On failure nothing is kept and the HRESULT says why.
HRESULT create_renderer(HWND window, uint32_t width, uint32_t height, std::unique_ptr<Renderer>& out);

// Resizes the swap chain's buffers and remakes their views. A failure means
// the bundle must be dropped.
HRESULT resize_renderer(Renderer& renderer, uint32_t width, uint32_t height);

// Switches the swap chain between 8-bit SDR and floating-point scRGB buffers.
// A failure means the bundle must be dropped.
HRESULT switch_output(Renderer& renderer, bool hdr);

// Whether the swap chain can take another frame now, without waiting.
bool latency_waitable_ready(const Renderer& renderer);

}  // namespace gh
