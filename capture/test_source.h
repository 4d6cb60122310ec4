#pragma once
// A test source for development and acceptance tests: when the environment
// variable GLASSHOUND_TESTQUELLE names a JSON file, one more device is listed
// that plays raw frames from a file in a loop at a fixed rate, a test card
// made in the program, or a still picture.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "capture/color_info.h"
#include "capture/frame.h"

namespace gh {

inline constexpr char kTestSourceLink[] = "glasshound-testquelle";
inline constexpr char kTestSourceVariable[] = "GLASSHOUND_TESTQUELLE";

// Where the pictures come from: raw frames from a file, the test card made in
// the program, or one still picture from a PNG file.
enum class TestSourceKind : uint8_t { File, Pattern, Image };

struct TestSourceConfig {
  std::string name = "Testquelle";
  // The device's link; a card's link makes the test source stand for that card.
  std::string link = kTestSourceLink;
  TestSourceKind kind = TestSourceKind::File;
  std::string file;  // frames or PNG picture, relative to the JSON file's folder
  PixelFormat format = PixelFormat::Nv12;
  uint32_t width = 0;
  uint32_t height = 0;
  double fps = 60.0;
  // Each frame arrives this long after it is due (0 ... 1000 ms).
  double delay_ms = 0.0;
  ColorInfo color;  // bt709, limited, sdr, progressive, 1:1 unless given
};

// Reads the JSON text; an error text says what is wrong.
std::variant<TestSourceConfig, std::string> parse_test_source(std::string_view json);

// The number of whole frames in a file of that size, or an error text.
std::variant<uint64_t, std::string> test_source_frame_count(const TestSourceConfig& config, uint64_t file_bytes);

// The media subtype name of a layout, as the format menu shows it.
const char* pixel_format_name(PixelFormat format);

}  // namespace gh
