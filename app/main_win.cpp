// Glasshound's entry: the command line picks the language and the mode.
#include <windows.h>

#include "app/command_line.h"
#include "app/startup_win.h"
#include "base/utf_win.h"
#include "capture/device_list_win.h"
#include "capture/test_source_win.h"
#include "ui/language.h"
#include "ui/language_win.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  const std::vector<std::string> args = gh::split_command_line(gh::to_utf8(GetCommandLineW()));
  // The test source joins the device list when GLASSHOUND_TESTQUELLE asks for it.
  gh::set_extra_device_provider(gh::test_source_devices);
  // The language is fixed first, in every mode.
  gh::set_language(gh::choose_language(args, gh::windows_ui_language()));
  const gh::StartOptions options = gh::parse_start_options(args);
  if (options.mode != gh::StartMode::Viewer) return gh::run_diagnostic(options);
  return gh::run_viewer(instance, options, gh::default_viewer_hooks());
}
