/*
 * Works out how many frames of a packet go to the output and copies them with the volume applied.
 * The count from frames_to_write is meant for write_packet, which keeps the newest frames of the
 * packet and skips the rest. Nothing is remembered between calls, so the caller supplies the queue
 * level each time.
 */
#include "audio/packet_copy.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gh {
namespace {

constexpr uint32_t kCapMs = 40;
constexpr uint32_t kPrefillMs = 10;
constexpr float kUnityTolerance = 0.0001f;

// Multiplies in 64 bits, as 48000 Hz times 100000 ms already passes 2^32. Dividing last rounds
// down once: 44100 Hz and 1 ms give 44 frames.
uint32_t frames_in(uint32_t rate_hz, uint32_t ms) {
  return static_cast<uint32_t>(static_cast<uint64_t>(rate_hz) * ms / 1000);
}

// Gives 0 when more is queued than the limit allows, where the unsigned subtraction would wrap to
// a huge count.
uint32_t room(uint32_t limit, uint32_t used) {
  return limit > used ? limit - used : 0;
}

void scale_int16(uint8_t* data, size_t samples, float gain) {
  for (size_t i = 0; i < samples; ++i) {
    int16_t s;
    std::memcpy(&s, data + i * sizeof s, sizeof s);
    const float scaled = std::clamp(static_cast<float>(s) * gain, -32768.0f, 32767.0f);
    s = static_cast<int16_t>(scaled);  // truncates toward zero
    std::memcpy(data + i * sizeof s, &s, sizeof s);
  }
}

void scale_float(uint8_t* data, size_t samples, float gain) {
  for (size_t i = 0; i < samples; ++i) {
    float s;
    std::memcpy(&s, data + i * sizeof s, sizeof s);
    s *= gain;
    std::memcpy(data + i * sizeof s, &s, sizeof s);
  }
}

}  // namespace

std::optional<SampleType> sample_type_for(bool float_format, uint32_t bits_per_sample) {
  if (float_format) {
    if (bits_per_sample == 32) return SampleType::Float32;
    return std::nullopt;
  }
  if (bits_per_sample == 16) return SampleType::Int16;
  return std::nullopt;
}

uint32_t bytes_per_frame(const SampleFormat& format) {
  return format.channels * (format.type == SampleType::Int16 ? 2u : 4u);
}

uint32_t queue_cap_frames(uint32_t rate_hz, uint32_t sound_delay_ms) {
  return frames_in(rate_hz, kCapMs + sound_delay_ms);
}

uint32_t prefill_frames(uint32_t rate_hz, uint32_t sound_delay_ms) {
  return frames_in(rate_hz, kPrefillMs + sound_delay_ms);
}

uint32_t delay_frames(uint32_t rate_hz, uint32_t sound_delay_ms) {
  return frames_in(rate_hz, sound_delay_ms);
}

uint32_t frames_to_write(uint32_t buffer_frames, uint32_t queued_frames, uint32_t cap_frames,
                         uint32_t packet_frames) {
  // With a buffer and a cap of 1920 frames, 1700 queued and a packet of 480, this gives 220.
  return std::min({room(buffer_frames, queued_frames), room(cap_frames, queued_frames), packet_frames});
}

float packet_gain(float volume, bool muted) {
  return muted ? 0.0f : volume * volume;
}

void write_packet(uint8_t* out, const uint8_t* packet, uint32_t packet_frames,
                  uint32_t write_frames, bool silent, const SampleFormat& format, float gain) {
  const size_t frame_bytes = bytes_per_frame(format);
  const size_t bytes = static_cast<size_t>(write_frames) * frame_bytes;
  if (bytes == 0) return;
  if (silent || packet == nullptr) {
    std::memset(out, 0, bytes);
    return;
  }
  // write_frames must not exceed packet_frames, or the subtraction wraps. For 220 of 480 frames,
  // the first 260 are skipped.
  const size_t dropped = static_cast<size_t>(packet_frames - write_frames) * frame_bytes;
  std::memcpy(out, packet + dropped, bytes);
  if (std::fabs(gain - 1.0f) <= kUnityTolerance) return;
  const size_t samples = static_cast<size_t>(write_frames) * format.channels;
  if (format.type == SampleType::Int16) {
    scale_int16(out, samples, gain);
  } else {
    scale_float(out, samples, gain);
  }
}

}  // namespace gh
