#pragma once
// Moving one captured packet to the output: how much fits, which frames go,
// and the volume. The output queue is kept short by dropping the oldest part
// of a packet instead of queueing it.
#include <cstdint>
#include <optional>

namespace gh {

enum class SampleType : uint8_t { Int16, Float32 };

struct SampleFormat {
  SampleType type = SampleType::Int16;
  uint32_t channels = 0;
  uint32_t rate_hz = 0;
};

// The stream's sample type: 32-bit float for a float format, 16-bit integer
// for any other; none for other bit depths, which the program cannot play.
std::optional<SampleType> sample_type_for(bool float_format, uint32_t bits_per_sample);

// What an unsupported sample format fails with (E_NOTIMPL).
constexpr int32_t kFormatNotSupported = static_cast<int32_t>(0x80004001u);

uint32_t bytes_per_frame(const SampleFormat& format);

// The most sound held between input and output: 40 ms on the output and the
// sound delay in the delay line ahead of it, in whole frames.
uint32_t queue_cap_frames(uint32_t rate_hz, uint32_t sound_delay_ms);

// The silence held before the first packet: 10 ms on the output and the
// sound delay in the delay line, in whole frames, so that the sound starts
// that much later.
uint32_t prefill_frames(uint32_t rate_hz, uint32_t sound_delay_ms);

// The frames the delay line holds for a sound delay. The output's own share
// of the cap and of the start silence is the rest, the same at every delay.
uint32_t delay_frames(uint32_t rate_hz, uint32_t sound_delay_ms);

// Frames of a packet of packet_frames to write while queued_frames wait on an
// output of buffer_frames: limited by the free buffer, by the room under the
// cap and by the packet itself.
uint32_t frames_to_write(uint32_t buffer_frames, uint32_t queued_frames, uint32_t cap_frames,
                         uint32_t packet_frames);

// The factor every sample is multiplied by: 0 when muted, else volume squared
// (the wheel's steps then sound even).
float packet_gain(float volume, bool muted);

// Writes write_frames frames into out: silence when the packet is silent or
// has no data, else the last write_frames of its packet_frames frames with the
// gain applied (16-bit samples clamped and truncated toward zero). A gain
// within 0.0001 of 1 copies unchanged. Allocates nothing.
void write_packet(uint8_t* out, const uint8_t* packet, uint32_t packet_frames,
                  uint32_t write_frames, bool silent, const SampleFormat& format, float gain);

}  // namespace gh
