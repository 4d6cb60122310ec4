#include "capture/device_list_win.h"

#include <windows.h>
// windows.h first
#include <mfapi.h>
#include <mfidl.h>
#include <objbase.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/unicode_lower.h"

namespace gh {
namespace {

using Microsoft::WRL::ComPtr;

std::atomic<ExtraDeviceProvider> extra_provider{nullptr};

struct CoTaskMemDeleter {
  void operator()(void* p) const { CoTaskMemFree(p); }
};
using CoTaskString = std::unique_ptr<wchar_t, CoTaskMemDeleter>;

bool is_high_surrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low_surrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

std::string read_string(IMFActivate* activate, const GUID& key) {
  wchar_t* raw = nullptr;
  UINT32 length = 0;
  if (FAILED(activate->GetAllocatedString(key, &raw, &length))) return {};
  const CoTaskString owned(raw);
  if (!owned) return {};
  return utf8_from_utf16_strict(std::wstring_view(owned.get(), length));
}

// Takes over the array MFEnumDeviceSources returns: each object gets its own
// owner, the array itself is freed at once.
std::vector<ComPtr<IMFActivate>> adopt_activates(IMFActivate** array, UINT32 count) {
  const std::unique_ptr<IMFActivate*, CoTaskMemDeleter> owned_array(array);
  std::vector<ComPtr<IMFActivate>> result;
  if (!owned_array) return result;
  result.reserve(count);
  for (UINT32 i = 0; i < count; ++i) {
    ComPtr<IMFActivate> one;
    one.Attach(array[i]);
    if (one) result.push_back(std::move(one));
  }
  return result;
}

std::vector<CaptureDevice> media_foundation_devices() {
  ComPtr<IMFAttributes> attributes;
  if (FAILED(MFCreateAttributes(&attributes, 1))) return {};
  if (FAILED(attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE,
                                 MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID))) {
    return {};
  }
  IMFActivate** array = nullptr;
  UINT32 count = 0;
  const HRESULT hr = MFEnumDeviceSources(attributes.Get(), &array, &count);
  // Adopted even on failure, so that whatever came back is freed.
  const std::vector<ComPtr<IMFActivate>> activates =
      adopt_activates(array, SUCCEEDED(hr) ? count : 0);
  if (FAILED(hr)) return {};
  std::vector<CaptureDevice> devices;
  devices.reserve(activates.size());
  for (const ComPtr<IMFActivate>& a : activates) {
    devices.push_back(CaptureDevice{
        read_string(a.Get(), MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME),
        read_string(a.Get(), MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK)});
  }
  return devices;
}

}  // namespace

std::string utf8_from_utf16_strict(std::wstring_view utf16) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide strings are UTF-16");
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const auto c = static_cast<char16_t>(utf16[i]);
    if (is_low_surrogate(c)) return {};
    if (!is_high_surrogate(c)) {
      append_utf8(out, c);
      continue;
    }
    if (i + 1 >= utf16.size()) return {};
    const auto next = static_cast<char16_t>(utf16[i + 1]);
    if (!is_low_surrogate(next)) return {};
    append_utf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                         (static_cast<char32_t>(next) - 0xDC00));
    ++i;
  }
  return out;
}

std::vector<CaptureDevice> enumerate_devices() {
  std::vector<CaptureDevice> devices = media_foundation_devices();
  if (const ExtraDeviceProvider provider = extra_provider.load(std::memory_order_acquire)) {
    for (CaptureDevice& d : provider()) devices.push_back(std::move(d));
  }
  return devices;
}

void set_extra_device_provider(ExtraDeviceProvider provider) {
  extra_provider.store(provider, std::memory_order_release);
}

}  // namespace gh
