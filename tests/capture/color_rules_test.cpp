#include "capture/color_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace gh {
namespace {

constexpr uint32_t kMax32 = std::numeric_limits<uint32_t>::max();

uint64_t packed_aspect(uint32_t num, uint32_t den) { return (uint64_t{num} << 32) | den; }

// ---- Media types -----------------------------------------------------------

struct TypeCase {
  std::string name;
  MediaTypeColorValues values;
  ColorInfo expected;
  bool per_sample = false;
};

class ColorFromTypeValues : public testing::TestWithParam<TypeCase> {};

TEST_P(ColorFromTypeValues, DerivesTheWholeDescription) {
  const TypeCase& c = GetParam();
  const MediaTypeColor got = color_from_type_values(c.values);
  EXPECT_EQ(got.color.matrix, c.expected.matrix);
  EXPECT_EQ(got.color.full_range, c.expected.full_range);
  EXPECT_EQ(got.color.hdr, c.expected.hdr);
  EXPECT_EQ(got.color.interlaced, c.expected.interlaced);
  EXPECT_EQ(got.color.pixel_aspect.num, c.expected.pixel_aspect.num);
  EXPECT_EQ(got.color.pixel_aspect.den, c.expected.pixel_aspect.den);
  EXPECT_EQ(got.per_sample, c.per_sample);
}

MediaTypeColorValues at_height(uint32_t height) {
  MediaTypeColorValues v;
  v.frame_height = height;
  return v;
}

MediaTypeColorValues hdr10_at_1080() {
  MediaTypeColorValues v = at_height(1080);
  v.transfer_function = 15;
  return v;
}

MediaTypeColorValues mixed_interlace_at_576() {
  MediaTypeColorValues v = at_height(576);
  v.interlace_mode = 7;
  return v;
}

MediaTypeColorValues everything_stated() {
  MediaTypeColorValues v = at_height(480);
  v.pixel_aspect_ratio = packed_aspect(32, 27);
  v.transfer_function = 16;
  v.yuv_matrix = 1;
  v.video_primaries = 2;
  v.interlace_mode = 4;
  v.nominal_range = 1;
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ColorFromTypeValues,
    testing::Values(TypeCase{"Nv12At576WithoutAttributes",
                             at_height(576),
                             {Matrix::Bt601, false, Transfer::Sdr, Interlacing::Progressive, {1, 1}}},
                    TypeCase{"P010At1080WithPqAndNoMatrix",
                             hdr10_at_1080(),
                             {Matrix::Bt2020, false, Transfer::Pq, Interlacing::Progressive, {1, 1}}},
                    TypeCase{"MixedInterlaceAsksEachSample",
                             mixed_interlace_at_576(),
                             {Matrix::Bt601, false, Transfer::Sdr, Interlacing::Progressive, {1, 1}},
                             true},
                    TypeCase{"EverythingStated",
                             everything_stated(),
                             {Matrix::Bt709, true, Transfer::Hlg, Interlacing::BottomFirst, {32, 27}}},
                    TypeCase{"NothingReadable",
                             MediaTypeColorValues{},
                             {Matrix::Bt601, false, Transfer::Sdr, Interlacing::Progressive, {1, 1}}}),
    [](const auto& param_info) { return param_info.param.name; });

struct MatrixCase {
  std::optional<uint32_t> yuv_matrix;
  std::optional<uint32_t> primaries;
  std::optional<uint32_t> transfer;
  std::optional<uint32_t> height;
  Matrix expected;
};

TEST(ColorFromTypeValues, MatrixFollowsTheAttributeThenPrimariesTransferAndHeight) {
  const MatrixCase cases[] = {
      {1, {}, {}, 576, Matrix::Bt709},
      {2, {}, {}, 1080, Matrix::Bt601},
      {3, {}, {}, 1080, Matrix::Bt601},  // SMPTE 240M is decoded like BT.601
      {4, {}, {}, 576, Matrix::Bt2020},
      {5, {}, {}, 576, Matrix::Bt2020},
      {1, 9, 15, 1080, Matrix::Bt709},  // a stated matrix wins over primaries and HDR
      {0, 9, {}, 576, Matrix::Bt2020},
      {6, 9, {}, 576, Matrix::Bt2020},
      {{}, 9, {}, 576, Matrix::Bt2020},
      {0, {}, 16, 576, Matrix::Bt2020},
      {6, {}, 15, 576, Matrix::Bt2020},
      {0, 1, {}, 1080, Matrix::Bt709},  // other primaries do not decide
      {0, {}, 1, 576, Matrix::Bt601},   // nor does an SDR transfer
      {6, {}, {}, 1080, Matrix::Bt709},
      {{}, {}, {}, 719, Matrix::Bt601},
      {{}, {}, {}, 720, Matrix::Bt709},
      {{}, {}, {}, {}, Matrix::Bt601},  // no size: taken as below 720 lines
  };
  for (const MatrixCase& c : cases) {
    MediaTypeColorValues v;
    v.yuv_matrix = c.yuv_matrix;
    v.video_primaries = c.primaries;
    v.transfer_function = c.transfer;
    v.frame_height = c.height;
    EXPECT_EQ(color_from_type_values(v).color.matrix, c.expected)
        << "matrix " << c.yuv_matrix.value_or(999) << " primaries " << c.primaries.value_or(999) << " transfer "
        << c.transfer.value_or(999) << " height " << c.height.value_or(999);
  }
}

TEST(ColorFromTypeValues, OnlySt2084AndHlgAreHdr) {
  const std::pair<std::optional<uint32_t>, Transfer> cases[] = {
      {std::nullopt, Transfer::Sdr}, {0, Transfer::Sdr},  {5, Transfer::Sdr},  {14, Transfer::Sdr},
      {15, Transfer::Pq},            {16, Transfer::Hlg}, {17, Transfer::Sdr},
  };
  for (const auto& [transfer, expected] : cases) {
    MediaTypeColorValues v;
    v.transfer_function = transfer;
    EXPECT_EQ(color_from_type_values(v).color.hdr, expected) << transfer.value_or(999);
  }
}

TEST(ColorFromTypeValues, InterlaceModes) {
  struct Case {
    std::optional<uint32_t> mode;
    Interlacing expected;
    bool per_sample;
  };
  const Case cases[] = {
      {std::nullopt, Interlacing::Progressive, false}, {0, Interlacing::Progressive, false},
      {2, Interlacing::Progressive, false},            {3, Interlacing::TopFirst, false},
      {4, Interlacing::BottomFirst, false},            {5, Interlacing::Progressive, false},
      {6, Interlacing::Progressive, false},            {7, Interlacing::Progressive, true},
      {8, Interlacing::Progressive, false},
  };
  for (const Case& c : cases) {
    MediaTypeColorValues v;
    v.interlace_mode = c.mode;
    const MediaTypeColor got = color_from_type_values(v);
    EXPECT_EQ(got.color.interlaced, c.expected) << c.mode.value_or(999);
    EXPECT_EQ(got.per_sample, c.per_sample) << c.mode.value_or(999);
  }
}

TEST(ColorFromTypeValues, FullRangeForRgbOrWhenTheTypeSaysSo) {
  struct Case {
    bool rgb;
    std::optional<uint32_t> range;
    bool expected;
  };
  const Case cases[] = {
      {true, std::nullopt, true}, {true, 2, true},   // RGB is full range whatever the type says
      {false, 1, true},           {false, 2, false}, {false, 0, false}, {false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    MediaTypeColorValues v;
    v.rgb_source = c.rgb;
    v.nominal_range = c.range;
    EXPECT_EQ(color_from_type_values(v).color.full_range, c.expected) << c.rgb << " " << c.range.value_or(999);
  }
}

TEST(ColorFromTypeValues, PixelAspectNeedsBothParts) {
  const std::pair<std::optional<uint64_t>, PixelAspect> cases[] = {
      {std::nullopt, {1, 1}},
      {packed_aspect(10, 11), {10, 11}},
      {packed_aspect(kMax32, 1), {kMax32, 1}},
      {packed_aspect(0, 11), {1, 1}},
      {packed_aspect(10, 0), {1, 1}},
      {0, {1, 1}},
  };
  for (const auto& [packed, expected] : cases) {
    MediaTypeColorValues v;
    v.pixel_aspect_ratio = packed;
    EXPECT_EQ(color_from_type_values(v).color.pixel_aspect, expected) << packed.value_or(999);
  }
}

TEST(InterlacingFromSampleValues, OnlyAnInterlacedFlagOfOneCounts) {
  struct Case {
    std::optional<uint32_t> interlaced;
    std::optional<uint32_t> bottom_first;
    Interlacing expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, Interlacing::Progressive},
      {std::nullopt, 1, Interlacing::Progressive},
      {0, 1, Interlacing::Progressive},
      {2, 1, Interlacing::Progressive},
      {1, std::nullopt, Interlacing::TopFirst},
      {1, 0, Interlacing::TopFirst},
      {1, 1, Interlacing::BottomFirst},
      {1, 2, Interlacing::TopFirst},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(interlacing_from_sample_values(c.interlaced, c.bottom_first), c.expected)
        << c.interlaced.value_or(999) << " " << c.bottom_first.value_or(999);
  }
}

// ---- The direct route's signal ---------------------------------------------

SignalColorValues signal(uint32_t w, uint32_t h, int32_t ax, int32_t ay) {
  SignalColorValues v;
  v.width = w;
  v.height = h;
  v.aspect_x = ax;
  v.aspect_y = ay;
  return v;
}

TEST(ColorFromSignal, PixelAspectFromDisplayAspectAndSize) {
  struct Case {
    uint32_t w, h;
    int32_t ax, ay;
    PixelAspect expected;
  };
  const Case cases[] = {
      {720, 480, 4, 3, {8, 9}},
      {720, 480, 16, 9, {32, 27}},
      {720, 576, 16, 9, {64, 45}},
      {1920, 1080, 16, 9, {1, 1}},
      {1440, 1080, 16, 9, {4, 3}},
      {1920, 1080, 0, 9, {1, 1}},
      {1920, 1080, 16, 0, {1, 1}},
      {1920, 1080, -16, 9, {1, 1}},
      {1920, 1080, 16, -9, {1, 1}},
      {0, 1080, 16, 9, {1, 1}},  // no size, no shape
      {1920, 0, 16, 9, {1, 1}},
      {0, 0, 16, 9, {1, 1}},
      // Products beyond 32 bits that reduce to small terms.
      {kMax32, kMax32, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), {1, 1}},
      {65536, 65536 * 2, 65536, 65536, {2, 1}},
      // Wider or narrower than 32-bit terms can say: the extreme shape.
      {1, kMax32, std::numeric_limits<int32_t>::max(), 1, {kMax32, 1}},
      {kMax32, 1, 1, std::numeric_limits<int32_t>::max(), {1, kMax32}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(color_from_signal(signal(c.w, c.h, c.ax, c.ay)).pixel_aspect, c.expected)
        << c.w << "x" << c.h << " at " << c.ax << ":" << c.ay;
  }
}

TEST(ColorFromSignal, PixelAspectThatDoesNotReduceIntoThirtyTwoBitsIsApproximatedClosely) {
  // Primes throughout, so nothing cancels and both terms exceed 32 bits.
  const uint32_t w = 4294967291u, h = 4294967279u;
  const int32_t ax = 2147483647, ay = 2147483629;
  const PixelAspect got = pixel_aspect_from_display(w, h, ax, ay);
  const long double exact = (static_cast<long double>(h) * ax) / (static_cast<long double>(w) * ay);
  const long double approx = static_cast<long double>(got.num) / got.den;
  EXPECT_GT(got.num, 1u);
  EXPECT_GT(got.den, 1u);
  EXPECT_LT(std::fabs(approx / exact - 1.0L), 1e-12L);
}

TEST(ColorFromSignal, TransferFromTheWholeEotfByte) {
  const std::pair<std::optional<uint8_t>, Transfer> cases[] = {
      {std::nullopt, Transfer::Sdr}, {0, Transfer::Sdr},    {1, Transfer::Sdr},
      {2, Transfer::Pq},             {3, Transfer::Hlg},    {4, Transfer::Sdr},
      {0x0A, Transfer::Sdr},  // low bits say PQ, but the byte is taken as a whole
      {0xFF, Transfer::Sdr},
  };
  for (const auto& [eotf, expected] : cases) {
    SignalColorValues v = signal(1920, 1080, 16, 9);
    v.hdr_eotf = eotf;
    EXPECT_EQ(color_from_signal(v).hdr, expected) << int{eotf.value_or(0)} << " present " << eotf.has_value();
  }
}

TEST(ColorFromSignal, MatrixFromHdrThenColourFormatThenHeight) {
  struct Case {
    uint32_t color_format;
    uint32_t height;
    std::optional<uint8_t> eotf;
    Matrix expected;
  };
  const Case cases[] = {
      {2, 1080, std::nullopt, Matrix::Bt601},
      {3, 480, std::nullopt, Matrix::Bt709},
      {4, 480, std::nullopt, Matrix::Bt2020},
      {5, 480, std::nullopt, Matrix::Bt2020},
      {0, 719, std::nullopt, Matrix::Bt601},
      {0, 720, std::nullopt, Matrix::Bt709},
      {1, 480, std::nullopt, Matrix::Bt601},
      {1, 2160, std::nullopt, Matrix::Bt709},
      {6, 576, std::nullopt, Matrix::Bt601},
      {6, 1080, std::nullopt, Matrix::Bt709},
      {2, 480, 3, Matrix::Bt2020},  // HLG whatever the colour format says
      {3, 1080, 3, Matrix::Bt2020},
      {1, 480, 2, Matrix::Bt2020},
      {2, 480, 1, Matrix::Bt601},  // an EOTF that is neither PQ nor HLG leaves it alone
  };
  for (const Case& c : cases) {
    SignalColorValues v = signal(1920, c.height, 16, 9);
    v.color_format = c.color_format;
    v.hdr_eotf = c.eotf;
    EXPECT_EQ(color_from_signal(v).matrix, c.expected)
        << "format " << c.color_format << " height " << c.height << " eotf " << int{c.eotf.value_or(0)};
  }
}

TEST(HdrEotfOfInfoFrame, TheFirstDataByteOfAValidHdrInfoFrame) {
  // Header bytes 0x87 0x01 0x1A and a checksum, then the EOTF.
  const InfoFramePacket hlg = {0x87, 0x01, 0x1A, 0x5C, 3, 0, 0xC2, 0x33};
  const InfoFramePacket pq = {0x87, 0x01, 0x1A, 0x5D, 2, 0};
  struct Case {
    const char* what;
    uint32_t valid_flags;
    std::optional<InfoFramePacket> packet;
    std::optional<uint8_t> expected;
  };
  const Case cases[] = {
      {"valid HLG", 1u << 10, hlg, 3},
      {"valid PQ among other valid InfoFrames", 0xFFFFFFFFu, pq, 2},
      {"HDR InfoFrame not valid", ~(1u << 10), hlg, std::nullopt},
      {"no flags", 0, pq, std::nullopt},
      {"packet not read", 1u << 10, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hdr_eotf_of_infoframe(c.valid_flags, c.packet), c.expected) << c.what;
  }
}

TEST(ColorFromSignal, HlgInfoFrameExample) {
  SignalColorValues v = signal(3840, 2160, 16, 9);
  v.color_format = 3;
  v.hdr_eotf = 3;
  const ColorInfo got = color_from_signal(v);
  EXPECT_EQ(got.hdr, Transfer::Hlg);
  EXPECT_EQ(got.matrix, Matrix::Bt2020);
  EXPECT_EQ(got.pixel_aspect, (PixelAspect{1, 1}));
  EXPECT_FALSE(got.full_range);
}

TEST(ColorFromSignal, InterlacedSignalStartsTopFirstAndIsAlwaysLimitedRange) {
  SignalColorValues v = signal(1920, 1080, 16, 9);
  v.interlaced = true;
  EXPECT_EQ(color_from_signal(v).interlaced, Interlacing::TopFirst);
  EXPECT_FALSE(color_from_signal(v).full_range);
  v.interlaced = false;
  EXPECT_EQ(color_from_signal(v).interlaced, Interlacing::Progressive);
  EXPECT_FALSE(color_from_signal(v).full_range);
}

TEST(InterlacingOfDirectFrame, TopFirstUnlessTheFrameSaysBottomFirst) {
  EXPECT_EQ(interlacing_of_direct_frame(false, std::nullopt), Interlacing::Progressive);
  EXPECT_EQ(interlacing_of_direct_frame(false, false), Interlacing::Progressive);
  EXPECT_EQ(interlacing_of_direct_frame(true, std::nullopt), Interlacing::TopFirst);
  EXPECT_EQ(interlacing_of_direct_frame(true, true), Interlacing::TopFirst);
  EXPECT_EQ(interlacing_of_direct_frame(true, false), Interlacing::BottomFirst);
}

}  // namespace
}  // namespace gh
