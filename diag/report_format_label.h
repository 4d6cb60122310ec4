#pragma once
// The label of a card's format as the reports write it: the menu's label with
// a decimal point.
#include <string>

#include "capture/format_entry.h"

namespace gh {

std::string report_format_label(const FormatEntry& entry);

}  // namespace gh
