#pragma once
// The lines of the "--probe" report, from values the probe has gathered.
// Each function gives one line without its line feed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_status.h"
#include "capture/color_info.h"
#include "capture/format_entry.h"
#include "capture/frame.h"
#include "capture/signal.h"

namespace gh {

// "Gerät: NAME (Karte? SCORE)"
std::string probe_device_line(const std::string& name, int32_t score);
// "  LINK"
std::string probe_link_line(const std::string& link);
// The card's raw signal status: the first 16 words of the record, or none.
std::string probe_raw_status_line(const std::optional<std::vector<uint32_t>>& words);
std::string probe_signal_line(const std::optional<Signal>& signal);
std::string probe_chosen_line(const std::optional<std::string>& device_name);
std::string probe_sound_input_line(const std::string& name);
std::string probe_paired_input_line(const std::optional<std::string>& input_name);

// The frame test's lines.
std::string probe_first_picture_line(PixelFormat format, uint32_t width, uint32_t height, size_t bytes,
                                     const ColorInfo& color);
std::string probe_state_line(const CaptureState& state);
std::string probe_format_line(const std::string& format_label, size_t offered, const std::optional<Signal>& signal,
                              double measured_fps);
// The subtype names of the offered formats, sorted in byte order, each once.
std::string probe_pixel_formats_line(const std::vector<FormatEntry>& offered);
// The count of pictures and, when there are intervals (milliseconds), their
// minimum, median (element count / 2 of the sorted list) and maximum.
std::string probe_interval_line(size_t pictures, std::vector<double> intervals_ms);

}  // namespace gh
