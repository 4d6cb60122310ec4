#pragma once
// The sound endpoints of Windows (MMDevice API): listing them, resolving the
// output, and noticing when Windows adds, removes or re-routes one.
#include <windows.h>

#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_shared.h"

namespace gh {

// The active endpoints of one direction (eRender or eCapture), in the order
// Windows enumerates them; empty when they cannot be enumerated. A device
// whose name cannot be read is listed with an empty name.
std::vector<AudioEndpoint> list_endpoints(EDataFlow direction);

// The output to play to: the active endpoint with that identifier, else the
// default console output. The HRESULT of the default's lookup on failure.
HRESULT find_output(IMMDeviceEnumerator* enumerator, const std::optional<std::string>& output_id,
                    Microsoft::WRL::ComPtr<IMMDevice>& device);

// An endpoint's identifier and friendly name (empty when it cannot be read).
HRESULT read_endpoint(IMMDevice* device, AudioEndpoint& endpoint);

// Set by the watcher, taken (read and cleared at once) by the audio thread.
using EndpointsChangedFlag = std::shared_ptr<std::atomic<bool>>;

// COM interfaces have no virtual destructor: the watcher is destroyed by its
// own Release, never through an interface pointer.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// Sets the flag whenever Windows reports a change of the endpoints. Windows
// calls it on threads of its audio service at any time. It shares the flag,
// so the watcher and the audio thread may let go in either order.
class EndpointWatcher final : public IMMNotificationClient {
 public:
  // Null when out of memory.
  static Microsoft::WRL::ComPtr<EndpointWatcher> create(EndpointsChangedFlag flag);

  EndpointWatcher(const EndpointWatcher&) = delete;
  EndpointWatcher& operator=(const EndpointWatcher&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override;
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override;
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override;
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow, ERole, LPCWSTR) override;
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override;

 private:
  explicit EndpointWatcher(EndpointsChangedFlag flag) : flag_(std::move(flag)) {}
  ~EndpointWatcher() = default;
  HRESULT changed();

  std::atomic<ULONG> refs_{1};
  const EndpointsChangedFlag flag_;  // set at creation, then only read
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace gh
