#pragma once
// The statistics line of the log file: the render thread's figures of one
// period in a fixed German format with a decimal point in every language.
#include <cstdint>
#include <string>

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

}  // namespace gh
