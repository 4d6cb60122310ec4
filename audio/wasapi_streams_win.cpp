/*
 * Carries sound from an input endpoint to an output endpoint over shared-mode WASAPI streams.
 * Opening resolves both devices, sets up capture and render with the input's mix format and queues
 * a little silence before starting. From then on copy_burst empties the capture queue: each packet
 * goes in pieces through the resampler and the delay line, then with the volume applied into the
 * output buffer. The queue level left at the end steers the resampling ratio for the next burst.
 */
#include "audio/wasapi_streams_win.h"

#include <mmreg.h>

#include <algorithm>
#include <memory>

#include "audio/endpoints_win.h"
#include "base/utf_win.h"

using Microsoft::WRL::ComPtr;

namespace gh {
namespace {

constexpr REFERENCE_TIME kCaptureBuffer100ns = 100000;  // 10 ms
constexpr REFERENCE_TIME kRenderBuffer100ns = 400000;   // 40 ms, at every sound delay
constexpr REFERENCE_TIME k100nsPerMs = 10000;

// The sub-format of 32-bit float samples in an extensible format.
constexpr GUID kFloatSubFormat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct CoTaskFree {
  void operator()(void* p) const { CoTaskMemFree(p); }
};

bool is_float_format(const WAVEFORMATEX& f) {
  if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return true;
  // cbSize counts the bytes after WAVEFORMATEX, where the sub-format lies: at least 40 - 18 = 22
  // must be there before the cast below may read it.
  if (f.wFormatTag != WAVE_FORMAT_EXTENSIBLE || f.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX))
    return false;
  return reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f).SubFormat == kFloatSubFormat;
}

// A call that succeeded without giving the object it should have is shown as
// the code 0.
constexpr HRESULT kMissingObject = 0;

}  // namespace

AudioDevices::Opened WasapiStreams::open(const AudioEndpoint& input,
                                         const std::optional<std::string>& output_id,
                                         uint32_t sound_delay_ms) {
  AudioDevices::Opened opened;
  // The move is spelled out because opened is captured, not a local of the lambda, and would
  // otherwise be copied.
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
  // On failure the half-built object is destroyed on return, which stops and releases whatever
  // start had obtained.
  if (const std::optional<HRESULT> failed = streams->start(input_device.Get(), output_device.Get(), sound_delay_ms))
    return fail(*failed);
  // The endpoint really opened, which is the default output when the requested one was not active.
  streams->output_id_ = output.id;
  opened.output = std::move(output);
  opened.streams = std::move(streams);
  return opened;
}

// An empty result means success. A plain HRESULT would not do, because kMissingObject has the same
// value as S_OK.
std::optional<HRESULT> WasapiStreams::start(IMMDevice* input, IMMDevice* output, uint32_t sound_delay_ms) {
  HRESULT hr = input->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, &parts_.capture_client);
  if (FAILED(hr)) return hr;
  if (!parts_.capture_client) return kMissingObject;
  WAVEFORMATEX* mix_raw = nullptr;
  hr = parts_.capture_client->GetMixFormat(&mix_raw);
  const std::unique_ptr<WAVEFORMATEX, CoTaskFree> mix(mix_raw);
  if (FAILED(hr)) return hr;
  if (!mix) return kMissingObject;
  const std::optional<SampleType> type = sample_type_for(is_float_format(*mix), mix->wBitsPerSample);
  if (!type) return kFormatNotSupported;
  format_ = SampleFormat{*type, mix->nChannels, mix->nSamplesPerSec};
  // The sound delay is held in a line of our own; the output's buffer, cap
  // and start silence are what they are without one.
  const uint32_t held_frames = delay_frames(format_.rate_hz, sound_delay_ms);
  // Leaves the output's own 40 ms: at 48000 Hz with a delay of 100 ms, 6720 - 4800 = 1920 frames.
  cap_frames_ = queue_cap_frames(format_.rate_hz, sound_delay_ms) - held_frames;

  // An auto-reset event: a successful wait clears it, and one signal may stand for several
  // packets, so copy_burst has to drain them all.
  parts_.packet_event.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!parts_.packet_event) return HRESULT_FROM_WIN32(GetLastError());
  hr = parts_.capture_client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                   kCaptureBuffer100ns, 0, mix.get(), nullptr);
  if (FAILED(hr)) return hr;
  // An event-driven stream needs its handle before Start, which fails without one.
  hr = parts_.capture_client->SetEventHandle(parts_.packet_event.get());
  if (FAILED(hr)) return hr;

  hr = output->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, &parts_.render_client);
  if (FAILED(hr)) return hr;
  if (!parts_.render_client) return kMissingObject;
  // The output gets the input's format; Windows converts rate and channels.
  hr = parts_.render_client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                  AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
                                  kRenderBuffer100ns, 0, mix.get(), nullptr);
  if (FAILED(hr)) return hr;

  hr = parts_.capture_client->GetService(IID_PPV_ARGS(&parts_.capture));
  if (FAILED(hr)) return hr;
  hr = parts_.render_client->GetService(IID_PPV_ARGS(&parts_.render));
  if (FAILED(hr)) return hr;
  if (!parts_.capture || !parts_.render) return kMissingObject;
  hr = parts_.render_client->GetBufferSize(&buffer_frames_);
  if (FAILED(hr)) return hr;
  hr = parts_.capture_client->GetBufferSize(&capture_frames_);
  if (FAILED(hr)) return hr;
  // The buffer asked for when the stream reports none.
  if (capture_frames_ == 0)
    capture_frames_ = static_cast<UINT32>(format_.rate_hz * kCaptureBuffer100ns / (1000 * k100nsPerMs));
  resampler_ = Resampler::create(format_, kDriftMaxDeviation);
  if (!resampler_) return E_OUTOFMEMORY;
  // Room for the largest piece at the widest ratio. copy_burst cuts packets to capture_frames_, so
  // the resampler's output fits without allocating while sound runs.
  resampled_.resize(static_cast<size_t>(resampler_->max_output_frames(capture_frames_)) * bytes_per_frame(format_));

  delay_line_ = SoundDelayLine(bytes_per_frame(format_), held_frames);
  drift_ = DriftControl(kDriftTargetMs);
  // Leaves 10 ms on the output: at 48000 Hz with a delay of 100 ms, 5280 - 4800 = 480 frames.
  // Queued before the start, so that playback does not begin on an empty buffer.
  if (const std::optional<HRESULT> failed = queue_silence(prefill_frames(format_.rate_hz, sound_delay_ms) - held_frames))
    return failed;

  hr = parts_.capture_client->Start();
  if (FAILED(hr)) return hr;
  hr = parts_.render_client->Start();
  if (FAILED(hr)) return hr;
  return std::nullopt;
}

std::optional<HRESULT> WasapiStreams::queue_silence(UINT32 frames) {
  BYTE* data = nullptr;
  HRESULT hr = parts_.render->GetBuffer(frames, &data);
  if (FAILED(hr)) return hr;
  if (data != nullptr) write_packet(data, nullptr, frames, frames, true, format_, 1.0f);
  hr = parts_.render->ReleaseBuffer(frames, 0);
  if (FAILED(hr)) return hr;
  return std::nullopt;
}

WasapiStreams::~WasapiStreams() {
  // Either client may be null here, as start can fail before it obtains them.
  if (parts_.capture_client) parts_.capture_client->Stop();
  if (parts_.render_client) parts_.render_client->Stop();
}

AudioStreams::Waited WasapiStreams::wait_for_packets(uint32_t timeout_ms) {
  return wait_for_event(parts_.packet_event.get(), timeout_ms);
}

AudioStreams::Waited wait_for_event(HANDLE event, uint32_t timeout_ms) {
  switch (WaitForSingleObject(event, timeout_ms)) {
    case WAIT_OBJECT_0:
      return AudioStreams::Wait::Packet;
    case WAIT_TIMEOUT:
      return AudioStreams::Wait::TimedOut;
    case WAIT_FAILED:
      return {AudioStreams::Wait::Failed, HRESULT_FROM_WIN32(GetLastError())};
    default:  // abandoned, which an event never is
      return {AudioStreams::Wait::Failed, E_UNEXPECTED};
  }
}

// queued is read from the device once per packet, and each piece adds what it wrote. Playback
// drains the buffer meanwhile, so the count can only be too high, and no more is requested than is
// free.
HRESULT WasapiStreams::write_piece(const BYTE* piece, UINT32 frames, UINT32& queued, float gain) {
  const UINT32 produced = resampler_->process(piece, frames, resampled_.data());
  // Done even when nothing fits below: leaving out a dropped piece would put the delay line out of
  // step with the input.
  delay_line_.pass(resampled_.data(), produced);
  const UINT32 fits = frames_to_write(buffer_frames_, queued, cap_frames_, produced);
  if (fits == 0) return S_OK;
  BYTE* out = nullptr;
  HRESULT hr = parts_.render->GetBuffer(fits, &out);
  if (FAILED(hr)) return hr;
  if (out == nullptr) return kMissingObject;
  // With 1800 frames queued, a cap of 1920 and 480 produced, the newest 120 are written and the
  // older 360 dropped.
  write_packet(out, resampled_.data(), produced, fits, false, format_, gain);
  hr = parts_.render->ReleaseBuffer(fits, 0);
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
    HRESULT hr = parts_.capture->GetNextPacketSize(&next);
    if (FAILED(hr)) return fail(hr);
    if (next == 0) break;
    BYTE* packet = nullptr;
    UINT32 packet_frames = 0;
    DWORD flags = 0;
    hr = parts_.capture->GetBuffer(&packet, &packet_frames, &flags, nullptr, nullptr);
    if (FAILED(hr)) return fail(hr);
    UINT32 queued = 0;
    hr = parts_.render_client->GetCurrentPadding(&queued);
    if (FAILED(hr)) return fail(hr);
    // Read anew for each packet and applied after the delay line, so a volume change is not held
    // back by the sound delay.
    const float gain = packet_gain(audio.volume.load(std::memory_order_relaxed),
                                   audio.muted.load(std::memory_order_relaxed));
    // Silence goes through the resampler too (as no data), so that the
    // filter's history stays continuous.
    const bool silent = packet == nullptr || (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
    if ((flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) != 0) ++discontinuities_;
    // With capture_frames_ at 480, a packet of 1000 frames goes through as 480, 480 and 40.
    for (UINT32 done = 0; done < packet_frames;) {
      const UINT32 piece = std::min(packet_frames - done, capture_frames_);
      hr = write_piece(silent ? nullptr : packet + done * frame_bytes, piece, queued, gain);
      if (FAILED(hr)) return fail(hr);
      done += piece;
    }
    // Released only after the last piece, since packet points into the capture buffer until then.
    hr = parts_.capture->ReleaseBuffer(packet_frames);
    if (FAILED(hr)) return fail(hr);
    captured += packet_frames;
  }
  const float queued_after_ms = queued_ms();
  if (captured > 0) {
    const float input_ms = ms_of(captured);
    // Skipped for a burst without input. The drift control sees the output's queue alone, without
    // the delay line.
    resampler_->set_ratio(drift_.update(queued_after_ms, input_ms));
  }
  // The reported figure includes the delay line: 15 ms queued and 100 ms held give 115 ms.
  return Burst{0, true, queued_after_ms + ms_of(delay_line_.delay_frames()), captured};
}

AudioStreams::Burst WasapiStreams::check_streams() {
  UINT32 waiting = 0;
  // The number itself is not used; the call is made because a client whose device is gone answers
  // with an error.
  HRESULT hr = parts_.capture_client->GetCurrentPadding(&waiting);
  if (FAILED(hr)) return Burst{hr, false, 0.0f, 0};
  UINT32 queued = 0;
  hr = parts_.render_client->GetCurrentPadding(&queued);
  if (FAILED(hr)) return Burst{hr, false, 0.0f, 0};
  return Burst{0, true, ms_of(queued + delay_line_.delay_frames()), 0};
}

bool WasapiStreams::set_sound_delay(uint32_t sound_delay_ms) {
  if (format_.rate_hz == 0) return false;  // never started
  // cap_frames_ stays as it is, because it covers just the output's share, which does not depend
  // on the delay.
  delay_line_ = delay_line_.resized(delay_frames(format_.rate_hz, sound_delay_ms));
  return true;
}

float WasapiStreams::queued_ms() const {
  UINT32 queued = 0;
  // A failed query counts as an empty queue and does not make the burst fail.
  if (FAILED(parts_.render_client->GetCurrentPadding(&queued))) queued = 0;
  return ms_of(queued);
}

// Needs the rate that start stores; 480 frames at 48000 Hz are 10 ms.
float WasapiStreams::ms_of(UINT32 frames) const {
  return static_cast<float>(frames) * 1000.0f / static_cast<float>(format_.rate_hz);
}

}  // namespace gh
