// Copies samples of random layout, size, pitch and length. The source memory
// is allocated at exactly its usable length and the frame buffer starts
// empty, so that any read or write outside them stops under the address
// sanitizer. A copy that succeeds must have produced exactly the frame's size.
//
// Input: format, width (2 bytes), height (2), pitch mode, pitch delta, length
// delta (2), first-row offset for the 2-D path (2), then the pixel bytes.
//
// The pitch, padding and last-row arithmetic is the same for a picture of a
// few pixels as for 4K, and a small sample costs microseconds where a large
// one costs milliseconds. So sides are mostly at most 64 and the sample at
// most 64 KiB; only a side word with its top five bits set (one in 32) picks
// a side of up to 1024 and allows the sample up to 1 MiB.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "capture/sample_copy.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  uint8_t byte() { return pos < size ? data[pos++] : 0; }
  uint16_t word() {
    const uint8_t low = byte();
    return static_cast<uint16_t>(low | byte() << 8);
  }
};

// A picture side from two input bytes: the values up to 64 stand for
// themselves, and so do the values up to 1024 behind the large marker.
bool marks_large(uint16_t word) { return word >= 0xF800; }
uint32_t picture_side(uint16_t word) {
  return marks_large(word) ? (word & 0x07FFu) % 1025 : word % 65u;
}

// Row counts of the source memory, luma and chroma, for a plausible length.
uint64_t nominal_rows(gh::SourceFormat f, uint32_t height) {
  switch (f) {
    case gh::SourceFormat::Nv12:
    case gh::SourceFormat::P010:
    case gh::SourceFormat::I420:
    case gh::SourceFormat::Yv12:
      return height + (height + 1) / 2;
    default:
      return height;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const auto format = static_cast<gh::SourceFormat>(in.byte() % 7);
  const uint16_t width_word = in.word(), height_word = in.word();
  const uint32_t width = picture_side(width_word);
  const uint32_t height = picture_side(height_word);
  const bool large = marks_large(width_word) || marks_large(height_word);
  const int64_t max_length = large ? int64_t{1} << 20 : int64_t{64} << 10;
  const uint8_t pitch_mode = in.byte();
  const auto pitch_delta = static_cast<int8_t>(in.byte());
  const auto length_delta = static_cast<int16_t>(in.word());
  const uint16_t first_row = in.word();

  // Mostly near the row size, so that copies succeed often enough to be
  // exercised; sometimes anything at all.
  const auto row = static_cast<int64_t>(gh::source_row_bytes(format, width));
  int64_t pitch = row + (pitch_mode & 2 ? pitch_delta : 0);
  if (pitch_mode & 1) pitch = -pitch;
  if ((pitch_mode & 0x1C) == 0x1C) pitch = static_cast<int32_t>(pitch_delta) * 65536 + first_row;
  if (pitch < INT32_MIN || pitch > INT32_MAX) return 0;

  const auto magnitude = static_cast<uint64_t>(pitch < 0 ? -pitch : pitch);
  const int64_t nominal = static_cast<int64_t>(magnitude * nominal_rows(format, height));
  const int64_t length = nominal + length_delta;
  if (length < 0 || length > max_length) return 0;

  // Exactly the usable length, filled with the rest of the input, repeated.
  const auto usable = static_cast<size_t>(length);
  auto memory = std::make_unique<uint8_t[]>(usable);
  const size_t pixels = in.size - in.pos;
  for (size_t i = 0; i < usable && pixels > 0; i += pixels) {
    std::memcpy(memory.get() + i, in.data + in.pos, std::min(pixels, usable - i));
  }

  std::vector<uint8_t> out;
  gh::SampleRows rows{memory.get(), usable, static_cast<int32_t>(pitch)};
  if (pitch_mode & 0x20) {
    // As a 2-D buffer lock reports it: the top row somewhere in the buffer.
    const size_t offset = usable == 0 ? 0 : first_row % (usable + 1);
    const auto r = gh::rows_of_2d_buffer(memory.get() + offset, rows.pitch, memory.get(), usable,
                                         height);
    if (!r) return 0;
    rows = *r;
  }
  if (gh::copy_sample(rows, format, width, height, out)) {
    if (out.size() != gh::frame_byte_size(gh::frame_format_of(format), width, height)) std::abort();
  } else if (!out.empty()) {
    std::abort();
  }
  return 0;
}
