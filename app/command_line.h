#pragma once
// Splitting a Windows command line into arguments, and the options that pick
// the program's mode.
#include <string>
#include <string_view>
#include <vector>

namespace gh {

// The standard Windows rules: argument 0 (the program path) ends at the first
// white space outside quotes and takes backslashes literally; later arguments
// treat 2n backslashes before a quote as n backslashes and a quote toggle,
// 2n+1 as n backslashes and a literal quote, and "" inside quotes as a quote.
std::vector<std::string> split_command_line(std::string_view command_line);

enum class StartMode { Viewer, Probe, Comparison };

struct StartOptions {
  StartMode mode = StartMode::Viewer;
  bool probe_frames = false;  // --frames, only with --probe
  bool light_theme = false;   // --theme light
};

// Options are whole, case-sensitive arguments at any position; the first
// occurrence of each counts. "--vergleich" wins over "--probe".
StartOptions parse_start_options(const std::vector<std::string>& args);

}  // namespace gh
