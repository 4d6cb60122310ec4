#include "audio/wasapi_streams_win.h"

#include <mmreg.h>

#include <algorithm>
#include <memory>

#include "app/utf_win.h"
#include "audio/endpoints_win.h"

using Microsoft::WRL::ComPtr;

namespace gh {
namespace {

constexpr REFERENCE_TIME kCaptureBuffer100ns = 100000;  // 10 ms
constexpr REFERENCE_TIME kRenderBuffer100ns = 400000;   // 40 ms
constexpr UINT32 kPrefillPerSecond = 100;               // 10 ms of silence

// The sub-format of 32-bit float samples in an extensible format.
constexpr GUID kFloatSubFormat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct CoTaskFree {
  void operator()(void* p) const { CoTaskMemFree(p); }
};

bool is_float_format(const WAVEFORMATEX& f) {
  if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return true;
  if (f.wFormatTag != WAVE_FORMAT_EXTENSIBLE || f.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX))
    return false;
  return reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f).SubFormat == kFloatSubFormat;
}

// A call that succeeded without giving the object it should have is shown as
// the code 0.
constexpr HRESULT kMissingObject = 0;

}  // namespace

AudioDevices::Opened WasapiStreams::open(const AudioEndpoint& input,
                                         const std::optional<std::string>& output_id) {
  AudioDevices::Opened opened;
  const auto fail = [&](HRESULT hr) {
    opened.hresult = hr;
    return std::move(opened);
  };
  ComPtr<IMMDeviceEnumerator> enumerator;
  HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&enumerator));
  if (FAILED(hr)) return fail(hr);
  if (!enumerator) return fail(kMissingObject);
  ComPtr<IMMDevice> input_device;
  hr = enumerator->GetDevice(to_utf16(input.id).c_str(), &input_device);
  if (FAILED(hr)) return fail(hr);
  if (!input_device) return fail(kMissingObject);
  ComPtr<IMMDevice> output_device;
  hr = find_output(enumerator.Get(), output_id, output_device);
  if (FAILED(hr)) return fail(hr);
  AudioEndpoint output;
  hr = read_endpoint(output_device.Get(), output);
  if (FAILED(hr)) return fail(hr);

  auto streams = std::make_unique<WasapiStreams>();
  if (const std::optional<HRESULT> failed = streams->start(input_device.Get(), output_device.Get()))
    return fail(*failed);
  streams->output_id_ = output.id;
  opened.output = std::move(output);
  opened.streams = std::move(streams);
  return opened;
}

std::optional<HRESULT> WasapiStreams::start(IMMDevice* input, IMMDevice* output) {
  HRESULT hr = input->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, &capture_client_);
  if (FAILED(hr)) return hr;
  if (!capture_client_) return kMissingObject;
  WAVEFORMATEX* mix_raw = nullptr;
  hr = capture_client_->GetMixFormat(&mix_raw);
  const std::unique_ptr<WAVEFORMATEX, CoTaskFree> mix(mix_raw);
  if (FAILED(hr)) return hr;
  if (!mix) return kMissingObject;
  const std::optional<SampleType> type = sample_type_for(is_float_format(*mix), mix->wBitsPerSample);
  if (!type) return kFormatNotSupported;
  format_ = SampleFormat{*type, mix->nChannels, mix->nSamplesPerSec};
  cap_frames_ = queue_cap_frames(format_.rate_hz);

  packet_event_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!packet_event_) return HRESULT_FROM_WIN32(GetLastError());
  hr = capture_client_->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                   kCaptureBuffer100ns, 0, mix.get(), nullptr);
  if (FAILED(hr)) return hr;
  hr = capture_client_->SetEventHandle(packet_event_.get());
  if (FAILED(hr)) return hr;

  hr = output->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, &render_client_);
  if (FAILED(hr)) return hr;
  if (!render_client_) return kMissingObject;
  // The output gets the input's format; Windows converts rate and channels.
  hr = render_client_->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                  AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
                                  kRenderBuffer100ns, 0, mix.get(), nullptr);
  if (FAILED(hr)) return hr;

  hr = capture_client_->GetService(IID_PPV_ARGS(&capture_));
  if (FAILED(hr)) return hr;
  hr = render_client_->GetService(IID_PPV_ARGS(&render_));
  if (FAILED(hr)) return hr;
  if (!capture_ || !render_) return kMissingObject;
  hr = render_client_->GetBufferSize(&buffer_frames_);
  if (FAILED(hr)) return hr;
  hr = capture_client_->GetBufferSize(&capture_frames_);
  if (FAILED(hr)) return hr;
  if (capture_frames_ == 0) capture_frames_ = format_.rate_hz / kPrefillPerSecond;
  resampler_ = Resampler::create(format_, kDriftMaxDeviation);
  if (!resampler_) return E_OUTOFMEMORY;
  resampled_.resize(static_cast<size_t>(resampler_->max_output_frames(capture_frames_)) * bytes_per_frame(format_));

  const UINT32 prefill = format_.rate_hz / kPrefillPerSecond;
  BYTE* data = nullptr;
  hr = render_->GetBuffer(prefill, &data);
  if (FAILED(hr)) return hr;
  if (data != nullptr) write_packet(data, nullptr, prefill, prefill, true, format_, 1.0f);
  hr = render_->ReleaseBuffer(prefill, 0);
  if (FAILED(hr)) return hr;

  hr = capture_client_->Start();
  if (FAILED(hr)) return hr;
  hr = render_client_->Start();
  if (FAILED(hr)) return hr;
  return std::nullopt;
}

WasapiStreams::~WasapiStreams() {
  if (capture_client_) capture_client_->Stop();
  if (render_client_) render_client_->Stop();
}

AudioStreams::Wait WasapiStreams::wait_for_packets(uint32_t timeout_ms) {
  switch (WaitForSingleObject(packet_event_.get(), timeout_ms)) {
    case WAIT_OBJECT_0:
      return Wait::Packet;
    case WAIT_TIMEOUT:
      return Wait::TimedOut;
    default:
      return Wait::Failed;
  }
}

HRESULT WasapiStreams::write_piece(const BYTE* piece, UINT32 frames, UINT32& queued, float gain) {
  const UINT32 produced = resampler_->process(piece, frames, resampled_.data());
  const UINT32 fits = frames_to_write(buffer_frames_, queued, cap_frames_, produced);
  if (fits == 0) return S_OK;
  BYTE* out = nullptr;
  HRESULT hr = render_->GetBuffer(fits, &out);
  if (FAILED(hr)) return hr;
  if (out == nullptr) return kMissingObject;
  write_packet(out, resampled_.data(), produced, fits, false, format_, gain);
  hr = render_->ReleaseBuffer(fits, 0);
  if (FAILED(hr)) return hr;
  queued += fits;
  return S_OK;
}

AudioStreams::Burst WasapiStreams::copy_burst(const AudioShared& audio) {
  const auto fail = [](HRESULT hr) { return Burst{hr, false, 0.0f, 0}; };
  const size_t frame_bytes = bytes_per_frame(format_);
  uint32_t captured = 0;
  for (;;) {
    UINT32 next = 0;
    HRESULT hr = capture_->GetNextPacketSize(&next);
    if (FAILED(hr)) return fail(hr);
    if (next == 0) break;
    BYTE* packet = nullptr;
    UINT32 packet_frames = 0;
    DWORD flags = 0;
    hr = capture_->GetBuffer(&packet, &packet_frames, &flags, nullptr, nullptr);
    if (FAILED(hr)) return fail(hr);
    UINT32 queued = 0;
    hr = render_client_->GetCurrentPadding(&queued);
    if (FAILED(hr)) return fail(hr);
    const float gain = packet_gain(audio.volume.load(std::memory_order_relaxed),
                                   audio.muted.load(std::memory_order_relaxed));
    // Silence goes through the resampler too (as no data), so that the
    // filter's history stays continuous.
    const bool silent = packet == nullptr || (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
    for (UINT32 done = 0; done < packet_frames;) {
      const UINT32 piece = std::min(packet_frames - done, capture_frames_);
      hr = write_piece(silent ? nullptr : packet + done * frame_bytes, piece, queued, gain);
      if (FAILED(hr)) return fail(hr);
      done += piece;
    }
    hr = capture_->ReleaseBuffer(packet_frames);
    if (FAILED(hr)) return fail(hr);
    captured += packet_frames;
  }
  const float queued_after_ms = queued_ms();
  if (captured > 0) {
    const float input_ms = static_cast<float>(captured) * 1000.0f / static_cast<float>(format_.rate_hz);
    resampler_->set_ratio(drift_.update(queued_after_ms, input_ms));
  }
  return Burst{0, true, queued_after_ms, captured};
}

AudioStreams::Burst WasapiStreams::check_streams() {
  UINT32 waiting = 0;
  HRESULT hr = capture_client_->GetCurrentPadding(&waiting);
  if (FAILED(hr)) return Burst{hr, false, 0.0f, 0};
  UINT32 queued = 0;
  hr = render_client_->GetCurrentPadding(&queued);
  if (FAILED(hr)) return Burst{hr, false, 0.0f, 0};
  return Burst{0, true, static_cast<float>(queued) * 1000.0f / static_cast<float>(format_.rate_hz), 0};
}

float WasapiStreams::queued_ms() const {
  UINT32 queued = 0;
  if (FAILED(render_client_->GetCurrentPadding(&queued))) queued = 0;
  return static_cast<float>(queued) * 1000.0f / static_cast<float>(format_.rate_hz);
}

}  // namespace gh
