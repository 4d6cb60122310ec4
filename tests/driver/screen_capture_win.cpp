#include "driver/screen_capture_win.h"

#include "base/handle_win.h"

namespace gh::test {
namespace {

// GetDC(nullptr) hands out the screen's DC, which goes back with ReleaseDC.
struct ScreenDcTraits {
  using handle_type = HDC;
  static handle_type invalid() { return nullptr; }
  static void close(handle_type h) { ReleaseDC(nullptr, h); }
};
struct MemoryDcTraits {
  using handle_type = HDC;
  static handle_type invalid() { return nullptr; }
  static void close(handle_type h) { DeleteDC(h); }
};
struct BitmapTraits {
  using handle_type = HBITMAP;
  static handle_type invalid() { return nullptr; }
  static void close(handle_type h) { DeleteObject(h); }
};

// Puts the DC's previous bitmap back so the DIB can be deleted.
class SelectGuard {
 public:
  SelectGuard(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectGuard() {
    if (previous_ != nullptr && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;
  bool ok() const { return previous_ != nullptr && previous_ != HGDI_ERROR; }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace

std::optional<ScreenPixels> capture_client(HWND window) {
  RECT client{};
  if (!GetClientRect(window, &client)) return std::nullopt;
  POINT origin{0, 0};
  if (!ClientToScreen(window, &origin)) return std::nullopt;
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (width <= 0 || height <= 0) return std::nullopt;

  UniqueWinHandle<ScreenDcTraits> screen(GetDC(nullptr));
  if (!screen) return std::nullopt;
  UniqueWinHandle<MemoryDcTraits> memory(CreateCompatibleDC(screen.get()));
  if (!memory) return std::nullopt;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueWinHandle<BitmapTraits> dib(CreateDIBSection(memory.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!dib || bits == nullptr) return std::nullopt;

  {
    SelectGuard selected(memory.get(), dib.get());
    if (!selected.ok()) return std::nullopt;
    if (!BitBlt(memory.get(), 0, 0, width, height, screen.get(), origin.x, origin.y, SRCCOPY)) return std::nullopt;
    GdiFlush();
  }
  ScreenPixels pixels;
  pixels.width = width;
  pixels.height = height;
  const auto* first = static_cast<const uint32_t*>(bits);
  pixels.bgra.assign(first, first + static_cast<size_t>(width) * static_cast<size_t>(height));
  return pixels;
}

}  // namespace gh::test
