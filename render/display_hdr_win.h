#pragma once
// The output descriptions of DXGI for the HDR display check. Render thread only.
#include <windows.h>

#include <dxgi1_2.h>
#include <wrl/client.h>

#include <vector>

#include "render/display_hdr.h"

namespace gh {

class DxgiOutputDescriptions final : public OutputDescriptions {
 public:
  // IDXGIFactory::IsCurrent of the factory the descriptions were read with.
  bool current() override;
  // Makes a new factory and reads IDXGIOutput6::GetDesc1 of every output.
  bool read(std::vector<OutputColour>& outputs) override;

 private:
  Microsoft::WRL::ComPtr<IDXGIFactory1> factory_;
};

// The monitor of the window (the nearest one) as the check knows it.
uintptr_t monitor_of(HWND window);

}  // namespace gh
