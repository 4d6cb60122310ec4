/*
 * Checks the rules of the direct capture route on plain values, without a card or a thread. A
 * signal status becomes either a DirectSignal or a reason for refusal; a DirectSignal then yields
 * the published format entry, the output layout, the capture arguments and the colour description.
 * The helper locked builds input for the first step and signal_of for the later ones, so a fault
 * in the first does not spread to the rest. The delay estimate stands apart and works on line
 * marks and clock ticks.
 */
#include "capture/direct_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gh {
namespace {

// Builds a status that is accepted as it stands, so a test spoils one field to get a refusal. The
// duration is in units of 100 ns: 166'833 means 10 000 000 / 166 833 = 59.94 frames a second.
SignalStatusFields locked(uint32_t w, uint32_t h, uint32_t duration) {
  SignalStatusFields s;
  s.state = 3;
  s.width = w;
  s.height = h;
  s.frame_duration_100ns = duration;
  s.aspect_x = 16;
  s.aspect_y = 9;
  s.color_format = 3;
  return s;
}

TEST(DirectRules, SignalRefusals) {
  struct Case {
    const char* name;
    SignalStatusFields status;
    DirectNoReason reason;
  };
  SignalStatusFields locking = locked(1920, 1080, 166'833);
  locking.state = 2;
  // The order of the checks matters: 8193x1081 is both odd and out of range and must report
  // NoSignal, so the range is judged before the parity. A duration of 9'999 is just over 1000
  // frames a second and counts as out of range too.
  const std::vector<Case> cases = {
      {"odd width", locked(1919, 1080, 166'833), DirectNoReason::OddSize},
      {"odd height", locked(1366, 767, 166'833), DirectNoReason::OddSize},
      {"duration too short", locked(1920, 1080, 9'999), DirectNoReason::NoSignal},
      {"odd and out of range", locked(8193, 1081, 166'833), DirectNoReason::NoSignal},
      {"locking", locking, DirectNoReason::NoSignal},
      {"nothing", SignalStatusFields{}, DirectNoReason::NoSignal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = direct_signal_from(c.status, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<DirectNoReason>(got));
    EXPECT_EQ(std::get<DirectNoReason>(got), c.reason);
  }
}

TEST(DirectRules, SignalFields) {
  SignalStatusFields s = locked(720, 480, 333'667);
  s.aspect_x = 4;
  s.aspect_y = 3;
  s.color_format = 0;
  s.interlaced = true;
  const auto got = direct_signal_from(s, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<DirectSignal>(got));
  const DirectSignal& d = std::get<DirectSignal>(got);
  // 10 000 000 / 333 667 is 29.97 only after rounding, hence the tolerance.
  EXPECT_NEAR(d.fps, 29.97, 0.001);
  // 1920 : 2160 is expected in lowest terms, divided by 240. The extra parentheses keep the macro
  // from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(d.pixel_aspect, (PixelAspect{8, 9}));  // 480*4 : 720*3
  EXPECT_EQ(d.matrix, Matrix::Bt601);
  EXPECT_EQ(d.hdr, Transfer::Sdr);
  EXPECT_TRUE(d.interlaced);

  // The transfer comes from the second argument, not from the status: code 2 is read as PQ and
  // brings the BT.2020 matrix with it, although the status has the same color_format as any other
  // from locked.
  const auto hdr = direct_signal_from(locked(3840, 2160, 166'833), uint8_t{2});
  ASSERT_TRUE(std::holds_alternative<DirectSignal>(hdr));
  EXPECT_EQ(std::get<DirectSignal>(hdr).hdr, Transfer::Pq);
  EXPECT_EQ(std::get<DirectSignal>(hdr).matrix, Matrix::Bt2020);
}

DirectSignal signal_of(uint32_t w, uint32_t h, double fps, Transfer hdr, Matrix matrix) {
  DirectSignal s;
  s.width = w;
  s.height = h;
  s.fps = fps;
  s.hdr = hdr;
  s.matrix = matrix;
  return s;
}

TEST(DirectRules, PublishedFormat) {
  // A rate within 0.01 of a whole number is published as that number over 1. Other rates become
  // the nearest numerator over 1001: 59.979 * 1001 = 60 038.98 gives 60039, and 5.1 * 1001 =
  // 5105.1 gives 5105.
  struct Case {
    double fps;
    uint32_t num;
    uint32_t den;
  } cases[] = {
      {60.0, 60, 1}, {59.99, 60, 1}, {60.01, 60, 1},
      {59.94005994, 60000, 1001}, {59.979, 60039, 1001}, {29.97002997, 30000, 1001},
      {23.976, 24000, 1001}, {50.0, 50, 1},           {1000.0, 1000, 1},
      {5.0, 5, 1},           {5.1, 5105, 1001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    const FormatEntry e =
        direct_format_entry(signal_of(1920, 1080, c.fps, Transfer::Sdr, Matrix::Bt709), PixelFormat::Nv12);
    EXPECT_EQ(e.rate_num, c.num);
    EXPECT_EQ(e.rate_den, c.den);
  }
  const FormatEntry nv12 =
      direct_format_entry(signal_of(1280, 720, 50.0, Transfer::Sdr, Matrix::Bt709), PixelFormat::Nv12);
  EXPECT_EQ(nv12.subtype, fourcc_guid(0x3231564E));  // 'NV12' read as a little-endian number
  EXPECT_EQ(nv12.width, 1280u);
  EXPECT_EQ(nv12.height, 720u);
  EXPECT_EQ(nv12.index, 0u);
  EXPECT_FALSE(nv12.hdr);
  const FormatEntry p010 =
      direct_format_entry(signal_of(3840, 2160, 60.0, Transfer::Hlg, Matrix::Bt2020), PixelFormat::P010);
  EXPECT_EQ(p010.subtype, fourcc_guid(0x30313050));  // 'P010'
  EXPECT_TRUE(p010.hdr);
  // A refused P010 still says HDR: the signal is HDR, only the layout differs.
  EXPECT_TRUE(direct_format_entry(signal_of(3840, 2160, 60.0, Transfer::Pq, Matrix::Bt2020), PixelFormat::Nv12).hdr);
}

TEST(DirectRules, OutputLayoutAndCaptureArguments) {
  // The layout follows the transfer, not the matrix: SDR with BT.2020 stays NV12. The colour
  // format follows the matrix and stays 4 when the fallback turns a PQ signal into NV12. P010 has
  // two bytes a sample, so the stride is 3840 and a frame 3840 * 1620 = 6 220 800 bytes.
  struct Case {
    Transfer hdr;
    Matrix matrix;
    bool fallback;
    PixelFormat layout;
    uint32_t fourcc;
    uint32_t stride;
    size_t bytes;
    int32_t color_format;
  } cases[] = {
      // 1920x1080 NV12: 2 073 600 luma + 540 rows of 1920 chroma bytes.
      {Transfer::Sdr, Matrix::Bt709, false, PixelFormat::Nv12, 0x3231564E, 1920, 3'110'400, 3},
      {Transfer::Sdr, Matrix::Bt601, false, PixelFormat::Nv12, 0x3231564E, 1920, 3'110'400, 2},
      {Transfer::Pq, Matrix::Bt2020, false, PixelFormat::P010, 0x30313050, 3840, 6'220'800, 4},
      {Transfer::Hlg, Matrix::Bt2020, false, PixelFormat::P010, 0x30313050, 3840, 6'220'800, 4},
      {Transfer::Pq, Matrix::Bt2020, true, PixelFormat::Nv12, 0x3231564E, 1920, 3'110'400, 4},
      {Transfer::Sdr, Matrix::Bt2020, false, PixelFormat::Nv12, 0x3231564E, 1920, 3'110'400, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.hdr) * 10 + static_cast<int>(c.matrix));
    const DirectSignal s = signal_of(1920, 1080, 60.0, c.hdr, c.matrix);
    const PixelFormat layout = direct_output_layout(s, c.fallback);
    EXPECT_EQ(layout, c.layout);
    const DirectCaptureLayout args = direct_capture_layout(s, layout);
    EXPECT_EQ(args.fourcc, c.fourcc);
    EXPECT_EQ(args.stride, c.stride);
    EXPECT_EQ(args.frame_bytes, c.bytes);
    EXPECT_EQ(args.color_format, c.color_format);
  }
}

TEST(DirectRules, SignalColourForTheStatus) {
  DirectSignal s = signal_of(1920, 1080, 50.0, Transfer::Hlg, Matrix::Bt2020);
  s.pixel_aspect = PixelAspect{4, 3};
  s.interlaced = true;
  const ColorInfo c = direct_signal_color(s);
  EXPECT_EQ(c.matrix, Matrix::Bt2020);
  EXPECT_EQ(c.hdr, Transfer::Hlg);
  EXPECT_FALSE(c.full_range);
  EXPECT_EQ(c.interlaced, Interlacing::TopFirst);
  EXPECT_EQ(c.pixel_aspect, (PixelAspect{4, 3}));
  s.interlaced = false;
  EXPECT_EQ(direct_signal_color(s).interlaced, Interlacing::Progressive);
}

// The two marks give the speed at which lines arrive, and the estimate extends it to the last line
// of the picture. The result is the time from there to completion, in milliseconds, or nothing if
// no speed can be worked out.
TEST(DirectRules, DelayEstimate) {
  constexpr int64_t kFrequency = 10'000'000;
  const LineMark m0{1000, 64};
  const LineMark m1{2000, 128};
  // 1000 ticks for 64 lines: 15.625 ticks a line; the last of 1080 lines is
  // due at 2000 + 952 * 15.625 = 16 875; complete at 20 000 is 3125 ticks,
  // 0.3125 ms later.
  const auto on_time = direct_delay_ms(m0, m1, 20'000, 1080, false, kFrequency);
  ASSERT_TRUE(on_time);
  EXPECT_DOUBLE_EQ(*on_time, 0.3125);
  // Complete before the estimate: never a negative delay.
  EXPECT_EQ(direct_delay_ms(m0, m1, 16'000, 1080, false, kFrequency), 0.0);
  struct Refusal {
    const char* name;
    std::optional<LineMark> earlier;
    std::optional<LineMark> later;
    uint32_t height;
    bool interlaced;
    int64_t frequency;
  } refusals[] = {
      {"interlaced", m0, m1, 1080, true, kFrequency},
      {"one mark", std::nullopt, m1, 1080, false, kFrequency},
      {"no marks", std::nullopt, std::nullopt, 1080, false, kFrequency},
      {"no lines yet", LineMark{1000, 0}, m1, 1080, false, kFrequency},
      {"not growing", LineMark{1000, 128}, m1, 1080, false, kFrequency},
      {"already complete", m0, LineMark{2000, 1080}, 1080, false, kFrequency},
      {"no frequency", m0, m1, 1080, false, 0},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(direct_delay_ms(r.earlier, r.later, 20'000, r.height, r.interlaced, r.frequency));
  }
}

}  // namespace
}  // namespace gh
