#include "audio/audio_thread_win.h"

#include <objbase.h>

#include "audio/audio_loop.h"
#include "audio/endpoints_win.h"
#include "audio/wasapi_streams_win.h"
#include "base/com_apartment_win.h"

using Microsoft::WRL::ComPtr;

namespace gh {
namespace {

// The endpoint watcher registered with an enumerator of its own; without
// either the thread runs without notifications.
class WatchedEndpoints {
 public:
  WatchedEndpoints() : flag_(std::make_shared<std::atomic<bool>>(false)) {
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                IID_PPV_ARGS(&enumerator_))))
      enumerator_.Reset();
    watcher_ = EndpointWatcher::create(flag_);
    registered_ = enumerator_ && watcher_ &&
                  SUCCEEDED(enumerator_->RegisterEndpointNotificationCallback(watcher_.Get()));
  }
  ~WatchedEndpoints() {
    if (registered_) enumerator_->UnregisterEndpointNotificationCallback(watcher_.Get());
  }
  WatchedEndpoints(const WatchedEndpoints&) = delete;
  WatchedEndpoints& operator=(const WatchedEndpoints&) = delete;

  IMMDeviceEnumerator* enumerator() const { return enumerator_.Get(); }
  bool take_changed() { return flag_->exchange(false); }

 private:
  EndpointsChangedFlag flag_;
  ComPtr<IMMDeviceEnumerator> enumerator_;
  ComPtr<EndpointWatcher> watcher_;
  bool registered_ = false;
};

class WindowsAudioDevices final : public AudioDevices {
 public:
  explicit WindowsAudioDevices(WatchedEndpoints& endpoints) : endpoints_(endpoints) {}

  std::vector<AudioEndpoint> list_inputs() override { return list_endpoints(eCapture); }

  Opened open(const AudioEndpoint& input, const std::optional<std::string>& output_id,
              uint32_t sound_delay_ms) override {
    return WasapiStreams::open(input, output_id, sound_delay_ms);
  }

  std::optional<std::string> resolve_output(const std::optional<std::string>& output_id) override {
    ComPtr<IMMDeviceEnumerator> enumerator = endpoints_.enumerator();
    if (!enumerator && FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                               IID_PPV_ARGS(&enumerator))))
      return std::nullopt;
    ComPtr<IMMDevice> device;
    AudioEndpoint output;
    if (FAILED(find_output(enumerator.Get(), output_id, device)) ||
        FAILED(read_endpoint(device.Get(), output)))
      return std::nullopt;
    return output.id;
  }

  bool take_endpoints_changed() override { return endpoints_.take_changed(); }

 private:
  WatchedEndpoints& endpoints_;
};

void audio_main(Receiver<AudioCommand>& commands, AudioStart start) {
  // A late wake-up loses sound: the capture buffer holds only 10 ms and the
  // output queue about 25. Windows' own audio threads run time-critical too.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  const ComApartment com;
  WatchedEndpoints endpoints;
  WindowsAudioDevices devices(endpoints);
  SystemAudioTiming timing;
  run_audio_loop(commands, *start.shared, devices, timing,
                 AudioLoopStart{std::move(start.video_name), std::move(start.source),
                                std::move(start.output_id)});
}

}  // namespace

std::optional<AudioThreadHandle> start_audio_thread(AudioStart start, DWORD& error_code) {
  auto [tx, rx] = make_channel<AudioCommand>();
  auto receiver = std::make_shared<Receiver<AudioCommand>>(std::move(rx));
  auto args = std::make_shared<AudioStart>(std::move(start));
  WorkerThread thread = WorkerThread::start(
      L"ton", [receiver, args] { audio_main(*receiver, std::move(*args)); }, error_code);
  if (!thread.running()) return std::nullopt;
  return AudioThreadHandle{std::move(thread), std::move(tx)};
}

}  // namespace gh
