#include "audio/sound_delay_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace gh {
namespace {

// Frames of two 16-bit samples, numbered from 1 so that the start silence
// (frame number 0) stands apart.
std::vector<uint8_t> numbered_frames(uint32_t first, uint32_t count) {
  std::vector<uint8_t> bytes(count * 4u);
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t left = static_cast<uint16_t>(first + i), right = static_cast<uint16_t>(0x8000u | (first + i));
    std::memcpy(&bytes[i * 4u], &left, 2);
    std::memcpy(&bytes[i * 4u + 2], &right, 2);
  }
  return bytes;
}

uint32_t frame_number(const std::vector<uint8_t>& bytes, uint32_t i) {
  uint16_t left = 0, right = 0;
  std::memcpy(&left, &bytes[i * 4u], 2);
  std::memcpy(&right, &bytes[i * 4u + 2], 2);
  // Both samples of a frame travel together, or the frame was torn.
  EXPECT_EQ(right, left == 0 ? 0 : (0x8000u | left)) << "frame " << i;
  return left;
}

// Whatever the pieces the sound arrives in, each frame comes out exactly the
// delay later: frame n of the input is frame n + delay of the output, and the
// first delay frames are silence.
TEST(SoundDelayLine, EveryFrameComesOutTheDelayLater) {
  struct Case {
    uint32_t delay_frames;
    std::vector<uint32_t> pieces;
  };
  const Case cases[] = {
      {480, {480, 480, 480}},          // pieces as long as the delay
      {4800, {441, 480, 1000, 7, 9000}},  // shorter and longer than the delay, across the ring's end
      {3, {1, 1, 1, 1, 2, 5}},
      {1, {4, 1, 3}},
  };
  for (const Case& c : cases) {
    SoundDelayLine line(4, c.delay_frames);
    EXPECT_EQ(line.delay_frames(), c.delay_frames);
    uint32_t in = 0;
    for (const uint32_t piece : c.pieces) {
      std::vector<uint8_t> frames = numbered_frames(in + 1, piece);
      line.pass(frames.data(), piece);
      for (uint32_t i = 0; i < piece; ++i) {
        const uint32_t out = in + i;  // the output's frame index
        const uint32_t expected = out < c.delay_frames ? 0 : out - c.delay_frames + 1;
        ASSERT_EQ(frame_number(frames, i), expected) << "delay " << c.delay_frames << " frame " << out;
      }
      in += piece;
    }
  }
}

// Without a delay, the frames pass untouched.
TEST(SoundDelayLine, NoDelayPassesTheFramesAsTheyAre) {
  SoundDelayLine none;
  std::vector<uint8_t> frames = numbered_frames(1, 10);
  const std::vector<uint8_t> before = frames;
  none.pass(frames.data(), 10);
  EXPECT_EQ(frames, before);
  SoundDelayLine zero(4, 0);
  zero.pass(frames.data(), 10);
  EXPECT_EQ(frames, before);
}

// A gap in the input (the card's sound stopped for a while) does not move
// the sound against its delay: the line holds its frames until sound comes
// again, and they come out first.
TEST(SoundDelayLine, AGapKeepsWhatIsHeld) {
  SoundDelayLine line(4, 5);
  std::vector<uint8_t> first = numbered_frames(1, 8);
  line.pass(first.data(), 8);  // out: 5 × silence, frames 1..3; held: 4..8
  std::vector<uint8_t> after_gap = numbered_frames(100, 6);
  line.pass(after_gap.data(), 6);
  const uint32_t expected[] = {4, 5, 6, 7, 8, 100};
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(frame_number(after_gap, i), expected[i]) << i;
}

// A new delay while sound plays: frames already held keep their order, a
// longer line puts silence ahead of them, a shorter one lets the oldest go.
TEST(SoundDelayLine, ResizedKeepsWhatIsHeldInOrder) {
  struct Case {
    uint32_t from_frames, to_frames;
    std::vector<uint32_t> out;  // the next frames out after the change
  };
  // Held before the change: frames 7..10 (10 frames went into a line of 4;
  // with the ring's start away from its first byte).
  const Case cases[] = {
      {4, 7, {0, 0, 0, 7, 8, 9, 10, 100, 101}},  // three frames of silence first
      {4, 2, {9, 10, 100, 101}},                 // 7 and 8 let go
      {4, 4, {7, 8, 9, 10, 100}},
      {4, 0, {100, 101}},
      {0, 3, {0, 0, 0, 100}},
  };
  for (const Case& c : cases) {
    SoundDelayLine line(4, c.from_frames);
    std::vector<uint8_t> first = numbered_frames(1, 10);
    line.pass(first.data(), 10);
    SoundDelayLine next = line.resized(c.to_frames);
    EXPECT_EQ(next.delay_frames(), c.to_frames);
    const uint32_t count = static_cast<uint32_t>(c.out.size());
    std::vector<uint8_t> frames = numbered_frames(100, count);
    next.pass(frames.data(), count);
    for (uint32_t i = 0; i < count; ++i)
      EXPECT_EQ(frame_number(frames, i), c.out[i]) << c.from_frames << " -> " << c.to_frames << " frame " << i;
  }
}

}  // namespace
}  // namespace gh
