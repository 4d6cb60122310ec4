// The fraction a frame rate is asked for and reported as. The expected
// numerators are worked by hand: rate x 1001, rounded.
#include <gtest/gtest.h>

#include <limits>

#include "capture/rate_fraction.h"

namespace gh {
namespace {

TEST(RateFraction, WholeRatesAndThousandAndFirstParts) {
  struct Case {
    double fps;
    RateFraction expected;
  } cases[] = {
      {60.0, {60, 1}},
      {50.0, {50, 1}},
      {60.01, {60, 1}},       // 0.01 from whole
      {59.99, {60, 1}},
      {60.019, {60, 1}},      // just inside 0.02
      {60.021, {60081, 1001}},  // just outside: 60.021 x 1001 = 60081.021
      {59.97, {60030, 1001}},   // 60029.97
      {59.94, {60000, 1001}},   // 59999.94
      {29.97, {30000, 1001}},   // 29999.97
      {23.976, {24000, 1001}},  // 23999.976
      {47.952, {48000, 1001}},  // 47999.952
      {119.88, {120000, 1001}}, // 119999.88
      {0.0, {0, 1}},
      {-0.01, {0, 1}},
      {-5.3, {0, 1001}},                   // below zero: clamped
      {0.5, {501, 1001}},                  // 500.5: halves away from zero
      {2.5, {2503, 1001}},                 // 2502.5
      {1e12, {4294967295u, 1}},            // whole, beyond the numerator's range
      {4294967.3, {4294967295u, 1001}},    // 4299262267.3, beyond the range
      {4290000.5, {4294290501u, 1001}},    // 4294290500.5, just inside
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rate_fraction(c.fps), c.expected) << c.fps;
  }
}

TEST(RateFraction, ARateThatIsNoNumberGivesZero) {
  EXPECT_EQ(rate_fraction(std::numeric_limits<double>::quiet_NaN()).num, 0u);
}

}  // namespace
}  // namespace gh
