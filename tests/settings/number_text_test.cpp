#include "settings/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <system_error>

namespace gh {
namespace {

struct Float32Case {
  float value;
  const char* text;
};

struct Float64Case {
  double value;
  const char* text;
};

TEST(Float32Text, LaysOutTheShortestDigits) {
  const Float32Case cases[] = {
      {1.0f, "1.0"},
      {0.75f, "0.75"},
      {0.55f, "0.55"},
      {0.1f, "0.1"},
      {59.94f, "59.94"},
      {60.0f, "60.0"},
      {0.0001f, "0.0001"},
      {-1.5f, "-1.5"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {123456.7f, "123456.7"},
      {16777216.0f, "16777216.0"},
      {1e10f, "10000000000.0"},
      // Plain while 10^-6 <= |v| < 10^13.
      {1e-6f, "0.000001"},
      {1.5e-6f, "0.0000015"},
      {9.9e-7f, "9.9e-7"},
      {1e-7f, "1e-7"},
      {1e12f, "1000000000000.0"},
      {9.999999e12f, "9999999000000.0"},
      {1e13f, "1e13"},
      {1.5e13f, "1.5e13"},
      {-1e13f, "-1e13"},
      {1e20f, "1e20"},
      {std::numeric_limits<float>::max(), "3.4028235e38"},
      {std::numeric_limits<float>::min(), "1.1754944e-38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(float32_text(c.value), c.text);
  }
}

TEST(Float64Text, LaysOutTheShortestDigits) {
  const Float64Case cases[] = {
      {1.0, "1.0"},
      {0.55, "0.55"},
      {0.1, "0.1"},
      {60.0, "60.0"},
      {59.94, "59.94"},
      {60000.0 / 1001.0, "59.94005994005994"},
      {30000.0 / 1001.0, "29.97002997002997"},
      {0.0001, "0.0001"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-25.0, "-25.0"},
      // Plain while 10^-5 <= |v| < 10^16.
      {1e-5, "0.00001"},
      {1.25e-5, "0.0000125"},
      {9.5e-6, "9.5e-6"},
      {1e-6, "1e-6"},
      {1e15, "1000000000000000.0"},
      {1.5e15, "1500000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {1e16, "1e16"},
      {1.2345e16, "1.2345e16"},
      {1e20, "1e20"},
      {1.5e300, "1.5e300"},
      {-1e-7, "-1e-7"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(float64_text(c.value), c.text);
  }
}

// The 32-bit text is as short as the float allows, not as the double would.
TEST(NumberText, WidthsGiveTheirOwnShortestForm) {
  EXPECT_EQ(float32_text(0.1f), "0.1");
  EXPECT_EQ(float64_text(static_cast<double>(0.1f)), "0.10000000149011612");
  EXPECT_EQ(float32_text(59.94f), "59.94");
  EXPECT_EQ(float64_text(static_cast<double>(59.94f)), "59.939998626708984");
  EXPECT_EQ(float32_text(static_cast<float>(60000.0 / 1001.0)), "59.94006");
  // Between 10^13 and 10^16 only the 64-bit form stays plain.
  EXPECT_EQ(float32_text(1e14f), "1e14");
  EXPECT_EQ(float64_text(1e14), "100000000000000.0");
  // Between 10^-6 and 10^-5 only the 32-bit form stays plain.
  EXPECT_EQ(float32_text(2e-6f), "0.000002");
  EXPECT_EQ(float64_text(2e-6), "2e-6");
}

// Both grammar and value: every text is a JSON number that reads back as the
// very same value.
template <typename T, typename Bits>
void expect_reads_back(T v, const std::string& text) {
  T back{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
  ASSERT_EQ(ec, std::errc()) << text;
  ASSERT_EQ(end, text.data() + text.size()) << text;
  ASSERT_EQ(std::bit_cast<Bits>(back), std::bit_cast<Bits>(v)) << text;
  ASSERT_EQ(text.find_first_not_of("0123456789.e-"), std::string::npos) << text;
  ASSERT_NE(text.back(), '.') << text;
}

TEST(NumberText, ReadsBackForRandomValues) {
  std::mt19937_64 random(20261220);
  int checked = 0;
  while (checked < 200000) {
    const uint64_t bits = random();
    const auto f = std::bit_cast<float>(static_cast<uint32_t>(bits));
    const auto d = std::bit_cast<double>(bits);
    if (std::isfinite(f)) {
      expect_reads_back<float, uint32_t>(f, float32_text(f));
      ++checked;
    }
    if (std::isfinite(d)) {
      expect_reads_back<double, uint64_t>(d, float64_text(d));
      ++checked;
    }
    if (HasFatalFailure()) return;
  }
}

// Values of ordinary size, where the plain form and its zeros are used.
TEST(NumberText, ReadsBackForRandomDecimals) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> exponent(-20.0, 20.0);
  for (int i = 0; i < 50000; ++i) {
    const double d = std::pow(10.0, exponent(random));
    const auto f = static_cast<float>(d);
    expect_reads_back<float, uint32_t>(f, float32_text(f));
    expect_reads_back<double, uint64_t>(d, float64_text(d));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace gh
