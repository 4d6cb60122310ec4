#pragma once
// The notation of the diagnostic reports: None/Some(...) for optional values,
// quoted texts with backslash escapes, variant names with their payload in
// parentheses, records as "Name { field: value, ... }", lists in square
// brackets, and floating-point numbers in their shortest round-trip form with
// at least one decimal ("60.0").
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/capture_status.h"
#include "capture/color_info.h"
#include "capture/frame.h"
#include "capture/signal.h"

namespace gh::report {

// A text in double quotes; quotes, backslashes and control characters escaped
// so that no text can break the report's line structure.
std::string text(std::string_view value);

// The shortest decimal that reads back as the same value, always with a
// decimal point: 60.0, 59.94, 0.001, 1e-7, 1e20.
std::string number(double value);

// Exactly two decimals with a decimal point, for the report's figures.
std::string fixed2(double value);

std::string boolean(bool value);

// None, or Some(form(value)).
template <typename T, typename Form>
std::string optional(const std::optional<T>& value, Form form) {
  return value ? "Some(" + form(*value) + ")" : std::string("None");
}

// [a, b, c]
std::string list(const std::vector<std::string>& items);

// Name { field: value, ... }
std::string record(std::string_view type,
                   std::initializer_list<std::pair<std::string_view, std::string>> fields);

// The debug forms of the capture types.
std::string capture_state(const CaptureState& state);
std::string signal(const Signal& signal);
std::string pixel_format(PixelFormat format);
std::string color_info(const ColorInfo& color);

}  // namespace gh::report
