#include "capture/sample_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace gh {
namespace {

using Bytes = std::vector<uint8_t>;

struct CopyCase {
  std::string name;
  SourceFormat format;
  uint32_t width, height;
  int32_t pitch;
  Bytes source;                   // the whole readable memory, lowest address first
  std::optional<Bytes> expected;  // none: the sample is dropped
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

std::vector<CopyCase> copy_cases() {
  return {
      {"Yuy2Tight",
       SourceFormat::Yuy2,
       2,
       2,
       4,
       {1, 2, 3, 4, 5, 6, 7, 8},
       Bytes{1, 2, 3, 4, 5, 6, 7, 8}},
      // Odd width: a row still holds whole pairs, 4·cw = 8 bytes.
      {"Yuy2OddWidth",
       SourceFormat::Yuy2,
       3,
       1,
       8,
       {1, 2, 3, 4, 5, 6, 7, 8},
       Bytes{1, 2, 3, 4, 5, 6, 7, 8}},
      {"UyvyRowGap",
       SourceFormat::Uyvy,
       2,
       2,
       6,
       {1, 2, 3, 4, 0xEE, 0xEE, 5, 6, 7, 8},
       Bytes{1, 2, 3, 4, 5, 6, 7, 8}},
      {"Rgb32TopDown",
       SourceFormat::Rgb32,
       1,
       2,
       4,
       {1, 2, 3, 4, 5, 6, 7, 8},
       Bytes{1, 2, 3, 4, 5, 6, 7, 8}},
      // Bottom-up rows: the top row is the last one in memory.
      {"Rgb32BottomUp",
       SourceFormat::Rgb32,
       1,
       3,
       -4,
       {31, 32, 33, 34, 21, 22, 23, 24, 11, 12, 13, 14},
       Bytes{11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34}},
      {"Rgb32BottomUpRowGap",
       SourceFormat::Rgb32,
       1,
       2,
       -6,
       {21, 22, 23, 24, 0xEE, 0xEE, 11, 12, 13, 14},
       Bytes{11, 12, 13, 14, 21, 22, 23, 24}},
      {"Rgb32BottomUpShort",
       SourceFormat::Rgb32,
       1,
       2,
       -4,
       {21, 22, 23, 24, 11, 12, 13},
       std::nullopt},
      {"Rgb32Short", SourceFormat::Rgb32, 1, 2, 4, {1, 2, 3, 4, 5, 6, 7}, std::nullopt},
      {"Yuy2PitchBelowRow", SourceFormat::Yuy2, 2, 2, 3, Bytes(16, 1), std::nullopt},
      {"Rgb32NegativePitchBelowRow", SourceFormat::Rgb32, 1, 2, -3, Bytes(16, 1), std::nullopt},
      {"Nv12Tight",
       SourceFormat::Nv12,
       4,
       2,
       4,
       {1, 2, 3, 4, 5, 6, 7, 8, 100, 101, 102, 103},
       Bytes{1, 2, 3, 4, 5, 6, 7, 8, 100, 101, 102, 103}},
      {"Nv12RowGap",
       SourceFormat::Nv12,
       2,
       2,
       3,
       {1, 2, 0xEE, 3, 4, 0xEE, 100, 101, 0xEE},
       Bytes{1, 2, 3, 4, 100, 101}},
      // Odd width with a pitch of one luma row: each chroma row lacks its last
      // byte, which is filled with 128 without shifting the following rows.
      {"Nv12OddWidthPitchOfRow",
       SourceFormat::Nv12,
       3,
       3,
       3,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 101, 102, 110, 111, 112},
       Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 101, 102, 128, 110, 111, 112, 128}},
      {"Nv12OddWidthWidePitch",
       SourceFormat::Nv12,
       3,
       3,
       4,
       {1, 2, 3, 0xEE, 4, 5, 6, 0xEE, 7, 8, 9, 0xEE, 100, 101, 102, 103, 110, 111, 112, 113},
       Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 101, 102, 103, 110, 111, 112, 113}},
      {"Nv12Short", SourceFormat::Nv12, 4, 2, 4, Bytes(11, 1), std::nullopt},
      {"Nv12NegativePitch", SourceFormat::Nv12, 4, 2, -4, Bytes(12, 1), std::nullopt},
      {"Nv12PitchBelowRow", SourceFormat::Nv12, 4, 2, 3, Bytes(64, 1), std::nullopt},
      {"P010Tight",
       SourceFormat::P010,
       2,
       2,
       4,
       {1, 2, 3, 4, 5, 6, 7, 8, 100, 101, 102, 103},
       Bytes{1, 2, 3, 4, 5, 6, 7, 8, 100, 101, 102, 103}},
      // Odd width: the 2·w pitch is two bytes short of a chroma row (4·cw).
      {"P010OddWidthPitchOfRow",
       SourceFormat::P010,
       1,
       1,
       2,
       {1, 2, 100, 101},
       Bytes{1, 2, 100, 101, 128, 128}},
      {"P010Short", SourceFormat::P010, 2, 2, 4, Bytes(11, 1), std::nullopt},
      // 3 × 3: Y 3·3, Cb 2·2, Cr 2·2 → NV12 of 9 + 2·4 = 17 bytes.
      {"I420OddSize",
       SourceFormat::I420,
       3,
       3,
       3,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 101, 102, 103, 200, 201, 202, 203},
       Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 200, 101, 201, 102, 202, 103, 203}},
      {"Yv12CrPlaneFirst",
       SourceFormat::Yv12,
       4,
       2,
       4,
       {1, 2, 3, 4, 5, 6, 7, 8, 200, 201, 100, 101},
       Bytes{1, 2, 3, 4, 5, 6, 7, 8, 100, 200, 101, 201}},
      // Pitch 6 for width 4: chroma pitch 3, planes of 3 bytes.
      {"I420RowGap",
       SourceFormat::I420,
       4,
       2,
       6,
       {1, 2, 3, 4, 0xEE, 0xEE, 5, 6, 7, 8, 0xEE, 0xEE, 100, 101, 0xEE, 200, 201, 0xEE},
       Bytes{1, 2, 3, 4, 5, 6, 7, 8, 100, 200, 101, 201}},
      // One pixel wide: pitch 1, chroma pitch 1, so the chroma planes are as
      // long as the luma plane is tall, not half of it.
      {"I420OnePixel", SourceFormat::I420, 1, 1, 1, {1, 100, 200}, Bytes{1, 100, 200}},
      {"Yv12OneWide",
       SourceFormat::Yv12,
       1,
       4,
       1,
       {1, 2, 3, 4, 200, 201, 100, 101},
       Bytes{1, 2, 3, 4, 100, 200, 101, 201}},
      // Three rows padded to four: Y 4, Cb 2, Cr 2.
      {"I420OneWidePadded",
       SourceFormat::I420,
       1,
       3,
       1,
       {1, 2, 3, 0xEE, 100, 101, 200, 201},
       Bytes{1, 2, 3, 100, 200, 101, 201}},
      {"I420Short", SourceFormat::I420, 3, 3, 3, Bytes(16, 1), std::nullopt},
      {"I420NegativePitch", SourceFormat::I420, 4, 2, -4, Bytes(12, 1), std::nullopt},
      {"Yv12PitchBelowRow", SourceFormat::Yv12, 4, 2, 3, Bytes(64, 1), std::nullopt},
      {"EmptyPicture", SourceFormat::Yuy2, 2, 0, 4, Bytes(8, 1), std::nullopt},
      {"ZeroWidth", SourceFormat::Nv12, 0, 2, 4, Bytes(8, 1), std::nullopt},
  };
}

class SampleCopy : public testing::TestWithParam<CopyCase> {};

TEST_P(SampleCopy, CopiesTheTightlyPackedPictureOrDropsIt) {
  const CopyCase& c = GetParam();
  // Exactly as long as the readable memory, so that an over-read shows under
  // the address sanitizer.
  const Bytes source = c.source;
  Bytes out{9, 9, 9};
  const bool ok = copy_sample(SampleRows{source.data(), source.size(), c.pitch}, c.format, c.width,
                              c.height, out);
  if (!c.expected) {
    EXPECT_FALSE(ok);
    EXPECT_TRUE(out.empty());
    return;
  }
  ASSERT_TRUE(ok);
  EXPECT_EQ(out, *c.expected);
  EXPECT_EQ(out.size(), frame_byte_size(frame_format_of(c.format), c.width, c.height));
}

INSTANTIATE_TEST_SUITE_P(Layouts, SampleCopy, testing::ValuesIn(copy_cases()),
                         [](const testing::TestParamInfo<CopyCase>& i) { return i.param.name; });

TEST(SampleCopyLayout, FrameFormatsAndRowSizes) {
  EXPECT_EQ(frame_format_of(SourceFormat::I420), PixelFormat::Nv12);
  EXPECT_EQ(frame_format_of(SourceFormat::Yv12), PixelFormat::Nv12);
  EXPECT_EQ(frame_format_of(SourceFormat::Rgb32), PixelFormat::Bgra);
  EXPECT_EQ(frame_format_of(SourceFormat::Uyvy), PixelFormat::Uyvy);
  EXPECT_EQ(source_row_bytes(SourceFormat::Yuy2, 1366 + 1), 4u * 684);
  EXPECT_EQ(source_row_bytes(SourceFormat::P010, 1920), 3840u);
  EXPECT_EQ(source_row_bytes(SourceFormat::Rgb32, 3), 12u);
}

TEST(ChromaStartRow, FollowsALumaPlanePaddedByAtMost64Rows) {
  const uint32_t p = 1920;
  const auto rows = [&](uint64_t luma) { return static_cast<size_t>(luma * 3 / 2 * p); };
  EXPECT_EQ(chroma_start_row(rows(1080), p, 1080), 1080u);
  EXPECT_EQ(chroma_start_row(rows(1088), p, 1080), 1088u);
  EXPECT_EQ(chroma_start_row(rows(1144), p, 1080), 1144u);
  EXPECT_EQ(chroma_start_row(rows(1146), p, 1080), 1080u);
  EXPECT_EQ(chroma_start_row(rows(1000), p, 1080), 1080u);
  EXPECT_EQ(chroma_start_row(rows(1088), 0, 1080), 1080u);
}

// A planar buffer's length is p·v + 2·⌈p/2⌉·⌈v/2⌉ for a luma plane of v rows.
TEST(PlanarChromaStartRow, FindsTheLumaPlaneOfOddAndEvenPitches) {
  struct Case {
    uint32_t pitch, height, luma_rows;
    size_t size;
  } cases[] = {
      {1, 1, 1, 1 + 2 * 1},          {1, 4, 4, 4 + 2 * 2},       {1, 3, 4, 4 + 2 * 2},
      {1, 100, 100, 100 + 2 * 50},   {1, 100, 164, 164 + 2 * 82}, {3, 3, 3, 9 + 2 * 2 * 2},
      {3, 5, 8, 24 + 2 * 2 * 4},     {1920, 1080, 1088, 1920 * 1088 + 2 * 960 * 544},
      {1920, 1080, 1080, 1920 * 1080 + 2 * 960 * 540},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(planar_chroma_start_row(c.size, c.pitch, c.height), c.luma_rows)
        << "pitch " << c.pitch << ", height " << c.height;
  }
  // More than 64 rows of padding is no padded plane.
  EXPECT_EQ(planar_chroma_start_row(165 + 2 * 83, 1, 100), 100u);
  EXPECT_EQ(planar_chroma_start_row(100, 0, 100), 100u);
}

// A 1080-line picture whose buffer pads the luma plane to 1088 rows: padding
// rows hold 0xEE, which must not appear in the frame.
struct PaddedCase {
  SourceFormat format;
  uint32_t width;
};

class PaddedChroma : public testing::TestWithParam<PaddedCase> {};

TEST_P(PaddedChroma, ReadsTheChromaPlaneFromThePaddedRow) {
  const auto [format, width] = GetParam();
  const uint32_t height = 1080, padded = 1088;
  const size_t luma = width * (format == SourceFormat::P010 ? 2u : 1u);
  Bytes source(luma * padded, 0xEE);
  for (size_t i = 0; i < luma * height; ++i) source[i] = static_cast<uint8_t>(1 + i % 7);
  const size_t chroma = luma * padded / 2;
  for (size_t i = 0; i < chroma; ++i) source.push_back(static_cast<uint8_t>(100 + i % 11));
  Bytes out;
  const SampleRows rows{source.data(), source.size(), static_cast<int32_t>(luma)};
  ASSERT_TRUE(copy_sample(rows, format, width, height, out));
  ASSERT_EQ(out.size(), luma * height * 3 / 2);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + luma * height, source.begin()));
  const uint8_t* cb = source.data() + luma * padded;
  if (format == SourceFormat::I420) {
    const uint8_t* cr = cb + chroma / 2;
    for (size_t i = 0; i < luma * height / 4; ++i) {
      ASSERT_EQ(out[luma * height + 2 * i], cb[i]) << i;
      ASSERT_EQ(out[luma * height + 2 * i + 1], cr[i]) << i;
    }
  } else {
    EXPECT_TRUE(std::equal(out.begin() + luma * height, out.end(), cb));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PaddedChroma,
                         testing::Values(PaddedCase{SourceFormat::Nv12, 1920},
                                         PaddedCase{SourceFormat::P010, 1920},
                                         PaddedCase{SourceFormat::I420, 1920}));

TEST(SampleCopyBuffer, KeepsTheCapacityOfAPooledBuffer) {
  const Bytes source(16 * 16 * 3 / 2, 7);
  Bytes out;
  out.reserve(4096);
  const uint8_t* memory = out.data();
  const SampleRows rows{source.data(), source.size(), 16};
  ASSERT_TRUE(copy_sample(rows, SourceFormat::Nv12, 16, 16, out));
  EXPECT_EQ(out.data(), memory);
  EXPECT_EQ(out.capacity(), 4096u);
  EXPECT_EQ(out, source);
}

TEST(Rows2dBuffer, DescribesTheRowsInsideTheBuffer) {
  const Bytes buffer(100);
  const uint8_t* start = buffer.data();
  // Top-down, first row after a 10-byte header.
  auto r = rows_of_2d_buffer(start + 10, 8, start, buffer.size(), 4);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->data, start + 10);
  EXPECT_EQ(r->size, 90u);
  EXPECT_EQ(r->pitch, 8);
  // Bottom-up: the first (top) row is the last in memory; the rows start three
  // rows below it.
  r = rows_of_2d_buffer(start + 40, -8, start, buffer.size(), 4);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->data, start + 16);
  EXPECT_EQ(r->size, 84u);
  EXPECT_EQ(r->pitch, -8);
  // Rows before the buffer; first row beyond it; first row before it.
  EXPECT_FALSE(rows_of_2d_buffer(start + 20, -8, start, buffer.size(), 4));
  EXPECT_FALSE(rows_of_2d_buffer(start + 60, 8, start, 50, 4));
  EXPECT_FALSE(rows_of_2d_buffer(start + 10, 8, start + 20, 80, 4));
  EXPECT_FALSE(rows_of_2d_buffer(start, 8, start, buffer.size(), 0));
}

TEST(Rows2dBuffer, BottomUpRgb32CopiesUpright) {
  // Rows in memory: bottom (2), top (1); the lock reports the top row.
  const Bytes buffer{0xEE, 2, 2, 2, 2, 1, 1, 1, 1};
  const auto r = rows_of_2d_buffer(buffer.data() + 5, -4, buffer.data(), buffer.size(), 2);
  ASSERT_TRUE(r);
  Bytes out;
  ASSERT_TRUE(copy_sample(*r, SourceFormat::Rgb32, 1, 2, out));
  EXPECT_EQ(out, (Bytes{1, 1, 1, 1, 2, 2, 2, 2}));
}

}  // namespace
}  // namespace gh
