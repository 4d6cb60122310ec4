// Glasshound's entry: the command line picks the language and the mode.
#include <windows.h>

#include "app/command_line.h"
#include "app/startup_win.h"

namespace {

std::string command_line_utf8() {
  const wchar_t* line = GetCommandLineW();
  const int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line, -1, s.data(), n, nullptr, nullptr);
  s.resize(static_cast<size_t>(n - 1));
  return s;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  const std::vector<std::string> args = gh::split_command_line(command_line_utf8());
  const gh::StartOptions options = gh::parse_start_options(args);
  if (options.mode != gh::StartMode::Viewer) return gh::run_diagnostic(options);
  return gh::run_viewer(instance, options, gh::default_viewer_hooks());
}
