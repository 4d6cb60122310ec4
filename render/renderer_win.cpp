#include "render/renderer_win.h"

#include <dxgi1_6.h>

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <utility>

#include "base/utf_win.h"

namespace gh {
namespace {

using Microsoft::WRL::ComPtr;

// The adapter's description up to its first NUL; empty when any step fails.
std::string read_adapter_name(ID3D11Device* device) {
  ComPtr<IDXGIDevice1> dxgi_device;
  ComPtr<IDXGIAdapter> adapter;
  DXGI_ADAPTER_DESC desc{};
  if (FAILED(device->QueryInterface(IID_PPV_ARGS(&dxgi_device))) || FAILED(dxgi_device->GetAdapter(&adapter)) ||
      FAILED(adapter->GetDesc(&desc))) {
    return {};
  }
  const size_t capacity = sizeof desc.Description / sizeof desc.Description[0];
  return to_utf8(std::wstring_view(desc.Description, wcsnlen(desc.Description, capacity)));
}

// The factory that made the device's adapter. The swap chain is made by it and
// the window association is set on it: DXGI applies the association only for
// swap chains of the same factory (and Wine only for the device's own), so a
// factory of our own would leave Alt+Enter to DXGI.
HRESULT factory_of_device(ID3D11Device* device, ComPtr<IDXGIFactory2>& out) {
  ComPtr<IDXGIDevice> dxgi_device;
  HRESULT hr = device->QueryInterface(IID_PPV_ARGS(&dxgi_device));
  if (FAILED(hr)) return hr;
  ComPtr<IDXGIAdapter> adapter;
  hr = dxgi_device->GetAdapter(&adapter);
  if (FAILED(hr)) return hr;
  return adapter->GetParent(IID_PPV_ARGS(&out));
}

// Any failure of the query counts as no support.
bool query_tearing_support(IDXGIFactory2* factory) {
  ComPtr<IDXGIFactory5> factory5;
  if (FAILED(factory->QueryInterface(IID_PPV_ARGS(&factory5)))) return false;
  BOOL allowed = FALSE;
  if (FAILED(factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allowed, sizeof allowed)))
    return false;
  return allowed != FALSE;
}

HRESULT create_device(Renderer& r) {
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                      D3D_FEATURE_LEVEL_10_0};
  return D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels,
                           static_cast<UINT>(std::size(levels)), D3D11_SDK_VERSION, &r.device, nullptr, &r.context);
}

HRESULT create_swap_chain(Renderer& r, IDXGIFactory2* factory, HWND window) {
  DXGI_SWAP_CHAIN_DESC1 desc{};
  desc.Width = r.width;
  desc.Height = r.height;
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.Stereo = FALSE;
  desc.SampleDesc = {1, 0};
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.BufferCount = 2;
  desc.Scaling = DXGI_SCALING_NONE;
  desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
  desc.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
  desc.Flags = r.swap_chain_flags;
  return factory->CreateSwapChainForHwnd(r.device.Get(), window, &desc, nullptr, nullptr, &r.swap_chain);
}

// One frame of latency, and the object that tells when a buffer is free.
HRESULT limit_frame_latency(Renderer& r) {
  ComPtr<IDXGISwapChain2> swap_chain2;
  HRESULT hr = r.swap_chain.As(&swap_chain2);
  if (FAILED(hr)) return hr;
  hr = swap_chain2->SetMaximumFrameLatency(1);
  // Wine's swap chain does not implement the latency limit and gives no
  // waitable; the thread then draws whenever something changed, which is
  // what a waitable that is always signalled would do. Windows implements
  // both, so every other failure is a real one.
  if (FAILED(hr) && hr != E_NOTIMPL) return hr;
  r.latency_waitable.reset(swap_chain2->GetFrameLatencyWaitableObject());
  return S_OK;
}

HRESULT create_overlay_context(Renderer& r) {
  ComPtr<ID2D1Factory1> factory;
  HRESULT hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), nullptr,
                                 reinterpret_cast<void**>(factory.GetAddressOf()));
  if (FAILED(hr)) return hr;
  ComPtr<IDXGIDevice> dxgi_device;
  hr = r.device.As(&dxgi_device);
  if (FAILED(hr)) return hr;
  ComPtr<ID2D1Device> d2d_device;
  hr = factory->CreateDevice(dxgi_device.Get(), &d2d_device);
  if (FAILED(hr)) return hr;
  hr = d2d_device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &r.d2d_context);
  if (FAILED(hr)) return hr;
  r.d2d_context->SetDpi(96.0f, 96.0f);
  return DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                             reinterpret_cast<IUnknown**>(r.dwrite.GetAddressOf()));
}

// The render-target view on buffer 0 and, when it can be made, the overlay's
// Direct2D bitmap on the same buffer.
HRESULT make_buffer_views(Renderer& r) {
  ComPtr<ID3D11Texture2D> buffer;
  HRESULT hr = r.swap_chain->GetBuffer(0, IID_PPV_ARGS(&buffer));
  if (FAILED(hr)) return hr;
  hr = r.device->CreateRenderTargetView(buffer.Get(), nullptr, &r.back_buffer_view);
  if (FAILED(hr)) return hr;

  ComPtr<IDXGISurface> surface;
  if (FAILED(r.swap_chain->GetBuffer(0, IID_PPV_ARGS(&surface)))) return S_OK;
  const D2D1_PIXEL_FORMAT format =
      r.hdr_output ? D2D1_PIXEL_FORMAT{DXGI_FORMAT_R16G16B16A16_FLOAT, D2D1_ALPHA_MODE_PREMULTIPLIED}
                   : D2D1_PIXEL_FORMAT{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE};
  D2D1_BITMAP_PROPERTIES1 props{};
  props.pixelFormat = format;
  props.dpiX = 96.0f;
  props.dpiY = 96.0f;
  props.bitmapOptions = D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW;
  if (SUCCEEDED(r.d2d_context->CreateBitmapFromDxgiSurface(surface.Get(), &props, &r.overlay_target))) {
    r.d2d_context->SetTarget(r.overlay_target.Get());
  }
  return S_OK;
}

// Everything that holds on to the swap chain's buffers lets go, as
// ResizeBuffers requires.
void release_buffer_views(Renderer& r) {
  r.context->OMSetRenderTargets(0, nullptr, nullptr);
  r.d2d_context->SetTarget(nullptr);
  r.overlay_target.Reset();
  r.back_buffer_view.Reset();
  r.context->Flush();
}

HRESULT build_renderer(Renderer& r, HWND window) {
  HRESULT hr = create_device(r);
  if (FAILED(hr)) return hr;
  r.adapter_name = read_adapter_name(r.device.Get());

  hr = factory_of_device(r.device.Get(), r.factory);
  if (FAILED(hr)) return hr;
  IDXGIFactory2* factory = r.factory.Get();
  r.tearing_supported = query_tearing_support(factory);
  r.swap_chain_flags = DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT;
  if (r.tearing_supported) r.swap_chain_flags |= DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;

  hr = create_swap_chain(r, factory, window);
  if (FAILED(hr)) return hr;
  hr = limit_frame_latency(r);
  if (FAILED(hr)) return hr;
  factory->MakeWindowAssociation(window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);  // may fail

  hr = r.passes.create(r.device.Get());
  if (FAILED(hr)) return hr;
  hr = create_overlay_context(r);
  if (FAILED(hr)) return hr;
  return make_buffer_views(r);
}

}  // namespace

Renderer::~Renderer() {
  if (d2d_context) d2d_context->SetTarget(nullptr);
  if (context) {
    context->ClearState();
    context->Flush();
  }
}

HRESULT create_renderer(HWND window, uint32_t width, uint32_t height, std::unique_ptr<Renderer>& out) {
  out.reset();
  auto r = std::make_unique<Renderer>();
  r->width = std::max<uint32_t>(width, 1);
  r->height = std::max<uint32_t>(height, 1);
  const HRESULT hr = build_renderer(*r, window);
  if (FAILED(hr)) return hr;
  out = std::move(r);
  return S_OK;
}

HRESULT resize_renderer(Renderer& r, uint32_t width, uint32_t height) {
  width = std::max<uint32_t>(width, 1);
  height = std::max<uint32_t>(height, 1);
  release_buffer_views(r);
  const HRESULT hr = r.swap_chain->ResizeBuffers(2, width, height, DXGI_FORMAT_UNKNOWN, r.swap_chain_flags);
  if (FAILED(hr)) return hr;
  r.width = width;
  r.height = height;
  return make_buffer_views(r);
}

HRESULT switch_output(Renderer& r, bool hdr) {
  release_buffer_views(r);
  const DXGI_FORMAT format = hdr ? DXGI_FORMAT_R16G16B16A16_FLOAT : DXGI_FORMAT_B8G8R8A8_UNORM;
  const HRESULT hr = r.swap_chain->ResizeBuffers(2, r.width, r.height, format, r.swap_chain_flags);
  if (FAILED(hr)) return hr;
  ComPtr<IDXGISwapChain3> swap_chain3;
  if (SUCCEEDED(r.swap_chain.As(&swap_chain3))) {
    // Not every system can set it (Wine cannot); the buffers work regardless.
    swap_chain3->SetColorSpace1(hdr ? DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709 : DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
  }
  r.hdr_output = hdr;
  // The text colours and formats depend on the output; the overlay makes them again.
  r.text_formats.drop();
  return make_buffer_views(r);
}

bool latency_waitable_ready(const Renderer& r) {
  if (!r.latency_waitable) return true;  // no waitable (Wine): never hold a frame back
  return WaitForSingleObject(r.latency_waitable.get(), 0) == WAIT_OBJECT_0;
}

}  // namespace gh
