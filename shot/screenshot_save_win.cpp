#include "shot/screenshot_save_win.h"

#include <objbase.h>
#include <shlobj.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstring>
#include <utility>

#include "base/com_apartment_win.h"
#include "base/handle_win.h"
#include "base/utf_win.h"
#include "render/render_thread_win.h"
#include "shot/screenshot_folder_win.h"
#include "shot/screenshot_pixels.h"

namespace gh {

using Microsoft::WRL::ComPtr;

namespace {

// Memory from GlobalAlloc until the clipboard takes it over.
struct GlobalMemoryTraits {
  using handle_type = HGLOBAL;
  static handle_type invalid() { return nullptr; }
  static void close(handle_type h) { GlobalFree(h); }
};
using UniqueGlobal = UniqueWinHandle<GlobalMemoryTraits>;

// GlobalLock/GlobalUnlock for one scope.
class GlobalLockGuard {
 public:
  explicit GlobalLockGuard(HGLOBAL memory) : memory_(memory), data_(GlobalLock(memory)) {}
  GlobalLockGuard(const GlobalLockGuard&) = delete;
  GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
  ~GlobalLockGuard() {
    if (data_) GlobalUnlock(memory_);
  }
  void* data() const { return data_; }

 private:
  HGLOBAL memory_;
  void* data_;
};

// OpenClipboard/CloseClipboard for one scope.
class ClipboardGuard {
 public:
  explicit ClipboardGuard(HWND owner) : open_(OpenClipboard(owner) != FALSE) {}
  ClipboardGuard(const ClipboardGuard&) = delete;
  ClipboardGuard& operator=(const ClipboardGuard&) = delete;
  ~ClipboardGuard() {
    if (open_) CloseClipboard();
  }
  bool open() const { return open_; }

 private:
  bool open_;
};

// Takes the first free name of the shot's second by creating its file, empty,
// with CREATE_NEW: two workers that both found a name free cannot both get
// it, the later one's create fails and it goes on to the next number. None
// when the file cannot be created for another reason.
std::optional<std::wstring> claim_file(const std::wstring& folder, const LocalDateTime& time) {
  bool failed = false;
  std::wstring path;
  choose_screenshot_name(time, [&](const std::string& name) {
    path = folder + L"\\" + to_utf16(name);
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const UniqueFile file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return false;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return true;
    failed = true;
    return false;
  });
  if (failed) return std::nullopt;
  return path;
}

// The folder and its parents exist, or have just been made.
bool make_folder(const std::wstring& folder) {
  const int result = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  if (result == ERROR_SUCCESS) return true;
  if (result != ERROR_ALREADY_EXISTS && result != ERROR_FILE_EXISTS) return false;
  // A file of that name is no folder to save into.
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HRESULT encode_png(IWICImagingFactory* factory, IWICStream* stream, const ScreenshotPixels& shot) {
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> properties;
  HRESULT hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
  if (SUCCEEDED(hr)) hr = encoder->Initialize(stream, WICBitmapEncoderNoCache);
  if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, &properties);
  if (SUCCEEDED(hr)) hr = frame->Initialize(properties.Get());
  if (SUCCEEDED(hr)) hr = frame->SetSize(shot.width, shot.height);
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
  // The encoder may answer with another format; our rows would then be misread.
  if (SUCCEEDED(hr) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  if (FAILED(hr)) return hr;
  std::vector<uint8_t> bgr = bgra_to_bgr(shot.bgra.data(), shot.width, shot.height);
  hr = frame->WritePixels(shot.height, 3 * shot.width, static_cast<UINT>(bgr.size()), bgr.data());
  if (SUCCEEDED(hr)) hr = frame->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  return hr;
}

void reply(HWND window, bool written) {
  PostMessageW(window, kScreenshotDone, written ? 1 : 0, 0);
}

}  // namespace

LocalDateTime local_date_time() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return LocalDateTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

HRESULT write_png(const std::wstring& path, const ScreenshotPixels& shot) {
  if (shot.bgra.size() < size_t{4} * shot.width * shot.height) return E_INVALIDARG;
  ComPtr<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
  if (FAILED(hr)) return hr;
  ComPtr<IWICStream> stream;
  hr = factory->CreateStream(&stream);
  if (FAILED(hr)) return hr;
  hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
  if (FAILED(hr)) return hr;  // nothing was made
  hr = encode_png(factory.Get(), stream.Get(), shot);
  if (FAILED(hr)) {
    stream.Reset();  // closes the file, so that it can go
    DeleteFileW(path.c_str());
  }
  return hr;
}

bool copy_to_clipboard(const ScreenshotPixels& shot) {
  if (shot.width == 0 || shot.height == 0 || shot.bgra.size() < size_t{4} * shot.width * shot.height) return false;
  const size_t size = clipboard_dib_size(shot.width, shot.height);
  UniqueGlobal block(GlobalAlloc(GMEM_MOVEABLE, size));
  if (!block) return false;
  {
    GlobalLockGuard lock(block.get());
    if (!lock.data()) return false;
    write_clipboard_dib(shot.bgra.data(), shot.width, shot.height, static_cast<uint8_t*>(lock.data()));
  }
  ClipboardGuard clipboard(shot.window);
  if (!clipboard.open()) return false;
  EmptyClipboard();
  if (!SetClipboardData(CF_DIB, block.get())) return false;
  block.release();  // the clipboard owns it now
  return true;
}

bool save_screenshot_in(const ScreenshotPixels& shot, const std::optional<std::wstring>& folder,
                        const LocalDateTime& time) {
  if (!folder || !make_folder(*folder)) {
    reply(shot.window, false);
    return false;
  }
  // The claimed file is ours alone; the encoder writes over it.
  const std::optional<std::wstring> path = claim_file(*folder, time);
  const bool written = path && SUCCEEDED(write_png(*path, shot));
  // The clipboard gets the picture even when the file could not be written.
  copy_to_clipboard(shot);
  reply(shot.window, written);
  return written;
}

void save_screenshot(const ScreenshotPixels& shot) {
  const ComApartment apartment;
  save_screenshot_in(shot, screenshot_folder(), local_date_time());
}

bool ScreenshotWorkers::start(ScreenshotPixels shot) {
  std::erase_if(workers_, [](const Worker& w) { return w.done->load(); });
  auto done = std::make_shared<std::atomic<bool>>(false);
  DWORD error = 0;
  WorkerThread thread = WorkerThread::start(
      L"bildschirmfoto",
      [done, s = std::move(shot)] {
        save_screenshot(s);
        done->store(true);
      },
      error);
  if (!thread.running()) return false;
  workers_.push_back(Worker{std::move(done), std::move(thread)});
  return true;
}

void ScreenshotWorkers::join_all() {
  for (Worker& w : workers_) w.thread.join();
  workers_.clear();
}

}  // namespace gh
