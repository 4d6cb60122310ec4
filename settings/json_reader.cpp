#include "settings/json_reader.h"

namespace gh::json {

// ---------------------------------------------------------------------------
// UTF-8

// Length of the well-formed UTF-8 sequence that starts at s[i], 0 when there is
// none there (overlong forms, encoded surrogates, code points above U+10FFFF,
// stray or missing continuation bytes).
size_t utf8_sequence_length(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t n = 0;
  unsigned char lo = 0x80;  // allowed range of the second byte
  unsigned char hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) lo = 0xA0;  // no overlongs
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) lo = 0x90;  // no overlongs
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (s.size() - i < n) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return n;
}

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8_sequence_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Numbers

// Whether a JSON number's magnitude is at least 1, judged from its text, to
// tell an overflow from an underflow when a conversion is out of range.
bool magnitude_at_least_one(std::string_view num) {
  size_t i = num.front() == '-' ? 1 : 0;
  long long position = 0;  // the first significant digit stands for 10^position
  bool significant = false;
  long long place = 0;
  for (; i < num.size() && is_digit(num[i]); ++i) ++place;  // digits before the point
  size_t k = num.front() == '-' ? 1 : 0;
  for (long long p = place - 1; k < i; ++k, --p) {
    if (num[k] != '0') {
      position = p;
      significant = true;
      break;
    }
  }
  if (i < num.size() && num[i] == '.') {
    ++i;
    for (long long p = -1; i < num.size() && is_digit(num[i]); ++i, --p) {
      if (!significant && num[i] != '0') {
        position = p;
        significant = true;
      }
    }
  }
  if (!significant) return false;
  long long exponent = 0;
  if (i < num.size() && (num[i] == 'e' || num[i] == 'E')) {
    ++i;
    const bool negative = num[i] == '-';
    if (num[i] == '-' || num[i] == '+') ++i;
    for (; i < num.size(); ++i) {
      if (exponent < 1'000'000'000'000LL) exponent = exponent * 10 + (num[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent >= 0;
}

// An integer field takes only numbers written without fraction and exponent.
std::optional<int64_t> integer_value(std::string_view num) {
  if (num.find_first_of(".eE") != std::string_view::npos) return std::nullopt;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
  if (ec != std::errc() || end != num.data() + num.size()) return std::nullopt;
  return v;
}


}  // namespace gh::json
