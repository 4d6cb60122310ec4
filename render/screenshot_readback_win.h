#pragma once
// The render thread's part of a screenshot: the converted picture drawn at
// its own size, without the overlay, into an 8-bit BGRA texture (HDR mapped
// as for an SDR display) and read back into memory for the worker. Render
// thread only.
#include <windows.h>

#include <d3d11.h>

#include <functional>

#include "render/picture_passes_win.h"
#include "shot/screenshot_save_win.h"

namespace gh {

// Reads the picture of passes back into shot (pixels and size; the window is
// left as it is). S_FALSE when there is no picture yet.
HRESULT read_back_picture(ID3D11Device* device, ID3D11DeviceContext* context, PicturePasses& passes,
                          ScreenshotPixels& shot);

// Starts the worker with the pixels; false when it could not be started.
using ScreenshotStart = std::function<bool(ScreenshotPixels shot)>;

// Serves one screenshot request: the read-back pixels go to start; without a
// picture, or when reading back fails, WM_APP + 2 with wParam 0 is posted to
// the window instead. When start cannot start the worker the screenshot is
// dropped.
void capture_screenshot(ID3D11Device* device, ID3D11DeviceContext* context, PicturePasses& passes, HWND window,
                        const ScreenshotStart& start);

}  // namespace gh
