#pragma once
// The statistics line of the log file: the render thread's figures of one
// period in a fixed German format with a decimal point in every language.
// Also the lines of the measuring record: one delay per shown picture.
#include <cstdint>
#include <string>
#include <vector>

namespace gh {

struct StatisticsFigures {
  std::string adapter_name;       // description of the graphics adapter in use
  double shown_per_second = 0.0;  // pictures shown per second in the period
  uint64_t skipped = 0;           // converted but replaced before being shown
  uint64_t passes = 0;            // successful Presents in the period
  double wait_ms = 0.0;           // average per pass
  double prepare_ms = 0.0;        // average per pass
  double draw_ms = 0.0;           // average per pass
  double present_ms = 0.0;        // average per pass
  double longest_pass_ms = 0.0;
  uint32_t client_width = 0;
  uint32_t client_height = 0;
  bool hdr_output = false;
  double delay_ms = 0.0;  // average delay from frame arrival to Present
};

// One line, ending with a line feed, UTF-8.
std::string format_statistics_line(const StatisticsFigures& figures);

// One shown picture: when its Present returned, on the monotonic clock
// (any origin), and its delay from frame arrival to that moment, both in ms.
struct PictureDelay {
  double presented_ms = 0.0;
  double delay_ms = 0.0;
};

// One line per picture, "presented delay" in ms with two decimals and a
// point, each ending with a line feed; empty for none.
std::string format_delay_lines(const std::vector<PictureDelay>& pictures);

}  // namespace gh
