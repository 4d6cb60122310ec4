#include "diag/report_format_label.h"

#include <cmath>

#include "capture/format_choice.h"
#include "ui/texts.h"

namespace gh {

std::string report_format_label(const FormatEntry& entry) {
  const double rate = frame_rate(entry);
  const int decimals = std::fabs(rate - std::round(rate)) < 0.01 ? 0 : 2;
  return std::to_string(entry.width) + " × " + std::to_string(entry.height) + "  ·  " +
         format_decimal(rate, decimals, Language::English) + " Hz  ·  " + subtype_name(entry.subtype) +
         (entry.hdr ? " HDR" : "");
}

}  // namespace gh
