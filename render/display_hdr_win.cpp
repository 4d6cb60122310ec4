#include "render/display_hdr_win.h"

#include <dxgi1_6.h>

#include <utility>

namespace gh {

using Microsoft::WRL::ComPtr;

bool DxgiOutputDescriptions::current() { return factory_ && factory_->IsCurrent(); }

bool DxgiOutputDescriptions::read(std::vector<OutputColour>& outputs) {
  factory_.Reset();
  ComPtr<IDXGIFactory1> factory;
  if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(&factory)))) return false;
  outputs.clear();
  ComPtr<IDXGIAdapter1> adapter;
  for (UINT a = 0; SUCCEEDED(factory->EnumAdapters1(a, &adapter)); ++a) {
    ComPtr<IDXGIOutput> output;
    for (UINT o = 0; SUCCEEDED(adapter->EnumOutputs(o, &output)); ++o) {
      ComPtr<IDXGIOutput6> output6;
      DXGI_OUTPUT_DESC1 desc{};
      if (FAILED(output.As(&output6)) || FAILED(output6->GetDesc1(&desc))) continue;
      outputs.push_back(OutputColour{reinterpret_cast<uintptr_t>(desc.Monitor),
                                     desc.ColorSpace == DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020});
    }
  }
  factory_ = std::move(factory);
  return true;
}

uintptr_t monitor_of(HWND window) {
  return reinterpret_cast<uintptr_t>(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

}  // namespace gh
