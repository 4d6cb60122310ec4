// What keeping sound streams open costs a process under Wine, with the
// barest loop around them: the floor under the program's audio thread.
//   idle     - no stream at all (an empty Wine process)
//   capture  - the first input as a shared-mode, event-driven 10 ms capture
//              stream, each packet released at once
//   both     - that capture stream played through to the default output
//              (40 ms buffer, the input's format), bytes copied as they come,
//              no resampler, no volume
// The program's own streams are opened this way. It runs for SECONDS and
// measures nothing itself: under Wine a path under /proc is opened by the
// wineserver, so /proc/self is not this process. bench/idle_measure.py
// --floor reads its CPU from the Linux side, thread by thread.
//
//   ./dev exec wine build/windows/tests/sound_floor_measure.exe MODE SECONDS
#include <windows.h>

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <objbase.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/endpoints_win.h"
#include "base/com_apartment_win.h"
#include "base/handle_win.h"
#include "base/utf_win.h"

namespace gh {
namespace {

using Microsoft::WRL::ComPtr;

constexpr REFERENCE_TIME kCaptureBuffer100ns = 100000;  // 10 ms
constexpr REFERENCE_TIME kRenderBuffer100ns = 400000;   // 40 ms

struct CoTaskFree {
  void operator()(void* p) const { CoTaskMemFree(p); }
};

struct Streams {
  ComPtr<IAudioClient> capture_client;
  ComPtr<IAudioCaptureClient> capture;
  ComPtr<IAudioClient> render_client;
  ComPtr<IAudioRenderClient> render;
  UniqueHandle event;
  UINT32 frame_bytes = 0;
  UINT32 rate_hz = 0;
  UINT32 render_frames = 0;
};

HRESULT open_streams(bool with_render, Streams& s) {
  const std::vector<AudioEndpoint> inputs = list_endpoints(eCapture);
  if (inputs.empty()) return E_FAIL;
  ComPtr<IMMDeviceEnumerator> enumerator;
  HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                IID_PPV_ARGS(&enumerator));
  if (FAILED(hr)) return hr;
  ComPtr<IMMDevice> input;
  hr = enumerator->GetDevice(to_utf16(inputs.front().id).c_str(), &input);
  if (FAILED(hr)) return hr;
  std::printf("input: %s\n", inputs.front().name.c_str());
  hr = input->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, &s.capture_client);
  if (FAILED(hr)) return hr;
  WAVEFORMATEX* raw = nullptr;
  hr = s.capture_client->GetMixFormat(&raw);
  const std::unique_ptr<WAVEFORMATEX, CoTaskFree> mix(raw);
  if (FAILED(hr)) return hr;
  s.frame_bytes = mix->nBlockAlign;
  s.rate_hz = mix->nSamplesPerSec;
  s.event.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  hr = s.capture_client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                    kCaptureBuffer100ns, 0, mix.get(), nullptr);
  if (FAILED(hr)) return hr;
  hr = s.capture_client->SetEventHandle(s.event.get());
  if (FAILED(hr)) return hr;
  hr = s.capture_client->GetService(IID_PPV_ARGS(&s.capture));
  if (FAILED(hr)) return hr;
  if (with_render) {
    ComPtr<IMMDevice> output;
    hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &output);
    if (FAILED(hr)) return hr;
    hr = output->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, &s.render_client);
    if (FAILED(hr)) return hr;
    hr = s.render_client->Initialize(
        AUDCLNT_SHAREMODE_SHARED,
        AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
        kRenderBuffer100ns, 0, mix.get(), nullptr);
    if (FAILED(hr)) return hr;
    hr = s.render_client->GetService(IID_PPV_ARGS(&s.render));
    if (FAILED(hr)) return hr;
    hr = s.render_client->GetBufferSize(&s.render_frames);
    if (FAILED(hr)) return hr;
  }
  hr = s.capture_client->Start();
  if (FAILED(hr)) return hr;
  if (with_render) hr = s.render_client->Start();
  return hr;
}

// Moves every waiting packet: into the output when there is one (at most
// 40 ms queued), else nowhere.
void copy_packets(Streams& s) {
  const UINT32 cap = s.rate_hz * 40 / 1000;
  for (;;) {
    UINT32 next = 0;
    if (FAILED(s.capture->GetNextPacketSize(&next)) || next == 0) return;
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    if (FAILED(s.capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr))) return;
    if (s.render) {
      UINT32 queued = 0;
      s.render_client->GetCurrentPadding(&queued);
      const UINT32 room =
          std::min(s.render_frames, cap) > queued ? std::min(s.render_frames, cap) - queued : 0;
      const UINT32 k = std::min(room, frames);
      BYTE* out = nullptr;
      if (k > 0 && SUCCEEDED(s.render->GetBuffer(k, &out)) && out) {
        if (data && !(flags & AUDCLNT_BUFFERFLAGS_SILENT))
          std::memcpy(out, data + static_cast<size_t>(frames - k) * s.frame_bytes,
                      static_cast<size_t>(k) * s.frame_bytes);
        else
          std::memset(out, 0, static_cast<size_t>(k) * s.frame_bytes);
        s.render->ReleaseBuffer(k, 0);
      }
    }
    s.capture->ReleaseBuffer(frames);
  }
}

int run(const char* mode, int seconds) {
  Streams streams;
  const bool with_streams = std::strcmp(mode, "idle") != 0;
  if (with_streams) {
    if (const HRESULT hr = open_streams(std::strcmp(mode, "both") == 0, streams); FAILED(hr)) {
      std::printf("%s: the streams did not open (0x%08lx)\n", mode, static_cast<unsigned long>(hr));
      return 1;
    }
  }
  std::printf("%s: running\n", mode);
  std::fflush(stdout);
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  while (GetTickCount64() < end) {
    if (!with_streams) {
      Sleep(250);
      continue;
    }
    if (WaitForSingleObject(streams.event.get(), 50) == WAIT_OBJECT_0) copy_packets(streams);
  }
  if (streams.capture_client) streams.capture_client->Stop();
  if (streams.render_client) streams.render_client->Stop();
  return 0;
}

}  // namespace
}  // namespace gh

int wmain(int argc, wchar_t** argv);
int wmain(int argc, wchar_t** argv) {
  const std::string mode = argc > 1 ? gh::to_utf8(argv[1]) : "both";
  const int seconds = argc > 2 ? std::max(_wtoi(argv[2]), 1) : 30;
  if (mode != "idle" && mode != "capture" && mode != "both") {
    std::printf("usage: sound_floor_measure.exe idle|capture|both SECONDS\n");
    return 2;
  }
  const gh::ComApartment com;
  return gh::run(mode.c_str(), seconds);
}
