#pragma once
// Decimal text of floating-point numbers as the settings file writes them: the
// fewest digits that read back as the same value, in plain decimal form while
// the number is of moderate size ("1.0", "0.55", "60.0") and in exponent form
// otherwise ("1e-7", "1.5e300").
#include <string>

namespace gh {

// Shortest text that reads back as the same 32-bit float. Plain decimal for
// 1e-6 <= |v| < 1e13, else exponent form. Zero is "0.0" (or "-0.0").
// Non-finite values give "nan", "inf" or "-inf"; JSON writers must check
// finiteness themselves.
std::string float32_text(float v);

// Shortest text that reads back as the same 64-bit float. Plain decimal for
// 1e-5 <= |v| < 1e16, else exponent form.
std::string float64_text(double v);

}  // namespace gh
