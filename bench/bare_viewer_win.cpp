// The least a viewer can do, to measure the program against: the same swap
// chain as the program (flip-discard, two 8-bit buffers, one frame of latency,
// its waitable object, Present with sync interval 0), one NV12 frame uploaded
// per source period from a raw frame file, played on the same counter-period
// schedule as the test source, and one pass that converts it (BT.709, limited
// range) straight into the back buffer. Nothing else: no intermediate, no
// overlay, no settings.
//
// Usage: bare_viewer FRAMES WIDTH HEIGHT FPS (CLIENTWxCLIENTH | full) SECONDS RECORD
//   FRAMES  whole NV12 frames of WIDTH x HEIGHT back to back
//   RECORD  written once a second, one line per shown picture: the return of
//           its Present and its delay from the frame's arrival, in ms (the
//           program's measuring record has the same form)
#include <windows.h>
// after windows.h
#include <d3d11.h>
#include <d3dcompiler.h>
#include <dxgi1_5.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "app/log_file_win.h"
#include "app/log_line.h"
#include "base/clock.h"
#include "base/handle_win.h"

namespace {

using Microsoft::WRL::ComPtr;

// In full screen the client size stays 0 x 0; make_window then takes the monitor's rectangle
// instead.
struct Options {
  std::wstring frames_path;
  uint32_t width = 0;
  uint32_t height = 0;
  double fps = 0.0;
  bool full_screen = false;
  int client_width = 0;
  int client_height = 0;
  double seconds = 0.0;
  std::wstring record_path;
};

// Needs exactly seven arguments after the program's name. Text that is no number converts to 0,
// which the check at the end turns down, so the number conversions need no error handling of their
// own.
std::optional<Options> parse_options(int argc, wchar_t** argv) {
  if (argc != 8) return std::nullopt;
  Options o;
  o.frames_path = argv[1];
  o.width = static_cast<uint32_t>(std::wcstoul(argv[2], nullptr, 10));
  o.height = static_cast<uint32_t>(std::wcstoul(argv[3], nullptr, 10));
  o.fps = std::wcstod(argv[4], nullptr);
  if (std::wcscmp(argv[5], L"full") == 0) {
    o.full_screen = true;
  } else {
    wchar_t* rest = nullptr;
    o.client_width = static_cast<int>(std::wcstol(argv[5], &rest, 10));
    // With "1280x720" the first conversion stops at the x and the second starts just after it; it
    // must then stop at the end of the text, so "1280x720p" is refused.
    if (*rest != L'x') return std::nullopt;
    o.client_height = static_cast<int>(std::wcstol(rest + 1, &rest, 10));
    if (*rest != L'\0') return std::nullopt;
  }
  o.seconds = std::wcstod(argv[6], nullptr);
  o.record_path = argv[7];
  // Width and height must be even because NV12 keeps one chroma pair for each 2 x 2 block of luma;
  // make_pipeline and run halve them without rounding.
  const bool ok = o.width >= 2 && o.height >= 2 && o.width % 2 == 0 && o.height % 2 == 0 && o.fps > 0 &&
                  o.seconds > 0 && (o.full_screen || (o.client_width > 0 && o.client_height > 0));
  if (!ok) return std::nullopt;
  return o;
}

// Loads the whole file up front, so that playing takes its frames from memory and not from the
// disk. An empty file gives an empty string, which run turns down as holding no whole frame.
std::optional<std::string> read_frames(const std::wstring& path) {
  gh::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.get(), &size)) return std::nullopt;
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    // ReadFile counts in a DWORD, so a file larger than that is read in pieces of at most 1 GiB.
    const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD got = 0;
    // A read of 0 bytes means the file ended before the size asked for at the start; without this
    // check the loop would never finish.
    if (!ReadFile(file.get(), bytes.data() + done, chunk, &got, nullptr) || got == 0) return std::nullopt;
    done += got;
  }
  return bytes;
}

// --- The window ---------------------------------------------------------------

bool g_closing = false;  // the window's thread only

// WM_CLOSE only raises the flag. DefWindowProcW would destroy the window at once, while run still
// presents to it; run leaves its loop when it next tests the flag.
LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) {
    g_closing = true;
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Declared before Graphics in run and therefore destroyed after it, so the window outlives the
// swap chain that presents to it.
struct WindowOwner {
  HWND window = nullptr;
  ~WindowOwner() {
    if (window) DestroyWindow(window);
  }
};

// A frameless window: its client area is the whole window, as with the
// program's borderless mode and in full screen.
HWND make_window(const Options& o) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"GlasshoundBareViewer";
  if (!RegisterClassExW(&wc)) return nullptr;
  RECT area{100, 100, 100 + o.client_width, 100 + o.client_height};
  if (o.full_screen) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    area = info.rcMonitor;
  }
  // WS_POPUP alone gives no border or caption, so the size passed here is also the client size
  // that make_swap_chain reads back.
  return CreateWindowExW(0, wc.lpszClassName, L"Bare viewer", WS_POPUP | WS_VISIBLE, area.left, area.top,
                         area.right - area.left, area.bottom - area.top, nullptr, nullptr, wc.hInstance, nullptr);
}

// Empties the queue without blocking. window_proc runs inside DispatchMessageW, on this same
// thread, which is why g_closing needs no lock.
void pump_messages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// --- Graphics -----------------------------------------------------------------

constexpr char kShaders[] = R"(
Texture2D<float> luma : register(t0);
Texture2D<float2> chroma : register(t1);
SamplerState linear_clamp : register(s0);
struct V { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
V vs(uint id : SV_VertexID) {
  V v;
  v.uv = float2((id << 1) & 2, id & 2);
  v.pos = float4(v.uv * float2(2, -2) + float2(-1, 1), 0, 1);
  return v;
}
float4 ps(V v) : SV_Target {
  float y = (luma.Sample(linear_clamp, v.uv) * 255.0 - 16.0) / 219.0;
  float2 c = (chroma.Sample(linear_clamp, v.uv) * 255.0 - 128.0) / 224.0;
  float3 rgb = float3(y + 1.5748 * c.y, y - 0.187324 * c.x - 0.468124 * c.y, y + 1.8556 * c.x);
  return float4(saturate(rgb), 1);
}
)";

// Filled by make_graphics in a fixed order: device and context, then the swap chain with its view,
// then shaders and textures. Index 0 of planes and plane_views is luma, index 1 chroma, matching
// registers t0 and t1 of the shader. The back buffer's size is read once and kept for the whole
// run.
struct Graphics {
  ComPtr<ID3D11Device> device;
  ComPtr<ID3D11DeviceContext> context;
  ComPtr<IDXGISwapChain1> swap_chain;
  gh::UniqueHandle latency_waitable;
  ComPtr<ID3D11RenderTargetView> back_buffer_view;
  ComPtr<ID3D11VertexShader> vertex_shader;
  ComPtr<ID3D11PixelShader> pixel_shader;
  ComPtr<ID3D11SamplerState> sampler;
  ComPtr<ID3D11Texture2D> planes[2];
  ComPtr<ID3D11ShaderResourceView> plane_views[2];
  UINT back_width = 0;
  UINT back_height = 0;
};

// A system without IDXGIFactory5 fails the query, which counts as no support and not as an error.
bool tearing_supported(IDXGIFactory2* factory) {
  ComPtr<IDXGIFactory5> factory5;
  BOOL allowed = FALSE;
  return SUCCEEDED(factory->QueryInterface(IID_PPV_ARGS(&factory5))) &&
         SUCCEEDED(factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allowed, sizeof allowed)) &&
         allowed;
}

HRESULT make_swap_chain(Graphics& g, HWND window) {
  ComPtr<IDXGIFactory2> factory;
  HRESULT hr = CreateDXGIFactory2(0, IID_PPV_ARGS(&factory));
  if (FAILED(hr)) return hr;
  RECT client{};
  GetClientRect(window, &client);
  // An empty client area becomes 1 x 1, so the swap chain gets an explicit size and
  // fitted_viewport works with the same one.
  g.back_width = static_cast<UINT>(std::max<LONG>(client.right, 1));
  g.back_height = static_cast<UINT>(std::max<LONG>(client.bottom, 1));
  DXGI_SWAP_CHAIN_DESC1 desc{};
  desc.Width = g.back_width;
  desc.Height = g.back_height;
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.BufferCount = 2;
  desc.Scaling = DXGI_SCALING_NONE;
  desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
  desc.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
  // This flag can only be given at creation; SetMaximumFrameLatency and the waitable object below
  // depend on it.
  desc.Flags = DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT;
  if (tearing_supported(factory.Get())) desc.Flags |= DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
  hr = factory->CreateSwapChainForHwnd(g.device.Get(), window, &desc, nullptr, nullptr, &g.swap_chain);
  if (FAILED(hr)) return hr;
  ComPtr<IDXGISwapChain2> swap_chain2;
  hr = g.swap_chain.As(&swap_chain2);
  if (FAILED(hr)) return hr;
  hr = swap_chain2->SetMaximumFrameLatency(1);
  // As in the program: Wine implements neither the limit nor the waitable,
  // and then every frame is drawn at once.
  if (FAILED(hr) && hr != E_NOTIMPL) return hr;
  // The caller owns this handle and has to close it, hence the UniqueHandle. Where it stays empty,
  // run skips the wait.
  g.latency_waitable.reset(swap_chain2->GetFrameLatencyWaitableObject());
  factory->MakeWindowAssociation(window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);  // may fail
  ComPtr<ID3D11Texture2D> back_buffer;
  // With a flip-model swap chain in Direct3D 11, buffer 0 stands for the current back buffer after
  // each Present, so this one view serves every frame.
  hr = g.swap_chain->GetBuffer(0, IID_PPV_ARGS(&back_buffer));
  if (FAILED(hr)) return hr;
  return g.device->CreateRenderTargetView(back_buffer.Get(), nullptr, &g.back_buffer_view);
}

// The length leaves out the terminating zero of kShaders. The compiler's messages are printed only
// on failure; the caller gets the HRESULT either way.
HRESULT compile(const char* entry, const char* target, ComPtr<ID3DBlob>& code) {
  ComPtr<ID3DBlob> errors;
  const HRESULT hr = D3DCompile(kShaders, sizeof kShaders - 1, nullptr, nullptr, nullptr, entry, target,
                                D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &errors);
  if (FAILED(hr) && errors) std::fprintf(stderr, "shader: %s\n", static_cast<const char*>(errors->GetBufferPointer()));
  return hr;
}

HRESULT make_pipeline(Graphics& g, const Options& o) {
  ComPtr<ID3DBlob> vs, ps;
  // Each step runs only if the one before it succeeded, so hr still holds the first failure at the
  // check below.
  HRESULT hr = compile("vs", "vs_4_0", vs);
  if (SUCCEEDED(hr)) hr = compile("ps", "ps_4_0", ps);
  if (SUCCEEDED(hr)) hr = g.device->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), nullptr, &g.vertex_shader);
  if (SUCCEEDED(hr)) hr = g.device->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), nullptr, &g.pixel_shader);
  if (FAILED(hr)) return hr;
  D3D11_SAMPLER_DESC s{};
  s.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
  s.AddressU = s.AddressV = s.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
  s.MaxAnisotropy = 1;
  s.ComparisonFunc = D3D11_COMPARISON_NEVER;
  s.MaxLOD = D3D11_FLOAT32_MAX;
  hr = g.device->CreateSamplerState(&s, &g.sampler);
  if (FAILED(hr)) return hr;
  // The luma plane at full size, the interleaved chroma plane at half size.
  const DXGI_FORMAT formats[2] = {DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8G8_UNORM};
  for (int i = 0; i < 2; ++i) {
    D3D11_TEXTURE2D_DESC d{};
    // A 1920 x 1080 picture gives a luma texture of 1920 x 1080 with one byte per texel and a
    // chroma texture of 960 x 540 with two.
    d.Width = i == 0 ? o.width : o.width / 2;
    d.Height = i == 0 ? o.height : o.height / 2;
    d.MipLevels = 1;
    d.ArraySize = 1;
    d.Format = formats[i];
    d.SampleDesc.Count = 1;
    d.Usage = D3D11_USAGE_DEFAULT;
    d.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    hr = g.device->CreateTexture2D(&d, nullptr, &g.planes[i]);
    if (SUCCEEDED(hr)) hr = g.device->CreateShaderResourceView(g.planes[i].Get(), nullptr, &g.plane_views[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The lowest level accepted is 10_0, which is what the vs_4_0 and ps_4_0 targets in make_pipeline
// need; raising those targets means raising this list too.
HRESULT make_graphics(Graphics& g, HWND window, const Options& o) {
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                      D3D_FEATURE_LEVEL_10_0};
  HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels,
                                 static_cast<UINT>(std::size(levels)), D3D11_SDK_VERSION, &g.device, nullptr,
                                 &g.context);
  if (SUCCEEDED(hr)) hr = make_swap_chain(g, window);
  if (SUCCEEDED(hr)) hr = make_pipeline(g, o);
  return hr;
}

// The picture fitted into the back buffer with its shape kept, centred.
D3D11_VIEWPORT fitted_viewport(const Graphics& g, const Options& o) {
  // The smaller of the two ratios decides. For 1920 x 1080 in a 1920 x 1200 buffer they are 1.0
  // and 1.11, so the picture keeps its size and starts at (0, 60), with bars of 60 lines above and
  // below.
  const float bw = static_cast<float>(g.back_width), bh = static_cast<float>(g.back_height);
  const float scale = std::min(bw / static_cast<float>(o.width), bh / static_cast<float>(o.height));
  const float w = static_cast<float>(o.width) * scale, h = static_cast<float>(o.height) * scale;
  return D3D11_VIEWPORT{(bw - w) / 2, (bh - h) / 2, w, h, 0.0f, 1.0f};
}

// The chroma plane follows directly after width x height bytes of luma. Its rows hold width / 2
// pairs of two bytes, so both planes have the same row pitch, o.width.
void upload(Graphics& g, const Options& o, const uint8_t* frame) {
  g.context->UpdateSubresource(g.planes[0].Get(), 0, nullptr, frame, o.width, 0);
  g.context->UpdateSubresource(g.planes[1].Get(), 0, nullptr, frame + size_t{o.width} * o.height, o.width, 0);
}

HRESULT draw_and_present(Graphics& g, const Options& o) {
  const D3D11_VIEWPORT viewport = fitted_viewport(g, o);
  // Flip-discard leaves the old contents of a buffer undefined, so bars have to be cleared for
  // each frame. When the picture reaches every edge, the draw overwrites all pixels and the clear
  // is saved.
  const bool covers = viewport.TopLeftX <= 0.0f && viewport.TopLeftY <= 0.0f;
  ID3D11RenderTargetView* target = g.back_buffer_view.Get();
  // Presenting a flip-model swap chain unbinds its back buffer, so the target has to be set again
  // for each frame.
  g.context->OMSetRenderTargets(1, &target, nullptr);
  if (!covers) {
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    g.context->ClearRenderTargetView(target, black);
  }
  g.context->RSSetViewports(1, &viewport);
  g.context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  g.context->IASetInputLayout(nullptr);
  g.context->VSSetShader(g.vertex_shader.Get(), nullptr, 0);
  g.context->PSSetShader(g.pixel_shader.Get(), nullptr, 0);
  ID3D11ShaderResourceView* views[2] = {g.plane_views[0].Get(), g.plane_views[1].Get()};
  g.context->PSSetShaderResources(0, 2, views);
  ID3D11SamplerState* sampler = g.sampler.Get();
  g.context->PSSetSamplers(0, 1, &sampler);
  // The vertex shader makes its corners from the ids alone, hence no input layout or vertex
  // buffer. Ids 0, 1 and 2 give (-1, 1), (3, 1) and (-1, -3): one triangle that covers the whole
  // viewport.
  g.context->Draw(3, 0);
  return g.swap_chain->Present(0, 0);
}

// Waits until the counter reaches `at`, serving the window meanwhile; the
// last fraction of a millisecond is spun, as the test source does.
void wait_until(int64_t at, int64_t frequency) {
  for (;;) {
    const int64_t left = at - gh::perf_counter_now();
    if (left <= 0) return;
    // Rounds down to whole milliseconds. At 10 MHz, 25,000 ticks left give a wait of 2 ms, and the
    // remaining half millisecond is spun.
    const auto wait_ms = static_cast<DWORD>(left * 1000 / frequency);
    // Returns early when a message arrives; the loop then works out the remaining time afresh, so
    // an early return does not shorten the wait as a whole.
    if (wait_ms > 0) MsgWaitForMultipleObjects(0, nullptr, FALSE, wait_ms, QS_ALLINPUT);
    pump_messages();
    if (wait_ms == 0) {
      while (gh::perf_counter_now() < at) {
      }
      return;
    }
  }
}

// Returns 2 when a file is unusable, 3 when the window or the graphics fail, 4 when Present fails
// and 0 after the set time or a closed window.
int run(const Options& o) {
  const std::optional<std::string> frames = read_frames(o.frames_path);
  // NV12 takes 12 bits per pixel: 1920 x 1080 makes 3,110,400 bytes.
  const size_t frame_bytes = size_t{o.width} * o.height * 3 / 2;
  if (!frames || frames->size() < frame_bytes) {
    std::fprintf(stderr, "no whole NV12 frame in the frame file\n");
    return 2;
  }
  // At least 1 after the check above, so the modulo below never divides by zero. A partial frame
  // at the end of the file is ignored.
  const size_t frame_count = frames->size() / frame_bytes;
  // The sharing flags let another process read or delete the record while it is still being
  // written.
  gh::UniqueFile record(CreateFileW(o.record_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!record) {
    std::fprintf(stderr, "cannot write the record\n");
    return 2;
  }
  WindowOwner owner{make_window(o)};
  if (!owner.window) return 3;
  Graphics g;
  if (const HRESULT hr = make_graphics(g, owner.window, o); FAILED(hr)) {
    std::fprintf(stderr, "graphics: 0x%08lx\n", static_cast<unsigned long>(hr));
    return 3;
  }

  const int64_t frequency = gh::perf_counter_frequency();
  const auto period = static_cast<int64_t>(static_cast<double>(frequency) / o.fps);
  const int64_t end = gh::perf_counter_now() + static_cast<int64_t>(o.seconds * static_cast<double>(frequency));
  // Deadlines are whole multiples of the period on the counter, not offsets from the program's
  // start. At 10 MHz and 60 fps the period is 166,666 ticks; a counter of 1,000,000 lies in slot
  // 6, so the first deadline is slot 7, at 1,166,662.
  int64_t next = (gh::perf_counter_now() / period + 1) * period;
  int64_t last_written = gh::perf_counter_now();
  std::vector<gh::PictureDelay> pictures;
  pictures.reserve(256);
  const auto* bytes = reinterpret_cast<const uint8_t*>(frames->data());
  while (!g_closing && gh::perf_counter_now() < end) {
    wait_until(next, frequency);
    // Behind by more than a period: the newest frame is the one to show.
    const int64_t now = gh::perf_counter_now();
    // For example, with a period of 166,666, next at 1,166,662 (slot 7) and now at 1,600,000, next
    // moves to 1,499,994 (slot 9); slots 7 and 8 are skipped, not caught up.
    if (now - next >= period) next = now / period * period;
    // The frame follows from the slot number, not from a count of pictures shown, so skipped slots
    // skip frames and the playing speed holds. Slot 9 with five frames in the file gives 8 % 5 =
    // 3.
    const uint64_t index = static_cast<uint64_t>(next / period - 1) % frame_count;
    next += period;
    // Taken before the upload, so the recorded delay covers the upload, the wait for the swap
    // chain, the drawing and Present itself.
    const int64_t arrived = gh::perf_counter_now();
    upload(g, o, bytes + index * frame_bytes);
    // The wait comes after the arrival time and so counts as delay. The limit of one second keeps
    // the loop going if the signal does not come.
    if (g.latency_waitable) WaitForSingleObject(g.latency_waitable.get(), 1000);
    if (const HRESULT hr = draw_and_present(g, o); FAILED(hr)) {
      std::fprintf(stderr, "Present: 0x%08lx\n", static_cast<unsigned long>(hr));
      return 4;
    }
    const int64_t presented = gh::perf_counter_now();
    pictures.push_back({static_cast<double>(presented) * 1000.0 / static_cast<double>(frequency),
                        static_cast<double>(presented - arrived) * 1000.0 / static_cast<double>(frequency)});
    // frequency ticks are one second. Writing comes after the picture's times are taken, so it
    // adds nothing to that picture's own delay; clear() keeps the reserved memory for the next
    // second.
    if (presented - last_written >= frequency) {
      gh::write_delay_lines(record, pictures);
      pictures.clear();
      last_written = presented;
    }
  }
  // Writes the pictures gathered since the last full second.
  gh::write_delay_lines(record, pictures);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv);
// Exit code 1 is for wrong arguments only; the other codes come from run.
int wmain(int argc, wchar_t** argv) {
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: bare_viewer FRAMES WIDTH HEIGHT FPS (WxH | full) SECONDS RECORD\n");
    return 1;
  }
  return run(*options);
}
