#pragma once
// Colour bars of known colours: eight vertical bars (white, yellow, cyan,
// green, magenta, red, blue, black) at one signal level, made into a frame
// from Kr and Kb of the chosen matrix, and the 8-bit colours an SDR display
// must show of them. The colours were worked out apart from the program's
// code by tools/colour_bars.py, which prints the table of colour_bars.cpp.
#include <array>
#include <cstdint>
#include <vector>

#include "capture/color_info.h"
#include "capture/frame.h"

namespace gh::test {

constexpr uint32_t kBarCount = 8;

struct Rgb8 {
  int r = 0, g = 0, b = 0;
};

struct BarCase {
  const char* name;
  PixelFormat format;
  Matrix matrix;  // not used for Bgra
  bool full_range;
  Transfer transfer;
  float level;  // signal value of a full bar component (gamma, PQ or HLG encoded)
  std::array<Rgb8, kBarCount> shown;  // at each bar's middle on an SDR display
};

// Every matrix at both ranges with SDR, PQ and HLG, and a BGRA picture.
const std::vector<BarCase>& bar_cases();
// The case of that name; the first one when there is none.
const BarCase& bar_case(const char* name);

// The bars in the case's layout at width x height (width a multiple of 16,
// so that every bar is an even number of pixels wide and no chroma sample
// straddles two bars).
Frame colour_bars_frame(const BarCase& c, uint32_t width, uint32_t height);

// How far a shown channel may be off: one step of the intermediate picture
// (8 bits for SDR, 10 for PQ and HLG) moves it by up to 1, 2 and 4 steps of
// the window for SDR, PQ and HLG (tools/colour_bars.py works these out too),
// and the graphics card's filtering may put a value on the other side of a
// rounding step.
int bar_tolerance(const BarCase& c);

// The column in the middle of bar i of a picture width pixels wide.
uint32_t bar_middle(uint32_t i, uint32_t width);

}  // namespace gh::test
