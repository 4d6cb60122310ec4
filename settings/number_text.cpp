#include "settings/number_text.h"

#include <charconv>
#include <cmath>
#include <string>

namespace gh {
namespace {

// The shortest round-trip digits of a finite non-zero magnitude; the value is
// 0.DIGITS × 10^point, so 10^(point-1) <= value < 10^point.
struct ShortestDecimal {
  std::string digits;
  int point = 0;
};

template <typename T>
ShortestDecimal shortest_decimal(T magnitude) {
  // Scientific form without a precision is the shortest round-trip form:
  // "d.ddde±XX".
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  ShortestDecimal d;
  const char* p = buf;
  for (; p != res.ptr && *p != 'e'; ++p) {
    if (*p != '.') d.digits += *p;
  }
  int exponent = 0;
  bool negative = false;
  if (p != res.ptr) {
    ++p;  // 'e'
    negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    for (; p != res.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  }
  d.point = (negative ? -exponent : exponent) + 1;
  return d;
}

// Lays the digits out as plain decimal while min_point < point <= max_point,
// else in exponent form without plus sign or padding.
std::string layout(const ShortestDecimal& d, int min_point, int max_point) {
  const int n = static_cast<int>(d.digits.size());
  std::string out;
  if (d.point <= min_point || d.point > max_point) {
    out += d.digits[0];
    if (n > 1) {
      out += '.';
      out.append(d.digits, 1);
    }
    out += 'e';
    out += std::to_string(d.point - 1);
  } else if (d.point >= n) {
    out = d.digits;
    out.append(static_cast<size_t>(d.point - n), '0');
    out += ".0";
  } else if (d.point > 0) {
    out.append(d.digits, 0, static_cast<size_t>(d.point));
    out += '.';
    out.append(d.digits, static_cast<size_t>(d.point));
  } else {
    out = "0.";
    out.append(static_cast<size_t>(-d.point), '0');
    out += d.digits;
  }
  return out;
}

template <typename T>
std::string display_text(T v, int min_point, int max_point) {
  if (!std::isfinite(v)) {
    if (std::isnan(v)) return "nan";
    return v < 0 ? "-inf" : "inf";
  }
  const std::string sign = std::signbit(v) ? "-" : "";
  if (v == 0) return sign + "0.0";
  return sign + layout(shortest_decimal(std::fabs(v)), min_point, max_point);
}

}  // namespace

std::string float32_text(float v) { return display_text(v, -6, 13); }

std::string float64_text(double v) { return display_text(v, -5, 16); }

}  // namespace gh
