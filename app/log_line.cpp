#include "app/log_line.h"

#include <charconv>
#include <system_error>

namespace gh {
namespace {

// Numbers go through to_chars so that no locale can turn the point into a comma.
void append_fixed(std::string& out, double value, int decimals) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec == std::errc()) out.append(buffer, result.ptr);
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (result.ec == std::errc()) out.append(buffer, result.ptr);
}

}  // namespace

std::string format_statistics_line(const StatisticsFigures& f) {
  std::string line;
  line.reserve(256 + f.adapter_name.size());
  line += f.adapter_name;
  line += " | angezeigt ";
  append_fixed(line, f.shown_per_second, 1);
  line += "/s | übersprungen ";
  append_integer(line, f.skipped);
  line += " | Durchläufe ";
  append_integer(line, f.passes);
  line += " | warten ";
  append_fixed(line, f.wait_ms, 2);
  line += " ms | umrechnen ";
  append_fixed(line, f.prepare_ms, 2);
  line += " ms | zeichnen ";
  append_fixed(line, f.draw_ms, 2);
  line += " ms (davon Present ";
  append_fixed(line, f.present_ms, 2);
  line += ") | längster ";
  append_fixed(line, f.longest_pass_ms, 2);
  line += " ms | Fenster ";
  append_integer(line, f.client_width);
  line += 'x';
  append_integer(line, f.client_height);
  line += " | HDR-Ausgabe ";
  line += f.hdr_output ? "true" : "false";
  line += " | Verzögerung ";
  append_fixed(line, f.delay_ms, 1);
  line += " ms\n";
  return line;
}

std::string format_delay_lines(const std::vector<PictureDelay>& pictures) {
  std::string lines;
  lines.reserve(pictures.size() * 24);
  for (const PictureDelay& p : pictures) {
    append_fixed(lines, p.presented_ms, 2);
    lines += ' ';
    append_fixed(lines, p.delay_ms, 2);
    lines += '\n';
  }
  return lines;
}

}  // namespace gh
