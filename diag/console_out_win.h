#pragma once
// The diagnostic reports' output: standard output as the process has it after
// attaching to its parent's console. A console gets the text as UTF-16, so
// that umlauts show whatever its code page; a pipe or file gets UTF-8.
#include <string_view>

namespace gh {

// Writes one line and its line feed; nothing happens without an output.
void write_report_line(std::string_view line);

}  // namespace gh
