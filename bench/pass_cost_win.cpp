// Prices the picture passes on their own: a 1920x1080 NV12 picture drawn
// again and again into an offscreen 1280x720 target (or any size given),
// each draw waited for. The CPU is read from the Linux side by
// bench/pass_cost.py (under Wine the process's own time queries leave out
// the software GPU's threads): "start" is printed when the measured draws
// begin, "end N" after N of them, and the program then waits for a line on
// standard input, so that the process is still there to be read.
//   pass_cost.exe [SECONDS] [TARGET_W TARGET_H]
#include <windows.h>
#include <d3d11.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <random>

#include "render/d3d_resources_win.h"
#include "render/picture_passes_win.h"
#include "render/picture_rect.h"

using Microsoft::WRL::ComPtr;

namespace {

void wait_idle(ID3D11Device* device, ID3D11DeviceContext* context) {
  D3D11_QUERY_DESC d{D3D11_QUERY_EVENT, 0};
  ComPtr<ID3D11Query> q;
  if (FAILED(device->CreateQuery(&d, &q))) return;
  context->End(q.Get());
  BOOL done = FALSE;
  while (context->GetData(q.Get(), &done, sizeof done, 0) == S_FALSE) Sleep(1);
}

}  // namespace

int wmain(int argc, wchar_t** argv);
int wmain(int argc, wchar_t** argv) {
  const double seconds = argc > 1 ? _wtof(argv[1]) : 10.0;
  const UINT tw = argc > 3 ? static_cast<UINT>(_wtoi(argv[2])) : 1280;
  const UINT th = argc > 3 ? static_cast<UINT>(_wtoi(argv[3])) : 720;
  ComPtr<ID3D11Device> device;
  ComPtr<ID3D11DeviceContext> context;
  const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
  if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, &level, 1,
                               D3D11_SDK_VERSION, &device, nullptr, &context)))
    return 1;
  gh::PicturePasses passes;
  if (FAILED(passes.create(device.Get()))) return 1;
  ComPtr<ID3D11Texture2D> target;
  ComPtr<ID3D11RenderTargetView> view;
  if (FAILED(gh::make_render_target(device.Get(), tw, th, DXGI_FORMAT_B8G8R8A8_UNORM, target, view))) return 1;
  constexpr int kFrames = 8;
  gh::Frame frames[kFrames];
  std::mt19937 rng(1);
  for (gh::Frame& f : frames) {
    f.format = gh::PixelFormat::Nv12;
    f.width = 1920;
    f.height = 1080;
    f.data.resize(size_t{1920} * 1080 * 3 / 2);
    for (uint8_t& b : f.data) b = static_cast<uint8_t>(16 + rng() % 220);
  }
  const gh::PictureRect rect{0.0f, 0.0f, static_cast<float>(tw), static_cast<float>(th)};
  gh::ConvertParams params;
  auto draw = [&](int i) {
    passes.upload_frame(context.Get(), frames[i % kFrames]);
    passes.convert_picture(context.Get(), params, false, 0);
    passes.scale_picture(context.Get(), view.Get(), rect, gh::kOutputAsIs, false);
    wait_idle(device.Get(), context.Get());
  };
  for (int i = 0; i < 30; ++i) draw(i);
  std::printf("start\n");
  std::fflush(stdout);
  const ULONGLONG t0 = GetTickCount64();
  int n = 0;
  while (GetTickCount64() - t0 < static_cast<ULONGLONG>(seconds * 1000)) draw(n++);
  std::printf("end %d\n", n);
  std::fflush(stdout);
  char line[8];
  // The measuring side answers once it has read the CPU.
  return std::fgets(line, sizeof line, stdin) ? 0 : 1;
}
