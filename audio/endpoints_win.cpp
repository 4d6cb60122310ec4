/*
 * Turns Windows sound devices into identifier and name pairs, picks the device to play on, and
 * notes later changes in a shared flag. Listing hands each active device to read_endpoint, the
 * reader that also serves a single device, so both ways give the same strings. The watcher's
 * callbacks look nothing up: at most they raise the flag. list_endpoints creates its own
 * enumerator, so COM must be initialized on the calling thread, while find_output works with the
 * caller's.
 */
#include "audio/endpoints_win.h"

#include <initguid.h>  // defines the property keys below in this file

#include <functiondiscoverykeys_devpkey.h>
#include <propvarutil.h>

#include "base/utf_win.h"

using Microsoft::WRL::ComPtr;

namespace gh {
namespace {

struct CoTaskFree {
  void operator()(void* p) const { CoTaskMemFree(p); }
};
using CoTaskString = std::unique_ptr<wchar_t, CoTaskFree>;

// Clears the PROPVARIANT it owns.
struct PropVariant {
  PropVariant() { PropVariantInit(&value); }
  ~PropVariant() { PropVariantClear(&value); }
  PropVariant(const PropVariant&) = delete;
  PropVariant& operator=(const PropVariant&) = delete;
  PROPVARIANT value;
};

std::string friendly_name(IPropertyStore* store) {
  PropVariant name;
  if (FAILED(store->GetValue(PKEY_Device_FriendlyName, &name.value))) return {};
  wchar_t* text = nullptr;
  if (FAILED(PropVariantToStringAlloc(name.value, &text))) return {};
  const CoTaskString owned(text);
  return owned ? to_utf8(owned.get()) : std::string();
}

}  // namespace

HRESULT read_endpoint(IMMDevice* device, AudioEndpoint& endpoint) {
  wchar_t* id = nullptr;
  HRESULT hr = device->GetId(&id);
  // Takes ownership before hr is looked at, so that each return below frees the string.
  const CoTaskString owned_id(id);
  if (FAILED(hr)) return hr;
  if (!owned_id) return E_POINTER;
  ComPtr<IPropertyStore> store;
  hr = device->OpenPropertyStore(STGM_READ, &store);
  if (FAILED(hr)) return hr;
  if (!store) return E_POINTER;
  // The caller's endpoint is written only after the last step that can fail; a missing name is no
  // failure.
  endpoint.id = to_utf8(owned_id.get());
  endpoint.name = friendly_name(store.Get());
  return S_OK;
}

std::vector<AudioEndpoint> list_endpoints(EDataFlow direction) {
  std::vector<AudioEndpoint> endpoints;
  ComPtr<IMMDeviceEnumerator> enumerator;
  if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                              IID_PPV_ARGS(&enumerator))) ||
      !enumerator)
    return endpoints;
  ComPtr<IMMDeviceCollection> devices;
  UINT count = 0;
  if (FAILED(enumerator->EnumAudioEndpoints(direction, DEVICE_STATE_ACTIVE, &devices)) || !devices ||
      FAILED(devices->GetCount(&count)))
    return endpoints;
  for (UINT i = 0; i < count; ++i) {
    ComPtr<IMMDevice> device;
    if (FAILED(devices->Item(i, &device)) || !device) continue;
    AudioEndpoint endpoint;
    if (SUCCEEDED(read_endpoint(device.Get(), endpoint))) endpoints.push_back(std::move(endpoint));
  }
  return endpoints;
}

HRESULT find_output(IMMDeviceEnumerator* enumerator, const std::optional<std::string>& output_id,
                    ComPtr<IMMDevice>& device) {
  device.Reset();
  if (output_id) {
    ComPtr<IMMDevice> chosen;
    DWORD state = 0;
    // GetDevice also finds endpoints that are unplugged or disabled, hence the check of the state.
    // A failure here is not returned: the default output is tried instead.
    if (SUCCEEDED(enumerator->GetDevice(to_utf16(*output_id).c_str(), &chosen)) && chosen &&
        SUCCEEDED(chosen->GetState(&state)) && state == DEVICE_STATE_ACTIVE) {
      device = std::move(chosen);
      return S_OK;
    }
  }
  const HRESULT hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device);
  if (FAILED(hr)) return hr;
  return device ? S_OK : E_POINTER;
}

// ---------------------------------------------------------------------------
// EndpointWatcher

ComPtr<EndpointWatcher> EndpointWatcher::create(EndpointsChangedFlag flag) {
  // refs_ starts at 1 and Attach takes over that reference without adding one; a plain assignment
  // would make it 2, and the watcher would never be freed.
  ComPtr<EndpointWatcher> watcher;
  // The only place a watcher is made; from here on its references own it.
  watcher.Attach(new (std::nothrow) EndpointWatcher(std::move(flag)));
  return watcher;
}

HRESULT EndpointWatcher::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid != __uuidof(IUnknown) && iid != __uuidof(IMMNotificationClient)) return E_NOINTERFACE;
  *object = static_cast<IMMNotificationClient*>(this);
  AddRef();
  return S_OK;
}

ULONG EndpointWatcher::AddRef() { return ++refs_; }

ULONG EndpointWatcher::Release() {
  // The result of the decrement is kept because refs_ must not be read again: another thread's
  // Release may have deleted the object by then.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT EndpointWatcher::changed() {
  flag_->store(true);
  return S_OK;
}

HRESULT EndpointWatcher::OnDeviceStateChanged(LPCWSTR, DWORD) { return changed(); }
HRESULT EndpointWatcher::OnDeviceAdded(LPCWSTR) { return changed(); }
HRESULT EndpointWatcher::OnDeviceRemoved(LPCWSTR) { return changed(); }
HRESULT EndpointWatcher::OnDefaultDeviceChanged(EDataFlow, ERole, LPCWSTR) { return changed(); }
// A changed property, such as a new device name, does not raise the flag.
HRESULT EndpointWatcher::OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) { return S_OK; }

}  // namespace gh
