/*
 * Checks the arithmetic and the copying that bring a captured packet to the output buffer. Rate
 * and delay give the queue's cap and the silence at the start; cap, buffer and queue give the
 * number of frames that may be written; write_packet then writes that many frames from the
 * packet's end, scaled by the gain. The functions are called directly on plain numbers and byte
 * vectors, so no sound device is needed.
 */
#include "audio/packet_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/hresult_text.h"

namespace gh {
namespace {

TEST(QueueCap, FortyMillisecondsInWholeFrames) {
  struct Case {
    uint32_t rate_hz;
    uint32_t frames;
  };
  // Rate times 40 / 1000, rounded down: 44100 gives 1764, and at 1 Hz not even one frame is left.
  const Case cases[] = {{48000, 1920}, {44100, 1764}, {96000, 3840}, {22050, 882}, {11025, 441}, {8000, 320},
                        {1, 0}};
  for (const Case& c : cases) EXPECT_EQ(queue_cap_frames(c.rate_hz, 0), c.frames) << c.rate_hz;
}

// The sound delay raises the cap and the silence held at the start by the
// same time: both in whole frames of (40 or 10 ms + the delay) at the rate.
// The delay line holds the delay itself, so the output's share of either is
// what it is without a delay.
TEST(QueueCap, SoundDelayRaisesCapAndPrefill) {
  struct Case {
    uint32_t rate_hz, delay_ms, cap_frames, prefill_frames, delay_frames, output_cap, output_prefill;
  };
  // Each figure is rounded down by itself, so the differences can be a frame off. At 22 050 Hz and
  // 30 ms the prefill is 882 and the delay 661.5, cut to 661; the output's share is then 221,
  // where 10 ms alone would give 220.
  const Case cases[] = {
      {48000, 0, 1920, 480, 0, 1920, 480},           // 48 000 × 0.040, 48 000 × 0.010
      {48000, 100, 6720, 5280, 4800, 1920, 480},     // 48 000 × 0.140, × 0.110, × 0.100
      {48000, 300, 16320, 14880, 14400, 1920, 480},
      {44100, 10, 2205, 882, 441, 1764, 441},        // 44 100 × 0.050, × 0.020, × 0.010
      {44100, 250, 12789, 11466, 11025, 1764, 441},
      {22050, 30, 1543, 882, 661, 882, 221},         // 22 050 × 0.070 = 1 543.5: whole frames only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(queue_cap_frames(c.rate_hz, c.delay_ms), c.cap_frames) << c.rate_hz << " " << c.delay_ms;
    EXPECT_EQ(prefill_frames(c.rate_hz, c.delay_ms), c.prefill_frames) << c.rate_hz << " " << c.delay_ms;
    EXPECT_EQ(delay_frames(c.rate_hz, c.delay_ms), c.delay_frames) << c.rate_hz << " " << c.delay_ms;
    EXPECT_EQ(queue_cap_frames(c.rate_hz, c.delay_ms) - delay_frames(c.rate_hz, c.delay_ms), c.output_cap);
    EXPECT_EQ(prefill_frames(c.rate_hz, c.delay_ms) - delay_frames(c.rate_hz, c.delay_ms), c.output_prefill);
  }
}

TEST(FramesToWrite, SmallestRoom) {
  struct Case {
    uint32_t buffer, queued, cap, packet, frames;
  };
  // The result is the least of the packet, the buffer less the queue and the cap less the queue.
  // The figures are unsigned, so a queue above the cap or the buffer has to count as no room: 1920
  // - 2500 would otherwise wrap to a huge number.
  const Case cases[] = {
      {1920, 1800, 1920, 960, 120},  // the cap leaves room for the last 120 frames
      {4800, 0, 1920, 960, 960},     // all of it fits
      {4800, 1920, 1920, 480, 0},    // at the cap
      {4800, 2500, 1920, 480, 0},    // above the cap: no negative room
      {1000, 900, 1920, 960, 100},   // the buffer is fuller than the cap
      {1000, 1200, 1920, 960, 0},    // padding beyond the buffer
      {4800, 100, 1920, 10, 10},     // a small packet
      {4800, 100, 1920, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frames_to_write(c.buffer, c.queued, c.cap, c.packet), c.frames)
        << c.buffer << " " << c.queued << " " << c.cap << " " << c.packet;
}

TEST(PacketGain, VolumeSquaredOrNothing) {
  EXPECT_FLOAT_EQ(packet_gain(0.5f, false), 0.25f);
  EXPECT_FLOAT_EQ(packet_gain(1.0f, false), 1.0f);
  // 0.8 has no exact float value, so the square is compared within a few units in the last place.
  EXPECT_FLOAT_EQ(packet_gain(0.8f, false), 0.64f);
  // Muting wins over the volume, even at full volume.
  EXPECT_FLOAT_EQ(packet_gain(1.0f, true), 0.0f);
  EXPECT_FLOAT_EQ(packet_gain(0.0f, false), 0.0f);
}

TEST(SampleType, SixteenBitIntegerOrFloat) {
  EXPECT_EQ(sample_type_for(false, 16), SampleType::Int16);
  EXPECT_EQ(sample_type_for(true, 32), SampleType::Float32);
  // The bit count alone does not decide: 32 bits are taken as float but refused as integer.
  EXPECT_EQ(sample_type_for(false, 24), std::nullopt);
  EXPECT_EQ(sample_type_for(false, 32), std::nullopt);
  EXPECT_EQ(sample_type_for(false, 8), std::nullopt);
  EXPECT_EQ(sample_type_for(true, 64), std::nullopt);
  EXPECT_EQ(hresult_text(kFormatNotSupported), "0x80004001");
}

TEST(BytesPerFrame, ByTypeAndChannels) {
  EXPECT_EQ(bytes_per_frame({SampleType::Int16, 2, 48000}), 4u);
  // Two channels of four bytes each.
  EXPECT_EQ(bytes_per_frame({SampleType::Float32, 2, 48000}), 8u);
  EXPECT_EQ(bytes_per_frame({SampleType::Float32, 6, 48000}), 24u);
}

// Copies the samples in the machine's own byte order, the form in which write_packet reads and
// writes them.
std::vector<uint8_t> bytes_of(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b(samples.size() * 2);
  std::memcpy(b.data(), samples.data(), b.size());
  return b;
}
// data must hold at least samples * 2 bytes; memcpy makes its alignment irrelevant.
std::vector<int16_t> int16_of(const uint8_t* data, size_t samples) {
  std::vector<int16_t> s(samples);
  std::memcpy(s.data(), data, samples * 2);
  return s;
}

constexpr SampleFormat kStereo16{SampleType::Int16, 2, 48000};
// Fills the output before each write. It shows bytes written past the end, and also silence that
// was left unwritten instead of zeroed.
constexpr uint8_t kGuard = 0xA5;

struct Int16Case {
  const char* label;
  float gain;
  bool silent;
  std::vector<int16_t> expected;  // the last two frames of the packet as written
};

TEST(WritePacket, Int16) {
  // Four stereo frames; the first two are dropped.
  const std::vector<uint8_t> packet = bytes_of({1, 2, 3, 4, 1001, -1001, 20000, -30000});
  // At 1.00005, -30000 would scale to -30001.5 and be cut to -30001, so the unchanged value proves
  // that gains this near to 1 copy. At 0.25, -1001 gives -250.25 and becomes -250, not -251. At
  // 2.0, 40000 and -60000 are held at the ends of the 16-bit range. At 1.001, 20000 becomes 20020.
  const Int16Case cases[] = {
      {"unity", 1.0f, false, {1001, -1001, 20000, -30000}},
      {"nearly unity is a copy", 1.00005f, false, {1001, -1001, 20000, -30000}},  // not -30001
      {"quarter truncates toward zero", 0.25f, false, {250, -250, 5000, -7500}},
      {"muted", 0.0f, false, {0, 0, 0, 0}},
      {"clamped", 2.0f, false, {2002, -2002, 32767, -32768}},
      {"slightly above unity scales", 1.001f, false, {1002, -1002, 20020, -30030}},
      {"silent packet", 1.0f, true, {0, 0, 0, 0}},
  };
  for (const Int16Case& c : cases) {
    // Room for two stereo frames of 4 bytes, then four guard bytes.
    std::vector<uint8_t> out(8 + 4, kGuard);
    write_packet(out.data(), packet.data(), 4, 2, c.silent, kStereo16, c.gain);
    EXPECT_EQ(int16_of(out.data(), 4), c.expected) << c.label;
    EXPECT_EQ(out[8], kGuard) << c.label << ": wrote past the frames";
    EXPECT_EQ(out[11], kGuard) << c.label;
  }
}

TEST(WritePacket, NoDataIsSilence) {
  std::vector<uint8_t> out(4 * 4 + 1, kGuard);
  // Null data counts as silence even though the silent flag is false. Only the 4 frames asked for
  // are zeroed, 16 bytes, not the packet's 960.
  write_packet(out.data(), nullptr, 960, 4, false, kStereo16, 1.0f);
  EXPECT_EQ(int16_of(out.data(), 8), std::vector<int16_t>(8, 0));
  EXPECT_EQ(out[16], kGuard);
}

TEST(WritePacket, Float) {
  const std::vector<float> samples = {0.9f, -0.9f, 0.5f, -1.0f};
  std::vector<uint8_t> packet(samples.size() * 4);
  std::memcpy(packet.data(), samples.data(), packet.size());
  const SampleFormat stereo_float{SampleType::Float32, 2, 48000};
  struct Case {
    float gain;
    std::vector<float> expected;
  };
  // One frame of two is written, so the first, 0.9 and -0.9, must not appear. The remaining
  // samples and the gains are exact in binary, which allows comparing without a tolerance.
  const Case cases[] = {{1.0f, {0.5f, -1.0f}}, {0.25f, {0.125f, -0.25f}}, {0.0f, {0.0f, 0.0f}}};
  for (const Case& c : cases) {
    std::vector<uint8_t> out(8 + 1, kGuard);
    write_packet(out.data(), packet.data(), 2, 1, false, stereo_float, c.gain);
    std::vector<float> got(2);
    std::memcpy(got.data(), out.data(), 8);
    EXPECT_EQ(got, c.expected) << c.gain;
    EXPECT_EQ(out[8], kGuard);
  }
}

TEST(WritePacket, NothingToWriteTouchesNothing) {
  const std::vector<uint8_t> packet = bytes_of({7, 7});
  std::vector<uint8_t> out(4, kGuard);
  // Zero frames out of a packet of one, as when the queue is at its cap: the guard bytes must all
  // survive.
  write_packet(out.data(), packet.data(), 1, 0, false, kStereo16, 0.25f);
  EXPECT_EQ(out, std::vector<uint8_t>(4, kGuard));
}

}  // namespace
}  // namespace gh
