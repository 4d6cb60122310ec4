#include "render/render_pass.h"

#include <gtest/gtest.h>

#include <chrono>

namespace gh {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(WaitTimeout, IsTheIdleIntervalOrTheTimeLeftForTheSecondField) {
  const Instant now = Instant{} + std::chrono::hours(1);
  const struct {
    std::optional<Instant> deadline;
    uint32_t expected_ms;
  } cases[] = {
      {std::nullopt, 100},
      {now + milliseconds(250), 100},
      {now + milliseconds(100), 100},
      {now + milliseconds(8), 8},
      {now + microseconds(8300), 9},  // rounded up: no wake-up just before the deadline
      {now + microseconds(1), 1},
      {now, 0},
      {now - milliseconds(3), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(wait_timeout_ms(now, c.deadline), c.expected_ms);
}

std::optional<FormatEntry> with_rate(uint32_t num, uint32_t den) {
  FormatEntry f;
  f.rate_num = num;
  f.rate_den = den;
  return f;
}

TEST(SecondField, IsDueHalfAFramePeriodLater) {
  const struct {
    const char* name;
    std::optional<FormatEntry> format;
    double rate_hz;
  } cases[] = {
      {"1080i reported as 29.97 frames", with_rate(30000, 1001), 30000.0 / 1001.0},
      {"no format", std::nullopt, 30.0},
      {"denominator 0", with_rate(60, 0), 30.0},
      {"rate 0", with_rate(0, 1), 30.0},
      {"25 frames", with_rate(25, 1), 25.0},
      {"below the range", with_rate(5, 1), 10.0},
      {"above the range", with_rate(240, 1), 120.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(second_field_rate_hz(c.format), c.rate_hz) << c.name;
    const double delay_ms =
        std::chrono::duration<double, std::milli>(second_field_delay(c.format)).count();
    EXPECT_NEAR(delay_ms, 500.0 / c.rate_hz, 1e-3) << c.name;
  }
  // 59.94 fields per second: each field about 16.7 ms apart.
  const auto field_gap = std::chrono::duration<double, std::milli>(second_field_delay(with_rate(30000, 1001)));
  EXPECT_NEAR(field_gap.count(), 16.683, 0.001);
}

TEST(OutputMode, ScRgbOnlyForAnHdrPictureOnAnHdrDisplay) {
  ConvertParams hdr10;
  hdr10.transfer = Transfer::Pq;
  ConvertParams sdr;
  sdr.transfer = Transfer::Sdr;
  EXPECT_TRUE(wants_hdr_output(true, hdr10));
  EXPECT_FALSE(wants_hdr_output(false, hdr10));
  EXPECT_FALSE(wants_hdr_output(true, sdr));
  EXPECT_FALSE(wants_hdr_output(true, std::nullopt));  // no picture
}

TEST(Tearing, OnlyInFullScreenWhenAllowedAndSupported) {
  for (int bits = 0; bits < 8; ++bits) {
    const bool setting = bits & 1, fullscreen = bits & 2, supported = bits & 4;
    EXPECT_EQ(present_with_tearing(setting, fullscreen, supported), bits == 7) << bits;
  }
}

}  // namespace
}  // namespace gh
