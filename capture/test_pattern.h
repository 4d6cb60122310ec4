#pragma once
// The test card the test source can play instead of frames from a file:
// colour bars of known values over two thirds of the picture, and below them a
// lane with a moving block, the frame number and the running time as seven-
// segment digits, and a white flash in the bottom-right corner once a second.
// Every picture is a function of its start time on the performance counter,
// so a sound made from the same clock can be compared with it.
//
// Also the conversion of a BGRA still picture into any of the layouts.
#include <cstdint>
#include <vector>

#include "capture/color_info.h"
#include "capture/frame.h"

namespace gh {

// When a picture begins, on the performance counter.
struct PatternTime {
  int64_t start_ticks = 0;
  int64_t period_ticks = 1;  // one frame
  int64_t frequency = 1;     // ticks per second
};

// How long the flash stays lit, from the picture nearest to each whole second.
inline constexpr int64_t kFlashMs = 100;
// The moving block steps through this many places, one per picture.
inline constexpr uint32_t kMoverPlaces = 64;

// The signal level of the bars and the moving block: 75 % bars for SDR and
// HLG, and for PQ 58 %, its reference white of 203 cd/m2.
double pattern_level(Transfer transfer);

// Whether the picture starting then shows the flash: it lights in the picture
// whose start is nearest to a whole second and stays for kFlashMs.
bool pattern_flash_lit(const PatternTime& t);

struct PatternRect {
  uint32_t x = 0, y = 0, width = 0, height = 0;
};

// Where the parts of the picture lie (all on even rows and columns, so that no
// chroma sample straddles two of them).
struct PatternGeometry {
  uint32_t bars_height = 0;  // rows 0 .. bars_height - 1 hold the eight bars
  PatternRect mover_lane;     // the block's lane below the bars
  PatternRect digits;         // frame number and running time
  PatternRect flash;          // the bottom-right corner
};
PatternGeometry pattern_geometry(uint32_t width, uint32_t height);

// The place of the moving block in the picture starting then (the frame
// number modulo kMoverPlaces), and where that place lies.
uint32_t pattern_mover_place(const PatternTime& t);
PatternRect pattern_mover_rect(uint32_t width, uint32_t height, uint32_t place);

class TestPattern {
 public:
  TestPattern(PixelFormat format, uint32_t width, uint32_t height, const ColorInfo& color);
  // Writes the picture starting at t into out, which ends up exactly one
  // frame of the layout long.
  void draw(const PatternTime& t, std::vector<uint8_t>& out) const;

 private:
  PixelFormat format_;
  uint32_t width_, height_;
  ColorInfo color_;
  PatternGeometry geometry_;
  std::vector<uint8_t> background_;  // the bars and the empty lane
};

// A BGRA picture (4 bytes a pixel, rows top first, tightly packed) in the
// layout, encoded with the colour description's matrix and range: BGRA is
// copied as it is; the YUV layouts take each chroma sample as the mean of the
// pixels it stands for.
std::vector<uint8_t> convert_bgra_picture(const uint8_t* bgra, uint32_t width, uint32_t height, PixelFormat format,
                                          const ColorInfo& color);

}  // namespace gh
