#include "diag/probe_lines.h"

#include <algorithm>

#include "capture/format_choice.h"
#include "diag/report_notation.h"

namespace gh {

std::string probe_device_line(const std::string& name, int32_t score) {
  return "Gerät: " + name + " (Karte? " + std::to_string(score) + ")";
}

std::string probe_link_line(const std::string& link) { return "  " + link; }

std::string probe_raw_status_line(const std::optional<std::vector<uint32_t>>& words) {
  return "  Magewell-Status roh: " + report::optional(words, [](const std::vector<uint32_t>& w) {
           std::vector<std::string> items;
           items.reserve(w.size());
           for (const uint32_t v : w) items.push_back(std::to_string(v));
           return report::list(items);
         });
}

std::string probe_signal_line(const std::optional<Signal>& signal) {
  return "  Magewell-Signal: " + report::optional(signal, report::signal);
}

std::string probe_chosen_line(const std::optional<std::string>& device_name) {
  return "Automatisch gewählt: " + report::optional(device_name, report::text);
}

std::string probe_sound_input_line(const std::string& name) { return "Tonquelle: " + name; }

std::string probe_paired_input_line(const std::optional<std::string>& input_name) {
  return "Passende Tonquelle: " + report::optional(input_name, report::text);
}

std::string probe_first_picture_line(PixelFormat format, uint32_t width, uint32_t height, size_t bytes,
                                     const ColorInfo& color) {
  return "Erstes Bild: " + report::pixel_format(format) + " " + std::to_string(width) + "x" +
         std::to_string(height) + ", " + std::to_string(bytes) + " Bytes, Farbe " + report::color_info(color);
}

std::string probe_state_line(const CaptureState& state) { return "Zustand: " + report::capture_state(state); }

std::string probe_format_line(const std::string& format_label, size_t offered, const std::optional<Signal>& signal,
                              double measured_fps) {
  return "Format: " + format_label + " (" + std::to_string(offered) + " Formate angeboten), Signal " +
         report::optional(signal, report::signal) + ", gemessen " + report::fixed2(measured_fps) + " fps";
}

std::string probe_pixel_formats_line(const std::vector<FormatEntry>& offered) {
  std::vector<std::string> names;
  names.reserve(offered.size());
  for (const FormatEntry& e : offered) names.push_back(subtype_name(e.subtype));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string out = "Pixelformate der Karte: ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  return out;
}

std::string probe_interval_line(size_t pictures, std::vector<double> intervals_ms) {
  std::string out = std::to_string(pictures) + " Bilder in 5 s";
  if (intervals_ms.empty()) return out;
  std::sort(intervals_ms.begin(), intervals_ms.end());
  out += ", Abstand ms: min " + report::fixed2(intervals_ms.front()) + ", Median " +
         report::fixed2(intervals_ms[intervals_ms.size() / 2]) + ", max " + report::fixed2(intervals_ms.back());
  return out;
}

}  // namespace gh
