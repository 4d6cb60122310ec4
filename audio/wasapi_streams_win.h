#pragma once
// One shared-mode, event-driven capture stream and one render stream of
// Windows Core Audio (WASAPI), and the copying from the first to the second.
#include <windows.h>

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_loop.h"
#include "audio/drift_control.h"
#include "audio/packet_copy.h"
#include "audio/resampler.h"
#include "audio/sound_delay_line.h"
#include "base/handle_win.h"

namespace gh {

class WasapiStreams final : public AudioStreams {
 public:
  // Opens the input to play on the output that output_id resolves to (see
  // find_output), both in the input's mix format, and starts them with 10 ms
  // of silence queued on the output and the sound delay's worth held in the
  // delay line ahead of it. Everything opened so far is released on failure.
  static AudioDevices::Opened open(const AudioEndpoint& input,
                                   const std::optional<std::string>& output_id,
                                   uint32_t sound_delay_ms);

  // What the streams own, in the order it is given up: the clients are
  // released before the event that the capture client signals is closed.
  struct Parts {
    UniqueHandle packet_event;  // auto-reset, set by the capture stream
    Microsoft::WRL::ComPtr<IAudioClient> capture_client;
    Microsoft::WRL::ComPtr<IAudioCaptureClient> capture;
    Microsoft::WRL::ComPtr<IAudioClient> render_client;
    Microsoft::WRL::ComPtr<IAudioRenderClient> render;
  };

  WasapiStreams() = default;  // not started; open() makes working ones
  explicit WasapiStreams(Parts parts) : parts_(std::move(parts)) {}  // takes them as they are
  // Stops both streams (failures ignored) and releases them.
  ~WasapiStreams() override;
  WasapiStreams(const WasapiStreams&) = delete;
  WasapiStreams& operator=(const WasapiStreams&) = delete;

  Waited wait_for_packets(uint32_t timeout_ms) override;
  Burst copy_burst(const AudioShared& audio) override;
  Burst check_streams() override;
  bool set_sound_delay(uint32_t sound_delay_ms) override;
  const std::string& output_id() const override { return output_id_; }

  const SampleFormat& format() const { return format_; }
  UINT32 render_buffer_frames() const { return buffer_frames_; }
  // Output frames per input frame, as the drift control set it last.
  double drift_ratio() const { return drift_.ratio(); }
  // The queue as the drift control sees it: smoothed over about a second.
  float drift_level_ms() const { return drift_.level_ms(); }
  // Packets the capture side marked as following lost sound (its buffer
  // overflowed while the thread was late), since the streams were opened.
  uint64_t capture_discontinuities() const { return discontinuities_; }

 private:
  float queued_ms() const;  // 0 when it cannot be read
  float ms_of(UINT32 frames) const;  // at the streams' rate
  // None on success, else the failing call's code.
  std::optional<HRESULT> start(IMMDevice* input, IMMDevice* output, uint32_t sound_delay_ms);
  // Queues that much silence on the output; none on success.
  std::optional<HRESULT> queue_silence(UINT32 frames);
  // Resamples one piece of a packet (at most capture_frames_), passes it
  // through the delay line and writes what fits under the cap; adds the
  // frames written to queued.
  HRESULT write_piece(const BYTE* piece, UINT32 frames, UINT32& queued, float gain);

  Parts parts_;
  SampleFormat format_;
  UINT32 buffer_frames_ = 0;  // of the render stream
  UINT32 cap_frames_ = 0;     // the most kept queued on the output
  // Holds the sound delay between the resampler and the output; what it
  // holds counts into the queue reported.
  SoundDelayLine delay_line_;
  UINT32 capture_frames_ = 0;  // of the capture stream's buffer: the largest packet
  // Between the two clocks: the resampler, its output for one piece (sized
  // when the streams open, so a burst allocates nothing) and its control.
  std::optional<Resampler> resampler_;
  std::vector<BYTE> resampled_;
  DriftControl drift_;
  uint64_t discontinuities_ = 0;
  std::string output_id_;
};

// Waits for an event: Packet when it is set, TimedOut, or Failed with the
// system's error code as an HRESULT.
AudioStreams::Waited wait_for_event(HANDLE event, uint32_t timeout_ms);

}  // namespace gh
